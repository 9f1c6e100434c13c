#include "FSDeviceBaseCommon.h"

#include <cstring>
#include <new>
#include <utility>

#include "../common/FSTrace.h"
#include "../config/FSWinCmdWheelConfig.h"
#include "../discovery/FSDeviceIdentification.h"
#include "../discovery/FSProductCatalogue.h"
#include "../platform/FSPlatform.h"
#include "../transport/FSWinCmdUsbHid.h"

namespace {

// Stands for the constructor of a command interface that a later part of
// the module brings: until then the query answers FS_ERROR_NOT_SUPPORTED.
// Plugging one in replaces "FSNotBuilt::New" by
// "new (std::nothrow) <class>" with the same arguments.
struct FSNotBuilt {
  template <class... TArgs>
  static FSNotBuilt New(const TArgs&...) {
    return FSNotBuilt();
  }
};

// Stores a new object in its cache; a null one is traced with the row's
// message and answers FS_ERROR_OUT_OF_MEMORY.
template <class TInterface, class TObject>
int32_t PrivateCreated(TInterface*& pCached, TObject* pNew, const char* pFailure) {
  pCached = pNew;
  if (pCached == nullptr) {
    FSTrace(0x1, "%s", pFailure);
    return FS_ERROR_OUT_OF_MEMORY;
  }
  return FS_ERROR_SUCCESS;
}

template <class TInterface>
int32_t PrivateCreated(TInterface*& pCached, FSNotBuilt, const char* pFailure) {
  (void)pCached;
  (void)pFailure;
  return FS_ERROR_NOT_SUPPORTED;
}

// The same for the two input report receivers, which are also handed to the
// input thread.
template <class TInterface, class TReceiver, class TObject>
int32_t PrivateCreated(TInterface*& pCached, TReceiver** ppReceiver, TObject* pNew,
                       const char* pFailure) {
  *ppReceiver = pNew;
  return PrivateCreated(pCached, pNew, pFailure);
}

template <class TInterface, class TReceiver>
int32_t PrivateCreated(TInterface*& pCached, TReceiver** ppReceiver, FSNotBuilt,
                       const char* pFailure) {
  *ppReceiver = nullptr;
  return PrivateCreated(pCached, FSNotBuilt(), pFailure);
}

// The capability bit each interface type demands (0: none) and whether the
// query reads the device information first. Types missing here are unknown.
struct FS_INTERFACE_ROW {
  int32_t Type;
  FS_DEVICE_CAPS Caps;
  bool bDeviceInfo;
};
constexpr FS_INTERFACE_ROW kInterfaceRows[] = {
    {FS_INTERFACETYPE_FFB, FS_DEVICE_CAPS_FFB, false},  // reads its own
    {FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL, FS_DEVICE_CAPS_RUMBLE, true},
    {FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, FS_DEVICE_CAPS_RUMBLE, false},
    {FS_INTERFACETYPE_LED_SEVEN_SEGMENTS, FS_DEVICE_CAPS_SEVEN_SEGMENT, true},
    {FS_INTERFACETYPE_LED_REVS_WHEEL_RIM, FS_DEVICE_CAPS_LED_REVS, true},
    {FS_INTERFACETYPE_LED_FLAG_WHEEL_RIM, FS_DEVICE_CAPS_LED_FLAG, true},
    {FS_INTERFACETYPE_LED_REVS_WHEEL_BASE, FS_DEVICE_CAPS_LED_REVS, true},
    {FS_INTERFACETYPE_LED_BUTTONS, 0, true},
    {FS_INTERFACETYPE_LED_RING_OF_LIGHT, FS_DEVICE_CAPS_RING_OF_LIGHT, false},
    {FS_INTERFACETYPE_WHEEL_TUNING_MENU, 0, true},
    {FS_INTERFACETYPE_WHEEL, 0, true},
    {FS_INTERFACETYPE_WHEEL_PERIPHERAL, 0, false},
    {FS_INTERFACETYPE_USB_HID_QUERY, 0, false},
    {FS_INTERFACETYPE_USB_HID, 0, false},
    {FS_INTERFACETYPE_WHEEL_CONFIG, 0, false},
    {FS_INTERFACETYPE_FFB_TRANSDUCER, 0, false},
    {FS_INTERFACETYPE_WHEEL_ITM, 0, false},
};

const FS_INTERFACE_ROW* PrivateRowFind(FS_INTERFACETYPE InterfaceType) {
  for (const FS_INTERFACE_ROW& Row : kInterfaceRows)
    if (Row.Type == static_cast<int32_t>(InterfaceType)) return &Row;
  return nullptr;
}

}  // namespace

FSDeviceBaseCommon::FSDeviceBaseCommon(const FS_DEVICE_CREATE_PARAMS* pParams,
                                       std::shared_ptr<IFSPlatformBackend> pBackend)
    : m_pBackend(pBackend ? std::move(pBackend) : FSPlatform::BackendGet()),
      m_pIForceFeedback(nullptr),
      m_pICmdRingOfLight(nullptr),
      m_pICmdLedRevsWheelRim(nullptr),
      m_pICmdLedRevsWheelBase(nullptr),
      m_pICmdLedFlagWheelRim(nullptr),
      m_pICmdLedButtons(nullptr),
      m_pICmdSevenSegments(nullptr),
      m_pICmdRumbleMotorsWheel(nullptr),
      m_pICmdRumbleMotorsZez(nullptr),
      m_pICmdWheel(nullptr),
      m_pICmdWheelTuningMenu(nullptr),
      m_pICmdWheelPeripheral(nullptr),
      m_pICmdWheelTelemetry(nullptr),
      m_pICmdFFBTransducer(nullptr),
      m_pICmdUsbHid(nullptr),
      m_pICmdWheelConfig(nullptr),
      m_CountRef(1),
      m_DeviceGain(0),
      m_DeviceCaps(0) {
  m_CriticalSection.Initialize();
  std::memset(&m_CreateParams, 0, sizeof(m_CreateParams));
  if (pParams != nullptr) m_CreateParams = *pParams;
  FSUtil::Device::GetDeviceCapsByPID(m_CreateParams.ProductId, &m_DeviceCaps);
  if (QueryInterface(FS_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) !=
      FS_ERROR_SUCCESS)
    FSTrace(0x1,
            "FSDeviceBaseCommon::FSDeviceBaseCommon QueryInterface FS_INTERFACETYPE_USB_HID "
            "failed!");
}

FSDeviceBaseCommon::~FSDeviceBaseCommon() { m_CriticalSection.Delete(); }

int32_t FSDeviceBaseCommon::QueryInterface(FS_INTERFACETYPE InterfaceType, void** ppInterface) {
  FSTrace(0x2, "FSDeviceBaseCommon::QueryInterface >>");
  // A null out pointer is refused like one that is already set.
  if (ppInterface == nullptr || *ppInterface != nullptr) {
    FSTrace(0x1, "FSDeviceBaseCommon::QueryInterface invalid paramter");
    return FS_ERROR_INVALID_PARAMETER;
  }
  const FS_INTERFACE_ROW* pRow = PrivateRowFind(InterfaceType);
  if (pRow == nullptr || (pRow->Caps != 0 && (m_DeviceCaps & pRow->Caps) == 0)) {
    FSTrace(0x1, "FSDeviceBaseCommon::QueryInterface failed! Interface not supported");
    return FS_ERROR_NOT_SUPPORTED;
  }
  void* pInterface = nullptr;
  const int32_t Result = PrivateInterfaceQuery(InterfaceType, &pInterface);
  if (Result == FS_ERROR_SUCCESS) *ppInterface = pInterface;
  FSTrace(0x2, "FSDeviceBaseCommon::QueryInterface <<");
  return Result;
}

int32_t FSDeviceBaseCommon::PrivateInterfaceQuery(FS_INTERFACETYPE InterfaceType,
                                                  void** ppInterface) {
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  if (PrivateRowFind(InterfaceType)->bDeviceInfo) GetDeviceInfo(&Info);
  const FS_WHEELTYPE WheelType = static_cast<FS_WHEELTYPE>(Info.u.Wheel.WheelType);
  const FS_WHEEL_BASETYPE BaseType = Info.u.Wheel.BaseType;
  const FS_WHEEL_SWTYPE Rim = static_cast<FS_WHEEL_SWTYPE>(Info.u.Wheel.SteeringWheelType);
  const uint8_t ButtonModule = Info.u.Wheel.IsButtonModuleConnected;
  const bool bExtSupported = FSUtil::Device::IsDeviceExtSupported(m_CreateParams.ProductId);

  int32_t Result = FS_ERROR_SUCCESS;
  switch (InterfaceType) {
    case FS_INTERFACETYPE_FFB:
      Result = PrivateInterfaceCmdFfbCreate();
      *ppInterface = m_pIForceFeedback;
      break;

    case FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL:
      if (!FSUtility::SteeringWheelHasRumbleMotors(Rim)) return FS_ERROR_NOT_SUPPORTED;
      if (m_pICmdRumbleMotorsWheel == nullptr)
        Result = PrivateCreated(
            m_pICmdRumbleMotorsWheel, FSNotBuilt::New(this),  // FSCmdRumbleMotorsWheel
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRumbleMotorsWheel");
      *ppInterface = m_pICmdRumbleMotorsWheel;
      break;

    case FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS:
      if (m_pICmdRumbleMotorsZez == nullptr)
        Result = PrivateCreated(
            m_pICmdRumbleMotorsZez, FSNotBuilt::New(this),  // FSCmdRumbleMotorsPedals
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRumbleMotorsZez");
      *ppInterface = m_pICmdRumbleMotorsZez;
      break;

    case FS_INTERFACETYPE_LED_SEVEN_SEGMENTS:
      if (m_pICmdSevenSegments == nullptr)
        Result = PrivateCreated(
            m_pICmdSevenSegments,
            // FSCmdLedSevenSegmentDisplayThreeDigits
            FSNotBuilt::New(this, FSUtility::SteeringWheelHasSevenSegmentOLED(Rim, ButtonModule)),
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdSevenSegments");
      *ppInterface = m_pICmdSevenSegments;
      break;

    case FS_INTERFACETYPE_LED_REVS_WHEEL_RIM:
      if (m_pICmdLedRevsWheelRim == nullptr) {
        // Colour rev LEDs, except on the steering wheel whose button LEDs
        // take that driver.
        if (Info.u.Wheel.HasRevLedsRGB == 1 && Rim != FS_WHEEL_SWTYPE_PSWBMW)
          Result = PrivateCreated(
              m_pICmdLedRevsWheelRim, FSNotBuilt::New(this, bExtSupported),  // FSCmdLedRevsRGB
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedRevsWheelRim");
        else
          Result = PrivateCreated(
              m_pICmdLedRevsWheelRim,
              FSNotBuilt::New(this, WheelType, Rim),  // FSCmdLedRevsWheelRim
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedRevsWheelRim");
      }
      *ppInterface = m_pICmdLedRevsWheelRim;
      break;

    case FS_INTERFACETYPE_LED_FLAG_WHEEL_RIM:
      if (m_pICmdLedFlagWheelRim == nullptr)
        Result = PrivateCreated(
            m_pICmdLedFlagWheelRim, FSNotBuilt::New(this, bExtSupported),  // FSCmdLedFLag
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedFlagWheelRim");
      *ppInterface = m_pICmdLedFlagWheelRim;
      break;

    case FS_INTERFACETYPE_LED_REVS_WHEEL_BASE:
      if (m_pICmdLedRevsWheelBase == nullptr) {
        if (FSUtility::WheelBaseRevLedsCountGet(WheelType) == 0) return FS_ERROR_NOT_SUPPORTED;
        Result = PrivateCreated(
            m_pICmdLedRevsWheelBase,
            FSNotBuilt::New(this, WheelType, Rim),  // FSCmdLedRevsWheelBase
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedRevsWheelBase");
      }
      *ppInterface = m_pICmdLedRevsWheelBase;
      break;

    case FS_INTERFACETYPE_LED_BUTTONS:
      if (m_pICmdLedButtons == nullptr) {
        if (!FSUtility::SteeringWheelHasButtonLeds(Rim)) return FS_ERROR_NOT_SUPPORTED;
        Result = PrivateCreated(
            m_pICmdLedButtons,
            FSNotBuilt::New(this, bExtSupported, m_pICmdWheelConfig),  // FSCmdLedButtons
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedButtons");
      }
      *ppInterface = m_pICmdLedButtons;
      break;

    case FS_INTERFACETYPE_LED_RING_OF_LIGHT:
      if (m_pICmdRingOfLight == nullptr)
        Result = PrivateCreated(
            m_pICmdRingOfLight, FSNotBuilt::New(this),  // FSCmdLedRingOfLight
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRingOfLight");
      *ppInterface = m_pICmdRingOfLight;
      break;

    case FS_INTERFACETYPE_WHEEL_TUNING_MENU:
      if (!bExtSupported) return FS_ERROR_NOT_SUPPORTED;
      if (m_pICmdWheelTuningMenu == nullptr) Result = PrivateInterfaceCmdTuningMenuCreate(Info);
      *ppInterface = m_pICmdWheelTuningMenu;
      break;

    case FS_INTERFACETYPE_WHEEL:
      // An add-on passes its first record field (pedal model or shifter
      // state) as the wheel type, and 0 as the base type.
      if (m_pICmdWheel == nullptr)
        Result = PrivateCreated(m_pICmdWheel,
                                FSNotBuilt::New(this, WheelType, BaseType),  // FSCmnCmdWheel
                                "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheel");
      *ppInterface = m_pICmdWheel;
      break;

    case FS_INTERFACETYPE_WHEEL_PERIPHERAL:
      if (m_pICmdWheelPeripheral == nullptr)
        Result = PrivateCreated(
            m_pICmdWheelPeripheral, FSNotBuilt::New(this),  // FSWinCmdWheelPeripheral
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelPeripheral");
      *ppInterface = m_pICmdWheelPeripheral;
      break;

    case FS_INTERFACETYPE_USB_HID_QUERY:
      // Passed on to the channel, which hands out nothing.
      if (m_pICmdUsbHid != nullptr)
        m_pICmdUsbHid->QueryInterface(FS_INTERFACETYPE_USB_HID_QUERY, &m_ThreadInputHandler,
                                      ppInterface);
      *ppInterface = nullptr;
      break;

    case FS_INTERFACETYPE_USB_HID:
      if (m_pICmdUsbHid == nullptr)
        Result = PrivateCreated(
            m_pICmdUsbHid,
            new (std::nothrow)
                FSWinCmdUsbHid(this, m_CreateParams.SymbolicLink, bExtSupported, m_pBackend),
            "FSDeviceBaseCommon::QueryInterface 1 failed! NULL == m_pICmdUsbHid");
      *ppInterface = m_pICmdUsbHid;
      break;

    case FS_INTERFACETYPE_WHEEL_CONFIG: {
      FS_DEVICE_TYPE DeviceType = FS_DEVICE_TYPE_UNKNOWN;
      FSUtil::Device::GetDeviceTypeByPID(m_CreateParams.ProductId, &DeviceType);
      if (DeviceType != FS_DEVICE_TYPE_WHEELBASE) return FS_ERROR_NOT_SUPPORTED;
      if (m_pICmdWheelConfig == nullptr)
        Result =
            PrivateCreated(m_pICmdWheelConfig, new (std::nothrow) FSWinCmdWheelConfig(this),
                           "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelConfig");
      *ppInterface = m_pICmdWheelConfig;
      break;
    }

    case FS_INTERFACETYPE_FFB_TRANSDUCER:
      if (m_pICmdFFBTransducer == nullptr)
        Result = PrivateCreated(
            m_pICmdFFBTransducer, FSNotBuilt::New(this),  // FSCmdFFBTransducer
            "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdFFBTransducer");
      *ppInterface = m_pICmdFFBTransducer;
      break;

    case FS_INTERFACETYPE_WHEEL_ITM:
      if (!bExtSupported) return FS_ERROR_NOT_SUPPORTED;
      if (m_pICmdWheelTelemetry == nullptr) Result = PrivateInterfaceCmdTelemetryCreate();
      *ppInterface = m_pICmdWheelTelemetry;
      break;
  }
  return Result;
}

int32_t FSDeviceBaseCommon::PrivateInterfaceCmdTuningMenuCreate(const FS_DEVICE_INFO& Info) {
  IFSTuningMenuReceiver* pReceiver = nullptr;
  const int32_t Result = PrivateCreated(
      m_pICmdWheelTuningMenu, &pReceiver,
      FSNotBuilt::New(this, Info.u.Wheel.WheelType, Info.u.Wheel.BaseType,
                      m_pICmdWheelConfig),  // FSTuningMenu
      "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelTuningMenu");
  if (Result != FS_ERROR_SUCCESS) return Result;
  if (!m_ThreadInputHandler.Start(m_pICmdUsbHid)) {
    FSTrace(0x1,
            "FSDeviceBaseCommon::QueryInterface m_ThreadOutputHandler Start failed! "
            "FS_INTERFACETYPE_WHEEL_ITM == InterfaceType");
    return FS_ERROR_FAILED;
  }
  m_ThreadInputHandler.CmdTuningMenuSet(pReceiver);
  // The tuning menu's start-up call, AutoSetupDefaultGet, comes with it.
  return FS_ERROR_SUCCESS;
}

int32_t FSDeviceBaseCommon::PrivateInterfaceCmdTelemetryCreate() {
  IFSItmReceiver* pReceiver = nullptr;
  const int32_t Result = PrivateCreated(
      m_pICmdWheelTelemetry, &pReceiver, FSNotBuilt::New(this),  // FSCmdITM
      "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelTelemetry");
  if (Result != FS_ERROR_SUCCESS) return Result;
  if (!m_ThreadInputHandler.Start(m_pICmdUsbHid)) {
    FSTrace(0x1,
            "FSDeviceBaseCommon::QueryInterface m_ThreadInputHandler Start failed! "
            "FS_INTERFACETYPE_WHEEL_ITM == InterfaceType");
    return FS_ERROR_FAILED;
  }
  m_ThreadInputHandler.CmdItmSet(pReceiver);
  return FS_ERROR_SUCCESS;
}

void FSDeviceBaseCommon::FfbCreateFlagsGet(const FS_DEVICE_INFO& Info,
                                           bool* pb16bitConstantForce, bool* pb8bitDamper) {
  const FS_WHEELTYPE WheelType = static_cast<FS_WHEELTYPE>(Info.u.Wheel.WheelType);
  const FS_WHEEL_BASETYPE BaseType = Info.u.Wheel.BaseType;
  const bool b16bit =
      FSUtil::Device::Is16bitConstantForceSupported(Info.FirmwareVersion.Major) ||
      FSUtility::IsWheelBaseExtendedRange(WheelType, BaseType);
  const FS_FIRMWARE_VERSION& Motor = Info.u.Wheel.FirmwareVersionMotor;
  const bool b8bitDamper = BaseType >= 6 && BaseType <= 8 && Info.FirmwareVersion.Major > 2 &&
                           Info.FirmwareVersion.Build != 0 && Motor.Major > 2 && Motor.Build != 0;
  if (pb16bitConstantForce != nullptr) *pb16bitConstantForce = b16bit;
  if (pb8bitDamper != nullptr) *pb8bitDamper = b8bitDamper;
}

int32_t FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate() {
  if (m_pIForceFeedback != nullptr) return FS_ERROR_SUCCESS;
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  if (!GetDeviceInfo(&Info)) {
    FSTrace(0x1, "FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate failed! false == "
                 "this->GetDeviceInfo");
    std::memset(&Info, 0, sizeof(Info));
  }
  bool b16bitConstantForce = false;
  bool b8bitDamper = false;
  FfbCreateFlagsGet(Info, &b16bitConstantForce, &b8bitDamper);
  FSTrace(0x1,
          "FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate Is16bitConstantForceSupported:%d, "
          "FirmwareVersionMajor:%d",
          b16bitConstantForce ? 1 : 0, static_cast<int>(Info.FirmwareVersion.Major));
  return PrivateCreated(
      m_pIForceFeedback, FSNotBuilt::New(this, b16bitConstantForce, b8bitDamper),  // FSFFB
      "FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate failed! NULL == m_pIForceFeedback");
}

int32_t FSDeviceBaseCommon::InterfaceCmdTuningMenuCreate(const FS_DEVICE_INFO* pDeviceInfo,
                                                         IFSCmdWheelTuningMenu** ppMenu,
                                                         bool* pCreated) {
  if (!FSUtil::Device::IsDeviceExtSupported(m_CreateParams.ProductId))
    return FS_ERROR_NOT_SUPPORTED;
  if (pCreated != nullptr) *pCreated = false;
  if (ppMenu == nullptr) return FS_ERROR_INVALID_PARAMETER;
  if (m_pICmdWheelTuningMenu == nullptr) {
    FS_DEVICE_INFO Info;
    std::memset(&Info, 0, sizeof(Info));
    if (pDeviceInfo != nullptr) Info = *pDeviceInfo;
    const int32_t Result = PrivateInterfaceCmdTuningMenuCreate(Info);
    if (Result != FS_ERROR_SUCCESS) return Result;
    if (pCreated != nullptr) *pCreated = true;
  }
  *ppMenu = m_pICmdWheelTuningMenu;
  return FS_ERROR_SUCCESS;
}

bool FSDeviceBaseCommon::GetDeviceCaps(FS_DEVICE_CAPS* pDevCaps) {
  if (pDevCaps == nullptr) {
    FSTrace(0x1, "FSDeviceBaseCommon::GetDeviceCaps Invalid Parameter");
    return false;
  }
  *pDevCaps = m_DeviceCaps;
  return true;
}

void FSDeviceBaseCommon::HidCommandSend(uint8_t Byte0, uint8_t Byte1, uint8_t Byte2,
                                        uint8_t Byte3, uint8_t Byte4, uint8_t Byte5,
                                        uint8_t Byte6, uint8_t Byte7) {
  if (m_pICmdUsbHid == nullptr) return;
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  const uint8_t Bytes[8] = {Byte0, Byte1, Byte2, Byte3, Byte4, Byte5, Byte6, Byte7};
  std::memcpy(Command.u.Raw, Bytes, sizeof(Bytes));
  if (!m_pICmdUsbHid->HidSendCommand(&Command))
    FSTrace(0x1, "FSDeviceBaseCommon::HidCommandSend failed!");
}

void FSDeviceBaseCommon::AddRef() {
  m_CriticalSection.Lock();
  const int32_t Count = ++m_CountRef;
  m_CriticalSection.Unlock();
  FSTrace(0x2, "FSDeviceBaseCommon::AddRef CountRef: %d<<", static_cast<int>(Count));
}

void FSDeviceBaseCommon::InterfaceRelease(FS_INTERFACETYPE InterfaceType) {
  switch (InterfaceType) {
    case FS_INTERFACETYPE_FFB: m_pIForceFeedback = nullptr; break;
    case FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL: m_pICmdRumbleMotorsWheel = nullptr; break;
    case FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS: m_pICmdRumbleMotorsZez = nullptr; break;
    case FS_INTERFACETYPE_LED_SEVEN_SEGMENTS: m_pICmdSevenSegments = nullptr; break;
    case FS_INTERFACETYPE_LED_REVS_WHEEL_RIM: m_pICmdLedRevsWheelRim = nullptr; break;
    case FS_INTERFACETYPE_LED_FLAG_WHEEL_RIM: m_pICmdLedFlagWheelRim = nullptr; break;
    case FS_INTERFACETYPE_LED_REVS_WHEEL_BASE: m_pICmdLedRevsWheelBase = nullptr; break;
    case FS_INTERFACETYPE_LED_BUTTONS: m_pICmdLedButtons = nullptr; break;
    case FS_INTERFACETYPE_LED_RING_OF_LIGHT: m_pICmdRingOfLight = nullptr; break;
    case FS_INTERFACETYPE_WHEEL_TUNING_MENU:
      // Detached first, so that the input thread no longer calls it.
      m_ThreadInputHandler.CmdTuningMenuSet(nullptr);
      m_pICmdWheelTuningMenu = nullptr;
      break;
    case FS_INTERFACETYPE_WHEEL: m_pICmdWheel = nullptr; break;
    case FS_INTERFACETYPE_WHEEL_PERIPHERAL: m_pICmdWheelPeripheral = nullptr; break;
    case FS_INTERFACETYPE_WHEEL_CONFIG: m_pICmdWheelConfig = nullptr; break;
    case FS_INTERFACETYPE_FFB_TRANSDUCER: m_pICmdFFBTransducer = nullptr; break;
    case FS_INTERFACETYPE_WHEEL_ITM:
      m_ThreadInputHandler.CmdItmSet(nullptr);
      m_pICmdWheelTelemetry = nullptr;
      break;
    default:
      // The channel and the query forwarding keep their pointers.
      break;
  }
  Release();
}

void FSDeviceBaseCommon::Release() {
  FSTrace(0x2, "FSDeviceBaseCommon::Release >>");
  m_CriticalSection.Lock();
  const int32_t Count = --m_CountRef;
  m_CriticalSection.Unlock();
  if (Count <= 0) {
    // The input thread reads through the channel: it ends first.
    m_ThreadInputHandler.ExitRequest();
    m_ThreadInputHandler.WaitStop();
    if (m_pICmdWheelConfig != nullptr) {
      m_pICmdWheelConfig->Destroy();
      m_pICmdWheelConfig = nullptr;
    }
    if (m_pICmdUsbHid != nullptr) {
      m_pICmdUsbHid->Destroy();
      m_pICmdUsbHid = nullptr;
    }
    FSTrace(0x1, "FSDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!");
    delete this;
  }
  FSTrace(0x2, "FSDeviceBaseCommon::Release CountRef: %d<<", static_cast<int>(Count));
}

int32_t FSDeviceBaseCommon::DeviceGainGet() {
  FSCriticalSectionLock Lock(m_CriticalSection);
  return m_DeviceGain;
}

void FSDeviceBaseCommon::DeviceGainSet(int32_t Gain) {
  FSCriticalSectionLock Lock(m_CriticalSection);
  m_DeviceGain = Gain;
}

FS_DEVICE_INFO FSDeviceBaseCommon::PrivateDeviceInfoStart(uint16_t ProductId) {
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  FSUtilCommon::GetDeviceNameByPID(ProductId, Info.DeviceName);
  FS_DEVICE_TYPE DeviceType = FS_DEVICE_TYPE_UNKNOWN;
  FSUtil::Device::GetDeviceTypeByPID(ProductId, &DeviceType);
  Info.DeviceType = DeviceType;
  Info.ProductId = ProductId;
  return Info;
}
