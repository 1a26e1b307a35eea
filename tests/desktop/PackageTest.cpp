#include "tests/desktop/Run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The Debian package that the package.Build fixture made from this build folder, unpacked
// with dpkg-deb -x into a scratch root.
class DebianPackage : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the package is unpacked a single time.
    // Problems are written to Log and not asserted here, which lets SetUp() report them for each
    // test.
    static void SetUpTestSuite() {
        Work = new QTemporaryDir();
        Log = new QString();
        const QStringList debs =
            QDir(QStringLiteral(PACKAGE_DIR)).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // None means the package was not built. With two, an older one left in the folder could be
        // tested in place of the new one, so neither is chosen.
        if (debs.size() != 1) {
            *Log = QStringLiteral("expected one .deb in " PACKAGE_DIR ", found: ") + debs.join(' ');
            return;
        }
        // entryList() returns bare file names, so the folder has to be put in front again.
        Deb = new QString(QStringLiteral(PACKAGE_DIR "/") + debs.first());
        const RunResult unpack = RunProgram(QStringLiteral("dpkg-deb"),
                                            {QStringLiteral("-x"), *Deb, Work->filePath("root")});
        // Deb is non-null only when the package was also unpacked; the tests rely on that to read
        // the tree without checking it themselves.
        if (unpack.ExitCode != 0) {
            *Log = unpack.Errors;
            delete Deb;
            Deb = nullptr;
        }
    }

    static void TearDownTestSuite() {
        delete Deb;
        delete Log;
        delete Work;
        // Needed when the suite is repeated in one process: SetUpTestSuite() may return before it
        // assigns Deb, and a stale pointer would then pass the check in SetUp(). The other two are
        // assigned anew at its start.
        Deb = nullptr;
    }

    // A fatal failure in SetUp() keeps the test body from running, so no body dereferences a null
    // Deb.
    void SetUp() override { ASSERT_NE(Deb, nullptr) << Log->toStdString(); }

    // Takes a path without a leading slash, as the package's tree lies under the scratch root; an
    // empty path gives the root itself.
    static QString Root(const QString& path) { return Work->filePath("root/" + path); }

    // For a single field dpkg-deb prints the value without the field's name, and nothing when the
    // field is absent, which is how Homepage is compared with an empty string below.
    static QString Field(const QString& name) {
        return RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), *Deb, name})
            .Output.trimmed();
    }

    static QTemporaryDir* Work;
    static QString* Deb;
    static QString* Log;
};

QTemporaryDir* DebianPackage::Work = nullptr;
QString* DebianPackage::Deb = nullptr;
QString* DebianPackage::Log = nullptr;

const QString kId = QStringLiteral(APP_ID);

TEST_F(DebianPackage, HoldsTheProgramItsTonesAndItsDesktopFiles) {
    QStringList expected{QStringLiteral("usr/bin/" TUNER_EXECUTABLE),
                         QStringLiteral("usr/libexec/" TUNER_EXECUTABLE "/guitar-tuner-probe"),
                         "usr/share/applications/" + kId + ".desktop",
                         "usr/share/metainfo/" + kId + ".metainfo.xml",
                         "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg",
                         QStringLiteral("usr/share/man/man1/" TUNER_EXECUTABLE ".1.gz"),
                         QStringLiteral("usr/share/man/ru/man1/" TUNER_EXECUTABLE ".1.gz"),
                         "usr/share/icons/hicolor/symbolic/apps/" + kId + "-symbolic.svg",
                         QStringLiteral("usr/share/doc/" TUNER_EXECUTABLE "/copyright"),
                         QStringLiteral("usr/share/doc/" TUNER_EXECUTABLE "/changelog.gz")};
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/").arg(size) + kId + ".png";
    }
    for (const char* tone : {"1st", "2nd", "3rd", "4th", "5th", "6th"}) {
        expected << QStringLiteral("usr/share/" TUNER_EXECUTABLE "/tones/%1.wav").arg(tone);
    }
    for (const QString& path : expected) {
        EXPECT_TRUE(QFile::exists(Root(path))) << path.toStdString();
    }
    // Nothing outside the places a package of a desktop program uses.
    const QRegularExpression allowed(QStringLiteral(
        "^usr/(bin|libexec/" TUNER_EXECUTABLE
        "|share/(applications|metainfo|icons/hicolor|man|doc|" TUNER_EXECUTABLE "))/"));
    // Files alone are visited, at any depth, and made relative so that they begin as the pattern
    // does. "usr/share/man/ru/man1/" is allowed through "man", whereas a file under "etc/" or
    // "usr/lib/" fails.
    QDirIterator it(Root(QString()), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(Root(QString())).relativeFilePath(it.next());
        EXPECT_TRUE(allowed.match(path).hasMatch()) << path.toStdString();
    }
}

TEST_F(DebianPackage, ControlFieldsForDebian) {
    EXPECT_EQ(Field("Package"), TUNER_EXECUTABLE);
    EXPECT_EQ(Field("Section"), "sound");
    EXPECT_TRUE(Field("Maintainer").contains(QRegularExpression("^.+ <[^ @]+@[^ @]+>$")))
        << Field("Maintainer").toStdString();
    // No web address the project does not hold, and Qt's translations for its dialogs.
    EXPECT_EQ(Field("Homepage"), "");
    EXPECT_TRUE(Field("Recommends").contains(QStringLiteral("qt6-translations-l10n")))
        << Field("Recommends").toStdString();
    const QString depends = Field("Depends");
    // Matched as parts of the whole field, so a version condition or a suffix after a library's
    // name does no harm.
    for (const char* library :
         {"libqt6widgets6", "libqt6gui6", "libpulse0", "libsndfile1", "libc6"}) {
        EXPECT_TRUE(depends.contains(QString::fromLatin1(library)))
            << library << " in " << depends.toStdString();
    }
}

// Started from the menu, the packaged program runs in the packaged tones' folder.
TEST_F(DebianPackage, EntryStartsTheProgramInThePackagedTones) {
    QFile entry(Root("usr/share/applications/" + kId + ".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The line breaks on both sides bind the whole line: "TryExec=" cannot stand in for "Exec=",
    // nor can a longer value pass.
    EXPECT_TRUE(text.contains(QStringLiteral("\nPath=/usr/share/" TUNER_EXECUTABLE "/tones\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nIcon=" + kId + "\n"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=" TUNER_EXECUTABLE "\n")));
}

TEST_F(DebianPackage, CopyrightIsMachineReadable) {
    QFile copyright(Root(QStringLiteral("usr/share/doc/" TUNER_EXECUTABLE "/copyright")));
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(copyright.readAll());
    // The Format line must be the very first, as it is what marks the file as machine readable.
    EXPECT_TRUE(text.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_TRUE(text.contains("\nFiles: *\n"));
    EXPECT_TRUE(text.contains("\nLicense: "));
}

// Errors and warnings both fail; lintian's informational tags are left for the log.
TEST_F(DebianPackage, LintianFindsNoErrorsOrWarnings) {
    // Without this option lintian may cut short the repeats of one tag, and the findings shown on
    // failure would be incomplete.
    const RunResult run =
        RunProgram(QStringLiteral(LINTIAN), {QStringLiteral("--no-tag-display-limit"), *Deb});
    // Collected first and checked once, so a failure lists all findings together.
    std::string findings;
    for (const QString& line : run.Output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("E:")) || line.startsWith(QStringLiteral("W:"))) {
            findings += line.toStdString() + "\n";
        }
    }
    EXPECT_TRUE(findings.empty()) << findings;
    // Other exit codes are let through, because the tags are judged from the output lines above.
    EXPECT_NE(run.ExitCode, -1) << run.Errors.toStdString();
}

}  // namespace
