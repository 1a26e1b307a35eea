// The baseline for the program's start, memory and idle processor figures: a bare Qt 6
// window of the tuner's size with the tuner's two running timers and nothing else.

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare-window");
    window.setFixedSize(295, 237);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->geometry().center());
        window.move(frame.topLeft());
    }
    unsigned ticks = 0;
    QTimer tracker;
    QObject::connect(&tracker, &QTimer::timeout, [&] { ++ticks; });
    tracker.start(10);
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, [&] { ++ticks; });
    repeat.start(50);
    window.show();
    return QApplication::exec();
}
