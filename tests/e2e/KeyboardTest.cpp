/*
 * Drives the window by keyboard alone and checks what one press of Space sets off after a given
 * number of Tabs. Both the sound and the look of two controls are compared with the row, so a
 * press that reaches the wrong control shows up even if something else happened as expected.
 */
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The focus starts on Button1; Tab moves it Button1 ... Button6, Button7, CheckBox1 and
// round again; Space presses what has it.
struct KeyRow {
    const char* Name;
    int Tabs;
    int String;       // the string heard first, 0 for none
    bool RunStarts;   // the run button's caption changes
    bool BoxToggles;  // the repeat box changes
};

class KeyboardTest : public ::testing::TestWithParam<KeyRow> {
protected:
    void SetUp() override { ASSERT_EQ(Stage.Problem(), ""); }
    TunerStage Stage;
};

TEST_P(KeyboardTest, SpacePressesTheControlThatTabsReach) {
    const KeyRow& row = GetParam();
    // Both pictures are taken before the first key, as the later comparisons need the untouched
    // look.
    const auto runButton = Stage.Snapshot(Layout::RunButton);
    const auto box = Stage.Snapshot(Layout::RepeatBox);
    for (int i = 0; i < row.Tabs; ++i) {
        Stage.Key("Tab");
    }
    const auto pressed = Stage.Key("space");
    if (row.String != 0) {
        EXPECT_EQ(Stage.StringHeardSince(pressed), row.String) << "0: nothing heard";
    } else {
        // Silence can be judged only after a tone has had time to start, hence the second's wait.
        std::this_thread::sleep_for(1s);
        EXPECT_LT(Stage.PeakSince(pressed), 0.002f) << "something sounded";
    }
    // Compared with the row's flag both ways: a change where none is expected fails as well.
    EXPECT_EQ(TunerStage::Difference(Stage.Snapshot(Layout::RunButton), runButton) > 0.01,
              row.RunStarts);
    EXPECT_EQ(TunerStage::Difference(Stage.Snapshot(Layout::RepeatBox), box) > 0.01,
              row.BoxToggles);
}

// The ring has eight controls, so eight Tabs land on Button1 again. Six reach the run button,
// whose run begins with string 6.
INSTANTIATE_TEST_SUITE_P(TabOrder, KeyboardTest,
                         ::testing::Values(KeyRow{"FocusStartsOnButton1", 0, 1, false, false},
                                           KeyRow{"OneTabButton2", 1, 2, false, false},
                                           KeyRow{"ThreeTabsButton4", 3, 4, false, false},
                                           KeyRow{"FiveTabsButton6", 5, 6, false, false},
                                           KeyRow{"SixTabsRunButton", 6, 6, true, false},
                                           KeyRow{"SevenTabsRepeatBox", 7, 0, false, true},
                                           KeyRow{"EightTabsRoundToButton1", 8, 1, false, false}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
