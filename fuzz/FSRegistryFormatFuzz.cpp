// The registry file may be edited by hand: any text must be read or refused
// with a reason, and what is read must survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/FSPosixRegistryFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(pData), Size);
  FSPosixRegistryFormat::FS_ENTRIES Entries;
  std::string Reason;
  if (!FSPosixRegistryFormat::EntriesRead(Text, &Entries, &Reason)) {
    if (Reason.empty()) std::abort();
    return 0;
  }
  const std::string Written = FSPosixRegistryFormat::EntriesWrite(Entries);
  FSPosixRegistryFormat::FS_ENTRIES Again;
  if (!FSPosixRegistryFormat::EntriesRead(Written, &Again, &Reason)) std::abort();
  if (FSPosixRegistryFormat::EntriesWrite(Again) != Written) std::abort();
  return 0;
}
