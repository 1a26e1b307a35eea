/*
 * Gathers the state of the tone folders into one value by asking the file system, with nothing
 * cached between calls. The working folder counts as the user's own only when it is complete and
 * is not the installed one, so the folder comparison underlies that answer.
 */
#include "ui/FolderLook.h"

#include "core/ProgramInfo.h"
#include "ui/StringTable.h"
#include "ui/ToneChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

FolderLook FolderLook::Take(const std::function<QString()>& installed) {
    FolderLook look;
    // Strings count from 1, as the table's rows do; Present[0] stays false.
    for (std::size_t n = 1; n <= 6; ++n) {
        // Whatever stands at the name in the working folder is the user's and wins.
        const QFileInfo here(QString::fromUtf8(StringTable[n].ToneFile));
        // exists() follows links and is false for a dangling one, hence the second test.
        look.Present[n] = here.exists() || here.isSymLink();
    }
    look.HasTones = Folders::WorkingFolderHasTones();
    // Calling an empty std::function would throw, so a missing finder means no installed tones.
    look.Installed = installed ? installed() : QString();
    look.Answered = true;
    return look;
}

namespace Folders {

bool WorkingFolderHasTones() {
    const QString folder = QDir::currentPath();
    return MissingToneFiles(folder).isEmpty() && !IsInstalledTonesFolder(folder);
}

QString InstalledTones() {
    // cleanPath removes ".." from the text only; links are not resolved here.
    const QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/") +
                        QStringLiteral(TUNER_INSTALLED_TONES));
    return MissingToneFiles(folder).isEmpty() ? folder : QString();
}

bool IsInstalledTonesFolder(const QString& folder) {
    // The canonical path resolves links and "..", so different spellings of one folder compare
    // equal. It is empty for a folder that does not exist, and without the isEmpty() test below
    // two missing folders would match.
    const QString here = QFileInfo(folder).canonicalFilePath();
    QStringList installed = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation,
        QString::fromUtf8(ProgramInfo::Executable) + QStringLiteral("/tones"),
        QStandardPaths::LocateDirectory);
    // Under any prefix, found from where the program itself lies.
    installed << QCoreApplication::applicationDirPath() + QStringLiteral("/") +
                     QStringLiteral(TUNER_INSTALLED_TONES);
    for (const QString& candidate : installed) {
        if (!here.isEmpty() && QFileInfo(candidate).canonicalFilePath() == here) {
            return true;
        }
    }
    return false;
}

}  // namespace Folders
