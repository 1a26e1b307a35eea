#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One program run to its end, its output and errors kept apart.
struct RunResult {
    int ExitCode = -1;  // -1: it did not start, crashed or timed out
    QString Output;
    QString Errors;
};

RunResult RunProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                     const QString& folder = {});
