/*
 * Each search call builds its own enumerator on the stack, so it works on a device set read for
 * that call and leaves behind only the device it returns. Lookup by path first refuses col02 and
 * col03, then lets the enumerator try one index after another until a path matches.
 */
#include "FSDeviceEnumerator.h"

#include "../common/FSTrace.h"
#include "../platform/FSWideString.h"
#include "FSDeviceEnumeratorImpl.h"

IFSDevice* FSDeviceEnumerator::EnumerateInstance(int Index, int* pError) {
  FSDeviceEnumeratorImpl Enumerator;
  FSTrace(0x2, ">> [%s 1]\n", "FSDeviceEnumerator::EnumerateInstance");
  FSWString SymbolicLink;
  IFSDevice* pDevice = nullptr;
  // The path is filled in because the search reports it; this variant drops it and keeps only the
  // device.
  const bool bFound = Enumerator._GetInstance(Index, SymbolicLink, &pDevice);
  if (pError != nullptr) *pError = bFound ? FS_ERROR_SUCCESS : FS_ERROR_FAILED;
  return bFound ? pDevice : nullptr;
}

IFSDevice* FSDeviceEnumerator::EnumerateInstance(const FS_WCHAR* SymbolicLink) {
  FSDeviceEnumeratorImpl Enumerator;
  FSTrace(0x2, ">> [%s 2]\n", "FSDeviceEnumerator::EnumerateInstance");
  if (SymbolicLink == nullptr) {
    FSTrace(0x1, "FSDeviceEnumerator::EnumerateInstance failed! NULL == SymbolicLink");
    return nullptr;
  }
  // Lowering first lets one spelling of each collection text match, so "&Col02" is refused like
  // "&col02".
  const FSWString Lower = FSWideLowerCopy(SymbolicLink);
  const size_t Col02 = Lower.find(FS_WTEXT("col02"));
  const size_t Col03 = Lower.find(FS_WTEXT("col03"));
  if (Col02 != FSWString::npos || Col03 != FSWString::npos) {
    FSTrace(0x1, "FSDeviceEnumerator::EnumerateInstance col02: %d  col03: %d",
            Col02 == FSWString::npos ? -1 : static_cast<int>(Col02),
            Col03 == FSWString::npos ? -1 : static_cast<int>(Col03));
    return nullptr;
  }
  IFSDevice* pDevice = nullptr;
  return Enumerator.GetInstance(Lower.c_str(), &pDevice) ? pDevice : nullptr;
}

int FSDeviceEnumerator::GetCountDevices() {
  FSDeviceEnumeratorImpl Enumerator;
  FSTrace(0x2, "[%s]\n", "FSDeviceEnumerator::GetCountDevices");
  return -1;
}
