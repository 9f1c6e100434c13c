/*
 * Sends debug text to standard error as UTF-8.
 */
#include "FSPosixDebugOutput.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "../FSWideString.h"
#include "FSPosixWriteNoSignal.h"

void FSPosixDebugOutput::DebugStringWrite(const FS_WCHAR* pText) {
  if (pText == nullptr) return;
  const std::string Text = FSWideToUtf8(pText);
  size_t Done = 0;
  while (Done < Text.size()) {
    // One write may take only part of the text; Done counts the accepted bytes and the loop sends
    // the rest.
    const ssize_t Written =
        FSPosixWriteNoSignal(STDERR_FILENO, Text.data() + Done, Text.size() - Done);
    if (Written > 0) {
      Done += static_cast<size_t>(Written);
    } else if (Written < 0 && errno == EINTR) {
      // Interrupted by a signal: tries the same bytes again.
      continue;
    } else {
      return;  // a closed or full standard error loses the trace, never the caller
    }
  }
}
