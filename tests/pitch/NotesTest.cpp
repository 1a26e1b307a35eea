/*
 * Checks the step from a frequency to the nearest note, its name and its distance in cents, for
 * more than one A4. A table of known pairs drives one parameterised test; a second test covers the
 * cents between two frequencies and input that is no frequency.
 */
#include "Notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Cents is signed: negative when Hz lies below the named note.
struct NoteCase {
    double Hz;
    double A4Hz;
    const char* Name;
    double Cents;
};

class NearestNoteTest : public testing::TestWithParam<NoteCase> {};

TEST_P(NearestNoteTest, NamesTheNoteAndTheCentsAgainstTheChosenA4) {
    const NoteCase& c = GetParam();
    const pitch::NearestNote note = pitch::NearestNoteOf(c.Hz, c.A4Hz);
    EXPECT_EQ(pitch::NoteName(note.Midi), c.Name);
    EXPECT_NEAR(note.Cents, c.Cents, 1e-3);
    // The note's own frequency must lead to the same cents, so the two fields cannot disagree.
    EXPECT_NEAR(pitch::CentsFrom(c.Hz, note.NoteHz), c.Cents, 1e-3);
}

// 0.51 of a semitone above A4 is 49 cents below A#4, hence -49. C0 and B-1 cover the step to a
// negative octave number.
INSTANTIATE_TEST_SUITE_P(
    Notes, NearestNoteTest,
    testing::Values(NoteCase{440.0, 440.0, "A4", 0.0}, NoteCase{82.406889, 440.0, "E2", 0.0},
                    NoteCase{61.735413, 440.0, "B1", 0.0}, NoteCase{329.627557, 440.0, "E4", 0.0},
                    // 432 Hz is A4 31.77 cents flat against 440, and exact against 432.
                    NoteCase{432.0, 440.0, "A4", -31.766654}, NoteCase{432.0, 432.0, "A4", 0.0},
                    // Just past half way between two notes is the upper one.
                    NoteCase{440.0 * std::exp2(0.51 / 12.0), 440.0, "A#4", -49.0},
                    NoteCase{440.0 * std::exp2(0.49 / 12.0), 440.0, "A4", 49.0},
                    NoteCase{110.0 * std::exp2(-0.3 / 12.0), 440.0, "A2", -30.0},
                    NoteCase{16.351598, 440.0, "C0", 0.0}, NoteCase{15.433853, 440.0, "B-1", 0.0}));

TEST(CentsFrom, IsTwelveHundredPerOctaveAndNanForNoFrequency) {
    EXPECT_DOUBLE_EQ(pitch::CentsFrom(220.0, 110.0), 1200.0);
    EXPECT_DOUBLE_EQ(pitch::CentsFrom(110.0, 220.0), -1200.0);
    EXPECT_NEAR(pitch::CentsFrom(82.5, 82.406889), 1.9550, 1e-3);
    // Each bad value is tried on both sides of the ratio; isnan is needed because NaN equals
    // nothing, itself included.
    for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(std::isnan(pitch::CentsFrom(bad, 110.0))) << bad;
        EXPECT_TRUE(std::isnan(pitch::CentsFrom(110.0, bad))) << bad;
        EXPECT_TRUE(std::isnan(pitch::NearestNoteOf(bad).Cents)) << bad;
    }
}

}  // namespace
