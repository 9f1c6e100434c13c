// The HID channel of one device: its handles on the HID collections, the
// writes and reads of reports, and the output thread that sends queued
// commands in order.
#pragma once

#include <cstdint>
#include <memory>

#include "../common/FSCriticalSection.h"
#include "../platform/FSPlatformTypes.h"
#include "FSThreadOutputHandler.h"
#include "IFSCmdUsbHidInternal.h"

class IFSDevice;
class IFSPlatformBackend;

// The main collection is opened on the device's symbolic link as it is. A
// device with the extended collection (its third top-level collection) has it
// opened twice more on the rewritten link, so that a read pending on the
// second handle never holds back a write on the first: ...col01...&0000#...
// becomes ...col03...&0002#..., found and rewritten without regard to case.
//
// Framing happens here: a record whose byte 0 is 0xFF goes to the extended
// collection as it is, with the caller's length (1 to 64); any other record
// goes to the main collection as exactly 8 bytes, byte 0 replaced by the
// report id (1 on a device with the extended collection, else 0).
//
// Any thread may write and read at once; the lock guards only the handle
// fields and is never held across a system call.
//
// The handles belong to the backend the channel was made on, which it holds
// until its handles are closed: installing another backend meanwhile never
// sends them elsewhere.
class FSWinCmdUsbHid : public IFSCmdUsbHidInternal {
 public:
  // pDevice owns the channel and is only passed on to the output thread.
  // The output thread runs when the constructor returns, even when nothing
  // could be opened. pBackend: the device's backend (null: the backend in
  // use now).
  FSWinCmdUsbHid(IFSDevice* pDevice, const FS_WCHAR* pSymbolicLink, bool bExtSupported,
                 std::shared_ptr<IFSPlatformBackend> pBackend = nullptr);

  // True, except for a null record (traced).
  bool HidSendCommand(const FS_HID_COMMAND* pCommand) override;
  // Refuses (traced, false) a null buffer and an extended record whose length
  // is outside 1..64. The overlapped record is ignored: the handles are
  // synchronous.
  bool Write(FS_HID_COMMAND* pBuffer, uint32_t Length, uint32_t* pWritten,
             FS_OVERLAPPED* pOverlapped) override;
  // Reads from the second extended handle when it is open, else from the
  // main collection. Refuses (traced, false) a null buffer.
  bool Read(uint8_t* pBuffer, uint32_t Length, uint32_t* pRead, FS_OVERLAPPED* pOverlapped,
            uint32_t Ignored) override;
  int32_t QueryInterface(int32_t InterfaceType, void* pContext, void** ppInterface) override;
  int32_t Reserved(uint32_t Value) override;
  void Destroy() override;

  // Stops the output thread (queued records stay unsent and are freed),
  // then closes the main, first and second extended handles.
  virtual ~FSWinCmdUsbHid();

  bool ReadCancel() override;
  void ReadClose() override;

 private:
  // Opens pPath into *phField unless the field already holds a handle.
  bool PrivateOpen(const FS_WCHAR* pPath, FS_HANDLE* phField);
  void PrivateClose(FS_HANDLE* phField);
  bool PrivateRead(uint8_t* pBuffer, uint32_t Length, uint32_t* pRead);
  void DeviceExtOpen(const FS_WCHAR* pPath);
  // Lock held: the handle that reads use.
  FS_HANDLE PrivateReadHandle() const;

  std::shared_ptr<IFSPlatformBackend> m_pBackend;
  FS_HANDLE m_hDevice;
  FS_HANDLE m_hDeviceExt1;
  FS_HANDLE m_hDeviceExt2;
  uint8_t m_ReportId;
  IFSDevice* m_pDevice;
  FSThreadOutputHandler m_ThreadOutputHandler;
  FSCriticalSection m_CriticalSection;
};
