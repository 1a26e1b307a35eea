/*
 * Checks which hint belongs to a point of the window, and when a hint appears and goes away. The
 * point cases look up the widget under a coordinate and let HintManager walk from it to the
 * control whose text counts. The timing tests show the window, send mouse events to its QWindow
 * and then poll QToolTip, so they cover the path from mouse move to visible tip. Their waits run
 * in real time, so the limits leave some slack.
 */
#include "tests/window/WindowFixture.h"
#include "ui/components/HintManager.h"
#include "ui/components/TApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <cctype>

namespace {

// One point and the hint expected there; an empty Hint means that no control shows one. Where also
// becomes the test's name, so it must stay unique once its punctuation is replaced.
struct HintCase {
    const char* Where;
    QPoint At;  // window coordinates
    QString Hint;
};

// GoogleTest finds this by argument type and prints the label instead of the struct's raw bytes.
void PrintTo(const HintCase& c, std::ostream* out) {
    *out << c.Where;
}

class HintAtPoint : public WindowFixture, public ::testing::WithParamInterface<HintCase> {};

TEST_P(HintAtPoint, IsThatOfTheTopmostControlOrItsNearestParentThatShowsHints) {
    // childAt() gives null where no child lies, as on the bare window, so the search then starts
    // from the window itself.
    QWidget* topmost = Window()->childAt(GetParam().At);
    // A null control counts as an empty hint. Cutting at the dash turns "6-я струна — E2" into
    // "6-я струна" and leaves a text without a dash, such as "Гриф", whole.
    QWidget* control = HintManager::HintControl(topmost ? topmost : Window());
    // A string button's hint goes on with its note in the tuning in use ("6-я струна — E2").
    EXPECT_EQ((control ? HintManager::HintOf(control) : QString()).section(" — ", 0, 0),
              GetParam().Hint);
}

INSTANTIATE_TEST_SUITE_P(
    Window, HintAtPoint,
    ::testing::Values(
        HintCase{"headstock", {220, 60}, "Гриф"},
        HintCase{"picture left of Label2", {8, 20}, "Гриф"},
        HintCase{"picture between two lines", {60, 45}, "Гриф"},
        HintCase{"picture below Label1", {200, 110}, "Гриф"},
        HintCase{"thickest line", {60, 41}, ""}, HintCase{"thinnest line", {10, 80}, ""},
        HintCase{"line at its end", {144, 64}, ""},
        HintCase{"Label2 between letters", {140, 30}, ""}, HintCase{"Label1", {20, 105}, ""},
        HintCase{"margin right of the picture", {291, 60}, ""},
        HintCase{"group box frame", {10, 160}, ""},
        HintCase{"group box between buttons", {44, 160}, ""},
        HintCase{"Button1", {20, 160}, "1-я струна"}, HintCase{"Button6", {190, 170}, "6-я струна"},
        HintCase{"Button7", {250, 160}, "Перебор 6-1"},
        HintCase{"check box", {30, 215}, "Играть постоянно"},
        HintCase{"gauge", {200, 215}, "Звук / Пауза"}, HintCase{"bare window", {270, 232}, ""},
        HintCase{"bare window left of the gauge", {120, 215}, ""}),
    [](const auto& c) {
        // Test names may not hold spaces: "check box" becomes "check_box".
        std::string name = c.param.Where;
        for (char& ch : name) {
            // The cast matters: isalnum() is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// The timing, with mouse moves sent to the shown window.
class HintTiming : public WindowFixture {
protected:
    // MoveTo and Press need windowHandle(), which is null until the native window exists.
    HintTiming() {
        Form->Show();
        WaitFor([&] { return Window()->isVisible() && Window()->windowHandle(); }, 5000);
        Wait(50);
    }
    // The tooltip belongs to the whole process; left open, it would be seen by the next test.
    ~HintTiming() override { QToolTip::hideText(); }

    // Sent to the QWindow, not to a widget, so that Qt itself picks the widget under the point.
    // sendEvent() returns only after the event has been handled.
    void MoveTo(QPoint at) {
        QWindow* window = Window()->windowHandle();
        const QPoint global = Window()->mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(global), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
    }
    // A press and release of the left button, as the window gets them.
    void Press(QPoint at) {
        QWindow* window = Window()->windowHandle();
        const QPoint global = Window()->mapToGlobal(at);
        // buttons() describes the state after the event: left is down after the press, none after
        // the release.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(global), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
    }
    static QString ShownHint() { return QToolTip::isVisible() ? QToolTip::text() : QString(); }
    // Ms until a hint shows, -1 if none within timeoutMs.
    static qint64 MsUntilShown(const QString& hint, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        if (!WaitFor([&] { return ShownHint() == hint; }, timeoutMs)) {
            return -1;
        }
        return clock.elapsed();
    }
};

TEST_F(HintTiming, ShowsHalfASecondAfterTheMouseRestsAndHidesAfterTwoAndAHalf) {
    // Makes sure that the point really hits the picture on screen; otherwise the times below would
    // say nothing.
    ASSERT_EQ(QApplication::widgetAt(Window()->mapToGlobal(QPoint(220, 60))),
              Form->Image1->Widget());
    QElapsedTimer clock;
    clock.start();
    MoveTo({220, 60});
    Wait(300);
    EXPECT_EQ(ShownHint(), "") << "shown before the mouse rested 500 ms";
    MoveTo({221, 60});  // still moving: counts again
    // The second move comes at about 300 ms, so the hint is due near 800 ms, not 500. The clock is
    // read after the move, hence 490 and not 500 below.
    const qint64 restedAt = clock.elapsed();
    ASSERT_GE(MsUntilShown("Гриф", 10000), 0);
    EXPECT_GE(clock.elapsed() - restedAt, 490);
    const qint64 shownAt = clock.elapsed();
    Wait(2000);
    EXPECT_EQ(ShownHint(), "Гриф") << "hidden before 2500 ms";
    EXPECT_TRUE(WaitFor([&] { return ShownHint().isEmpty(); }, 10000));
    EXPECT_GE(clock.elapsed() - shownAt, 2490);
    // Not again while the mouse stays on the same control.
    MoveTo({222, 61});
    Wait(800);
    EXPECT_EQ(ShownHint(), "");
}

TEST_F(HintTiming, AfterAClickShowsAgainOnceTheMouseHasMovedAndRested) {
    MoveTo({250, 160});
    ASSERT_GE(MsUntilShown("Перебор 6-1", 10000), 0);
    Press({250, 160});
    EXPECT_EQ(ShownHint(), "") << "a click hides the hint";
    Wait(800);
    EXPECT_EQ(ShownHint(), "") << "not again while the mouse has not moved";
    MoveTo({252, 161});
    QElapsedTimer clock;
    clock.start();
    ASSERT_GE(MsUntilShown("Перебор 6-1", 10000), 0) << "the next rest shows it again";
    EXPECT_GE(clock.elapsed(), 490);
}

TEST_F(HintTiming, MovingOnToTheNextHintedControlShowsItsHintAtOnce) {
    MoveTo({20, 160});
    ASSERT_GE(MsUntilShown("1-я струна — E4", 10000), 0);
    MoveTo({44, 160});  // the gap between two buttons: the group box shows none
    // Read with no wait in between: the move itself has to hide the old hint.
    EXPECT_EQ(ShownHint(), "");
    MoveTo({52, 160});
    const qint64 ms = MsUntilShown("2-я струна — B3", 10000);
    ASSERT_GE(ms, 0);
    // 400 lies between the two pauses, so a slow machine still passes while a full first pause
    // fails.
    EXPECT_LT(ms, 400) << "the short pause is 50 ms, the first one 500 ms";
}

TEST_F(HintTiming, NoneOverALineOrWithHintsSwitchedOff) {
    MoveTo({60, 41});
    Wait(800);
    EXPECT_EQ(ShownHint(), "");
    Application->SetShowHint(false);
    MoveTo({250, 160});
    Wait(800);
    EXPECT_EQ(ShownHint(), "");
    Application->SetShowHint(true);
    // One pixel further is still Button7, but gives a fresh move after hints are back on.
    MoveTo({251, 160});
    EXPECT_GE(MsUntilShown("Перебор 6-1", 10000), 0);
}

}  // namespace
