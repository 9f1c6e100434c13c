#include "FSWinFileIo.h"

#include "FSWinApi.h"

FS_HANDLE FSWinFileIo::FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                                  uint32_t CreationDisposition, uint32_t FlagsAndAttributes) {
  return FSWinHandleToSeam(CreateFileW(pPath, Access, ShareMode, nullptr, CreationDisposition,
                                       FlagsAndAttributes, nullptr));
}

bool FSWinFileIo::FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) {
  // A synchronous ReadFile needs somewhere to store the count.
  DWORD Read = 0;
  const BOOL bDone = ReadFile(FSWinHandle(hFile), pBuffer, Size, &Read, nullptr);
  if (pRead != nullptr) *pRead = Read;
  return bDone != FALSE;
}

bool FSWinFileIo::FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                            uint32_t* pWritten) {
  DWORD Written = 0;
  const BOOL bDone = WriteFile(FSWinHandle(hFile), pBuffer, Size, &Written, nullptr);
  if (pWritten != nullptr) *pWritten = Written;
  return bDone != FALSE;
}

bool FSWinFileIo::FileCancelIo(FS_HANDLE hFile) {
  return CancelIoEx(FSWinHandle(hFile), nullptr) != FALSE;
}

bool FSWinFileIo::FileClose(FS_HANDLE hFile) {
  // Closing alone does not end a synchronous read that another thread has
  // pending on the device; cancelling first does.
  CancelIoEx(FSWinHandle(hFile), nullptr);
  SetLastError(ERROR_SUCCESS);
  return CloseHandle(FSWinHandle(hFile)) != FALSE;
}

bool FSWinFileIo::DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                                  uint32_t InSize, void* pOut, uint32_t OutSize,
                                  uint32_t* pReturned) {
  DWORD Returned = 0;
  // The input buffer is only read; the call's prototype is not const.
  const BOOL bDone = ::DeviceIoControl(FSWinHandle(hDevice), IoControlCode, const_cast<void*>(pIn),
                                       InSize, pOut, OutSize, &Returned, nullptr);
  if (pReturned != nullptr) *pReturned = Returned;
  return bDone != FALSE;
}
