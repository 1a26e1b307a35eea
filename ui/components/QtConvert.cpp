#include "ui/components/QtConvert.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QWidget>

namespace {

// Metric-compatible with the classic Windows sans faces; installed by tools/setup.sh.
const QString FallbackFamily = QStringLiteral("Liberation Sans");

// The family for a face name: the face if installed, else the fallback; each name is
// looked up once.
QString FontFamilyFor(const QString& face) {
    static QHash<QString, QString> chosen;
    const auto known = chosen.constFind(face);
    if (known != chosen.constEnd()) {
        return *known;
    }
    const QStringList families = QFontDatabase::families();
    QString family = FallbackFamily;
    if (families.contains(face, Qt::CaseInsensitive)) {
        family = face;
    } else if (!families.contains(FallbackFamily, Qt::CaseInsensitive)) {
        family.clear();  // let the style hint pick a sans face
    }
    chosen.insert(face, family);
    return family;
}

}  // namespace

QColor ToQColor(TColor color) {
    if (color == clWindowText) {
        return QGuiApplication::palette().color(QPalette::WindowText);
    }
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

QFont ToQFont(const TFont& font) {
    QFont result;
    const QString family = FontFamilyFor(font.Name);
    if (!family.isEmpty()) {
        result.setFamilies({family});
    }
    result.setStyleHint(QFont::SansSerif);
    result.setPixelSize(font.Height);
    result.setBold(font.Bold);
    result.setItalic(false);
    return result;
}

void ApplyFont(QWidget& widget, const TFont& font) {
    widget.setFont(ToQFont(font));
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, ToQColor(font.Color));
    widget.setPalette(palette);
}
