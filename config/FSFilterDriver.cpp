/*
 * Keeps a single device handle and turns each failure into a stored error code. Open has to
 * succeed before Request; the handle is then released by Close, by a further Open or by the
 * destructor.
 */
#include "FSFilterDriver.h"

#include <utility>

#include "../platform/FSPlatform.h"
#include "../platform/FSPlatformSync.h"

const FS_WCHAR* const FSFilterDriver::kDevicePath = FS_WTEXT("\\\\.\\DAZovuzaZov");

FSFilterDriver::FSFilterDriver(std::shared_ptr<IFSPlatformBackend> pBackend)
    : m_pBackend(pBackend ? std::move(pBackend) : FSPlatform::BackendGet()),
      m_hDriver(FS_SYS_INVALID_HANDLE_VALUE),
      m_Error(0) {}

FSFilterDriver::~FSFilterDriver() { Close(); }

bool FSFilterDriver::Open() {
  // Drops a handle left from an earlier Open, which the assignment below would otherwise leak.
  Close();
  m_hDriver =
      m_pBackend->FileIo().FileCreate(kDevicePath, FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE, 0,
                                      FS_SYS_OPEN_EXISTING, FS_SYS_FILE_ATTRIBUTE_NORMAL);
  if (m_hDriver == FS_SYS_INVALID_HANDLE_VALUE) {
    m_Error = FSPlatformLastErrorGet();
    return false;
  }
  return true;
}

// Without an open handle it returns before *pReturned is written. Success leaves m_Error as it
// was, so ErrorGet means something only after a false.
bool FSFilterDriver::Request(uint32_t IoControlCode, void* pOut, uint32_t OutSize,
                             uint32_t* pReturned) {
  uint32_t Returned = 0;
  if (m_hDriver == FS_SYS_INVALID_HANDLE_VALUE) {
    m_Error = FS_SYS_ERROR_INVALID_HANDLE;
    return false;
  }
  const bool bDone = m_pBackend->FileIo().DeviceIoControl(m_hDriver, IoControlCode, nullptr, 0,
                                                          pOut, OutSize, &Returned);
  if (!bDone) m_Error = FSPlatformLastErrorGet();
  if (pReturned != nullptr) *pReturned = Returned;
  return bDone;
}

void FSFilterDriver::Close() {
  if (m_hDriver != FS_SYS_INVALID_HANDLE_VALUE) {
    m_pBackend->FileIo().FileClose(m_hDriver);
    // Makes a second Close, such as the destructor's, do nothing.
    m_hDriver = FS_SYS_INVALID_HANDLE_VALUE;
  }
}
