/*
 * Checks how errors reach the user, first as text and then as the real dialog. The parameterised
 * cases feed messages straight to the function that finishes them with a full stop. The
 * Dispatching tests swap the global Application's error box for a recorder, so a throwing handler
 * leaves strings to compare and opens no window. The RealErrorBox tests leave the real box in
 * place and drive it from timers that fire while it is open, so they need a running event loop and
 * must close each box they cause.
 */
#include "tests/window/WindowFixture.h"
#include "ui/components/EMCIDeviceError.h"
#include "ui/components/TApplication.h"
#include "ui/texts/DeviceErrors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

struct TextCase {
    const char16_t* Message;
    const char16_t* Shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the message as UTF-8 in a failing
// case, where it would otherwise show only the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << '"' << QString::fromUtf16(c.Message).toStdString() << '"';
}

class ErrorBoxTextCase : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextCase, AppendsAFullStopOnlyAfterCharactersFromTheFullStopUp) {
    EXPECT_EQ(TApplication::ErrorBoxText(QString::fromUtf16(GetParam().Message)),
              QString::fromUtf16(GetParam().Shown));
}

// The last character decides, by its code: those above '.' (U+002E) gain a full stop, while '.'
// itself and those below it do not. So '/' (U+002F), the next one up, turns "косая/" into
// "косая/.", but '-' (U+002D), one below, leaves "дефис-" alone. Digits, letters, '?', ':', '»'
// and '…' all lie above; space, '!', '"', '%', ')' and ',' lie below. An empty message stays
// empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextCase,
    ::testing::Values(TextCase{u"", u""}, TextCase{u"Файл не найден", u"Файл не найден."},
                      TextCase{u"Готово.", u"Готово."}, TextCase{u"Пробел ", u"Пробел "},
                      TextCase{u"Стоп!", u"Стоп!"}, TextCase{u"запятая,", u"запятая,"},
                      TextCase{u"дефис-", u"дефис-"}, TextCase{u"(скобка)", u"(скобка)"},
                      TextCase{u"100%", u"100%"}, TextCase{u"кавычка\"", u"кавычка\""},
                      TextCase{u"косая/", u"косая/."}, TextCase{u"Вопрос?", u"Вопрос?."},
                      TextCase{u"двоеточие:", u"двоеточие:."}, TextCase{u"код 42", u"код 42."},
                      TextCase{u"«3rd.wav»", u"«3rd.wav»."}, TextCase{u"и т.д…", u"и т.д…."},
                      TextCase{u"No MCI device open", u"No MCI device open."}));

class Dispatching : public ::testing::Test {
protected:
    Dispatching() {
        Application->SetErrorBox([this](const QString& caption, const QString& text) {
            Captions << caption;
            Texts << text;
        });
    }
    // The recorder captures this fixture, and Application outlives it, so the hook must go before
    // the lists do. An empty function brings the real box back for later tests.
    ~Dispatching() override { Application->SetErrorBox({}); }
    QStringList Captions;
    QStringList Texts;
};

TEST_F(Dispatching, EndsTheHandlerWhereItThrewAndKeepsWhatItChanged) {
    int before = 0;
    int after = 0;
    Application->Dispatch([&] {
        before = 1;
        throw EMCIDeviceError("Файл «1st.wav» не найден");
        after = 1;
    });
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(Texts, QStringList{"Файл «1st.wav» не найден."});
    EXPECT_EQ(Captions, QStringList{"Настройщик гитары"});
}

TEST_F(Dispatching, AnyExceptionIsShownAndNothingLeavesTheCall) {
    Application->Dispatch([] { throw std::runtime_error(""); });
    Application->Dispatch([] { throw 42; });
    // An exception with an empty message still reports, as an empty text; a thrown value that is
    // no std::exception gets the fixed wording.
    EXPECT_EQ(Texts, (QStringList{"", "Неизвестная ошибка."}));
}

TEST_F(Dispatching, AnEmptyHandlerDoesNothing) {
    Application->Dispatch({});
    EXPECT_TRUE(Texts.isEmpty());
}

TEST_F(Dispatching, ATimerTickThatThrowsIsShownAndTheTimerGoesOn) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        throw EMCIDeviceError("Сбой");
    };
    // Setting the interval once OnTimer is bound is what starts the timer; there is no separate
    // call to enable it.
    timer.SetInterval(10);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }, 10000));
    EXPECT_GE(Texts.size(), 3);
    EXPECT_EQ(Texts.value(0), "Сбой.");
}

// The real modal box, inspected while it is open.
class RealErrorBox : public ::testing::Test {
protected:
    // The defaults match no healthy box, so a box that was never inspected fails the checks that
    // follow.
    struct Seen {
        QString Text;
        QString Caption;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        int Buttons = 0;
        bool OkButton = false;
        Qt::WindowModality Modality = Qt::NonModal;
        int BoxesAfterSecondError = 0;
        QRect Frame;   // the box, frame included
        QRect Screen;  // the part of its screen that windows may take
    };

    // Closes a box left open, so that a failing test cannot hang.
    static std::unique_ptr<QTimer> CloseAnyBoxAfter(int ms) {
        // The caller must hold the returned pointer for as long as it wants the guard: destroying
        // the timer cancels it.
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                w->close();
            }
        });
        timer->start(ms);
        return timer;
    }

    static int OpenBoxes() {
        int boxes = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Qt also lists hidden top-level widgets, so visibility is checked to leave out a box
            // that is closed but not yet destroyed.
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) {
                ++boxes;
            }
        }
        return boxes;
    }

    // Shows the box for error, reads it once it is open, raises a second error meanwhile,
    // then presses OK.
    static void Wait(int ms) { WindowFixture::Wait(ms); }

    static Seen ShowAndInspect(const std::exception& error) {
        Seen seen;
        bool inspected = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || inspected) {
                return;
            }
            // Set before the second error is raised: if that error opened a nested box, polling
            // would go on under it and inspect again.
            inspected = true;
            seen.Text = box->text();
            seen.Caption = box->windowTitle();
            seen.Icon = box->icon();
            seen.Buttons = static_cast<int>(box->buttons().size());
            seen.OkButton = box->button(QMessageBox::Ok) != nullptr;
            seen.Modality = box->windowModality();
            seen.Frame = box->frameGeometry();
            seen.Screen = box->screen()->availableGeometry();
            Application->Dispatch([] { throw std::runtime_error("второй"); });
            seen.BoxesAfterSecondError = OpenBoxes();
            box->button(QMessageBox::Ok)->click();
        });
        // Polling and the safety timer start before the error is shown, because the call may not
        // return until the box is closed.
        poll.start();
        const auto safety = CloseAnyBoxAfter(20000);
        Application->ShowException(error);
        // Longer than the 20 s safety timer, so a stuck box is closed before this wait gives up.
        EXPECT_TRUE(WaitFor([&] { return inspected && OpenBoxes() == 0; }, 30000))
            << "no modal box was seen";
        Wait(50);
        return seen;
    }
};

TEST_F(RealErrorBox, ShowsTheTextTheTitleTheStopIconAndOneOkButton) {
    const Seen seen = ShowAndInspect(EMCIDeviceError("Файл «2nd.wav» не найден"));
    EXPECT_EQ(seen.Text, "Файл «2nd.wav» не найден.");
    EXPECT_EQ(seen.Caption, "Настройщик гитары");
    EXPECT_EQ(seen.Icon, QMessageBox::Critical);
    EXPECT_EQ(seen.Buttons, 1);
    EXPECT_TRUE(seen.OkButton);
    EXPECT_EQ(seen.Modality, Qt::ApplicationModal);
}

// A file in a folder whose path runs to hundreds of kilobytes: the box shows the path's start
// and end and still fits on the screen.
TEST_F(RealErrorBox, AVeryLongPathIsShortenedInTheMiddleSoTheBoxFitsTheScreen) {
    QString path = QStringLiteral("/начало");
    // Seven characters, then six at a time: 68,266 rounds reach 409,603, the first length not
    // below 409,600.
    while (path.size() < 400 * 1024) {
        path += QStringLiteral("/папка");
    }
    path += QStringLiteral("/конец/1st.wav");
    const Seen seen = ShowAndInspect(EMCIDeviceError(DeviceErrors::Missing(path).toStdString()));
    // With the system's separators, as every path a message shows.
    EXPECT_TRUE(
        seen.Text.startsWith(QDir::toNativeSeparators(QStringLiteral("Файл «/начало/папка"))))
        << seen.Text.left(200).toStdString();
    EXPECT_TRUE(seen.Text.contains(QStringLiteral("…"))) << seen.Text.left(200).toStdString();
    EXPECT_TRUE(seen.Text.contains(QDir::toNativeSeparators(QStringLiteral("/конец/1st.wav»"))))
        << seen.Text.left(200).toStdString();
    // The whole path would be over 400 times this long, so the limit holds only if the middle was
    // cut out.
    EXPECT_LT(seen.Text.size(), 1000);
    EXPECT_TRUE(seen.Screen.contains(seen.Frame))
        << "box " << seen.Frame.width() << "x" << seen.Frame.height() << " on a screen of "
        << seen.Screen.width() << "x" << seen.Screen.height();
}

TEST_F(RealErrorBox, AnErrorWhileTheBoxIsOpenIsDroppedNotStacked) {
    const Seen seen = ShowAndInspect(std::runtime_error("первый"));
    // The count is taken right after the second error, with the first box still open; a stacked
    // box would make it 2.
    EXPECT_EQ(seen.BoxesAfterSecondError, 1);
    EXPECT_EQ(OpenBoxes(), 0);
    // Closed, the box comes again for the next error.
    const Seen again = ShowAndInspect(std::runtime_error("третий"));
    EXPECT_EQ(again.Text, "третий.");
}

TEST_F(RealErrorBox, TimersTickingUnderTheBoxOpenNoSecondBox) {
    TTimer timer;
    int ticks = 0;
    int mostBoxes = 0;
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, [&] {
        // The timer stops before OK is pressed; otherwise a tick after the box closed could open a
        // new one.
        timer.SetEnabled(false);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer.OnTimer = [&] {
        // The half second under the box counts from the box, not from a first tick that a
        // loaded machine may deliver late.
        if (++ticks == 1) {
            close.start(500);
        }
        // Counted before this tick throws, so a second box opened by one tick is seen by the next.
        mostBoxes = std::max(mostBoxes, OpenBoxes());
        throw std::runtime_error("тик");
    };
    timer.SetInterval(10);
    const auto safety = CloseAnyBoxAfter(20000);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 1; }, 10000));  // the first box opens here
    // The closing handler alone disables the timer, so this waits until the half second under the
    // box is over.
    ASSERT_TRUE(WaitFor([&] { return !timer.Enabled(); }, 10000));
    // 500 ms at 10 ms allows about 50 ticks; asking for 5 leaves room for a slow machine.
    EXPECT_GE(ticks, 5) << "the timer stood still under the box";
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(OpenBoxes(), 0);
}

}  // namespace
