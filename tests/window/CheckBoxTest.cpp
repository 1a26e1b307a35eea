#include "tests/window/WindowFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <ostream>

// Names a point in a failure message.
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << point.x() << "," << point.y();
}

namespace {

// A click anywhere in CheckBox1's 97 x 33 bounds toggles it, as the bounds say: on the box,
// on the text, and in the empty corners beyond them.
class CheckBoxHitArea : public WindowFixture, public ::testing::WithParamInterface<QPoint> {};

void Click(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(global), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

TEST_P(CheckBoxHitArea, ClickTogglesIt) {
    const QPoint at = GetParam();
    QWidget* box = Form->CheckBox1->Widget();
    ASSERT_EQ(box->size(), QSize(97, 33));
    ASSERT_FALSE(Form->CheckBox1->Checked());
    Click(box, at);
    EXPECT_TRUE(Form->CheckBox1->Checked()) << "click at " << at.x() << "," << at.y();
    Click(box, at);
    EXPECT_FALSE(Form->CheckBox1->Checked());
}

INSTANTIATE_TEST_SUITE_P(Points, CheckBoxHitArea,
                         ::testing::Values(QPoint(6, 16), QPoint(40, 16), QPoint(0, 0),
                                           QPoint(96, 0), QPoint(0, 32), QPoint(96, 32),
                                           QPoint(92, 16), QPoint(48, 31)),
                         [](const auto& point) {
                             return "At" + std::to_string(point.param.x()) + "_" +
                                    std::to_string(point.param.y());
                         });

using CheckBoxBounds = WindowFixture;

// Just outside its bounds the window beneath takes the click, not the box.
TEST_F(CheckBoxBounds, ClickOutsideLeavesItAlone) {
    QWidget* box = Form->CheckBox1->Widget();
    for (const QPoint at : {QPoint(-1, 16), QPoint(97, 16), QPoint(40, 33)}) {
        QWidget* hit = Window()->childAt(box->mapTo(Window(), at));
        EXPECT_NE(hit, box) << at.x() << "," << at.y();
    }
}

}  // namespace
