#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh folder for one test, removed afterwards.
struct TempFolder {
    QTemporaryDir Dir;
    QString Path(const QString& name = QString()) const {
        return QDir::toNativeSeparators(name.isEmpty() ? Dir.path() : Dir.filePath(name));
    }
    std::string Utf8(const QString& name = QString()) const { return Path(name).toStdString(); }
};
