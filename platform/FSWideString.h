// UTF-16 string helpers: the C runtime's wide-string functions for the
// 16-bit character type, which is not wchar_t off Windows.
#pragma once

#include <string>

#include "FSPlatformTypes.h"

// towlower for one UTF-16 code unit.
FS_WCHAR FSWideToLower(FS_WCHAR Character);

// Length of a terminated string (wcslen).
size_t FSWideLength(const FS_WCHAR* pText);

// Compares without regard to letter case (_wcsicmp): <0, 0 or >0.
int FSWideCompareNoCase(const FS_WCHAR* pLeft, const FS_WCHAR* pRight);

// Copy converted to lower case.
FSWString FSWideLowerCopy(const FSWString& Text);

// Converts UTF-8 (plain ASCII in practice) to UTF-16; invalid bytes become
// U+FFFD.
FSWString FSWideFromUtf8(const std::string& Text);

// Converts UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string FSWideToUtf8(const FS_WCHAR* pText);
std::string FSWideToUtf8(const FSWString& Text);
