/*
 * Passes text to the Windows debugger output and ignores null.
 */
#include "FSWinDebugOutput.h"

#include "FSWinApi.h"

void FSWinDebugOutput::DebugStringWrite(const FS_WCHAR* pText) {
  if (pText != nullptr) OutputDebugStringW(pText);
}
