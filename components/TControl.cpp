/*
 * Wraps a Qt widget, which holds the geometry, enabled state and visibility itself. Hint, hint
 * switch and font are also kept here and pushed to the widget. Hint and accessible name changes
 * meet in UpdateToolTip, which republishes the hint properties and the accessible description.
 */
#include "components/TControl.h"

#include "components/HintManager.h"
#include "components/QtConvert.h"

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
    // The control's own setting: a disabled parent does not make this false, as it would
    // QWidget::isEnabled.
    return !FWidget->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled) {
    FWidget->setEnabled(enabled);
}

bool TControl::Visible() const {
    // A new widget counts as hidden until shown; without an explicit show or hide it is still
    // reported visible here.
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
    // The description depends on the name, so it is worked out again.
    UpdateToolTip();
}

void TControl::SetFont(const TFont& font) {
    FFont = font;
    ApplyFont(*FWidget, font);
}

void TControl::UpdateToolTip() {
    // Not Qt's tooltip: the hint manager shows hints with their own timing.
    FWidget->setProperty(HintManager::HintProperty, FHint);
    FWidget->setProperty(HintManager::ShowHintProperty, FShowHint);
    // A hint equal to the name gives an empty description, so the same text is not exposed twice.
    FWidget->setAccessibleDescription(FHint == FWidget->accessibleName() ? QString() : FHint);
}
