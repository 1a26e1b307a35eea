/*
 * Checks what a desktop sees of the program: first the desktop entry in the build folder, then the
 * tree that cmake --install lays out under a temporary prefix. Both entries go through
 * ExpectGoodDesktopEntry, which joins the outside validator's verdict, obtained through
 * RunCommand, with the keys that ReadDesktopEntry parses. The install test adapts to the build
 * folder: without a built program it installs the desktop component alone and ends as skipped
 * after the desktop files are checked. Paths and the application id are string macros, joined to
 * the literals beside them at compile time.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <cstdio>

namespace {

// The shell expands nothing inside single quotes, so the quote itself is the one character to
// handle: it's becomes 'it'\''s', which closes the string, adds an escaped quote and opens it
// again.
QString Quoted(const QString& arg) {
    QString quoted = arg;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Runs a program to its end with its output and errors captured; returns its exit code, or
// -1 if it could not run or was killed.
int RunCommand(const QString& program, const QStringList& args, QString* output) {
    QString command = Quoted(program);
    for (const QString& arg : args) {
        command += QLatin1Char(' ') + Quoted(arg);
    }
    // Added without quoting, since the shell has to read it as a redirection; the pipe carries
    // standard output alone.
    command += QStringLiteral(" 2>&1");
    FILE* pipe = popen(command.toLocal8Bit().constData(), "r");
    if (pipe == nullptr) {
        // output keeps its old contents on this path.
        return -1;
    }
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    // Reads to the end of the output before pclose, so the program is not cut off by a closed pipe
    // while still writing.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    const int status = pclose(pipe);
    *output = QString::fromLocal8Bit(bytes);
    // pclose gives an encoded wait status; WEXITSTATUS has a meaning only once WIFEXITED has
    // confirmed a normal exit.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives one flat map for the whole file: group headings have no = and drop out, and a key repeated
// in a later group replaces the earlier value. A file that cannot be opened gives an empty map,
// which then fails the caller's checks on the values.
QMap<QString, QString> ReadDesktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return keys;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Splits at the first =, so a value may contain more of them. The language stays part of
        // the key, as in Name[ru].
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.startsWith(QLatin1Char('#'))) {
            keys.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return keys;
}

struct EntryKey {
    const char* Key;
    QString Value;
};

// Keys whose value must match exactly. The free texts, such as Comment, are checked only for being
// present and in the right language.
const EntryKey kEntryKeys[] = {
    {"Type", QStringLiteral("Application")},
    {"Name", QStringLiteral("Guitar Tuner")},
    {"Name[ru]", QStringLiteral("Настройщик гитары")},
    {"SingleMainWindow", QStringLiteral("true")},
    {"Exec", QStringLiteral("guitar-tuner")},
    {"Icon", QStringLiteral(APP_ID)},
    {"Terminal", QStringLiteral("false")},
    {"Categories", QStringLiteral("AudioVideo;Audio;Music;")},
};

void ExpectGoodDesktopEntry(const QString& path) {
    QString output;
    const int status = RunCommand(QStringLiteral(DESKTOP_FILE_VALIDATE), {path}, &output);
    // SingleMainWindow came with version 1.5 of the Desktop Entry format; a validator that
    // knows only 1.4 (desktop-file-utils 0.26, Debian 12) calls it an unknown key, and that
    // one complaint is all it may say.
    QString help;
    // The help text is used to tell which version of the format the validator knows; its exit code
    // does not matter here.
    RunCommand(QStringLiteral(DESKTOP_FILE_VALIDATE), {QStringLiteral("--help")}, &help);
    if (help.contains(QStringLiteral("specification 1.4"))) {
        // Empty parts are dropped so that nothing remains once the one allowed complaint is
        // removed. The exit code is not checked on this branch, so the verdict rests on the text
        // that is left.
        QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& line) {
            return line.contains(
                QStringLiteral("file contains key \"SingleMainWindow\" in group "
                               "\"Desktop Entry\", but keys extending the format "
                               "should start with \"X-\""));
        });
        output = lines.join(QLatin1Char('\n'));
    } else {
        EXPECT_EQ(status, 0) << output.toStdString();
    }
    // Even with exit code 0 the validator must be silent, so a mere warning or hint fails the test
    // too.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();

    const QMap<QString, QString> keys = ReadDesktopEntry(path);
    for (const EntryKey& expected : kEntryKeys) {
        EXPECT_EQ(keys.value(QString::fromLatin1(expected.Key)), expected.Value)
            << expected.Key << " in " << path.toStdString();
    }
    // English by default, with Russian for a Russian desktop.
    const QRegularExpression cyrillic(QStringLiteral("[А-Яа-я]"));
    for (const char* key : {"Name", "GenericName", "Comment", "Keywords"}) {
        const QString english = keys.value(QString::fromLatin1(key));
        const QString russian = keys.value(QString::fromLatin1(key) + QStringLiteral("[ru]"));
        EXPECT_FALSE(english.isEmpty()) << key;
        EXPECT_FALSE(english.contains(cyrillic)) << key << ": " << english.toStdString();
        // A missing translation fails here as well, because an empty string contains no Cyrillic
        // letter.
        EXPECT_TRUE(russian.contains(cyrillic)) << key << "[ru]: " << russian.toStdString();
    }
}

TEST(DesktopEntry, BuiltEntryValidInEnglishWithRussian) {
    ExpectGoodDesktopEntry(QStringLiteral(RES_BUILD_DIR "/" APP_ID ".desktop"));
}

// Installs the build into a fresh prefix and looks where a desktop looks: the entry under
// share/applications named after the id, starting the program in the installed tones; the
// icon named after the entry's Icon key in the hicolor theme at every size; the metainfo
// and the man page; the program on the path the entry's Exec relies on.
TEST(Install, PutsEntryIconAndProgramWhereDesktopsLook) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    // Decides both what is installed and how far the checks below go.
    const bool programBuilt = QFileInfo::exists(QStringLiteral(PROGRAM_FILE));
    QStringList args{QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                     QStringLiteral("--prefix"), prefix.path()};
    if (!programBuilt) {
        // A full install would stop at the program file that is not there, so only the component
        // that does without it is asked for.
        args << QStringLiteral("--component") << QStringLiteral("desktop");
    }
    QString output;
    // Everything below looks at installed files, so a failed install ends the test here and shows
    // the command's output.
    ASSERT_EQ(RunCommand(QStringLiteral(CMAKE_COMMAND), args, &output), 0) << output.toStdString();

    const QString entry =
        prefix.filePath(QStringLiteral(INSTALL_DATADIR "/applications/" APP_ID ".desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
    ExpectGoodDesktopEntry(entry);
    const QString tones = ReadDesktopEntry(entry).value(QStringLiteral("Path"));
    // Path is the folder the desktop starts the program in. The prefix is a new temporary folder
    // on each run, so a match shows that the entry follows the prefix given at install time.
    EXPECT_EQ(tones, prefix.filePath(QStringLiteral(INSTALL_DATADIR "/guitar-tuner/tones")));

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString sized = prefix.filePath(
            QStringLiteral(INSTALL_DATADIR "/icons/hicolor/%1x%1/apps/" APP_ID ".png").arg(size));
        // arg fills both %1 places, giving 48x48 for 48. An absent or unreadable file loads as a
        // null image of size 0 x 0, so this one comparison covers presence and size.
        EXPECT_EQ(QImage(sized).size(), QSize(size, size)) << sized.toStdString();
    }
    for (const char* file : {"/icons/hicolor/scalable/apps/" APP_ID ".svg",
                             "/icons/hicolor/symbolic/apps/" APP_ID "-symbolic.svg",
                             "/metainfo/" APP_ID ".metainfo.xml", "/man/man1/guitar-tuner.1.gz",
                             "/man/ru/man1/guitar-tuner.1.gz"}) {
        const QString path =
            prefix.filePath(QStringLiteral(INSTALL_DATADIR) + QString::fromUtf8(file));
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }

    const QString icon =
        prefix.filePath(QStringLiteral(INSTALL_DATADIR "/icons/hicolor/64x64/apps/" APP_ID ".png"));
    const QImage installed(icon);
    EXPECT_EQ(installed.size(), QSize(64, 64)) << icon.toStdString();
    // Converted on both sides because == would call images of different formats unequal even where
    // their pixels agree.
    EXPECT_EQ(installed.convertToFormat(QImage::Format_ARGB32),
              QImage(QStringLiteral(":/icon.png")).convertToFormat(QImage::Format_ARGB32))
        << "installed icon differs from the built-in one";

    if (!programBuilt) {
        // GTEST_SKIP leaves the test function, so checks that need the program must stay below it.
        // Failures recorded above still count.
        GTEST_SKIP() << "guitar-tuner is not built in this build folder; checked the desktop "
                        "files only";
    }
    const QFileInfo program(prefix.filePath(QStringLiteral(INSTALL_BINDIR "/guitar-tuner")));
    EXPECT_TRUE(program.exists()) << program.filePath().toStdString();
    EXPECT_TRUE(program.isExecutable());
    for (const char* tone : {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"}) {
        // The usual wave header takes 44 bytes, so a larger file has something after it; a missing
        // file has size 0 and fails too.
        EXPECT_GT(QFileInfo(tones + QLatin1Char('/') + QString::fromLatin1(tone)).size(), 44)
            << tone << " in " << tones.toStdString();
    }
}

}  // namespace
