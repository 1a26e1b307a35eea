#pragma once

#include <cstdint>
#include <string>

// Windows system error codes seen as the errno values the rest of the program words.
namespace WindowsErrors {

int ToErrno(std::uint32_t error);

// UTF-8 to the UTF-16 of Windows' own calls, and back.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace WindowsErrors
