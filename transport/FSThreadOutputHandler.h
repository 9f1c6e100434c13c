// The output thread: takes the queued command records one by one and writes
// each through the HID channel that owns it.
#pragma once

#include <cstdint>

#include "../common/FSThreadBase.h"
#include "FSHidCommand.h"
#include "FSVectorHidCommands.h"

class IFSDevice;
class IFSCmdUsbHid;

class FSThreadOutputHandler : public FSThreadBase {
 public:
  FSThreadOutputHandler();
  // Stops the thread if it runs, then frees the records still queued, unsent.
  virtual ~FSThreadOutputHandler();

  // Records the device and the channel (neither owned) and starts the thread.
  bool Start(IFSDevice* pDevice, IFSCmdUsbHid* pICmdUsbHid);
  // Appends a copy of the whole record; never waits for the thread and works
  // whether or not it runs. Any thread. 0, FS_ERROR_INVALID_PARAMETER
  // (traced) for a null record, or FS_ERROR_OUT_OF_MEMORY (traced by the
  // queue) when the queue cannot grow; never throws.
  int32_t HidCommandSubmit(const FS_HID_COMMAND* pCommand);
  // Asks the thread to end and waits for it. It ends at its next wait, once
  // the queue is empty or before it woke; records still queued stay queued.
  void WaitStop();
  // Records queued and not yet taken by the thread.
  size_t CommandCountGet();

  void Run() override;

 private:
  // Manual reset; outranks m_hEventCommand.
  FS_HANDLE m_hEventExit;
  // Auto reset; the queue's notify event.
  FS_HANDLE m_hEventCommand;
  IFSDevice* m_pDevice;
  IFSCmdUsbHid* m_pICmdUsbHid;
  FSVectorHidCommands m_VectorHidCommands;
};
