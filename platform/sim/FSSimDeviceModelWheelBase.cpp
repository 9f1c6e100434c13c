#include "FSSimDeviceModelWheelBase.h"

#include <algorithm>
#include <cstdio>

#include "FSSimWorld.h"

namespace {

const std::vector<uint8_t> FS_SIM_HOST_HELLO = {0xF8, 0x09, 0x01, 0xA0};
const std::vector<uint8_t> FS_SIM_BUTTON_ILLUMINATION = {0xF8, 0x09, 0x01, 0x06};
constexpr uint8_t FS_SIM_TUNING_MENU = 0x03;
constexpr uint8_t FS_SIM_TUNING_MENU_DATA_TRIGGER = 0x02;

}  // namespace

void FSSimDeviceModelWheelBase::ReportReceive(int Collection, const uint8_t* pBytes,
                                              uint32_t Size) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (PrivateIsCommand(Collection, pBytes, Size, FS_SIM_HOST_HELLO)) {
    PrivateHostHello(pBytes[5]);
  } else if (PrivateIsCommand(Collection, pBytes, Size, FS_SIM_BUTTON_ILLUMINATION)) {
    PrivateButtonIllumination(pBytes[5]);
  } else if (Collection == FS_SIM_COLLECTION_EXTENDED && Size >= 3 &&
             pBytes[0] == FS_SIM_EXTENDED_REPORT_ID && pBytes[1] == FS_SIM_TUNING_MENU &&
             pBytes[2] == FS_SIM_TUNING_MENU_DATA_TRIGGER) {
    PrivateDataReportSend();
  }
}

void FSSimDeviceModelWheelBase::PrivateHostHello(uint8_t Value) {
  m_State.bHostHello = true;
  m_State.HostHelloValue = Value;
  ++m_State.HostHellos;
  char Line[32];
  std::snprintf(Line, sizeof(Line), "host hello %02X", Value);
  PrivateLog(Line);
}

void FSSimDeviceModelWheelBase::PrivateButtonIllumination(uint8_t Value) {
  m_State.ButtonIllumination = Value == 0x00 ? FS_SIM_SWITCH_ON : FS_SIM_SWITCH_OFF;
  PrivateLog(Value == 0x00 ? "button illumination on" : "button illumination off");
}

void FSSimDeviceModelWheelBase::PrivateDataReportSend() {
  if (m_pHost == nullptr) return;
  std::vector<uint8_t> Answer(2 + m_State.TuningMenuData.size());
  Answer[0] = FS_SIM_EXTENDED_REPORT_ID;
  Answer[1] = FS_SIM_TUNING_MENU;
  std::copy(m_State.TuningMenuData.begin(), m_State.TuningMenuData.end(), Answer.begin() + 2);
  if (m_pHost->InputReportSend(FS_SIM_COLLECTION_EXTENDED, Answer)) {
    ++m_State.TuningMenuDataReports;
    PrivateLog("tuning menu data sent");
  }
}

FS_SIM_WHEEL_BASE_STATE FSSimDeviceModelWheelBase::VisibleStateGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_State;
}

void FSSimDeviceModelWheelBase::TuningMenuDataSet(const std::vector<uint8_t>& Data) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<uint8_t>& Store = m_State.TuningMenuData;
  Store.assign(FS_SIM_TUNING_MENU_DATA_SIZE, 0);
  std::copy(Data.begin(), Data.begin() + std::min(Data.size(), Store.size()), Store.begin());
}

std::vector<uint8_t> FSSimDeviceModelWheelBase::TuningMenuDataGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_State.TuningMenuData;
}
