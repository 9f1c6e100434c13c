// The input thread: reads the wheel base's own input reports on the extended
// collection one by one and hands each to the receiver of its kind.
#pragma once

#include <atomic>
#include <cstdint>

#include "../common/FSCriticalSection.h"
#include "../common/FSThreadBase.h"
#include "IFSInputReceivers.h"

class IFSCmdUsbHidInternal;

// Started by the device when its tuning menu or telemetry interface is first
// created; stopped in the device's final Release with ExitRequest and then
// WaitStop, before the channel is destroyed. The channel must outlive the
// running thread.
//
// Stopping: ExitRequest writes the data report trigger, which the wheel base
// answers with a tuning-menu data report that completes the pending read. A
// base that does not answer within FS_INPUT_STOP_ANSWER_TIMEOUT_MS (or a read
// that never ends for another reason) has its read cancelled through the
// channel, again every FS_INPUT_STOP_CANCEL_INTERVAL_MS for up to
// FS_INPUT_STOP_CANCEL_TIMEOUT_MS; a read that ignores the cancel has its
// handle closed. All of it is real time (safety bounds). A read that not
// even the close ends keeps WaitStop waiting: the device bounds its release
// from outside (FSDeviceBaseCommon::Release).
//
// On the thread itself (a receiver that releases its device from inside a
// call) ExitRequest only marks the end and WaitStop returns at once: the
// thread ends when the call returns, and must not wait for itself.
class FSThreadInputHandler : public FSThreadBase {
 public:
  static constexpr uint32_t FS_INPUT_STOP_ANSWER_TIMEOUT_MS = 1000;
  static constexpr uint32_t FS_INPUT_STOP_CANCEL_INTERVAL_MS = 50;
  static constexpr uint32_t FS_INPUT_STOP_CANCEL_TIMEOUT_MS = 500;
  static constexpr uint32_t FS_INPUT_STOP_CLOSE_TIMEOUT_MS = 500;

  FSThreadInputHandler();
  // Stops a thread still running as WaitStop does.
  virtual ~FSThreadInputHandler();

  // Starts the thread on the channel (not owned). True at once, changing
  // nothing, while the thread runs.
  bool Start(IFSCmdUsbHidInternal* pICmdUsbHid);
  // Set or clear (null) a receiver. Once cleared, it is not called again.
  void CmdTuningMenuSet(IFSTuningMenuReceiver* pCmdTuningMenu);
  void CmdItmSet(IFSItmReceiver* pCmdItm);
  // Asks the thread to end for good and writes the data report trigger
  // straight through the channel (not queued); writes nothing when no
  // channel was given, on the thread itself, or when the end was asked
  // before.
  void ExitRequest();
  // Waits for the thread to end (bounded as described above).
  void WaitStop();

  void Run() override;

 private:
  // Waits for the thread, cancelling its read when the base does not
  // answer and closing it when the cancel does not end it; pCaller names
  // the operation in the trace.
  void PrivateStop(const char* pCaller);
  IFSCmdUsbHidInternal* PrivateChannelGet();

  // Guards the two receiver pointers, also during the calls into them.
  FSCriticalSection m_CriticalSection;
  IFSCmdUsbHidInternal* m_pICmdUsbHid;
  // Set by ExitRequest, never cleared.
  std::atomic<bool> m_bExitRequested;
  IFSTuningMenuReceiver* m_pCmdTuningMenu;
  IFSItmReceiver* m_pCmdItm;
};
