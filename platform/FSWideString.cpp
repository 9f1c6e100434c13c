#include "FSWideString.h"

#include <cwctype>

FS_WCHAR FSWideToLower(FS_WCHAR Character) {
  if (Character < 0x80) {
    return (Character >= u'A' && Character <= u'Z') ? static_cast<FS_WCHAR>(Character + 32)
                                                    : Character;
  }
  // Surrogates are not characters of their own and stay as they are.
  if (Character >= 0xD800 && Character <= 0xDFFF) return Character;
  // wint_t is 16 bits wide on Windows and 32 elsewhere.
  const unsigned long Lower =
      static_cast<unsigned long>(std::towlower(static_cast<std::wint_t>(Character)));
  return Lower <= 0xFFFF ? static_cast<FS_WCHAR>(Lower) : Character;
}

size_t FSWideLength(const FS_WCHAR* pText) {
  size_t Length = 0;
  while (pText[Length] != 0) ++Length;
  return Length;
}

int FSWideCompareNoCase(const FS_WCHAR* pLeft, const FS_WCHAR* pRight) {
  for (;; ++pLeft, ++pRight) {
    const int Left = FSWideToLower(*pLeft);
    const int Right = FSWideToLower(*pRight);
    if (Left != Right || Left == 0) return Left - Right;
  }
}

FSWString FSWideLowerCopy(const FSWString& Text) {
  FSWString Lower(Text);
  for (FS_WCHAR& Character : Lower) Character = FSWideToLower(Character);
  return Lower;
}

namespace {

void PrivateAppendUtf16(FSWString& Out, uint32_t CodePoint) {
  if (CodePoint < 0x10000) {
    Out.push_back(static_cast<FS_WCHAR>(CodePoint));
  } else {
    CodePoint -= 0x10000;
    Out.push_back(static_cast<FS_WCHAR>(0xD800 + (CodePoint >> 10)));
    Out.push_back(static_cast<FS_WCHAR>(0xDC00 + (CodePoint & 0x3FF)));
  }
}

void PrivateAppendUtf8(std::string& Out, uint32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out.push_back(static_cast<char>(CodePoint));
  } else if (CodePoint < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  } else if (CodePoint < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (CodePoint >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  }
}

}  // namespace

FSWString FSWideFromUtf8(const std::string& Text) {
  FSWString Out;
  Out.reserve(Text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* End = p + Text.size();
  while (p < End) {
    const unsigned char Lead = *p++;
    if (Lead < 0x80) {
      Out.push_back(Lead);
      continue;
    }
    int Extra = 0;
    uint32_t CodePoint = 0;
    if ((Lead & 0xE0) == 0xC0) {
      Extra = 1;
      CodePoint = Lead & 0x1F;
    } else if ((Lead & 0xF0) == 0xE0) {
      Extra = 2;
      CodePoint = Lead & 0x0F;
    } else if ((Lead & 0xF8) == 0xF0) {
      Extra = 3;
      CodePoint = Lead & 0x07;
    } else {
      Out.push_back(0xFFFD);
      continue;
    }
    bool bValid = End - p >= Extra;
    for (int i = 0; bValid && i < Extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) bValid = false;
      else CodePoint = (CodePoint << 6) | (p[i] & 0x3F);
    }
    static const uint32_t Minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (!bValid || CodePoint < Minimum[Extra] || CodePoint > 0x10FFFF ||
        (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) {
      Out.push_back(0xFFFD);
      continue;  // resynchronise on the next byte
    }
    p += Extra;
    PrivateAppendUtf16(Out, CodePoint);
  }
  return Out;
}

std::string FSWideToUtf8(const FS_WCHAR* pText) {
  std::string Out;
  for (; *pText != 0; ++pText) {
    uint32_t Unit = *pText;
    if (Unit >= 0xD800 && Unit <= 0xDBFF && pText[1] >= 0xDC00 && pText[1] <= 0xDFFF) {
      Unit = 0x10000 + ((Unit - 0xD800) << 10) + (pText[1] - 0xDC00);
      ++pText;
    } else if (Unit >= 0xD800 && Unit <= 0xDFFF) {
      Unit = 0xFFFD;
    }
    PrivateAppendUtf8(Out, Unit);
  }
  return Out;
}

std::string FSWideToUtf8(const FSWString& Text) { return FSWideToUtf8(Text.c_str()); }
