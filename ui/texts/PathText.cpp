#include "ui/texts/PathText.h"

#include <QDir>

namespace PathText {

namespace {

// About a line of a message box; the end gets more, as it names the file.
constexpr qsizetype kMostChars = 120;
constexpr qsizetype kHeadChars = 50;
constexpr qsizetype kTailChars = kMostChars - kHeadChars - 1;

}  // namespace

QString Shown(const QString& given) {
    // As the system writes it: C:\Users\…, not C:/Users/… (no change on Linux).
    const QString path = QDir::toNativeSeparators(given);
    if (path.size() <= kMostChars) {
        return path;
    }
    QString head = path.left(kHeadChars);
    QString tail = path.right(kTailChars);
    // Never half a character outside the basic plane.
    if (head.back().isHighSurrogate()) {
        head.chop(1);
    }
    if (tail.front().isLowSurrogate()) {
        tail.remove(0, 1);
    }
    return head + QChar(0x2026) + tail;
}

}  // namespace PathText
