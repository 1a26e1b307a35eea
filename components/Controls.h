#pragma once

#include "TControl.h"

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
    // A built-in bitmap of the picture drawn for the control's own size at 2x (twice its
    // width and height). With Stretch on it is shown in place of Picture at every density,
    // halved at 1x, so that what is drawn keeps to the window's own pixel grid.
    void SetDensePicture(const QString& path);
    void SetStretch(bool stretch);
};
