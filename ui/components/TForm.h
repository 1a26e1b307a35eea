#pragma once

#include "ui/components/Colors.h"
#include "ui/components/TFont.h"

#include <QString>

#include <memory>

class QIcon;
class QWidget;

// A top-level window of fixed client size, with the title-bar buttons system menu,
// minimise and close. Shows centred on the screen the first time.
class TForm {
public:
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    QWidget* Window() const noexcept { return FWindow.get(); }

    QString Caption() const;
    void SetCaption(const QString& caption);
    void SetClientSize(int width, int height);
    void SetColor(TColor color);
    void SetFont(const TFont& font);
    const TFont& Font() const noexcept { return FFont; }
    void SetIcon(const QIcon& icon);

    void Show();
    void Close();

protected:
    TForm();

private:
    std::unique_ptr<QWidget> FWindow;
    TFont FFont;
    bool FShown = false;
};
