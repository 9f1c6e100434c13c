/*
 * Callers on any thread queue copies of command records through HidCommandSubmit, and Run writes
 * them to the channel in turn, so callers do not wait for the device. Run sleeps on two events,
 * one for the end and one for new records. The channel passed to Start must stay valid until
 * WaitStop or the destructor has ended the thread.
 */
#include "FSThreadOutputHandler.h"

#include <cstring>

#include "../common/FSTrace.h"
#include "../device/FSResult.h"
#include "../platform/FSPlatform.h"
#include "../platform/FSPlatformSync.h"
#include "IFSCmdUsbHid.h"

FSThreadOutputHandler::FSThreadOutputHandler()
    : m_hEventExit(nullptr), m_hEventCommand(nullptr), m_pDevice(nullptr),
      m_pICmdUsbHid(nullptr) {
  // The exit event stays set until Run resets it, so the request is not lost while the thread is
  // busy writing. The command event clears itself on each wake, which is enough because Run then
  // empties the whole queue.
  m_hEventExit = FSPlatformEventCreate(true, false);
  m_hEventCommand = FSPlatformEventCreate(false, false);
}

FSThreadOutputHandler::~FSThreadOutputHandler() {
  FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::~FSThreadOutputHandler >>\n");
  // The thread waits on both handles, so it has to be gone before they are closed.
  if (IsRunning()) {
    FSPlatformEventSet(m_hEventExit);
    Wait();
  }
  if (m_hEventExit != nullptr) FSPlatformHandleClose(m_hEventExit);
  m_hEventExit = nullptr;
  if (m_hEventCommand != nullptr) FSPlatformHandleClose(m_hEventCommand);
  m_hEventCommand = nullptr;
  FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::~FSThreadOutputHandler <<\n");
}

bool FSThreadOutputHandler::Start(IFSDevice* pDevice, IFSCmdUsbHid* pICmdUsbHid) {
  FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::Start >>\n");
  // Both pointers are in place before the thread starts; Run copies the channel pointer once and
  // does not look at the member again.
  m_CriticalSection.Lock();
  m_pDevice = pDevice;
  m_pICmdUsbHid = pICmdUsbHid;
  m_CriticalSection.Unlock();
  const bool bRet = FSThreadBase::Start();
  if (!bRet) FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::Start failed! false == bRet\n");
  FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::Start <<\n");
  return bRet;
}

int32_t FSThreadOutputHandler::HidCommandSubmit(const FS_HID_COMMAND* pCommand) {
  if (pCommand == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSThreadOutputHandler::HidCommandSubmit failed! NULL == pCommand\n");
    return FS_ERROR_INVALID_PARAMETER;
  }
  FSTrace(FS_TRACE_HID_RAW,
          "< FSThreadOutputHandler::HidCommandSubmit Insert : 0x%.2x 0x%.2x 0x%.2x 0x%.2x 0x%.2x "
          "0x%.2x 0x%.2x 0x%.2x\n",
          pCommand->u.Raw[0], pCommand->u.Raw[1], pCommand->u.Raw[2], pCommand->u.Raw[3],
          pCommand->u.Raw[4], pCommand->u.Raw[5], pCommand->u.Raw[6], pCommand->u.Raw[7]);
  return m_VectorHidCommands.CommandInsert(*pCommand);
}

size_t FSThreadOutputHandler::CommandCountGet() { return m_VectorHidCommands.CommandCountGet(); }

void FSThreadOutputHandler::Run() {
  m_CriticalSection.Lock();
  IFSCmdUsbHid* pICmdUsbHid = m_pICmdUsbHid;
  m_CriticalSection.Unlock();

  // Ties the queue to the event before the first wait, so that inserted records can wake the
  // thread.
  m_VectorHidCommands.EventNotifySet(m_hEventCommand);
  // The order sets the priority: when both events are set, the wait reports the lower index, which
  // is the exit.
  const FS_HANDLE Events[2] = {m_hEventExit, m_hEventCommand};
  for (;;) {
    const uint32_t dwWaitRet = FSPlatformWaitForMultipleObjects(2, Events, FS_SYS_INFINITE);
    // The exit is noticed only here, so a request made while the queue is being emptied takes
    // effect after its last record.
    if (dwWaitRet == FS_SYS_WAIT_OBJECT_0) break;
    if (dwWaitRet != FS_SYS_WAIT_OBJECT_0 + 1) {
      FSTrace(FS_TRACE_FAILURE, "FSThreadOutputHandler::Run failed! Unexpected dwWaitRet:%d\n",
              static_cast<int>(dwWaitRet));
      // A wait that fails at once would spin; give the system a moment.
      FSPlatform::BackendGet()->Clock().Sleep(1);
      continue;
    }
    FS_HID_COMMAND Buffer;
    std::memset(&Buffer, 0, sizeof(Buffer));
    // The whole queue, records arriving meanwhile included, before waiting
    // again. A record that fails to be written is dropped.
    while (m_VectorHidCommands.CommandRemove(&Buffer)) {
      uint32_t Written = 0;
      // The full record length is passed for ordinary commands too; the channel picks the bytes to
      // send from byte 0. With no channel, the record is taken from the queue and dropped.
      if (pICmdUsbHid != nullptr)
        pICmdUsbHid->Write(&Buffer, FS_HID_EXTENDED_REPORT_LENGTH, &Written, nullptr);
      FSTrace(FS_TRACE_HID_RAW,
              "FSThreadOutputHandler::Run SENT 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x "
              "0x%02x\n",
              Buffer.u.Raw[0], Buffer.u.Raw[1], Buffer.u.Raw[2], Buffer.u.Raw[3], Buffer.u.Raw[4],
              Buffer.u.Raw[5], Buffer.u.Raw[6], Buffer.u.Raw[7]);
    }
  }
  // The event does not reset itself. Left set, it would end the thread at its first wait after
  // another Start.
  FSPlatformEventReset(m_hEventExit);
  FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::Run exited <<\n");
}

void FSThreadOutputHandler::WaitStop() {
  FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::WaitStop >>\n");
  // The exit event is set only while the thread runs. Set without a thread to reset it, it would
  // stop the next run at once.
  if (IsRunning()) {
    FSPlatformEventSet(m_hEventExit);
    Wait();
  }
  FSTrace(FS_TRACE_FLOW, "FSThreadOutputHandler::WaitStop <<\n");
}
