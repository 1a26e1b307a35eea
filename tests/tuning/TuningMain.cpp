#include "core/ProgramInfo.h"
#include "ui/components/TApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

// A cache and settings folder of this process's own, set before Qt reads them, so no test
// touches the user's ~/.cache or ~/.config.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tuning-tests.XXXXXX"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromUtf8(ProgramInfo::Executable));
    return RUN_ALL_TESTS();
}
