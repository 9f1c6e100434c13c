/*
 * Manages the registry settings of one attached wheel base and tells its filter driver about
 * changes. The constructor asks the driver for the path of the base's hardware key, and later
 * reads and writes build on that stored path; while it is empty, device values are neither read
 * nor written. Some settings also have a machine-wide copy, which is written along with the device
 * value and compared with it on reading, so that certain getters can write. After a write the
 * driver is asked to reload. Pure decoding is handed to FSWheelConfigDecoders, and Destroy ends
 * the object's life.
 */
#include "FSWinCmdWheelConfig.h"

#include <cstring>
#include <string>

#include "../common/FSTrace.h"
#include "../device/FSDeviceBaseCommon.h"
#include "../discovery/FSProductCatalogue.h"
#include "../platform/FSPlatform.h"
#include "../platform/FSWideString.h"
#include "../transport/IFSCmdUsbHid.h"
#include "FSFilterDriver.h"
#include "FSRegistrySettings.h"
#include "FSWheelConfigDecoders.h"

namespace {

// Relative to HKEY_LOCAL_MACHINE, like the hardware key. Values here do not belong to one device,
// so they can be reached even when no hardware key is known.
const FS_WCHAR* const kMachineWideKey = FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel");

// The reload request is sent only between attempts, so two attempts mean at most one reload.
constexpr int kHardwareKeyAttempts = 2;
constexpr uint32_t kHardwareKeyAttemptDelayMilliseconds = 5;
// Answer of TuningMenuSenGet when the tuning menu cannot be read.
constexpr int32_t kTuningMenuSenUnknown = 108;

// Either test is enough. The answer decides whether a setting is kept twice, and so SettingEnable,
// IsSettingEnabled and the mouse functions must all use this same test, or the copies would drift
// apart.
bool PrivateIsGlobalCopyBase(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType) {
  return FSUtility::IsWheelBaseDudV25Group(WheelType, BaseType) ||
         FSUtility::IsWheelTypeGlobalSettingsGroup(WheelType);
}

std::string PrivateNarrow(const FS_WCHAR* pText) { return FSWideToUtf8(pText); }

// The target must hold FS_MOUSE_VALUE_NAME_LENGTH units. A longer source is cut to one unit less,
// which leaves room for the terminating zero.
void PrivateNameCopy(FS_WCHAR* pTarget, const FS_WCHAR* pSource) {
  size_t i = 0;
  for (; pSource[i] != 0 && i + 1 < FS_MOUSE_VALUE_NAME_LENGTH; ++i) pTarget[i] = pSource[i];
  pTarget[i] = 0;
}

}  // namespace

// The order of the steps matters: the HID interface is fetched first because learning the hardware
// key sends reports through it. Construction talks to the driver and sleeps, so it is not instant.
FSWinCmdWheelConfig::FSWinCmdWheelConfig(FSDeviceBaseCommon* pDevice)
    : m_pDevice(pDevice),
      m_pBackend(pDevice != nullptr ? pDevice->BackendGet() : FSPlatform::BackendGet()),
      m_WheelRotationInitial(0),
      m_hKeyNotify(nullptr),
      m_pICmdUsbHid(nullptr) {
  // A null device ends the test before the call. In both failure cases the object goes on working,
  // and PrivateControlDeviceObjectSet checks the pointer before it writes reports.
  if (m_pDevice == nullptr ||
      m_pDevice->QueryInterface(FS_INTERFACETYPE_USB_HID,
                                reinterpret_cast<void**>(&m_pICmdUsbHid)) != FS_ERROR_SUCCESS) {
    FSTrace(0x1, "FSWinCmdWheelConfig::FSWinCmdWheelConfig QueryInterface FS_INTERFACETYPE_USB_HID "
                 "failed!\n");
  }
  // An empty name is the mark for an unknown key that the accessors test, so it has to be in place
  // before the first attempt to learn it.
  std::memset(m_RegistryHardwareKeyName, 0, sizeof(m_RegistryHardwareKeyName));
  PrivateRegistryHardwareSettingGet();
}

FSWinCmdWheelConfig::~FSWinCmdWheelConfig() {
  FSTrace(0x1, "FSWinCmdWheelConfig::~FSWinCmdWheelConfig\n");
}

// Closes the notification key and then deletes the object, which must therefore have been made
// with new and must not be touched afterwards. A failed close is traced but does not stop the
// deletion.
void FSWinCmdWheelConfig::Destroy() {
  if (m_hKeyNotify != nullptr) {
    const uint32_t Status = m_pBackend->Registry().KeyClose(m_hKeyNotify);
    if (Status != FS_SYS_ERROR_SUCCESS)
      FSTrace(0x1, ">> [%s] PrivateRegistryNotifyEventCreate RegCloseKey failed! %d\n",
              "FSWinCmdWheelConfig::PrivateRegistryHKeyNotifyClose", static_cast<int>(Status));
    m_hKeyNotify = nullptr;
  }
  FSTrace(0x1, "FSWinCmdWheelConfig::Destroy\n");
  delete this;
}

// --- The hardware key -------------------------------------------------------

void FSWinCmdWheelConfig::PrivateRegistryHardwareSettingGet() {
  FSTrace(0x2, "FSWinCmdWheelConfig::PrivateRegistryHardwareSettingGet >>\n");
  for (int Attempt = 1; Attempt <= kHardwareKeyAttempts; ++Attempt) {
    FSTrace(0x4,
            "FSWinCmdWheelConfig::PrivateRegistryHardwareSettingGet "
            "CountRegistryHardwareSettingGetAttempt: %d\n",
            Attempt);
    // The pause comes before each attempt, the first included, so the loop sleeps for 5 ms or 10
    // ms in total.
    m_pBackend->Clock().Sleep(kHardwareKeyAttemptDelayMilliseconds);
    if (PrivateRegistryHardwareKeyNameGet()) break;
    FSTrace(0x1,
            "FSWinCmdWheelConfig::PrivateRegistryHardwareSettingGet "
            "PrivateRegistryHardwareKeyNameGet failed!\n");
    // The driver may not have written the key yet: ask it to, then try again.
    if (Attempt < kHardwareKeyAttempts) ControlDeviceRegistryReload();
  }

  // Must follow the loop, as it reads through the learned key. If no key was learned the decoder's
  // default applies and the initial rotation is 900.
  m_WheelRotationInitial = SettingWheelRotationGet();

  // An unknown key is not opened: the hive itself would be watched instead.
  uint32_t Status = FS_SYS_ERROR_FILE_NOT_FOUND;
  // The status starts as not found, so an empty name takes the same failure path as a key that
  // cannot be opened.
  if (m_RegistryHardwareKeyName[0] != 0)
    Status =
        m_pBackend->Registry().KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, m_RegistryHardwareKeyName, 0,
                                       FS_SYS_KEY_NOTIFY | FS_SYS_KEY_WOW64_32KEY, &m_hKeyNotify);
  if (Status != FS_SYS_ERROR_SUCCESS) {
    // Destroy closes the handle whenever it is not null, so a failed open must leave null behind.
    m_hKeyNotify = nullptr;
    FSTrace(0x1, ">> [%s] PrivateRegistryNotifyEventCreate RegOpenKeyEx failed! %d\n",
            "FSWinCmdWheelConfig::PrivateRegistryHKeyNotifyOpen", static_cast<int>(Status));
  }
  FSTrace(0x2, "FSWinCmdWheelConfig::PrivateRegistryHardwareSettingGet <<\n");
}

// Asks the driver for the key path, checks that it is complete and only then stores it. A failure
// at any step leaves the name learned earlier in place.
bool FSWinCmdWheelConfig::PrivateRegistryHardwareKeyNameGet() {
  FSTrace(0x2, "FSWinCmdWheelConfig::PrivateRegistryHardwareKeyNameGet >>\n");
  FSFilterDriver Driver(m_pBackend);
  if (!Driver.Open()) {
    FSTrace(0x1, "::: ERROR: Can't open \\\\.\\DAZovuzaZov (%d)",
            static_cast<int>(Driver.ErrorGet()));
    return false;
  }
  // Sent only once the driver is open, so a machine without the driver gets no reports from here.
  PrivateControlDeviceObjectSet(true);
  uint8_t Output[FS_FILTER_HARDWARE_KEY_OUTPUT_SIZE];
  std::memset(Output, 0, sizeof(Output));
  uint32_t Returned = 0;
  const bool bAnswered = Driver.Request(FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET, Output,
                                        sizeof(Output), &Returned);
  const uint32_t Error = Driver.ErrorGet();
  // Sent before the result is looked at, so the opening report gets its counterpart after a failed
  // request too.
  PrivateControlDeviceObjectSet(false);
  Driver.Close();
  if (!bAnswered) {
    FSTrace(0x1, "[%s] DeviceIoControl failed. %d",
            "FSWinCmdWheelConfig::PrivateRegistryHardwareKeyNameGet", static_cast<int>(Error));
    return false;
  }

  // The path must end inside the output: a path cut off by the buffer would
  // name another key.
  constexpr uint32_t kUnitsInOutput =
      (FS_FILTER_HARDWARE_KEY_OUTPUT_SIZE - FS_FILTER_HARDWARE_KEY_OFFSET) / sizeof(FS_WCHAR);
  // The scan is bounded by both the driver's output and the member array. With 2-byte units the
  // output holds (1028 - 40) / 2 = 494 of them after the offset; the smaller limit wins.
  constexpr uint32_t kUnits = kUnitsInOutput < FS_REGISTRY_HARDWARE_KEY_NAME_LENGTH
                                  ? kUnitsInOutput
                                  : FS_REGISTRY_HARDWARE_KEY_NAME_LENGTH;
  FS_WCHAR Name[FS_REGISTRY_HARDWARE_KEY_NAME_LENGTH];
  uint32_t Length = 0;
  bool bTerminated = false;
  for (; Length < kUnits; ++Length) {
    // Copying bytes avoids reading 2-byte units through a pointer into a byte array, which has no
    // promised alignment.
    std::memcpy(&Name[Length], Output + FS_FILTER_HARDWARE_KEY_OFFSET + Length * sizeof(FS_WCHAR),
                sizeof(FS_WCHAR));
    // Length stays at the index of the zero, so it counts the characters without it. If the very
    // first unit is zero, the stored name is empty and later calls treat the key as unknown.
    if (Name[Length] == 0) {
      bTerminated = true;
      break;
    }
  }
  if (!bTerminated) {
    FSTrace(0x1,
            "[%s] failed! the key name is not terminated inside the output\n",
            "FSWinCmdWheelConfig::PrivateRegistryHardwareKeyNameGet");
    return false;
  }
  // Length is below the array size here, since the terminator was found within the limit. Clearing
  // first and then copying Length units therefore leaves the name terminated, with no rest of a
  // longer old name behind it.
  std::memset(m_RegistryHardwareKeyName, 0, sizeof(m_RegistryHardwareKeyName));
  std::memcpy(m_RegistryHardwareKeyName, Name, Length * sizeof(FS_WCHAR));
  FSTrace(0x2, "[%s] m_RegistryHardwareKeyName = %s",
          "FSWinCmdWheelConfig::PrivateRegistryHardwareKeyNameGet",
          PrivateNarrow(m_RegistryHardwareKeyName).c_str());
  FSTrace(0x2, "FSWinCmdWheelConfig::PrivateGetRegistryHardwareKeyName <<\n");
  return true;
}

// Writes one of the two reports that surround a driver request. The result of the write is not
// checked, so a failing HID channel does not hold back the request itself.
void FSWinCmdWheelConfig::PrivateControlDeviceObjectSet(bool bOpen) {
  FSTrace(0x1, "FSWinCmdWheelConfig::PrivateControlDeviceObjectSet >>\n");
  FS_HID_COMMAND Command;
  // Opening bracket: 0xFF after the report id; closing bracket: all zero.
  std::memset(&Command, bOpen ? 0xFF : 0x00, sizeof(Command));
  // Puts the report id back to 0 after the fill with 0xFF; in the closing report it is 0 already.
  Command.u.Raw[0] = 0x00;
  if (m_pICmdUsbHid != nullptr) {
    uint32_t Written = 0;
    m_pICmdUsbHid->Write(&Command, sizeof(Command), &Written, nullptr);
  }
  FSTrace(0x1, "FSWinCmdWheelConfig::PrivateControlDeviceObjectSet <<\n");
}

// Asks the driver to read the wheel settings again, with the same bracket of reports as the key
// query. Callers in this class ignore the result: a stored setting counts as saved even if the
// driver could not be told.
bool FSWinCmdWheelConfig::ControlDeviceRegistryReload() {
  FSTrace(0x2, "FSWinCmdWheelConfig::ControlDeviceRegistryReload >>\n");
  FSFilterDriver Driver(m_pBackend);
  if (!Driver.Open()) {
    FSTrace(0x1, "FSWinCmdWheelConfig::ControlDeviceRegistryReload ERROR: Can't open "
                 "\\\\.\\DAZovuzaZov (%d)",
            static_cast<int>(Driver.ErrorGet()));
    return false;
  }
  PrivateControlDeviceObjectSet(true);
  // This request returns no data, hence no output buffer and no interest in the returned size.
  const bool bReloaded =
      Driver.Request(FS_FILTER_IOCTL_REGISTRY_SETTINGS_RELOAD, nullptr, 0, nullptr);
  const uint32_t Error = Driver.ErrorGet();
  PrivateControlDeviceObjectSet(false);
  Driver.Close();
  if (!bReloaded) {
    FSTrace(0x1,
            "FSWinCmdWheelConfig::ControlDeviceRegistryReload "
            "DeviceIoControl(..,IOCTL_FW_FILTER_USB_REGISTRY_SETTINGS_RELOAD,...) failed! %d",
            static_cast<int>(Error));
    FSTrace(0x1,
            "FSWinCmdWheelConfig::ControlDeviceRegistryReload - Filter USB driver may not be "
            "installed yet.");
    return false;
  }
  FSTrace(0x2, "FSWinCmdWheelConfig::ControlDeviceRegistryReload <<\n");
  return true;
}

// Builds a new string from the stored name at each call. With no key learned it is empty, which
// the decoders recognise and answer with their defaults.
FSWString FSWinCmdWheelConfig::PrivateHardwareKey() const {
  return FSWString(m_RegistryHardwareKeyName);
}

bool FSWinCmdWheelConfig::PrivateHardwareDwordGet(const FS_WCHAR* pName, uint32_t* pValue) {
  // Without a learned key there is nothing to read (the hive itself holds
  // no wheel base values).
  if (m_RegistryHardwareKeyName[0] == 0) return false;
  return FSUtil::Windows::RegistrySettingGet(*m_pBackend, PrivateHardwareKey(), pName, pValue,
                                             false);
}

bool FSWinCmdWheelConfig::PrivateHardwareDwordSet(const FS_WCHAR* pName, uint32_t Value) {
  // Never write a device's settings into the hive itself.
  if (m_RegistryHardwareKeyName[0] == 0) return false;
  // The address and size of a 32-bit variable fit the DWORD type: 4 bytes are written.
  return FSUtil::Windows::RegistrySettingSet(*m_pBackend, PrivateHardwareKey(), pName, &Value,
                                             sizeof(Value), FS_SYS_REG_DWORD);
}

// --- Settings ----------------------------------------------------------------

bool FSWinCmdWheelConfig::SettingsGet(FS_WHEELTYPE* pWheelType, int32_t* pBaseType,
                                      uint16_t* pFirmwareVersion, uint32_t* pSystemConfig) {
  // WheelType, FirmwareVersion and SystemConfig are required, BaseType is not. Outputs are filled
  // as the reads succeed, so a false can come back with the first ones already set; callers must
  // not use them then.
  static const char kName[] = "FSWinCmdWheelConfig::SettingsGet";
  FSTrace(0x2, ">> [%s]\n", kName);
  uint32_t WheelTypeCode = 0;
  if (!PrivateHardwareDwordGet(FS_WTEXT("WheelType"), &WheelTypeCode)) {
    // A freshly attached base: the driver fills the key on a reload.
    FSTrace(0x1, ">> [%s] RegistrySettingGet RegistryHardwareKeyName was just created! (Sanity "
                 "check)\n",
            kName);
    // The result is not tested: the second read of WheelType decides whether the reload helped.
    ControlDeviceRegistryReload();
    if (!PrivateHardwareDwordGet(FS_WTEXT("WheelType"), &WheelTypeCode)) {
      FSTrace(0x1, ">> [%s] RegistrySettingGet szWheelTypeW failed!\n", kName);
      return false;
    }
  }
  uint32_t BaseType = 0;
  if (!PrivateHardwareDwordGet(FS_WTEXT("BaseType"), &BaseType)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet szBaseTypeW failed!\n", kName);
    // A missing base type is not an error; 0 goes into the translation below and out to the
    // caller.
    BaseType = 0;
  }
  // The type needs both codes, which is why the base type is read before any output is written.
  const FS_WHEELTYPE WheelType = FSUtility::WheelTypeFromRegistry(
      static_cast<int32_t>(WheelTypeCode), static_cast<int32_t>(BaseType));
  if (pWheelType != nullptr) *pWheelType = WheelType;
  if (pBaseType != nullptr) *pBaseType = static_cast<int32_t>(BaseType);

  uint32_t FirmwareVersion = 0;
  if (!PrivateHardwareDwordGet(FS_WTEXT("FirmwareVersion"), &FirmwareVersion)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet FirmwareVersion failed!\n", kName);
    return false;
  }
  // Only the low 16 bits are handed out: 0x0001012C arrives as 0x012C, or 300.
  if (pFirmwareVersion != nullptr) *pFirmwareVersion = static_cast<uint16_t>(FirmwareVersion);

  uint32_t SystemConfig = 0;
  if (!PrivateHardwareDwordGet(FS_WTEXT("SystemConfig"), &SystemConfig)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet SystemConfig failed!\n", kName);
    return false;
  }
  if (pSystemConfig != nullptr) *pSystemConfig = SystemConfig;

  FSTrace(0x4, ">> [%s]\n m_WheelType: %d\n FirmwareVersion: %d\n SystemConfig: %d", kName,
          static_cast<int>(WheelType), static_cast<int>(FirmwareVersion & 0xFFFF),
          static_cast<int>(SystemConfig));
  FSTrace(0x2, "<< [%s]\n", kName);
  return true;
}

bool FSWinCmdWheelConfig::SettingAutoCenterSet(bool bEnable) {
  (void)bEnable;
  return true;
}

// The rotation as it was when the object was made. Later changes do not show here;
// SettingWheelRotationGet reads the present value.
int32_t FSWinCmdWheelConfig::SettingWheelRotationInitialGet() { return m_WheelRotationInitial; }

bool FSWinCmdWheelConfig::StateFlagGet() { return true; }

// Arms one notification for value changes in the hardware key. It is a one-shot, as
// RegNotifyChangeKeyValue signals an event once per call, so the caller has to subscribe again
// after each signal.
bool FSWinCmdWheelConfig::RegistryHardwareNotifySubscribe(FS_HANDLE hEvent) {
  static const char kName[] = "FSWinCmdWheelConfig::RegistryHardwareNotifySubscribe";
  if (hEvent == nullptr || hEvent == FS_SYS_INVALID_HANDLE_VALUE) {
    // The number printed is the handle: 0 for null, -1 for the invalid value.
    FSTrace(0x1, ">> [%s] RegistryHardwareNotifySubscribe hAsyncEvent invalid! %d\n", kName,
            static_cast<int>(reinterpret_cast<intptr_t>(hEvent)));
    return false;
  }
  // The first flag leaves subkeys out. The last one asks for asynchronous work: the call returns
  // at once and hEvent is signalled later, so the event must stay open until then.
  const uint32_t Status = m_pBackend->Registry().KeyNotifyChange(
      m_hKeyNotify, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, hEvent, true);
  if (Status != FS_SYS_ERROR_SUCCESS) {
    FSTrace(0x1, ">> [%s] RegistryHardwareNotifySubscribe RegNotifyChangeKeyValue failed! %d\n",
            kName, static_cast<int>(Status));
    return false;
  }
  return true;
}

// Stores one switch under the value name that belongs to it, then has the driver reload. A failed
// device write returns at once, with neither a machine-wide copy nor a reload.
bool FSWinCmdWheelConfig::SettingEnable(FS_WHEEL_SETTING Setting, bool bEnable,
                                        FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType) {
  const uint32_t Value = bEnable ? 1 : 0;
  switch (static_cast<int32_t>(Setting)) {
    // These two codes store nothing, yet still run the reload and return true. IsSettingEnabled
    // answers false for them.
    case 1:
    case 5:
      break;
    case FS_WHEEL_SETTING_COMBINED_PEDALS:
    case FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ: {
      const bool bPedals = Setting == FS_WHEEL_SETTING_COMBINED_PEDALS;
      const FS_WCHAR* pName =
          bPedals ? FS_WTEXT("CombinedPedals") : FS_WTEXT("ShifterPaddlesAs2GS");
      // The device value goes first and decides the result, so the machine-wide copy is not
      // changed when the device value could not be stored.
      if (!PrivateHardwareDwordSet(pName, Value)) {
        if (bPedals)
          FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable RegistrySettingSet failed! "
                       "FS_WHEEL_SETTING_COMBINED_PEDALS");
        else
          FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable RegistrySettingSet failed! "
                       "FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ");
        return false;
      }
      // The machine-wide copy follows; a failure there is not reported.
      if (PrivateIsGlobalCopyBase(WheelType, BaseType))
        FSUtil::Windows::RegistrySettingSet(*m_pBackend, kMachineWideKey, pName, &Value,
                                            sizeof(Value), FS_SYS_REG_DWORD);
      break;
    }
    case FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL:
      // The stored value has the opposite sense: enabling the stripe writes 0 and disabling it
      // writes 1.
      if (!PrivateHardwareDwordSet(FS_WTEXT("DisableRevStripe"), bEnable ? 0u : 1u)) {
        FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable RegistrySettingSet failed! "
                     "FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL");
        return false;
      }
      break;
    case FS_WHEEL_SETTING_PS_TO_PC_MODE_AUTO_SWITCH:
      // Kept only machine-wide, so this setting can be stored without a learned hardware key.
      if (!FSUtil::Windows::RegistrySettingSet(*m_pBackend, kMachineWideKey,
                                               FS_WTEXT("PS4ModeAutoSwitch"), &Value, sizeof(Value),
                                               FS_SYS_REG_DWORD)) {
        FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable RegistrySettingSet failed! "
                     "FS_WHEEL_SETTING_PS_TO_PC_MODE_AUTO_SWITCH");
        return false;
      }
      break;
    case FS_WHEEL_SETTING_CSWV2_COMPATIBILITY:
      if (!PrivateHardwareDwordSet(FS_WTEXT("AllowDudV2Mode"), Value)) {
        FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable RegistrySettingSet failed! "
                     "FS_WHEEL_SETTING_CSWV2_COMPATIBILITY");
        return false;
      }
      break;
    default:
      FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable default");
      // An unknown setting is traced but still ends in the reload and a true.
      break;
  }
  ControlDeviceRegistryReload();
  return true;
}

// Not a pure query: for a setting that is kept twice it may rewrite both copies and make the
// driver reload. A value that cannot be read counts as off.
bool FSWinCmdWheelConfig::IsSettingEnabled(FS_WHEEL_SETTING Setting, FS_WHEELTYPE WheelType,
                                           FS_WHEEL_BASETYPE BaseType) {
  switch (static_cast<int32_t>(Setting)) {
    case 1:
    case 5:
      return false;
    case FS_WHEEL_SETTING_COMBINED_PEDALS:
    case FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ: {
      const bool bPedals = Setting == FS_WHEEL_SETTING_COMBINED_PEDALS;
      const FS_WCHAR* pName =
          bPedals ? FS_WTEXT("CombinedPedals") : FS_WTEXT("ShifterPaddlesAs2GS");
      uint32_t DeviceValue = 0;
      // Without a device value the answer is false and the machine-wide copy is not consulted.
      if (!PrivateHardwareDwordGet(pName, &DeviceValue)) {
        if (bPedals)
          FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable IsSettingEnabled failed! "
                       "FS_WHEEL_SETTING_COMBINED_PEDALS");
        else
          FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable IsSettingEnabled failed! "
                       "FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ");
        return false;
      }
      if (!PrivateIsGlobalCopyBase(WheelType, BaseType)) return DeviceValue != 0;
      // The machine-wide copy wins; the device value is brought in line.
      uint32_t MachineValue = 0;
      // A machine-wide value that cannot be read counts as 0, so a device value of 1 is then
      // switched off by the alignment below.
      if (!FSUtil::Windows::RegistrySettingGet(*m_pBackend, kMachineWideKey, pName, &MachineValue,
                                               false))
        MachineValue = 0;
      // The raw numbers are compared, not their truth. With 2 machine-wide and 1 on the device
      // both mean on, yet they differ and are rewritten.
      if (MachineValue == DeviceValue) return DeviceValue != 0;
      // SettingEnable stores 0 or 1 in both places, so after a successful write the next call
      // finds them equal and writes nothing.
      SettingEnable(Setting, MachineValue != 0, WheelType, BaseType);
      return MachineValue != 0;
    }
    case FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL: {
      uint32_t Disabled = 0;
      if (!PrivateHardwareDwordGet(FS_WTEXT("DisableRevStripe"), &Disabled)) {
        FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable IsSettingEnabled failed! "
                     "FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL");
        return false;
      }
      // Only exactly 1 means disabled, so 0 and 2 both report the stripe as enabled.
      return Disabled != 1;
    }
    case FS_WHEEL_SETTING_PS_TO_PC_MODE_AUTO_SWITCH: {
      uint32_t Value = 0;
      if (!FSUtil::Windows::RegistrySettingGet(*m_pBackend, kMachineWideKey,
                                               FS_WTEXT("PS4ModeAutoSwitch"), &Value, false)) {
        FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable IsSettingEnabled failed! "
                     "FS_WHEEL_SETTING_PS_TO_PC_MODE_AUTO_SWITCH");
        return false;
      }
      return Value != 0;
    }
    case FS_WHEEL_SETTING_CSWV2_COMPATIBILITY: {
      uint32_t Value = 0;
      if (!PrivateHardwareDwordGet(FS_WTEXT("AllowDudV2Mode"), &Value)) {
        FSTrace(0x2, "FSWinCmdWheelConfig::SettingEnable IsSettingEnabled failed! "
                     "FS_WHEEL_SETTING_CSWV2_COMPATIBILITY");
        return false;
      }
      return Value != 0;
    }
    default:
      FSTrace(0x2, "FSWinCmdWheelConfig::IsSettingEnabled default");
      return false;
  }
}

// --- Mouse settings ----------------------------------------------------------

bool FSWinCmdWheelConfig::SettingMouseValueNameGet(FS_WHEEL_SWTYPE SteeringWheelType,
                                                   uint8_t ButtonModuleConnected,
                                                   FS_WCHAR* pName) {
  // Maps a steering wheel to the name of its mouse record. Several wheels share a name and thus a
  // record: storing settings for one of a group replaces those of the others on the same key.
  const FS_WCHAR* pValueName = nullptr;
  switch (SteeringWheelType) {
    case FS_WHEEL_SWTYPE_CSSWBMW:
    case FS_WHEEL_SWTYPE_CSSWBMWV2:
      pValueName = FS_WTEXT("CSWRBMWMouseSettings");
      break;
    case FS_WHEEL_SWTYPE_CSSWFORM:
    case FS_WHEEL_SWTYPE_CSSWF1ESV2:
      pValueName = FS_WTEXT("CSWRFormMouseSettings");
      break;
    case FS_WHEEL_SWTYPE_CSSWPORSCHE:
    case FS_WHEEL_SWTYPE_CSSWRS:
      pValueName = FS_WTEXT("CSWRPorscheMouseSettings");
      break;
    case FS_WHEEL_SWTYPE_CSSWUH:
    case FS_WHEEL_SWTYPE_CSSWUHX:
    case FS_WHEEL_SWTYPE_CSUHV2:
      pValueName = FS_WTEXT("CSWRUHXMouseSettings");
      break;
    case FS_WHEEL_SWTYPE_CSSWFORMV2:
      pValueName = FS_WTEXT("CSWRFormV2MouseSettings");
      break;
    case FS_WHEEL_SWTYPE_PHUB:
      // This type has mouse settings only with a button module; without one the name stays null
      // and the call fails below.
      if (ButtonModuleConnected != 0) pValueName = FS_WTEXT("DeraveHubMouseSettings");
      break;
    default:
      break;
  }
  if (pValueName == nullptr) {
    FSTrace(0x2, "FSWinCmdWheelConfig::SettingMouseSet SW:%d (BME:%d) has no mouse feature!",
            static_cast<int>(SteeringWheelType), static_cast<int>(ButtonModuleConnected));
    return false;
  }
  // A null pName is allowed and turns the call into a test for mouse support. Otherwise it must
  // hold FS_MOUSE_VALUE_NAME_LENGTH units.
  if (pName != nullptr) PrivateNameCopy(pName, pValueName);
  return true;
}

// Works out from the current device information which record is meant and whether it has a
// machine-wide copy. *pbGlobalCopy is set only on success, so callers give it a start value.
bool FSWinCmdWheelConfig::PrivateMouseSettingsTarget(FS_WCHAR* pName, bool* pbGlobalCopy) {
  FS_DEVICE_INFO Info;
  // Zeroed so that without a device the type fields are 0 rather than undefined.
  std::memset(&Info, 0, sizeof(Info));
  if (m_pDevice != nullptr) m_pDevice->GetDeviceInfo(&Info);
  if (!SettingMouseValueNameGet(static_cast<FS_WHEEL_SWTYPE>(Info.u.Wheel.SteeringWheelType),
                                Info.u.Wheel.IsButtonModuleConnected, pName))
    return false;
  *pbGlobalCopy = PrivateIsGlobalCopyBase(static_cast<FS_WHEELTYPE>(Info.u.Wheel.WheelType),
                                          Info.u.Wheel.BaseType);
  return true;
}

// Follows the same pattern as SettingEnable: the device record decides the result, the
// machine-wide copy follows, then the driver reloads. The length is stored as given and not
// compared with FS_WHEEL_MOUSE_SETTINGS_SIZE.
bool FSWinCmdWheelConfig::SettingMouseSet(const uint8_t* pData, uint32_t Size) {
  FS_WCHAR Name[FS_MOUSE_VALUE_NAME_LENGTH];
  bool bGlobalCopy = false;
  if (!PrivateMouseSettingsTarget(Name, &bGlobalCopy)) return false;
  // Null with a size of 0 is let through and stores an empty record.
  if (pData == nullptr && Size != 0) return false;
  const std::string NarrowName = PrivateNarrow(Name);
  // The empty key is tested first, as the registry helper would otherwise write into the hive
  // itself.
  if (m_RegistryHardwareKeyName[0] == 0 ||
      !FSUtil::Windows::RegistrySettingSet(*m_pBackend, PrivateHardwareKey(), Name, pData, Size,
                                           FS_SYS_REG_BINARY)) {
    FSTrace(0x2, "FSWinCmdWheelConfig::SettingMouseSet failed! %s", NarrowName.c_str());
    return false;
  }
  // A failure here is only traced: the device already has its record, so the call still succeeds.
  if (bGlobalCopy && !FSUtil::Windows::RegistrySettingSet(*m_pBackend, kMachineWideKey, Name, pData,
                                                          Size, FS_SYS_REG_BINARY))
    FSTrace(0x2, "FSWinCmdWheelConfig::SettingMouseSet CompCSWV25 failed! %s", NarrowName.c_str());
  ControlDeviceRegistryReload();
  return true;
}

// Reads the device record and, where a machine-wide copy exists, reconciles the two. Like
// IsSettingEnabled it can therefore write to the registry. Once the device record has been read
// the result is true, whatever happens to the copies.
bool FSWinCmdWheelConfig::SettingMouseGet(uint8_t* pBuffer, uint32_t Size) {
  FS_WCHAR Name[FS_MOUSE_VALUE_NAME_LENGTH];
  bool bGlobalCopy = false;
  if (!PrivateMouseSettingsTarget(Name, &bGlobalCopy)) return false;
  const std::string NarrowName = PrivateNarrow(Name);
  if (pBuffer == nullptr) {
    FSTrace(0x2, "FSWinCmdWheelConfig::SettingMouseGet failed! %s", NarrowName.c_str());
    return false;
  }
  // Comes before the read because the driver fills the key on a reload.
  ControlDeviceRegistryReload();

  // The device copy, read into the caller's buffer over at most Size bytes:
  // a stored record that does not fit fails the read.
  uint32_t DeviceLength = Size;
  // DeviceLength goes in as the capacity and comes back as the record's length. The last test
  // keeps it within Size, which matters because it is used below as the number of bytes to take
  // from pBuffer.
  if (m_RegistryHardwareKeyName[0] == 0 ||
      !FSUtil::Windows::RegistrySettingGet(*m_pBackend, PrivateHardwareKey(), Name, pBuffer,
                                           &DeviceLength, false) ||
      DeviceLength > Size) {
    FSTrace(0x2, "FSWinCmdWheelConfig::SettingMouseGet failed! %s", NarrowName.c_str());
    return false;
  }
  // Other bases have just the device record, so there is nothing to reconcile.
  if (!bGlobalCopy) return true;

  uint8_t Global[FS_WHEEL_MOUSE_SETTINGS_SIZE];
  // Zeroed so that a shorter machine-wide record compares as zero beyond its end, as the device
  // record does.
  std::memset(Global, 0, sizeof(Global));
  uint32_t GlobalLength = sizeof(Global);
  if (!FSUtil::Windows::RegistrySettingGet(*m_pBackend, kMachineWideKey, Name, Global,
                                           &GlobalLength, false)) {
    FSTrace(0x2, "FSWinCmdWheelConfig::SettingMouseGet failed! %s", NarrowName.c_str());
    // With no readable machine-wide record the device's own becomes the first one. The device
    // record has not changed, so no further reload is needed.
    FSUtil::Windows::RegistrySettingSet(*m_pBackend, kMachineWideKey, Name, pBuffer, DeviceLength,
                                        FS_SYS_REG_BINARY);
    return true;
  }

  // The comparison runs over a whole record; a shorter device record counts
  // as zero beyond its end, and the caller's buffer is never read past it.
  uint8_t Device[FS_WHEEL_MOUSE_SETTINGS_SIZE];
  std::memset(Device, 0, sizeof(Device));
  // The copy is limited to the smaller of the two lengths: a device record longer than the local
  // array is compared only over its first FS_WHEEL_MOUSE_SETTINGS_SIZE bytes.
  std::memcpy(Device, pBuffer,
              DeviceLength < sizeof(Device) ? DeviceLength : static_cast<uint32_t>(sizeof(Device)));

  bool bWritten = false;
  bool bGlobalRewrite = false;
  // Example with full-length records that start 1, 5, 3 on the device and 1, 7, 4 machine-wide: at
  // index 1 the machine-wide byte becomes 5, at index 2 the bytes 4 and 3 differ, so the device
  // and the caller's buffer get 1, 5, 4. The step after the loop then stores that same record
  // machine-wide.
  for (uint32_t i = 0; i < FS_WHEEL_MOUSE_SETTINGS_SIZE; ++i) {
    if (Global[i] == Device[i]) continue;
    if (i == 1) {
      // Byte 1 is the device's own.
      Global[1] = Device[1];
      // Only noted here; the write waits until the loop is done, because a later byte may still
      // change the record.
      bGlobalRewrite = true;
      continue;
    }
    // Any other byte: the machine-wide record wins.
    FSUtil::Windows::RegistrySettingSet(*m_pBackend, PrivateHardwareKey(), Name, Global,
                                        GlobalLength, FS_SYS_REG_BINARY);
    bWritten = true;
    if (GlobalLength > DeviceLength)
      std::memset(pBuffer, 0, DeviceLength);
    else
      std::memcpy(pBuffer, Global, GlobalLength);
    // The whole record has been replaced, so one such difference is enough and the remaining bytes
    // need no look.
    break;
  }
  if (bGlobalRewrite) {
    // If byte 1 was the only difference, pBuffer still holds the untouched device record, and this
    // writes it over the machine-wide one.
    FSUtil::Windows::RegistrySettingSet(*m_pBackend, kMachineWideKey, Name, pBuffer, DeviceLength,
                                        FS_SYS_REG_BINARY);
    bWritten = true;
  }
  // Equal records were not rewritten, so a plain read costs only the reload at the start.
  if (bWritten) ControlDeviceRegistryReload();
  return true;
}

// --- The tuning menu ---------------------------------------------------------

int32_t FSWinCmdWheelConfig::TuningMenuSenGet(int32_t Unused) {
  (void)Unused;
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  if (m_pDevice == nullptr) return kTuningMenuSenUnknown;
  m_pDevice->GetDeviceInfo(&Info);
  IFSCmdWheelTuningMenu* pMenu = nullptr;
  bool bCreated = false;
  const int32_t Result = m_pDevice->InterfaceCmdTuningMenuCreate(&Info, &pMenu, &bCreated);
  if (Result != FS_ERROR_SUCCESS || pMenu == nullptr) {
    FSTrace(0x1, "FSWinCmdWheelConfig::TuningMenuSenGet InterfaceCmdTuningMenuCreate failed! %d\n",
            static_cast<int>(Result));
    return kTuningMenuSenUnknown;
  }
  // Reading the steering range through the menu comes with the tuning menu.
  return kTuningMenuSenUnknown;
}

// --- Decoded values ----------------------------------------------------------

bool FSWinCmdWheelConfig::SettingFirmwareVersionsGet(FS_WHEEL_BASETYPE BaseType,
                                                     FS_FIRMWARE_VERSION* pMain,
                                                     FS_FIRMWARE_VERSION* pMotor,
                                                     FS_FIRMWARE_VERSION* pWheelQuickRelease,
                                                     FS_FIRMWARE_VERSION* pSteeringWheel,
                                                     FS_FIRMWARE_VERSION* pModule) {
  // The decoder accepts null for versions the caller does not want, and its result is true even
  // when nothing could be read.
  return FSWheelConfigDecoders::FirmwareVersionsGet(*m_pBackend, PrivateHardwareKey(), BaseType,
                                                    pMain, pMotor, pWheelQuickRelease,
                                                    pSteeringWheel, pModule);
}

bool FSWinCmdWheelConfig::SettingAutoCenterGet() {
  return FSWheelConfigDecoders::AutoCenterGet(*m_pBackend, PrivateHardwareKey());
}

// Also called while the constructor runs, so it may rely only on the backend and the key name,
// both of which are set by then.
int32_t FSWinCmdWheelConfig::SettingWheelRotationGet() {
  return FSWheelConfigDecoders::WheelRotationGet(*m_pBackend, PrivateHardwareKey());
}

int32_t FSWinCmdWheelConfig::SettingMpsFunctionGet() {
  return FSWheelConfigDecoders::MpsFunctionGet(*m_pBackend, PrivateHardwareKey());
}

int32_t FSWinCmdWheelConfig::SettingClutchBitePointGet() {
  return FSWheelConfigDecoders::ClutchBitePointGet(*m_pBackend, PrivateHardwareKey());
}

int32_t FSWinCmdWheelConfig::SettingAnalogueClutchPaddleModeGet() {
  return FSWheelConfigDecoders::AnalogueClutchPaddleModeGet(*m_pBackend, PrivateHardwareKey());
}

FS_WHEEL_SWTYPE FSWinCmdWheelConfig::RimTypeGet(FS_WHEELTYPE WheelType) {
  return FSWheelConfigDecoders::RimTypeGet(*m_pBackend, PrivateHardwareKey(), WheelType);
}

// The caller supplies the configuration word, for instance the one from SettingsGet; it is not
// read again here.
FS_PEDALSTYPE FSWinCmdWheelConfig::PedalsTypeGet(uint32_t SystemConfig) {
  return FSWheelConfigDecoders::PedalsTypeGet(*m_pBackend, PrivateHardwareKey(), SystemConfig);
}

FS_SHIFTERSTATE FSWinCmdWheelConfig::ShifterStateGet() {
  return FSWheelConfigDecoders::ShifterStateGet(*m_pBackend, PrivateHardwareKey());
}

// The steering wheel type is the caller's and is not checked against the attached device. A type
// that takes no button module answers false without a registry read.
bool FSWinCmdWheelConfig::IsButtonModuleConnected(FS_WHEEL_SWTYPE SteeringWheelType) {
  return FSWheelConfigDecoders::IsButtonModuleConnected(*m_pBackend, PrivateHardwareKey(),
                                                        SteeringWheelType);
}

bool FSWinCmdWheelConfig::IsBoostKitConnected(FS_WHEEL_BASETYPE BaseType) {
  return FSWheelConfigDecoders::IsBoostKitConnected(*m_pBackend, PrivateHardwareKey(), BaseType);
}

// Takes the wheel type from the device itself, since it decides between the status record and the
// configuration word. Without a device the zeroed information stands for wheel type 0.
int32_t FSWinCmdWheelConfig::SettingFeatureFlagsGet() {
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  if (m_pDevice != nullptr) m_pDevice->GetDeviceInfo(&Info);
  return FSWheelConfigDecoders::FeatureFlagsGet(*m_pBackend, PrivateHardwareKey(),
                                                static_cast<FS_WHEELTYPE>(Info.u.Wheel.WheelType));
}

// Passes no type along, so the caller must know that the base has a status record; otherwise the
// answer is 0.
int32_t FSWinCmdWheelConfig::TorqueLevelGet() {
  return FSWheelConfigDecoders::TorqueLevelGet(*m_pBackend, PrivateHardwareKey());
}

// A result of -1 means the word could not be read and must not be tested for bits, as they would
// all appear set.
int32_t FSWinCmdWheelConfig::DeviceConfigGet() {
  return FSWheelConfigDecoders::DeviceConfigGet(*m_pBackend, PrivateHardwareKey());
}

// Both types come from the caller, unlike in SettingFeatureFlagsGet. The wheel type opens the two
// flags from the status record, the steering wheel type the inverted one.
uint16_t FSWinCmdWheelConfig::DeviceConfigExtGet(FS_WHEELTYPE WheelType,
                                                 FS_WHEEL_SWTYPE SteeringWheelType) {
  return FSWheelConfigDecoders::DeviceConfigExtGet(*m_pBackend, PrivateHardwareKey(), WheelType,
                                                   SteeringWheelType);
}
