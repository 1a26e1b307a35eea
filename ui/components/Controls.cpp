#include "ui/components/Controls.h"

#include "ui/components/Bitmap.h"
#include "ui/components/TApplication.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include <array>

namespace {

void Run(const std::function<void()>& handler) {
    if (Application) {
        Application->Dispatch(handler);
    }
}

// Etched frame: a shadow line and a light line beside it, with the caption set into the
// top edge at the left over the box's own background.
class GroupBoxWidget : public QGroupBox {
public:
    explicit GroupBoxWidget(QWidget* parent) : QGroupBox(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int frameTop = metrics.height() / 2;
        const QRect frame(0, frameTop, width() - 1, height() - frameTop - 1);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        if (title().isEmpty()) {
            return;
        }
        const QRect caption(8, 0, metrics.horizontalAdvance(title()), metrics.height());
        painter.fillRect(caption, palette().brush(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
    }
};

// Enter and keypad Enter press the focused button, as the space bar does: desktop users
// expect it of any button, not only of a dialog's default one.
class ButtonWidget : public QPushButton {
public:
    explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat()) {
                click();
            }
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// Takes clicks anywhere in its bounds, not only on its box and text. Draws itself: a
// classic white box with a sunken frame and a black mark, then its text in its own colour,
// so that no style or desktop palette can draw the caption dark or sink the box into the
// window's dark blue (some dark styles ignore the palette for both).
class CheckBoxWidget : public QCheckBox {
public:
    explicit CheckBoxWidget(QWidget* parent) : QCheckBox(parent) {}

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override {
        constexpr int Box = 13;
        QPainter painter(this);
        const QRect box(0, (height() - Box) / 2, Box, Box);
        const auto Edge = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
            painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
            painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
            painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
            painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
        };
        Edge(box, QColor(128, 128, 128), Qt::white);
        Edge(box.adjusted(1, 1, -1, -1), QColor(64, 64, 64), QColor(212, 208, 200));
        const QRect well = box.adjusted(2, 2, -2, -2);
        painter.fillRect(well, isDown() ? QColor(212, 208, 200) : QColor(Qt::white));
        if (isChecked()) {
            // The tick: three columns down, then four up, each three pixels tall.
            const QPoint start = well.topLeft() + QPoint(1, 3);
            for (int i = 0; i < 7; ++i) {
                const int dy = i < 3 ? i : 4 - i;
                painter.fillRect(start.x() + i, start.y() + dy, 1, 3, Qt::black);
            }
        }
        const QRect textArea = rect().adjusted(Box + 4, 0, 0, 0);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        QRect textBounds;
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text(),
                         &textBounds);
        // Keyboard focus: a dotted frame round the text in the text's own colour, plain to
        // see on the blue (some styles' focus frames are faint tints).
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(palette().color(QPalette::WindowText), 0, Qt::DotLine));
            painter.drawRect((textBounds.adjusted(-2, -1, 1, 0)) & rect().adjusted(0, 0, -1, -1));
        }
    }
};

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(QWidget* parent) : QWidget(parent) {}
    QImage Picture;
    std::array<QString, 2> GridPaths;  // drawn for the control's size at 1x and at 2x
    std::array<QImage, 2> Grid;        // each read on the first paint that needs it
    QImage Shown;                      // the grid picture at the screen's pixels
    bool Stretch = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (Picture.isNull()) {
            return;
        }
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const std::size_t density = ratio > 1.0 ? 1 : 0;
        if (Stretch && !GridPaths[density].isEmpty()) {
            // Drawn for this control's size on the window's own pixel grid: one to one at 1x
            // and 2x, smoothly resampled at other densities, so the painted strings keep to
            // the window's rows; never the small picture's pixels blown up into steps that
            // spill past the lines above them.
            QImage& grid = Grid[density];
            if (grid.isNull()) {
                grid = BuiltInBitmap(GridPaths[density]);
            }
            if (!grid.isNull()) {
                const QSize pixels = (QSizeF(size()) * ratio).toSize();
                if (Shown.size() != pixels) {
                    Shown = grid.size() == pixels ? grid
                                                  : grid.scaled(pixels, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
                }
                Shown.setDevicePixelRatio(ratio);
                painter.drawImage(QPoint(0, 0), Shown);
                return;
            }
        }
        if (Stretch) {
            painter.drawImage(rect(), Picture);
        } else {
            painter.drawImage(QPoint(0, 0), Picture);
        }
    }
};

}  // namespace

TButton::TButton(QWidget* parent) : TControl(new ButtonWidget(parent)) {
    auto* button = static_cast<QPushButton*>(Widget());
    button->setAutoDefault(false);
    // clicked: a mouse click, the space bar or Enter, not a program's change.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Run(OnClick); });
}

QString TButton::Caption() const {
    return static_cast<QPushButton*>(Widget())->text();
}

void TButton::SetCaption(const QString& caption) {
    static_cast<QPushButton*>(Widget())->setText(caption);
}

TCheckBox::TCheckBox(QWidget* parent) : TControl(new CheckBoxWidget(parent)) {
    auto* box = static_cast<QCheckBox*>(Widget());
    // toggled: every change of Checked, whoever makes it.
    QObject::connect(box, &QCheckBox::toggled, box, [this] { Run(OnClick); });
}

QString TCheckBox::Caption() const {
    return static_cast<QCheckBox*>(Widget())->text();
}

void TCheckBox::SetCaption(const QString& caption) {
    static_cast<QCheckBox*>(Widget())->setText(caption);
    // Read by screen readers without the spacing that sets it off from the box.
    Widget()->setAccessibleName(caption.trimmed());
}

bool TCheckBox::Checked() const {
    return static_cast<QCheckBox*>(Widget())->isChecked();
}

void TCheckBox::SetChecked(bool checked) {
    static_cast<QCheckBox*>(Widget())->setChecked(checked);
}

TLabel::TLabel(QWidget* parent) : TControl(new QLabel(parent)) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(false);
    label->setAutoFillBackground(true);
}

QString TLabel::Caption() const {
    return static_cast<QLabel*>(Widget())->text();
}

void TLabel::SetCaption(const QString& caption) {
    static_cast<QLabel*>(Widget())->setText(caption);
}

void TLabel::SetTransparent(bool transparent) {
    Widget()->setAutoFillBackground(!transparent);
}

TGroupBox::TGroupBox(QWidget* parent) : TControl(new GroupBoxWidget(parent)) {
    Widget()->setFocusPolicy(Qt::NoFocus);
    // The etched frame's own greys, whatever the desktop palette: it stays visible on the
    // window's dark blue.
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Light, Qt::white);
    Widget()->setPalette(palette);
}

QString TGroupBox::Caption() const {
    return static_cast<QGroupBox*>(Widget())->title();
}

void TGroupBox::SetCaption(const QString& caption) {
    static_cast<QGroupBox*>(Widget())->setTitle(caption);
    Widget()->setAccessibleName(caption.trimmed());
}

TImage::TImage(QWidget* parent) : TControl(new ImageWidget(parent)) {}

void TImage::SetPicture(const QImage& picture) {
    static_cast<ImageWidget*>(Widget())->Picture = picture;
    Widget()->update();
}

void TImage::SetGridPictures(const QString& path1x, const QString& path2x) {
    auto* image = static_cast<ImageWidget*>(Widget());
    image->GridPaths = {path1x, path2x};
    image->Grid = {};
    image->Shown = QImage();
    Widget()->update();
}

void TImage::SetStretch(bool stretch) {
    static_cast<ImageWidget*>(Widget())->Stretch = stretch;
    Widget()->update();
}
