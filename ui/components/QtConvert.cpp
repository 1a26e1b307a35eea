#include "ui/components/QtConvert.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QWidget>

namespace {

// Metric-compatible with the classic Windows sans faces: Liberation Sans (installed by
// tools/setup.sh), or on Windows the scalable successor of MS Sans Serif.
const QStringList FallbackFamilies{QStringLiteral("Liberation Sans"),
                                   QStringLiteral("Microsoft Sans Serif")};

// The family for a face name: the face if installed as a scalable font, else the first
// fallback installed; each name is looked up once. Windows (and Wine) install MS Sans Serif
// as a bitmap font of a few fixed sizes, which Qt cannot draw at the sizes asked for.
QString FontFamilyFor(const QString& face) {
    static QHash<QString, QString> chosen;
    const auto known = chosen.constFind(face);
    if (known != chosen.constEnd()) {
        return *known;
    }
    const QStringList families = QFontDatabase::families();
    QString family;  // none: the style hint picks a sans face
    if (families.contains(face, Qt::CaseInsensitive) && QFontDatabase::isSmoothlyScalable(face)) {
        family = face;
    } else {
        for (const QString& fallback : FallbackFamilies) {
            if (families.contains(fallback, Qt::CaseInsensitive)) {
                family = fallback;
                break;
            }
        }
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
