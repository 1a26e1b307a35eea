#include "ui/components/TControl.h"

#include "ui/components/HintManager.h"
#include "ui/components/QtConvert.h"

#include <QPalette>
#include <QWidget>

TControl::TControl(QWidget* widget) : FWidget(widget), FOwned(widget) {
    UpdateToolTip();
}

TControl::~TControl() {
    // The Qt parent may have gone first, taking the widget with it.
    delete FOwned.data();
}

int TControl::Left() const {
    return FWidget->x();
}

int TControl::Top() const {
    return FWidget->y();
}

int TControl::Width() const {
    return FWidget->width();
}

int TControl::Height() const {
    return FWidget->height();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    FWidget->setGeometry(left, top, width, height);
}

bool TControl::Enabled() const {
    return !FWidget->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled) {
    FWidget->setEnabled(enabled);
}

bool TControl::Visible() const {
    return !FWidget->isHidden() || !FWidget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void TControl::SetVisible(bool visible) {
    FWidget->setVisible(visible);
}

void TControl::SetHint(const QString& hint) {
    FHint = hint;
    UpdateToolTip();
}

void TControl::SetShowHint(bool show) {
    FShowHint = show;
    UpdateToolTip();
}

void TControl::SetAccessibleName(const QString& name) {
    FWidget->setAccessibleName(name);
    UpdateToolTip();
}

void TControl::SetFont(const TFont& font) {
    FFont = font;
    ApplyFont(*FWidget, font);
}

namespace {

// A screen reader reads the name and then the description: under the name "1-я струна" the
// hint "1-я струна — E4" is described as "E4", what the name does not say already.
QString DescriptionBeyond(const QString& name, const QString& hint) {
    if (name.isEmpty() || !hint.startsWith(name)) {
        return hint;
    }
    const QString separators = QStringLiteral(" \u2014\u2013-:,");
    qsizetype from = name.size();
    while (from < hint.size() && separators.contains(hint[from])) {
        ++from;
    }
    return hint.mid(from);
}

}  // namespace

void TControl::UpdateToolTip() {
    // Not Qt's tooltip: the hint manager shows hints with their own timing.
    FWidget->setProperty(HintManager::HintProperty, FHint);
    FWidget->setProperty(HintManager::ShowHintProperty, FShowHint);
    FWidget->setAccessibleDescription(DescriptionBeyond(FWidget->accessibleName(), FHint));
}
