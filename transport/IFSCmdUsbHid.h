// The per-device HID channel.
#pragma once

#include <cstdint>

#include "FSHidCommand.h"

// Stands for the Windows OVERLAPPED record; every caller passes null.
struct FS_OVERLAPPED;

class IFSCmdUsbHid {
 public:
  // Queues a copy of the record for the output thread; never blocks on the
  // device. Records from one thread are written in submission order. False
  // for a null record or when the queue cannot grow (no memory): that record
  // is not queued, and nothing queued before is lost.
  virtual bool HidSendCommand(const FS_HID_COMMAND* pCommand) = 0;

  // Writes one report now, on the caller's thread. Byte 0 of an ordinary
  // record is replaced in place by the report id.
  virtual bool Write(FS_HID_COMMAND* pBuffer, uint32_t Length, uint32_t* pWritten,
                     FS_OVERLAPPED* pOverlapped) = 0;

  // Blocks until one input report has been read.
  virtual bool Read(uint8_t* pBuffer, uint32_t Length, uint32_t* pRead,
                    FS_OVERLAPPED* pOverlapped, uint32_t Ignored) = 0;

  // Answers 0 and hands out nothing.
  virtual int32_t QueryInterface(int32_t InterfaceType, void* pContext, void** ppInterface) = 0;

  // Answers 0; nothing calls it.
  virtual int32_t Reserved(uint32_t Value) = 0;

  // Destroys and frees the channel.
  virtual void Destroy() = 0;

 protected:
  ~IFSCmdUsbHid() = default;
};
