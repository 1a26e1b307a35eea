/*
 * Exercises writing tones into a real temporary folder: what may be replaced, what is refused, and
 * what is cleared away. Some tests go through WriteTones as a whole. Others take its steps one by
 * one (Open, Inspect, CreateTemporary, Commit) so that they can change the folder between the look
 * at a name and the move onto it. Refusals are recognised by fragments of their Russian wording,
 * so a change to those texts has to be made here too.
 */
#include "audio/SndfileWaveEncoder.h"
#include "audio/WaveFile.h"
#include "platform/ToneFolder.h"
#include "platform/ToneSet.h"
#include "platform/ToneWriter.h"
#include "tests/windows/TempFolder.h"
#include "ui/texts/ToneErrors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>
#include <variant>

namespace {

const SndfileWaveEncoder kEncoder{};

std::vector<ToneFile> OneTone(const std::string& name = "1st.wav") {
    // 4410 samples of a constant 0.25, which is 0.1 s at the 44100 Hz the tests write with.
    return {ToneFile{name, "test", [] { return std::vector<double>(4410, 0.25); }}};
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed ASSERT leaves only this helper, not the test that called it. The bytes are flushed
    // when the QFile goes out of scope at the end.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The refusal as the user reads it, "" for none.
std::string Worded(const ToneWriteError& error) {
    return ToneErrors::Text(error).toStdString();
}

QStringList Entries(const TempFolder& folder) {
    // Hidden and system files are listed too, since a leftover temporary may carry either
    // attribute.
    return QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(WindowsToneFolder, WritesPlayableTonesAndReplacesItsOwn) {
    TempFolder folder;
    ASSERT_EQ(Worded(WriteTones(kEncoder, folder.Utf8(), OneTone(), 44100, 16, false)), "");
    {
        // The block destroys the reader before the second write: on Windows a file still held open
        // can keep itself from being replaced.
        WaveFile written(folder.Path("1st.wav"));
        EXPECT_EQ(written.Channels(), 1);
    }
    // Its own tone is replaced without --force; no temporary file stays behind.
    EXPECT_EQ(Worded(WriteTones(kEncoder, folder.Utf8(), OneTone(), 44100, 16, false)), "");
    for (const QString& entry : Entries(folder)) {
        EXPECT_FALSE(entry.contains(QLatin1String(".tonegen-"))) << entry.toStdString();
    }
}

TEST(WindowsToneFolder, RefusesWhatItDidNotWrite) {
    TempFolder folder;
    WriteBytes(folder.Path("1st.wav"), "someone else's file");
    const std::string refused =
        Worded(WriteTones(kEncoder, folder.Utf8(), OneTone(), 44100, 16, false));
    EXPECT_NE(refused.find("не этой программой"), std::string::npos) << refused;
    QFile kept(folder.Path("1st.wav"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("someone else's file"));

    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("2nd.wav")));
    // The last argument is force: even with it, a folder under the tone's name is not replaced.
    const std::string folderRefused =
        Worded(WriteTones(kEncoder, folder.Utf8(), OneTone("2nd.wav"), 44100, 16, true));
    EXPECT_NE(folderRefused.find("папка"), std::string::npos) << folderRefused;
}

TEST(WindowsToneFolder, TheMoveRefusesANameTakenMeanwhile) {
    TempFolder folder;
    auto opened = ToneFolder::Open(folder.Utf8(), {"1st.wav"});
    ASSERT_TRUE(std::holds_alternative<ToneFolder>(opened));
    const ToneFolder& tones = std::get<ToneFolder>(opened);
    // What Inspect saw is handed to Commit later, which refuses if the name no longer matches it.
    const Occupant before = tones.Inspect("1st.wav");
    ASSERT_EQ(before.Is, Occupant::Kind::Absent);
    auto created = tones.CreateTemporary("1st.wav");
    ASSERT_TRUE(std::holds_alternative<Temporary>(created));
    Temporary temp = std::move(std::get<Temporary>(created));
    // Closed before the move, as Commit works on the temporary by name and not through this
    // handle.
    temp.File.Close();

    // Stands for another program that takes the name after Inspect found it absent; its contents
    // must survive the refused move.
    WriteBytes(folder.Path("1st.wav"), "arrived meanwhile");
    const std::string refused = Worded(tones.Commit(temp, "1st.wav", before));
    EXPECT_NE(refused.find("появился другой файл"), std::string::npos) << refused;
    QFile kept(folder.Path("1st.wav"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("arrived meanwhile"));
    tones.Remove(temp);
}

TEST(WindowsToneFolder, TheMoveRefusesAFileChangedMeanwhile) {
    TempFolder folder;
    ASSERT_EQ(Worded(WriteTones(kEncoder, folder.Utf8(), OneTone(), 44100, 16, false)), "");
    auto opened = ToneFolder::Open(folder.Utf8(), {"1st.wav"});
    ASSERT_TRUE(std::holds_alternative<ToneFolder>(opened));
    const ToneFolder& tones = std::get<ToneFolder>(opened);
    const Occupant before = tones.Inspect("1st.wav");
    // The tone just written has to be recognised as the tool's own, or the refusal below would not
    // show that the change was noticed.
    ASSERT_EQ(before.Is, Occupant::Kind::OwnTone);
    auto created = tones.CreateTemporary("1st.wav");
    ASSERT_TRUE(std::holds_alternative<Temporary>(created));
    Temporary temp = std::move(std::get<Temporary>(created));
    temp.File.Close();

    // Another file under the name: a new identity, whatever its times say.
    ASSERT_TRUE(QFile::remove(folder.Path("1st.wav")));
    WriteBytes(folder.Path("1st.wav"), "replaced meanwhile");
    const std::string refused = Worded(tones.Commit(temp, "1st.wav", before));
    EXPECT_NE(refused.find("изменили или заменили"), std::string::npos) << refused;
    // The refused move did not use up the temporary, so the test removes it itself.
    tones.Remove(temp);
}

TEST(WindowsToneFolder, OpeningClearsTemporariesOfAKilledRun) {
    TempFolder folder;
    // The two names differ only in their ending: AbC123 fits the tool's pattern for temporaries
    // and is deleted, keep does not and stays.
    WriteBytes(folder.Path(".1st.wav.tonegen-AbC123"), "left by a killed run");
    WriteBytes(folder.Path(".1st.wav.tonegen-keep"), "not this tool's pattern");
    ASSERT_EQ(Worded(WriteTones(kEncoder, folder.Utf8(), OneTone(), 44100, 16, false)), "");
    const QStringList entries = Entries(folder);
    EXPECT_FALSE(entries.contains(QStringLiteral(".1st.wav.tonegen-AbC123")));
    EXPECT_TRUE(entries.contains(QStringLiteral(".1st.wav.tonegen-keep")));
}

TEST(WindowsToneFolder, DeviceNamesAtAToneNameAreNotFiles) {
    TempFolder folder;
    // Opening the folder succeeds even with a device name in the list; it is Inspect that tells
    // NUL apart from a file.
    auto opened = ToneFolder::Open(folder.Utf8(), {"NUL"});
    ASSERT_TRUE(std::holds_alternative<ToneFolder>(opened));
    EXPECT_EQ(std::get<ToneFolder>(opened).Inspect("NUL").Is, Occupant::Kind::Device);
}

}  // namespace
