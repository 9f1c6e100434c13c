// What the device and its input thread ask of the HID channel beyond
// IFSCmdUsbHid: ending a read that the device does not end itself. Not
// handed to command interfaces.
#pragma once

#include "IFSCmdUsbHid.h"

class IFSCmdUsbHidInternal : public IFSCmdUsbHid {
 public:
  // Ends a read pending on the handle that Read uses, from any thread; that
  // read fails. Answers whether a read was pending. Never blocks.
  virtual bool ReadCancel() = 0;
  // Closes the handle that Read uses, for a read that a cancel did not end;
  // a read pending on it ends with it. With the extended collection that is
  // the second extended handle, and writes go on; without, the main
  // collection. Any thread.
  virtual void ReadClose() = 0;

 protected:
  ~IFSCmdUsbHidInternal() = default;
};
