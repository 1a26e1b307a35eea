#pragma once

#include <QString>

#include <array>
#include <cstdint>

// What belongs to one guitar string, 1 (high E) to 6 (low E).
struct TStringRow {
    const char* ToneFile;  // bare name, looked up in the current directory
    const char* Caption;   // on its button
    const char* Hint;      // of its button, marked for translation in the context TForm1
    int Line;              // n of its indicator line Shape n: 7 - string
    int LineTop;           // of the indicator line, window pixels
    int LineHeight;
};

// Rows 1 to 6; row 0 is unused so that a string number indexes its row.
extern const std::array<TStringRow, 7> StringTable;

inline bool IsStringNumber(std::uint8_t n) {
    return n >= 1 && n <= 6;
}

// The row of the string under indicator line Shape k, 1 to 6.
const TStringRow& RowOfLine(int k);
