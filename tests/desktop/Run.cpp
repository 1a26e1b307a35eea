/*
 * Blocks until one program has ended and gathers what it printed. ExitCode keeps its -1 unless the
 * program ended normally, so that field alone tells a caller about failure.
 */
#include "tests/desktop/Run.h"

#include <QProcess>

RunResult RunProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env, const QString& folder) {
    QProcess process;
    process.setProcessEnvironment(env);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(program, args);
    RunResult result;
    // Building the package takes the longest: most of a minute on a busy machine.
    if (!process.waitForFinished(240000)) {
        // A program that could not be started lands here too; after a kill, the second wait lets
        // the process end before its QProcess goes.
        process.kill();
        process.waitForFinished();
        result.Errors = QStringLiteral("did not finish: ") + program;
        return result;
    }
    result.Output = QString::fromUtf8(process.readAllStandardOutput());
    result.Errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit) {
        result.ExitCode = process.exitCode();
    }
    return result;
}
