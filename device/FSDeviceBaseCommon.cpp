#include "FSDeviceBaseCommon.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "../commands/FSWinCmdWheelPeripheral.h"
#include "../commands/FSCmnCmdWheel.h"
#include "../common/FSTrace.h"
#include "../config/FSWinCmdWheelConfig.h"
#include "../discovery/FSDeviceIdentification.h"
#include "../discovery/FSProductCatalogue.h"
#include "../platform/FSPlatform.h"
#include "../platform/FSPlatformSync.h"
#include "../transport/FSWinCmdUsbHid.h"

namespace {

// What a query decides on and builds with: the device information (zero
// unless the row reads it) and the product.
struct FS_INTERFACE_FACTS {
  FS_DEVICE_INFO Info;
  FS_WHEELTYPE WheelType;
  FS_WHEEL_BASETYPE BaseType;
  FS_WHEEL_SWTYPE Rim;
  uint8_t ButtonModule;
  uint16_t ProductId;
  bool bExtSupported;
};

// The teardowns running on their own threads, process-wide. Never destroyed:
// an abandoned teardown may still end while the process exits.
struct FS_TEARDOWNS {
  std::mutex Mutex;
  std::condition_variable Changed;
  int Running = 0;
  // Devices that no teardown will ever free, kept reachable on purpose.
  std::vector<FSDeviceBaseCommon*> Abandoned;
};

FS_TEARDOWNS& PrivateTeardowns() {
  static FS_TEARDOWNS* s_pTeardowns = new FS_TEARDOWNS;
  return *s_pTeardowns;
}

void PrivateTeardownsChange(int Delta) {
  FS_TEARDOWNS& Teardowns = PrivateTeardowns();
  std::lock_guard<std::mutex> Lock(Teardowns.Mutex);
  Teardowns.Running += Delta;
  Teardowns.Changed.notify_all();
}

FS_INTERFACE_FACTS PrivateFactsMake(const FS_DEVICE_INFO& Info, uint16_t ProductId) {
  FS_INTERFACE_FACTS Facts;
  Facts.Info = Info;
  Facts.WheelType = static_cast<FS_WHEELTYPE>(Info.u.Wheel.WheelType);
  Facts.BaseType = Info.u.Wheel.BaseType;
  Facts.Rim = static_cast<FS_WHEEL_SWTYPE>(Info.u.Wheel.SteeringWheelType);
  Facts.ButtonModule = Info.u.Wheel.IsButtonModuleConnected;
  Facts.ProductId = ProductId;
  Facts.bExtSupported = FSUtil::Device::IsDeviceExtSupported(ProductId);
  return Facts;
}

// What the factory of a command interface that a later part of the module
// brings answers until then: the query answers FS_ERROR_NOT_SUPPORTED.
struct FSNotBuilt {
  template <class... TArgs>
  static FSNotBuilt New(const TArgs&...) {
    return FSNotBuilt();
  }
};

typedef bool (*FS_INTERFACE_CONDITION)(const FS_INTERFACE_FACTS& Facts);

// One interface type: what its query demands, where its object is cached
// and how it is made. Built with FSRow and refined by the calls below it.
template <class TInterface, class TNew, class TReceiverSet = std::nullptr_t,
          class TStartUp = std::nullptr_t>
struct FS_INTERFACE_ROW {
  FS_INTERFACETYPE Type;
  TInterface* FSDeviceBaseCommon::*pCached;
  // (FSDeviceBaseCommon*, const FS_INTERFACE_FACTS&) -> the new object, null
  // without memory, or FSNotBuilt.
  TNew New;
  // Traced when New answers null.
  const char* pFailure;
  // The capability bit the device must have; 0: none.
  FS_DEVICE_CAPS Caps = 0;
  // Whether the query reads the device information first.
  bool bDeviceInfo = false;
  // Unmet, the query answers FS_ERROR_NOT_SUPPORTED without a trace; when
  // bConditionUncached, only while nothing is cached.
  FS_INTERFACE_CONDITION pCondition = nullptr;
  bool bConditionUncached = false;
  // Whether InterfaceRelease clears the cached member.
  bool bReleaseClears = true;
  // Input report receivers: the input thread's setter that the new object
  // registers with (after the thread started), the message traced when the
  // thread does not start, and the call that follows the registration.
  TReceiverSet ReceiverSet = nullptr;
  const char* pStartFailure = nullptr;
  TStartUp StartUp = nullptr;

  FS_INTERFACE_ROW CapsDemand(FS_DEVICE_CAPS Bit) const {
    return With(&FS_INTERFACE_ROW::Caps, Bit);
  }
  FS_INTERFACE_ROW DeviceInfoRead() const { return With(&FS_INTERFACE_ROW::bDeviceInfo, true); }
  FS_INTERFACE_ROW Condition(FS_INTERFACE_CONDITION pTest) const {
    return With(&FS_INTERFACE_ROW::pCondition, pTest);
  }
  // A cached object is answered without the test.
  FS_INTERFACE_ROW ConditionUncached(FS_INTERFACE_CONDITION pTest) const {
    return Condition(pTest).With(&FS_INTERFACE_ROW::bConditionUncached, true);
  }
  FS_INTERFACE_ROW KeptOnRelease() const { return With(&FS_INTERFACE_ROW::bReleaseClears, false); }
  template <class TSet, class TUp>
  FS_INTERFACE_ROW<TInterface, TNew, TSet, TUp> Receiver(TSet Set, const char* pStart,
                                                          TUp Up) const {
    return {Type, pCached, New, pFailure, Caps, bDeviceInfo, pCondition, bConditionUncached,
            bReleaseClears, Set, pStart, Up};
  }
  // A copy with one field changed.
  template <class TField>
  FS_INTERFACE_ROW With(TField FS_INTERFACE_ROW::*pField, TField Value) const {
    FS_INTERFACE_ROW Row = *this;
    Row.*pField = Value;
    return Row;
  }
};

template <class TInterface, class TNew>
FS_INTERFACE_ROW<TInterface, TNew> FSRow(FS_INTERFACETYPE Type,
                                         TInterface* FSDeviceBaseCommon::*pCached,
                                         const char* pFailure, TNew New) {
  return {Type, pCached, New, pFailure};
}

// The force feedback interface's flags, from a record read for them.
void PrivateFfbFlagsRead(FSDeviceBaseCommon* pDevice, bool* pb16bitConstantForce,
                         bool* pb8bitDamper) {
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  if (!pDevice->GetDeviceInfo(&Info)) {
    FSTrace(0x1, "FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate failed! false == "
                 "this->GetDeviceInfo");
    std::memset(&Info, 0, sizeof(Info));
  }
  FSDeviceBaseCommon::FfbCreateFlagsGet(Info, pb16bitConstantForce, pb8bitDamper);
  FSTrace(0x1,
          "FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate Is16bitConstantForceSupported:%d, "
          "FirmwareVersionMajor:%d",
          *pb16bitConstantForce ? 1 : 0, static_cast<int>(Info.FirmwareVersion.Major));
}

}  // namespace

// The interface table: one row per interface type, in the order of their
// numbers. A coming command interface edits its own row and nothing else.
// A row whose class is not built yet has a factory answering FSNotBuilt::New
// with the class's arguments; plugging the class in changes that factory
// alone, e.g. for FS_INTERFACETYPE_LED_REVS_WHEEL_BASE:
//   return new (std::nothrow) FSCmdLedRevsWheelBase(pDevice, Facts.WheelType, Facts.Rim);
// (a factory that makes one of two classes names the row's interface as its
// return type).
struct FSDeviceBaseCommon::FSInterfaceTable {
  static const auto& Rows() {
    typedef FSDeviceBaseCommon D;
    typedef const FS_INTERFACE_FACTS& F;
    static const auto kRows = std::make_tuple(
        FSRow(FS_INTERFACETYPE_FFB, &D::m_pIForceFeedback,
              "FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate failed! NULL == m_pIForceFeedback",
              [](D* pDevice, F) {
                bool b16bitConstantForce = false;
                bool b8bitDamper = false;
                PrivateFfbFlagsRead(pDevice, &b16bitConstantForce, &b8bitDamper);
                return FSNotBuilt::New(pDevice, b16bitConstantForce, b8bitDamper);  // FSFFB
              })
            .CapsDemand(FS_DEVICE_CAPS_FFB),

        FSRow(FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL, &D::m_pICmdRumbleMotorsWheel,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRumbleMotorsWheel",
              [](D* pDevice, F) {
                return FSNotBuilt::New(pDevice);  // FSCmdRumbleMotorsWheel
              })
            .CapsDemand(FS_DEVICE_CAPS_RUMBLE)
            .DeviceInfoRead()
            .Condition([](F Facts) { return FSUtility::SteeringWheelHasRumbleMotors(Facts.Rim); }),

        FSRow(FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, &D::m_pICmdRumbleMotorsZez,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRumbleMotorsZez",
              [](D* pDevice, F) {
                return FSNotBuilt::New(pDevice);  // FSCmdRumbleMotorsPedals
              })
            .CapsDemand(FS_DEVICE_CAPS_RUMBLE),

        FSRow(FS_INTERFACETYPE_LED_SEVEN_SEGMENTS, &D::m_pICmdSevenSegments,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdSevenSegments",
              [](D* pDevice, F Facts) {
                // FSCmdLedSevenSegmentDisplayThreeDigits
                return FSNotBuilt::New(
                    pDevice, FSUtility::SteeringWheelHasSevenSegmentOLED(Facts.Rim,
                                                                         Facts.ButtonModule));
              })
            .CapsDemand(FS_DEVICE_CAPS_SEVEN_SEGMENT)
            .DeviceInfoRead(),

        FSRow(FS_INTERFACETYPE_LED_REVS_WHEEL_RIM, &D::m_pICmdLedRevsWheelRim,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedRevsWheelRim",
              [](D* pDevice, F Facts) {
                // Colour rev LEDs, except on the steering wheel whose button
                // LEDs take that driver.
                if (Facts.Info.u.Wheel.HasRevLedsRGB == 1 && Facts.Rim != FS_WHEEL_SWTYPE_PSWBMW)
                  return FSNotBuilt::New(pDevice, Facts.bExtSupported);  // FSCmdLedRevsRGB
                // FSCmdLedRevsWheelRim
                return FSNotBuilt::New(pDevice, Facts.WheelType, Facts.Rim);
              })
            .CapsDemand(FS_DEVICE_CAPS_LED_REVS)
            .DeviceInfoRead(),

        FSRow(FS_INTERFACETYPE_LED_FLAG_WHEEL_RIM, &D::m_pICmdLedFlagWheelRim,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedFlagWheelRim",
              [](D* pDevice, F Facts) {
                return FSNotBuilt::New(pDevice, Facts.bExtSupported);  // FSCmdLedFLag
              })
            .CapsDemand(FS_DEVICE_CAPS_LED_FLAG)
            .DeviceInfoRead(),

        FSRow(FS_INTERFACETYPE_LED_REVS_WHEEL_BASE, &D::m_pICmdLedRevsWheelBase,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedRevsWheelBase",
              [](D* pDevice, F Facts) {
                // FSCmdLedRevsWheelBase
                return FSNotBuilt::New(pDevice, Facts.WheelType, Facts.Rim);
              })
            .CapsDemand(FS_DEVICE_CAPS_LED_REVS)
            .DeviceInfoRead()
            .ConditionUncached(
                [](F Facts) { return FSUtility::WheelBaseRevLedsCountGet(Facts.WheelType) != 0; }),

        FSRow(FS_INTERFACETYPE_LED_BUTTONS, &D::m_pICmdLedButtons,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedButtons",
              [](D* pDevice, F Facts) {
                // FSCmdLedButtons
                return FSNotBuilt::New(pDevice, Facts.bExtSupported, pDevice->m_pICmdWheelConfig);
              })
            .DeviceInfoRead()
            .ConditionUncached(
                [](F Facts) { return FSUtility::SteeringWheelHasButtonLeds(Facts.Rim); }),

        FSRow(FS_INTERFACETYPE_LED_RING_OF_LIGHT, &D::m_pICmdRingOfLight,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRingOfLight",
              [](D* pDevice, F) {
                return FSNotBuilt::New(pDevice);  // FSCmdLedRingOfLight
              })
            .CapsDemand(FS_DEVICE_CAPS_RING_OF_LIGHT),

        FSRow(FS_INTERFACETYPE_WHEEL_TUNING_MENU, &D::m_pICmdWheelTuningMenu,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelTuningMenu",
              [](D* pDevice, F Facts) {
                // FSTuningMenu
                return FSNotBuilt::New(pDevice, Facts.WheelType, Facts.BaseType,
                                       pDevice->m_pICmdWheelConfig);
              })
            .DeviceInfoRead()
            .Condition([](F Facts) { return Facts.bExtSupported; })
            .Receiver(&FSThreadInputHandler::CmdTuningMenuSet,
                      "FSDeviceBaseCommon::QueryInterface m_ThreadOutputHandler Start failed! "
                      "FS_INTERFACETYPE_WHEEL_ITM == InterfaceType",
                      [](auto* pMenu) { pMenu->AutoSetupDefaultGet(); }),

        FSRow(FS_INTERFACETYPE_WHEEL, &D::m_pICmdWheel,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheel",
              [](D* pDevice, F Facts) {
                // An add-on passes its first record field (pedal model or
                // shifter state) as the wheel type, and 0 as the base type.
                return new (std::nothrow) FSCmnCmdWheel(pDevice, Facts.WheelType, Facts.BaseType);
              })
            .DeviceInfoRead(),

        FSRow(FS_INTERFACETYPE_WHEEL_PERIPHERAL, &D::m_pICmdWheelPeripheral,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelPeripheral",
              [](D* pDevice, F) { return new (std::nothrow) FSWinCmdWheelPeripheral(pDevice); }),

        // The device owns its channel: no interface gives it back.
        FSRow(FS_INTERFACETYPE_USB_HID, &D::m_pICmdUsbHid,
              "FSDeviceBaseCommon::QueryInterface 1 failed! NULL == m_pICmdUsbHid",
              [](D* pDevice, F Facts) {
                return new (std::nothrow)
                    FSWinCmdUsbHid(pDevice, pDevice->m_CreateParams.SymbolicLink,
                                   Facts.bExtSupported, pDevice->m_pBackend);
              })
            .KeptOnRelease(),

        FSRow(FS_INTERFACETYPE_WHEEL_CONFIG, &D::m_pICmdWheelConfig,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelConfig",
              [](D* pDevice, F) { return new (std::nothrow) FSWinCmdWheelConfig(pDevice); })
            .Condition([](F Facts) {
              FS_DEVICE_TYPE DeviceType = FS_DEVICE_TYPE_UNKNOWN;
              FSUtil::Device::GetDeviceTypeByPID(Facts.ProductId, &DeviceType);
              return DeviceType == FS_DEVICE_TYPE_WHEELBASE;
            }),

        FSRow(FS_INTERFACETYPE_FFB_TRANSDUCER, &D::m_pICmdFFBTransducer,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdFFBTransducer",
              [](D* pDevice, F) {
                return FSNotBuilt::New(pDevice);  // FSCmdFFBTransducer
              }),

        FSRow(FS_INTERFACETYPE_WHEEL_ITM, &D::m_pICmdWheelTelemetry,
              "FSDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelTelemetry",
              [](D* pDevice, F) {
                return FSNotBuilt::New(pDevice);  // FSCmdITM
              })
            .Condition([](F Facts) { return Facts.bExtSupported; })
            .Receiver(&FSThreadInputHandler::CmdItmSet,
                      "FSDeviceBaseCommon::QueryInterface m_ThreadInputHandler Start failed! "
                      "FS_INTERFACETYPE_WHEEL_ITM == InterfaceType",
                      nullptr));
    return kRows;
  }

  // Calls Visit with the row of Type; false when Type has none.
  template <class TVisit>
  static bool RowVisit(FS_INTERFACETYPE Type, TVisit&& Visit) {
    return std::apply(
        [&](const auto&... Row) { return ((Row.Type == Type && (Visit(Row), true)) || ...); },
        Rows());
  }

  // The query of one row after its capability test; *ppInterface receives
  // the answer on success.
  template <class TRow>
  static int32_t Query(FSDeviceBaseCommon& Device, const TRow& Row, void** ppInterface) {
    FS_DEVICE_INFO Info;
    std::memset(&Info, 0, sizeof(Info));
    if (Row.bDeviceInfo) Device.GetDeviceInfo(&Info);
    const FS_INTERFACE_FACTS Facts = PrivateFactsMake(Info, Device.ProductIdGet());
    if (Row.pCondition != nullptr && !Row.bConditionUncached && !Row.pCondition(Facts))
      return FS_ERROR_NOT_SUPPORTED;
    if (Device.*Row.pCached == nullptr) {
      if (Row.pCondition != nullptr && Row.bConditionUncached && !Row.pCondition(Facts))
        return FS_ERROR_NOT_SUPPORTED;
      const int32_t Result = Create(Device, Row, Facts);
      if (Result != FS_ERROR_SUCCESS) return Result;
    }
    *ppInterface = Device.*Row.pCached;
    return FS_ERROR_SUCCESS;
  }

  // Makes the row's object and caches it; a receiver also starts the input
  // thread, registers and gets its start-up call. A failed start leaves the
  // object cached.
  template <class TRow>
  static int32_t Create(FSDeviceBaseCommon& Device, const TRow& Row,
                        const FS_INTERFACE_FACTS& Facts) {
    auto pNew = Row.New(&Device, Facts);
    if constexpr (std::is_same_v<decltype(pNew), FSNotBuilt>) {
      return FS_ERROR_NOT_SUPPORTED;
    } else {
      Device.*Row.pCached = pNew;
      if (pNew == nullptr) {
        FSTrace(0x1, "%s", Row.pFailure);
        return FS_ERROR_OUT_OF_MEMORY;
      }
      if constexpr (!std::is_null_pointer_v<decltype(Row.ReceiverSet)>) {
        if (!Device.m_ThreadInputHandler.Start(Device.m_pICmdUsbHid)) {
          FSTrace(0x1, "%s", Row.pStartFailure);
          return FS_ERROR_FAILED;
        }
        (Device.m_ThreadInputHandler.*Row.ReceiverSet)(pNew);
        if constexpr (!std::is_null_pointer_v<decltype(Row.StartUp)>) Row.StartUp(pNew);
      }
      return FS_ERROR_SUCCESS;
    }
  }

  // Clears the row's cached member; a receiver is detached from the input
  // thread first, so that the thread no longer calls it.
  template <class TRow>
  static void Release(FSDeviceBaseCommon& Device, const TRow& Row) {
    if (!Row.bReleaseClears) return;
    if constexpr (!std::is_null_pointer_v<decltype(Row.ReceiverSet)>)
      (Device.m_ThreadInputHandler.*Row.ReceiverSet)(nullptr);
    Device.*Row.pCached = nullptr;
  }
};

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
  int32_t Result = FS_ERROR_SUCCESS;
  if (InterfaceType == FS_INTERFACETYPE_USB_HID_QUERY) {
    // Passed on to the channel, which hands out nothing.
    void* pNothing = nullptr;
    if (m_pICmdUsbHid != nullptr)
      m_pICmdUsbHid->QueryInterface(FS_INTERFACETYPE_USB_HID_QUERY, &m_ThreadInputHandler,
                                    &pNothing);
  } else {
    bool bCapable = false;
    const bool bKnown = FSInterfaceTable::RowVisit(InterfaceType, [&](const auto& Row) {
      bCapable = Row.Caps == 0 || (m_DeviceCaps & Row.Caps) != 0;
      if (bCapable) Result = FSInterfaceTable::Query(*this, Row, ppInterface);
    });
    if (!bKnown || !bCapable) {
      FSTrace(0x1, "FSDeviceBaseCommon::QueryInterface failed! Interface not supported");
      return FS_ERROR_NOT_SUPPORTED;
    }
  }
  FSTrace(0x2, "FSDeviceBaseCommon::QueryInterface <<");
  return Result;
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
    const FS_INTERFACE_FACTS Facts = PrivateFactsMake(Info, m_CreateParams.ProductId);
    int32_t Result = FS_ERROR_SUCCESS;
    FSInterfaceTable::RowVisit(FS_INTERFACETYPE_WHEEL_TUNING_MENU, [&](const auto& Row) {
      Result = FSInterfaceTable::Create(*this, Row, Facts);
    });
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
  FSInterfaceTable::RowVisit(InterfaceType,
                             [this](const auto& Row) { FSInterfaceTable::Release(*this, Row); });
  Release();
}

void FSDeviceBaseCommon::Release() {
  FSTrace(0x2, "FSDeviceBaseCommon::Release >>");
  m_CriticalSection.Lock();
  const int32_t Count = --m_CountRef;
  m_CriticalSection.Unlock();
  // The device may be gone after this: only Count is used below.
  if (Count <= 0) PrivateTeardownRun();
  FSTrace(0x2, "FSDeviceBaseCommon::Release CountRef: %d<<", static_cast<int>(Count));
}

void FSDeviceBaseCommon::PrivateTeardownRun() {
  const bool bOnInputThread = m_ThreadInputHandler.IsCurrentThread();
  // On the input thread this only marks the end: the thread leaves its loop
  // when the receiver's call returns.
  if (bOnInputThread) m_ThreadInputHandler.ExitRequest();
  // The teardown may free the device, and with it its share of the backend,
  // before the creation has returned.
  const std::shared_ptr<IFSPlatformBackend> pBackend = m_pBackend;
  PrivateTeardownsChange(+1);
  const FS_HANDLE hThread =
      pBackend->Clock().ThreadCreate(&FSDeviceBaseCommon::PrivateTeardownRoutine, this);
  if (hThread == nullptr) {
    PrivateTeardownsChange(-1);
    if (bOnInputThread) {
      // Torn down here, the device would free the thread it runs on.
      FSTrace(0x1, "FSDeviceBaseCommon::Release failed! NULL == hThread, device abandoned");
      FS_TEARDOWNS& Teardowns = PrivateTeardowns();
      std::lock_guard<std::mutex> Lock(Teardowns.Mutex);
      Teardowns.Abandoned.push_back(this);
      return;
    }
    FSTrace(0x1, "FSDeviceBaseCommon::Release failed! NULL == hThread, tearing down here");
    PrivateTeardown();
    return;
  }
  if (bOnInputThread) {
    FSPlatformHandleClose(hThread);
    return;
  }
  // A safety bound: real time, whatever the backend's clock.
  const uint32_t WaitRet = FSPlatformWaitForSingleObject(hThread, FS_DEVICE_RELEASE_TIMEOUT_MS);
  FSPlatformHandleClose(hThread);
  if (WaitRet != FS_SYS_WAIT_OBJECT_0)
    FSTrace(0x1,
            "FSDeviceBaseCommon::Release failed! WaitForSingleObject(%u):0x%x, device abandoned "
            "to its teardown",
            FS_DEVICE_RELEASE_TIMEOUT_MS, WaitRet);
}

uint32_t FSDeviceBaseCommon::PrivateTeardownRoutine(void* pParameter) {
  static_cast<FSDeviceBaseCommon*>(pParameter)->PrivateTeardown();
  PrivateTeardownsChange(-1);
  return 0;
}

void FSDeviceBaseCommon::PrivateTeardown() {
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

int FSDeviceBaseCommon::TeardownsRunningGet() {
  FS_TEARDOWNS& Teardowns = PrivateTeardowns();
  std::lock_guard<std::mutex> Lock(Teardowns.Mutex);
  return Teardowns.Running;
}

bool FSDeviceBaseCommon::TeardownsRunningWait(uint32_t TimeoutMilliseconds) {
  FS_TEARDOWNS& Teardowns = PrivateTeardowns();
  std::unique_lock<std::mutex> Lock(Teardowns.Mutex);
  return Teardowns.Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                                    [&] { return Teardowns.Running == 0; });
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
