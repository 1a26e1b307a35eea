#include "ui/StringTable.h"

#include "core/ProgramInfo.h"
#include "ui/TForm1.h"

#include <QtGlobal>

#include <stdexcept>

const std::array<TStringRow, 7> StringTable{{
    {"", "", "", 0, 0, 0},
    {ProgramInfo::ToneFiles[0], "1", QT_TRANSLATE_NOOP("TForm1", "1-я струна"), 6, 80, 1},
    {ProgramInfo::ToneFiles[1], "2", QT_TRANSLATE_NOOP("TForm1", "2-я струна"), 5, 72, 2},
    {ProgramInfo::ToneFiles[2], "3", QT_TRANSLATE_NOOP("TForm1", "3-я струна"), 4, 64, 2},
    {ProgramInfo::ToneFiles[3], "4", QT_TRANSLATE_NOOP("TForm1", "4-я струна"), 3, 56, 2},
    {ProgramInfo::ToneFiles[4], "5", QT_TRANSLATE_NOOP("TForm1", "5-я струна"), 2, 48, 2},
    {ProgramInfo::ToneFiles[5], "6", QT_TRANSLATE_NOOP("TForm1", "6-я струна"), 1, 40, 3},
}};

namespace {

void Paint(TShape& line, TColor color) {
    line.Brush().SetColor(color);
    line.Pen().SetColor(color);
}

}  // namespace

const TStringRow& RowOfLine(int k) {
    for (int n = 1; n <= 6; ++n) {
        if (StringTable[n].Line == k) {
            return StringTable[n];
        }
    }
    throw std::out_of_range("no string under that line");
}

void TForm1::ClearStrings() {
    for (int k = 1; k <= 6; ++k) {
        Paint(Line(k), clWhite);
    }
}

void TForm1::MarkString(std::uint8_t n) {
    if (IsStringNumber(n)) {
        Paint(Line(StringTable[n].Line), clRed);
    }
}

TShape& TForm1::Line(int shapeNumber) const {
    const std::array<TShape*, 6> lines{Shape1.get(), Shape2.get(), Shape3.get(),
                                       Shape4.get(), Shape5.get(), Shape6.get()};
    // Number 0 becomes the largest size_t once 1 is taken off and cast, so at() throws
    // std::out_of_range for it just as for 7.
    return *lines.at(static_cast<std::size_t>(shapeNumber - 1));
}

TButton& TForm1::StringButton(int stringNumber) const {
    const std::array<TButton*, 6> buttons{Button1.get(), Button2.get(), Button3.get(),
                                          Button4.get(), Button5.get(), Button6.get()};
    return *buttons.at(static_cast<std::size_t>(stringNumber - 1));
}
