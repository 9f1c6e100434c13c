/*
 * Opens the HID collections of one device and routes reports to and from them. The constructor
 * opens the handles before it starts the output thread, and the destructor stops that thread
 * before it closes them. HidSendCommand queues a record for the thread, while Write sends one
 * directly. Read, ReadCancel and ReadClose pick their handle by the same rule, so that a cancel or
 * close reaches the handle a read is using.
 */
#include "FSWinCmdUsbHid.h"

#include <cstring>
#include <utility>

#include "../common/FSTrace.h"
#include "../platform/FSPlatform.h"
#include "../platform/FSPlatformSync.h"
#include "../platform/FSWideString.h"

namespace {

// Two values count as not open: null, which a field holds until an open succeeds, and the invalid
// value, which PrivateClose leaves behind.
bool PrivateHandleOpen(FS_HANDLE hHandle) {
  return hHandle != nullptr && hHandle != FS_SYS_INVALID_HANDLE_VALUE;
}

// Position of the first Marker in Text, or npos.
size_t PrivateFind(const FSWString& Text, const char* pMarker) {
  return Text.find(FSWideFromUtf8(pMarker));
}

// Overwrites as many characters as pWith has, so the marker and its replacement must be equally
// long. The text then keeps its length, and positions found earlier stay valid.
void PrivateReplace(FSWString* pText, size_t Position, const char* pWith) {
  const FSWString With = FSWideFromUtf8(pWith);
  pText->replace(Position, With.size(), With);
}

}  // namespace

FSWinCmdUsbHid::FSWinCmdUsbHid(IFSDevice* pDevice, const FS_WCHAR* pSymbolicLink,
                               bool bExtSupported, std::shared_ptr<IFSPlatformBackend> pBackend)
    : m_pBackend(pBackend ? std::move(pBackend) : FSPlatform::BackendGet()),
      m_hDevice(nullptr),
      m_hDeviceExt1(nullptr),
      m_hDeviceExt2(nullptr),
      m_ReportId(bExtSupported ? 1 : 0),
      m_pDevice(pDevice) {
  // Has to come before the opens, since PrivateOpen takes the lock to store a handle.
  m_CriticalSection.Initialize();
  if (!PrivateOpen(pSymbolicLink, &m_hDevice))
    FSTrace(FS_TRACE_FAILURE, "FWDeviceBaseWin::FWDeviceBaseWin FWDeviceBaseWin::Open failed!\n");
  if (m_ReportId == 1) DeviceExtOpen(pSymbolicLink);
  // Started last because the thread is given this object and may need the handles as soon as it
  // runs. A failed open does not stop construction; writes then fail at their handle check.
  if (!m_ThreadOutputHandler.Start(m_pDevice, this))
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdUsbHid::FSWinCmdUsbHid m_ThreadOutputHandler Start failed!\n");
}

FSWinCmdUsbHid::~FSWinCmdUsbHid() {
  // The output thread works through this object, so it must have ended before the handles and the
  // lock go away.
  m_ThreadOutputHandler.WaitStop();
  PrivateClose(&m_hDevice);
  PrivateClose(&m_hDeviceExt1);
  PrivateClose(&m_hDeviceExt2);
  // Only after the closes, each of which takes the lock.
  m_CriticalSection.Delete();
  FSTrace(FS_TRACE_FLOW, "FSWinCmdUsbHid::~FSWinCmdUsbHid exited.\n");
}

bool FSWinCmdUsbHid::PrivateOpen(const FS_WCHAR* pPath, FS_HANDLE* phField) {
  // Both share flags are needed because DeviceExtOpen opens the same link twice; without them the
  // second open would be refused while the first handle exists.
  const FS_HANDLE hFile = m_pBackend->FileIo().FileCreate(
      pPath, FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
      FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE, FS_SYS_OPEN_EXISTING,
      FS_SYS_FILE_ATTRIBUTE_NORMAL);
  if (!PrivateHandleOpen(hFile)) {
    FSTrace(FS_TRACE_FAILURE, "FWDeviceBaseWin::Open CreateFileW failed! %d\n",
            static_cast<int>(FSPlatformLastErrorGet()));
    return false;
  }
  FSTrace(FS_TRACE_FAILURE, "FWDeviceBaseWin::Open hDevice 0x%08x\n",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(hFile)));
  m_CriticalSection.Lock();
  // Only a null field accepts a handle. A closed field holds the invalid value instead, so it is
  // never opened again, and a handle that finds its field taken is closed below.
  if (*phField == nullptr) {
    *phField = hFile;
    m_CriticalSection.Unlock();
    return true;
  }
  m_CriticalSection.Unlock();
  m_pBackend->FileIo().FileClose(hFile);
  return false;
}

// Swaps the field to the invalid value under the lock and closes the old handle afterwards. Of two
// callers closing the same field only one gets the open handle, so the destructor can run after
// ReadClose without closing it twice.
void FSWinCmdUsbHid::PrivateClose(FS_HANDLE* phField) {
  m_CriticalSection.Lock();
  const FS_HANDLE hFile = *phField;
  *phField = FS_SYS_INVALID_HANDLE_VALUE;
  m_CriticalSection.Unlock();
  if (PrivateHandleOpen(hFile)) m_pBackend->FileIo().FileClose(hFile);
  FSTrace(FS_TRACE_FLOW, "FWDeviceBaseWin::Close");
}

void FSWinCmdUsbHid::DeviceExtOpen(const FS_WCHAR* pPath) {
  FSWString Link = pPath != nullptr ? FSWString(pPath) : FSWString();
  for (FS_WCHAR& Character : Link) Character = FSWideToLower(Character);
  // Both positions are taken before either replacement. The markers and their replacements are all
  // five characters long, so the first rewrite does not shift the second position.
  const size_t Collection = PrivateFind(Link, "col01");
  const size_t Instance = PrivateFind(Link, "0000#");
  // Both or neither: a link with one marker alone names no third collection.
  if (Collection != FSWString::npos && Instance != FSWString::npos) {
    PrivateReplace(&Link, Collection, "col03");
    PrivateReplace(&Link, Instance, "0002#");
  }
  if (!PrivateOpen(Link.c_str(), &m_hDeviceExt1))
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdUsbHid::DeviceExtOpen Open 1 failed!\n");
  if (!PrivateOpen(Link.c_str(), &m_hDeviceExt2))
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdUsbHid::DeviceExtOpen Open 2 failed!\n");
}

bool FSWinCmdUsbHid::HidSendCommand(const FS_HID_COMMAND* pCommand) {
  return m_ThreadOutputHandler.HidCommandSubmit(pCommand) == 0;
}

bool FSWinCmdUsbHid::Write(FS_HID_COMMAND* pBuffer, uint32_t Length, uint32_t* pWritten,
                           FS_OVERLAPPED* pOverlapped) {
  (void)pOverlapped;
  if (pBuffer == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdUsbHid::Write failed! NULL == pBuffer\n");
    return false;
  }
  // Decided before byte 0 is overwritten below, since that byte is what tells the two kinds of
  // record apart.
  const bool bExtended = pBuffer->u.Raw[0] == FS_HID_COMMAND_EXTENDED;
  m_CriticalSection.Lock();
  FS_HANDLE hFile = nullptr;
  if (bExtended) {
    hFile = m_hDeviceExt1;
  } else {
    hFile = m_hDevice;
    pBuffer->u.Raw[0] = m_ReportId;
    // The caller's length is ignored for an ordinary record, so even a length of 0 passes the
    // range check further down.
    Length = FS_HID_ORDINARY_REPORT_LENGTH;
  }
  m_CriticalSection.Unlock();
  if (!PrivateHandleOpen(hFile)) {
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdUsbHid::Write failed! INVALID HANDLE!!\n");
    return false;
  }
  // An extended report is at most the whole record; nothing beyond it is
  // ever read.
  if (Length == 0 || Length > sizeof(FS_HID_COMMAND)) {
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdUsbHid::Write failed! 0 == Length || 64 < Length:%u\n",
            static_cast<unsigned>(Length));
    // The count is set to 0 here, but the two refusals above leave *pWritten untouched, so a
    // caller should initialize it.
    if (pWritten != nullptr) *pWritten = 0;
    return false;
  }
  // The extended collection takes whole reports only: a shorter extended
  // record goes out padded with zeros, the caller's buffer untouched.
  const uint8_t* pReport = pBuffer->u.Raw;
  FS_HID_COMMAND Padded;
  // With Length 20, bytes 0 to 19 are copied and the rest stay zero. The count given back is then
  // that of the padded report and can exceed the length the caller passed.
  if (bExtended && Length < FS_HID_EXTENDED_REPORT_LENGTH) {
    std::memset(Padded.u.Raw, 0, sizeof(Padded.u.Raw));
    std::memcpy(Padded.u.Raw, pBuffer->u.Raw, Length);
    pReport = Padded.u.Raw;
    Length = FS_HID_EXTENDED_REPORT_LENGTH;
  }
  uint32_t Written = 0;
  const bool bRet = m_pBackend->FileIo().FileWrite(hFile, pReport, Length, &Written);
  if (pWritten != nullptr) *pWritten = Written;
  if (!bRet)
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdUsbHid::Write WriteFile failed! %d\n",
            static_cast<int>(FSPlatformLastErrorGet()));
  return bRet;
}

// Falls back to the main collection when the second extended handle did not open, was never asked
// for or has been closed.
FS_HANDLE FSWinCmdUsbHid::PrivateReadHandle() const {
  return PrivateHandleOpen(m_hDeviceExt2) ? m_hDeviceExt2 : m_hDevice;
}

bool FSWinCmdUsbHid::Read(uint8_t* pBuffer, uint32_t Length, uint32_t* pRead,
                          FS_OVERLAPPED* pOverlapped, uint32_t Ignored) {
  (void)pOverlapped;
  (void)Ignored;
  return PrivateRead(pBuffer, Length, pRead);
}

bool FSWinCmdUsbHid::PrivateRead(uint8_t* pBuffer, uint32_t Length, uint32_t* pRead) {
  if (pBuffer == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FWDeviceBaseWin::PrivateRead failed! NULL == pBuffer\n");
    return false;
  }
  m_CriticalSection.Lock();
  const FS_HANDLE hFile = PrivateReadHandle();
  // Released before the read, which can block for as long as the device sends nothing; holding it
  // would stall writes, cancels and closes.
  m_CriticalSection.Unlock();
  if (!PrivateHandleOpen(hFile)) {
    FSTrace(FS_TRACE_FAILURE, "FWDeviceBaseWin::PrivateRead failed! INVALID HANDLE!!\n");
    return false;
  }
  uint32_t Read = 0;
  const bool bRet = m_pBackend->FileIo().FileRead(hFile, pBuffer, Length, &Read);
  if (pRead != nullptr) *pRead = Read;
  if (!bRet)
    FSTrace(FS_TRACE_FAILURE, "FWDeviceBaseWin::PrivateRead ReadFile failed! %d\n",
            static_cast<int>(FSPlatformLastErrorGet()));
  return bRet;
}

// False also when no handle is open; otherwise the backend's answer is passed on.
bool FSWinCmdUsbHid::ReadCancel() {
  m_CriticalSection.Lock();
  const FS_HANDLE hFile = PrivateReadHandle();
  m_CriticalSection.Unlock();
  if (!PrivateHandleOpen(hFile)) return false;
  return m_pBackend->FileIo().FileCancelIo(hFile);
}

void FSWinCmdUsbHid::ReadClose() {
  m_CriticalSection.Lock();
  FS_HANDLE* phField = PrivateHandleOpen(m_hDeviceExt2) ? &m_hDeviceExt2 : &m_hDevice;
  // The address of the field stays valid without the lock. PrivateClose takes the lock again for
  // the swap, and holding it here would keep it held across the system close.
  m_CriticalSection.Unlock();
  PrivateClose(phField);
}

// *ppInterface is not written, so the 0 answered here does not mean that a pointer was handed out.
int32_t FSWinCmdUsbHid::QueryInterface(int32_t InterfaceType, void* pContext,
                                       void** ppInterface) {
  (void)InterfaceType;
  (void)pContext;
  (void)ppInterface;
  return 0;
}

int32_t FSWinCmdUsbHid::Reserved(uint32_t Value) {
  (void)Value;
  return 0;
}

// The channel must have been created with new, and the caller must not use its pointer afterwards.
void FSWinCmdUsbHid::Destroy() { delete this; }
