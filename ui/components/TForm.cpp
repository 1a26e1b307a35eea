#include "ui/components/TForm.h"

#include "ui/components/QtConvert.h"
#include "ui/components/TControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QMoveEvent>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace {

// Centres itself on its screen the first time it shows.
class FormWindow : public QWidget {
public:
    FormWindow()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint) {}

    void CentreOnScreen() {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            return;
        }
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
        FFramed = frame.size() != size();
        FSinceCentred.start();
    }

protected:
    // Before the first show the window manager's frame is not known yet; once the window
    // is framed, centre the framed window.
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (!FFramed && FSinceCentred.isValid() && FSinceCentred.elapsed() < 2000 &&
            frameGeometry().size() != size()) {
            CentreOnScreen();
        }
    }

private:
    QElapsedTimer FSinceCentred;
    bool FFramed = false;
};

// Screen readers meet the form as a top-level window (at-spi: a frame) named by its caption,
// holding its controls but not the decorative ones (TControl::DecorativeProperty).
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(Shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> shown = Shown();
        return index >= 0 && index < shown.size() ? shown[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return static_cast<int>(Shown().indexOf(child));
    }

private:
    QList<QAccessibleInterface*> Shown() const {
        QList<QAccessibleInterface*> shown;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (child && !(child->object() &&
                           child->object()->property(TControl::DecorativeProperty).toBool())) {
                shown << child;
            }
        }
        return shown;
    }
};

QAccessibleInterface* FormAccessibleFactory(const QString&, QObject* object) {
    auto* window = dynamic_cast<FormWindow*>(object);
    return window ? new FormAccessible(window) : nullptr;
}

// Before the first form window exists: Qt keeps the first interface it makes for a widget.
std::unique_ptr<QWidget> NewFormWindow() {
    static const bool installed = [] {
        QAccessible::installFactory(FormAccessibleFactory);
        return true;
    }();
    (void)installed;
    return std::make_unique<FormWindow>();
}

}  // namespace

TForm::TForm() : FWindow(NewFormWindow()) {
    FWindow->setAutoFillBackground(true);
    SetFont(FFont);
}

TForm::~TForm() = default;

QString TForm::Caption() const {
    return FWindow->windowTitle();
}

void TForm::SetCaption(const QString& caption) {
    FWindow->setWindowTitle(caption);
}

void TForm::SetClientSize(int width, int height) {
    // Equal minimum and maximum: the window manager offers neither resizing nor maximising.
    FWindow->setFixedSize(width, height);
}

void TForm::SetColor(TColor color) {
    QPalette palette = FWindow->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    FWindow->setPalette(palette);
}

void TForm::SetFont(const TFont& font) {
    FFont = font;
    ApplyFont(*FWindow, font);
}

void TForm::SetIcon(const QIcon& icon) {
    FWindow->setWindowIcon(icon);
}

void TForm::Show() {
    if (!FShown) {
        FShown = true;
        static_cast<FormWindow*>(FWindow.get())->CentreOnScreen();
    }
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void TForm::Close() {
    FWindow->close();
}
