// The baseline for the program's start, memory and processor figures: a bare Qt 6 window
// of the tuner's size, centred, with nothing in it and nothing running.

#include <QApplication>
#include <QScreen>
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
    window.show();
    return QApplication::exec();
}
