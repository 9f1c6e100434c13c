// UTF-16 string helpers: the C runtime's wide-string functions for the
// 16-bit character type, which is not wchar_t off Windows. Letter case is
// folded by a fixed table, the same whatever locale the host process set.
#pragma once

#include <string>

#include "FSPlatformTypes.h"

// Lower case of one UTF-16 code unit: ASCII and the Latin, Greek and
// Cyrillic letters (FSWideString.cpp says how far); others stay as they are.
FS_WCHAR FSWideToLower(FS_WCHAR Character);

// Length of a terminated string (wcslen).
size_t FSWideLength(const FS_WCHAR* pText);

// Compares without regard to letter case, by FSWideToLower of each code
// unit: <0, 0 or >0.
int FSWideCompareNoCase(const FS_WCHAR* pLeft, const FS_WCHAR* pRight);

// Copy converted to lower case.
FSWString FSWideLowerCopy(const FSWString& Text);

// Converts UTF-8 (plain ASCII in practice) to UTF-16; invalid bytes become
// U+FFFD.
FSWString FSWideFromUtf8(const std::string& Text);

// Converts UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string FSWideToUtf8(const FS_WCHAR* pText);
std::string FSWideToUtf8(const FSWString& Text);
