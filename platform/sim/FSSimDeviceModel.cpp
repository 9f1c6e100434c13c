/*
 * Ties a model to its host under the model's own lock, and gives derived models a command test for
 * reports and a log call that does nothing while detached.
 */
#include "FSSimDeviceModel.h"

#include "FSSimWorld.h"

const std::vector<uint8_t> FS_SIM_ADDON_REPORT_TRIGGER = {0xF8, 0x09, 0x01, 0x06};

void FSSimDeviceModelBase::Attach(IFSSimDeviceHost& Host) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_pHost = &Host;
}

void FSSimDeviceModelBase::Detach() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_pHost = nullptr;
}

bool FSSimDeviceModelBase::PrivateIsCommand(int Collection, const uint8_t* pBytes, uint32_t Size,
                                           const std::vector<uint8_t>& Command) {
  // The extra byte is the report id: a 4-byte command needs a Size of at least 5.
  if (Collection != FS_SIM_COLLECTION_MAIN || Command.size() + 1 > Size) return false;
  for (size_t i = 0; i < Command.size(); ++i)
    if (pBytes[i + 1] != Command[i]) return false;
  return true;
}

void FSSimDeviceModelBase::PrivateLog(const std::string& Text) {
  if (m_pHost != nullptr) m_pHost->Log(Text);
}
