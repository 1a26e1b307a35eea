#include "tests/e2e/rig/AtSpi.h"
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The running program's controls as a screen reader finds them: through the installed Qt
// bridge, on the accessibility bus of the rig's at-spi client.
class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Stage.Problem(), "");
        ASSERT_EQ(Spi.Problem(), "");
        std::vector<std::string> env = Spi.Env();
        env.insert(env.end(), ProgramEnv.begin(), ProgramEnv.end());
        ASSERT_TRUE(Stage.StartProgram({TUNER_PATH}, Stage.Folder(), env, ProgramTitle));
        ASSERT_TRUE(TunerStage::WaitUntil([&] { return Spi.FindApplication(); }, 15s))
            << "the program never appeared on the accessibility bus";
    }

    struct Node {
        std::string Path, Role, Name, Description;
    };

    // Every accessible object under the window, as a screen reader walks them.
    std::vector<Node> Walk() {
        std::vector<Node> nodes;
        Spi.Walk(64, [&](const std::string& path) {
            nodes.push_back({path, Spi.Role(path),
                             Spi.Property(path, "org.a11y.atspi.Accessible", "Name"),
                             Spi.Property(path, "org.a11y.atspi.Accessible", "Description")});
            return true;
        });
        return nodes;
    }

    // Returns the first exact match, or null. The pointer leads into nodes, so that vector must
    // outlive it.
    static const Node* Find(const std::vector<Node>& nodes, const std::string& role,
                            const std::string& name) {
        for (const Node& n : nodes) {
            if (n.Role == role && n.Name == name) {
                return &n;
            }
        }
        return nullptr;
    }

    static std::string List(const std::vector<Node>& nodes) {
        std::string text;
        for (const Node& n : nodes) {
            text += n.Role + " \"" + n.Name + "\" (" + n.Description + ")\n";
        }
        return text;
    }

    TunerStage Stage{[] {
        TunerStage::Options options;
        options.Start = false;
        return options;
    }()};
    AtSpi Spi{Stage};
    std::vector<std::string> ProgramEnv;  // more of the program's environment
    std::string ProgramTitle = Title;     // of its window
};

TEST_F(ScreenReader, ReadsEachControlByWhatItIsAndDoes) {
    const std::vector<Node> nodes = Walk();
    EXPECT_NE(Find(nodes, "frame", Title), nullptr) << List(nodes);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_NE(Find(nodes, "push button", std::to_string(n) + "-я струна"), nullptr)
            << n << "\n"
            << List(nodes);
    }
    const Node* run = Find(nodes, "push button", "Все");
    // ASSERT, not EXPECT: the next line dereferences the pointer.
    ASSERT_NE(run, nullptr) << List(nodes);
    EXPECT_EQ(run->Description, "Перебор 6-1");
    const Node* box = Find(nodes, "check box", "Зациклить");
    ASSERT_NE(box, nullptr) << List(nodes);
    EXPECT_EQ(box->Description, "Играть постоянно");
    EXPECT_NE(Find(nodes, "progress bar", "Звук / Пауза"), nullptr) << List(nodes);
}

// A listener hears each thing once: a description adds only what the name lacks, and
// nothing under the window is a nameless object (the neck's lines are left out: they only
// draw which string sounds).
TEST_F(ScreenReader, NoObjectIsNamelessAndNoDescriptionRepeatsItsName) {
    const std::vector<Node> nodes = Walk();
    for (const Node& node : nodes) {
        EXPECT_FALSE(node.Name.empty()) << node.Role << "\n" << List(nodes);
        // Searching for an empty string succeeds at position 0, so a nameless object would fail
        // this check as well as the one above.
        if (!node.Name.empty()) {
            EXPECT_EQ(node.Description.find(node.Name), std::string::npos)
                << node.Name << " (" << node.Description << ")";
        }
    }
}

// Started in an English locale, the program names its controls in English.
class EnglishScreenReader : public ScreenReader {
protected:
    // The constructor runs before SetUp, which reads both fields when it starts the program.
    EnglishScreenReader() {
        ProgramEnv = {"LC_ALL=en_US.UTF-8", "LANGUAGE=en"};
        ProgramTitle = "Guitar Tuner";
    }
};

TEST_F(EnglishScreenReader, ReadsTheControlsInEnglish) {
    const std::vector<Node> nodes = Walk();
    EXPECT_NE(Find(nodes, "frame", "Guitar Tuner"), nullptr) << List(nodes);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_NE(Find(nodes, "push button", "String " + std::to_string(n)), nullptr)
            << n << "\n"
            << List(nodes);
    }
    const Node* run = Find(nodes, "push button", "All");
    ASSERT_NE(run, nullptr) << List(nodes);
    EXPECT_EQ(run->Description, "Strings 6 to 1");
    EXPECT_NE(Find(nodes, "check box", "Loop"), nullptr) << List(nodes);
    EXPECT_NE(Find(nodes, "progress bar", "Sound / Pause"), nullptr) << List(nodes);
}

// The gauge's value follows the tone: a listener hears it rise once a string sounds.
TEST_F(ScreenReader, GaugeValueRisesWhileAToneSounds) {
    const std::vector<Node> nodes = Walk();
    const Node* gauge = Find(nodes, "progress bar", "Звук / Пауза");
    ASSERT_NE(gauge, nullptr) << List(nodes);
    const std::string value = "org.a11y.atspi.Value";
    EXPECT_EQ(Spi.Number(gauge->Path, value, "CurrentValue"), 0.0);
    EXPECT_EQ(Spi.Number(gauge->Path, value, "MaximumValue"), 100.0);
    Stage.PressString(3);
    EXPECT_TRUE(TunerStage::WaitUntil(
        [&] { return Spi.Number(gauge->Path, value, "CurrentValue") > 0; }, 10s, 50ms));
}

}  // namespace
