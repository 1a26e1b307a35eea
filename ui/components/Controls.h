#pragma once

#include "ui/components/TControl.h"

#include <QString>

#include <functional>

class QImage;
class QWidget;

// Push button. OnClick runs through the application's event dispatch.
class TButton : public TControl {
public:
    explicit TButton(QWidget* parent);
    QString Caption() const;
    void SetCaption(const QString& caption);
    std::function<void()> OnClick;
};

// Check box, the box left of its text. OnClick runs whenever Checked changes, by mouse,
// keyboard or program.
class TCheckBox : public TControl {
public:
    explicit TCheckBox(QWidget* parent);
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Checked() const;
    void SetChecked(bool checked);
    std::function<void()> OnClick;
};

// One line of text, left-aligned at the top; with Transparent on, what lies beneath
// shows between the letters.
class TLabel : public TControl {
public:
    explicit TLabel(QWidget* parent);
    QString Caption() const;
    void SetCaption(const QString& caption);
    void SetTransparent(bool transparent);
};

// Etched frame with its caption set into the top edge at the left; takes no focus.
class TGroupBox : public TControl {
public:
    explicit TGroupBox(QWidget* parent);
    QString Caption() const;
    void SetCaption(const QString& caption);
};

// A picture; with Stretch on it fills the whole control, proportions not kept.
class TImage : public TControl {
public:
    explicit TImage(QWidget* parent);
    void SetPicture(const QImage& picture);
    // Built-in bitmaps of the picture drawn for the control's own size on the window's
    // pixel grid, at 1x and at 2x (twice its width and height). With Stretch on they are
    // shown in place of Picture, the 1x one on ordinary screens and the 2x one on denser
    // ones; each is read only once a screen of its density shows it.
    void SetGridPictures(const QString& path1x, const QString& path2x);
    void SetStretch(bool stretch);
};
