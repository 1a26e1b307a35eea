#include "tests/window/WindowFixture.h"
#include "ui/components/TApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>

namespace {

// Without an X server the test cannot take its screenshot: fall back to the offscreen
// platform (before the test main creates the application) and skip.
const bool HaveDisplay = [] {
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!display) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return display;
}();

class RealScreen : public WindowFixture {
protected:
    void SetUp() override {
        if (!HaveDisplay || QGuiApplication::platformName() != "xcb") {
            GTEST_SKIP() << "no X display";
        }
        Form->Show();
        ASSERT_TRUE(WaitFor([&] { return Window()->isActiveWindow(); }, 5000))
            << "the window did not become active";
        Wait(300);  // painted
    }

    // The window's client area as the screen shows it.
    QImage Screenshot() const {
        QScreen* screen = Window()->screen();
        const QRect client(Window()->mapToGlobal(QPoint(0, 0)), Window()->size());
        return screen->grabWindow(0, client.x(), client.y(), client.width(), client.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

QString At(const QImage& image, int x, int y) {
    return Describe(QColor(image.pixel(x, y)));
}

TEST_F(RealScreen, ShowsTheWindowAsDesigned) {
    const QImage shot = Screenshot();
    ASSERT_EQ(shot.size(), QSize(295, 237));
    const char* saved = "/tmp/guitar-tuner-window.png";
    shot.save(saved);
    SCOPED_TRACE(std::string("screenshot in ") + saved);

    // The window's own blue in the 6-pixel strip right of the picture.
    for (int x = 289; x <= 294; ++x) {
        for (int y : {2, 60, 118}) {
            EXPECT_EQ(At(shot, x, y), "rgb(0, 0, 179)") << x << "," << y;
        }
    }
    // The picture fills 289 x 121: its own blue, a little lighter, up to x 288.
    EXPECT_EQ(At(shot, 288, 60), At(shot, 3, 3));
    EXPECT_NE(At(shot, 3, 3), "rgb(0, 0, 179)");
    // A white line over each painted string, along its whole length.
    for (int k = 1; k <= 6; ++k) {
        const TShape& line = Form->Line(k);
        for (int x : {0, 70, 144}) {
            for (int y = line.Top(); y < line.Top() + line.Height(); ++y) {
                EXPECT_EQ(At(shot, x, y), "rgb(255, 255, 255)") << "Shape" << k << " " << x;
            }
        }
        EXPECT_NE(At(shot, 145, line.Top()), "rgb(255, 255, 255)") << "Shape" << k << " too long";
    }
    // The gauge's black frame and its white inside at 0 %.
    for (const QPoint p : {QPoint(128, 208), QPoint(280, 208), QPoint(128, 224), QPoint(280, 224),
                           QPoint(200, 208), QPoint(128, 216)}) {
        EXPECT_EQ(At(shot, p.x(), p.y()), "rgb(0, 0, 0)") << p.x() << "," << p.y();
    }
    EXPECT_EQ(At(shot, 131, 211), "rgb(255, 255, 255)");
    // Transparent labels: the picture's blue, not the window's, around the letters, and
    // pink letters.
    EXPECT_EQ(At(shot, 143, 31), At(shot, 3, 3));
    int pink = 0;
    for (int y = 8; y < 33; ++y) {
        for (int x = 16; x < 145; ++x) {
            pink += shot.pixel(x, y) == qRgb(255, 128, 255);
        }
    }
    EXPECT_GT(pink, 50) << "Label2's letters";
    // The check box's caption in yellow on the window's blue.
    int yellow = 0;
    for (int y = 200; y < 233; ++y) {
        for (int x = 16; x < 113; ++x) {
            yellow += shot.pixel(x, y) == qRgb(255, 255, 0);
        }
    }
    EXPECT_GT(yellow, 30);
}

TEST_F(RealScreen, OpensCentredWithTheFocusOnButton1) {
    const QRect screen = Window()->screen()->geometry();
    const QRect frame = Window()->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
    EXPECT_EQ(QApplication::focusWidget(), Form->Button1->Widget());
    EXPECT_EQ(Window()->windowTitle(), "Настройщик гитары");
}

TEST_F(RealScreen, TheTitleBarReadsTheTitleOnce) {
    // What the window manager is given, not what Qt holds.
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(Window()->winId()), "-notype", "_NET_WM_NAME"});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
        GTEST_SKIP() << "xprop did not run";
    }
    EXPECT_EQ(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed(),
              "_NET_WM_NAME = \"Настройщик гитары\"");
}

TEST_F(RealScreen, TheErrorBoxGivesTheActivationBackWhenItCloses) {
    Application->SetErrorBox({});
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box takes the activation from the window while it is open.
        if (box && box->isVisible() && QApplication::activeWindow() == box && !seen) {
            seen = true;
            EXPECT_FALSE(Window()->isActiveWindow());
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(50);
    Application->ShowException(std::runtime_error("Сбой"));
    ASSERT_TRUE(WaitFor([&] { return seen; }, 10000));
    poll.stop();
    EXPECT_TRUE(WaitFor([&] { return Window()->isActiveWindow(); }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), Form->Button1->Widget());
}

}  // namespace
