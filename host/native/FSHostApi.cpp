// The C entry points (raduvid.h) over the device enumerator, the device
// objects, the product catalogue and the simulator.
//
// Every entry point checks its arguments and catches whatever the code below
// throws, so that a host in another language only ever sees a result code.
// Handles are numbers of the device table (FSHostDeviceTable.h): a handle
// that it does not hold (null, released, made up) is refused instead of being
// called through, and a call holds its device until it returns.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../../common/FSTrace.h"
#include "../../device/FSDeviceInfo.h"
#include "../../device/FSResult.h"
#include "../../discovery/FSDeviceEnumerator.h"
#include "../../discovery/FSProductCatalogue.h"
#include "../../platform/FSWideString.h"
#include "../../platform/sim/FSSimRig.h"
#include "../../platform/sim/FSSimWorld.h"
#include "../../platform/sim/FSSimulation.h"
#include "FSHostDeviceTable.h"
#include "raduvid.h"

// The C record is the library's record under C names.
static_assert(sizeof(FS_HOST_DEVICE_INFO) == sizeof(FS_DEVICE_INFO), "record size");
// Pins the record to the 1124 bytes that raduvid.h promises: a host built separately has this size
// compiled in, so a field added to the library's record must stop the build here.
static_assert(sizeof(FS_HOST_DEVICE_INFO) == FS_HOST_DEVICE_INFO_SIZE, "record size");
static_assert(sizeof(FS_HOST_FIRMWARE_VERSION) == sizeof(FS_FIRMWARE_VERSION), "firmware");
// Equal sizes would not notice two fields of the same width changing places. FSHostDeviceInfoGet
// copies the record as raw bytes, so each offset has to agree as well.
#define FS_HOST_SAME_OFFSET(Field) \
  static_assert(offsetof(FS_HOST_DEVICE_INFO, Field) == offsetof(FS_DEVICE_INFO, Field), #Field)
// These offsets count from the start of the wheel record. As u is checked to start at the same
// place in both records, they also fix the absolute position: SteeringWheelType at 8 within the
// wheel record lands at 0x414 + 8 = 0x41C.
#define FS_HOST_SAME_WHEEL_OFFSET(Field)                                                      \
  static_assert(offsetof(FS_HOST_WHEEL_INFO, Field) == offsetof(FS_DEVICE_INFO_WHEEL, Field), \
                #Field)
FS_HOST_SAME_OFFSET(ProductId);
FS_HOST_SAME_OFFSET(DeviceType);
FS_HOST_SAME_OFFSET(FirmwareVersion);
FS_HOST_SAME_OFFSET(u);
FS_HOST_SAME_WHEEL_OFFSET(BaseType);
FS_HOST_SAME_WHEEL_OFFSET(SteeringWheelType);
FS_HOST_SAME_WHEEL_OFFSET(PedalsType);
FS_HOST_SAME_WHEEL_OFFSET(ShifterState);
FS_HOST_SAME_WHEEL_OFFSET(StateFlag);
FS_HOST_SAME_WHEEL_OFFSET(FirmwareVersionMotor);
FS_HOST_SAME_WHEEL_OFFSET(FirmwareVersionWqr);
FS_HOST_SAME_WHEEL_OFFSET(FirmwareVersionRim);
FS_HOST_SAME_WHEEL_OFFSET(FirmwareVersionModule);
FS_HOST_SAME_WHEEL_OFFSET(TorqueLevel);
FS_HOST_SAME_WHEEL_OFFSET(IsBoostKitConnected);
FS_HOST_SAME_WHEEL_OFFSET(SystemConfigBit7);
FS_HOST_SAME_WHEEL_OFFSET(IsButtonModuleConnected);
FS_HOST_SAME_WHEEL_OFFSET(HasRevLedsRGB);
FS_HOST_SAME_WHEEL_OFFSET(DeviceConfigExt);
#undef FS_HOST_SAME_OFFSET
#undef FS_HOST_SAME_WHEEL_OFFSET

// Codes from the library leave the entry points untranslated, such as Error in
// FSHostDeviceEnumerate, while the header spells its numbers out by hand. These checks keep the
// two lists from drifting apart.
static_assert(FS_HOST_ERROR_SUCCESS == FS_ERROR_SUCCESS, "result code");
static_assert(FS_HOST_ERROR_INVALID_PARAMETER == FS_ERROR_INVALID_PARAMETER, "result code");
static_assert(FS_HOST_ERROR_NOT_SUPPORTED == FS_ERROR_NOT_SUPPORTED, "result code");
static_assert(FS_HOST_ERROR_OUT_OF_MEMORY == FS_ERROR_OUT_OF_MEMORY, "result code");
static_assert(FS_HOST_ERROR_FAILED == FS_ERROR_FAILED, "result code");
static_assert(FS_HOST_ERROR_INVALID_HANDLE == FS_ERROR_INVALID_HANDLE, "result code");
static_assert(FS_HOST_ERROR_NOT_AVAILABLE == FS_ERROR_NOT_AVAILABLE, "result code");
static_assert(FS_HOST_ERROR_OUT_OF_RANGE == FS_ERROR_OUT_OF_RANGE, "result code");
static_assert(FS_HOST_DEVICE_TYPE_WHEELBASE == FS_DEVICE_TYPE_WHEELBASE, "device type");
static_assert(FS_HOST_DEVICE_TYPE_HANDBRAKE == FS_DEVICE_TYPE_HANDBRAKE, "device type");
// A name of FS_PRODUCT_NAME_LENGTH - 1 UTF-16 units takes at most three
// bytes a unit in UTF-8.
static_assert(FS_HOST_NAME_SIZE >= (FSUtility::FS_PRODUCT_NAME_LENGTH - 1) * 3 + 1, "name size");

namespace {

// Runs Body, turning anything it throws into a result code.
template <typename FBody>
int32_t PrivateGuarded(const char* pFunction, FBody&& Body) {
  // An exception must not leave an extern "C" function into a caller written in another language.
  // The handler for bad_alloc has to stand before the catch-all, or running out of memory would be
  // answered as FAILED.
  try {
    return Body();
  } catch (const std::bad_alloc&) {
    FSTrace(FS_TRACE_FAILURE, "%s failed! out of memory", pFunction);
    return FS_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    FSTrace(FS_TRACE_FAILURE, "%s failed! exception", pFunction);
    return FS_ERROR_FAILED;
  }
}

// Copies a whole text with its terminator, or an empty text when it does
// not fit.
int32_t PrivateTextCopy(const std::string& Text, char* pOut, uint32_t OutSize) {
  if (pOut == nullptr) return FS_ERROR_INVALID_PARAMETER;
  // The terminator counts: "abc" needs an OutSize of 4, and with 3 the caller gets an empty text
  // and OUT_OF_RANGE instead of a shortened name. With an OutSize of 0 not even the terminator may
  // be written.
  if (Text.size() + 1 > OutSize) {
    if (OutSize != 0) pOut[0] = '\0';
    return FS_ERROR_OUT_OF_RANGE;
  }
  std::memcpy(pOut, Text.c_str(), Text.size() + 1);
  return FS_ERROR_SUCCESS;
}

// Copies as much of a message as fits (optional output).
void PrivateMessageCopy(const std::string& Text, char* pOut, uint32_t OutSize) {
  // The zero test also protects the next line, where OutSize - 1 is unsigned and would wrap to
  // 4294967295.
  if (pOut == nullptr || OutSize == 0) return;
  // One byte stays reserved for the terminator: with an OutSize of 8, a 20-byte message gives 7
  // bytes and a zero at index 7.
  const size_t Length = Text.size() < OutSize - 1 ? Text.size() : OutSize - 1;
  std::memcpy(pOut, Text.data(), Length);
  pOut[Length] = '\0';
}

// The common path of the three name functions: NameWrite fills a wide buffer on the stack through
// the catalogue, and the text is then converted to UTF-8 and copied whole or not at all.
template <typename FName>
int32_t PrivateNameGet(const char* pFunction, FName&& NameWrite, char* pName, uint32_t NameSize) {
  return PrivateGuarded(pFunction, [&]() -> int32_t {
    if (pName == nullptr) {
      FSTrace(FS_TRACE_FAILURE, "%s failed! NULL == pName", pFunction);
      return FS_ERROR_INVALID_PARAMETER;
    }
    // The catalogue takes the address of a pointer to the caller's buffer, hence the separate
    // pWide. The buffer must hold FS_PRODUCT_NAME_LENGTH units, because the catalogue is given no
    // length and may write that many.
    FS_WCHAR Wide[FSUtility::FS_PRODUCT_NAME_LENGTH] = {};
    FS_WCHAR* pWide = Wide;
    if (!NameWrite(&pWide)) return FS_ERROR_FAILED;
    const int32_t Result = PrivateTextCopy(FSWideToUtf8(Wide), pName, NameSize);
    if (Result != FS_ERROR_SUCCESS)
      FSTrace(FS_TRACE_FAILURE, "%s failed! NameSize: %u too small", pFunction, NameSize);
    return Result;
  });
}

// WorldMake turns the argument, rig text or a file path, into a world and gives the reason when it
// cannot. Everything else about installing a rig is the same for both entry points.
template <typename FWorld>
int32_t PrivateSimulationInstall(const char* pFunction, const char* pArgument, FWorld&& WorldMake,
                                 char* pError, uint32_t ErrorSize) {
  return PrivateGuarded(pFunction, [&]() -> int32_t {
    // Cleared first, so that after a success, or after an exception that writes no message, the
    // host does not read a reason left from an earlier call.
    if (pError != nullptr && ErrorSize != 0) pError[0] = '\0';
    if (pArgument == nullptr) {
      FSTrace(FS_TRACE_FAILURE, "%s failed! NULL argument", pFunction);
      PrivateMessageCopy("no rig given", pError, ErrorSize);
      return FS_ERROR_INVALID_PARAMETER;
    }
    // The body given to WhenEmpty returns nothing, so its outcome travels through Result. bRan
    // tells only whether the body ran: a bad rig gives bRan true with Result FAILED.
    int32_t Result = FS_ERROR_SUCCESS;
    // A held device keeps running on the world it was built in: switching
    // under it would mix two rigs.
    const bool bRan = FSHostDeviceTable::Instance().WhenEmpty([&] {
      // This body runs with the table's mutex locked, and that mutex is not recursive: nothing in
      // here may call the table again. An exception unlocks it on the way out to PrivateGuarded.
      std::string Error;
      std::shared_ptr<FSSimWorld> pWorld = WorldMake(std::string(pArgument), &Error);
      // Returning before Install leaves the rig that was in use untouched when the new one is
      // refused.
      if (!pWorld) {
        FSTrace(FS_TRACE_FAILURE, "%s failed! %s", pFunction, Error.c_str());
        PrivateMessageCopy(Error, pError, ErrorSize);
        Result = FS_ERROR_FAILED;
        return;
      }
      FSSimulation::Install(pWorld);
      // The rig's registry may turn tracing on.
      FSTraceMaskReload();
    });
    if (!bRan) {
      FSTrace(FS_TRACE_FAILURE, "%s failed! 0 != FSHostDeviceHeldCount", pFunction);
      PrivateMessageCopy("devices are held: release them first", pError, ErrorSize);
      return FS_ERROR_NOT_AVAILABLE;
    }
    return Result;
  });
}

template <typename FCount>
int32_t PrivateSimulationCount(const char* pFunction, int32_t Device, int32_t* pCount,
                               FCount&& Count) {
  return PrivateGuarded(pFunction, [&]() -> int32_t {
    if (pCount == nullptr) return FS_ERROR_INVALID_PARAMETER;
    *pCount = 0;
    // The local pointer keeps this world alive until Count is done, even if another thread
    // installs a different rig meanwhile.
    std::shared_ptr<FSSimWorld> pWorld = FSSimulation::WorldInUse();
    if (!pWorld) return FS_ERROR_NOT_AVAILABLE;
    // The Count bodies use Device without checking it, so the range is settled here: with two
    // devices 0 and 1 pass, while -1 and 2 are refused.
    if (Device < 0 || Device >= pWorld->DeviceCountGet()) return FS_ERROR_OUT_OF_RANGE;
    *pCount = Count(*pWorld);
    return FS_ERROR_SUCCESS;
  });
}

}  // namespace

extern "C" {

// Needs no guard, as returning a constant cannot throw. A host can compare the answer with the
// version it was built for before it relies on any record layout.
int32_t FS_HOST_CALL FSHostAbiVersionGet(void) { return FS_HOST_ABI_VERSION; }

int32_t FS_HOST_CALL FSHostDeviceEnumerate(int32_t Index, FS_HOST_DEVICE** ppDevice) {
  return PrivateGuarded("FSHostDeviceEnumerate", [&]() -> int32_t {
    if (ppDevice == nullptr || Index < 0) {
      FSTrace(FS_TRACE_FAILURE, "FSHostDeviceEnumerate failed! Index: %d ppDevice: %p", Index,
              static_cast<void*>(ppDevice));
      return FS_ERROR_INVALID_PARAMETER;
    }
    *ppDevice = nullptr;
    // Starts as a failure, so that a null device without a code set still reads as one.
    int Error = FS_ERROR_FAILED;
    IFSDevice* pDevice = FSDeviceEnumerator::EnumerateInstance(Index, &Error);
    // Hosts walk the indexes until an answer is not SUCCESS, so a null device must never be
    // answered with SUCCESS, whatever Error holds.
    if (pDevice == nullptr) return Error != FS_ERROR_SUCCESS ? Error : FS_ERROR_FAILED;
    // Add takes over the reference, even when it answers null or throws. Releasing pDevice here as
    // well would give it back twice.
    FS_HOST_DEVICE* hDevice = FSHostDeviceTable::Instance().Add(pDevice);
    if (hDevice == nullptr) {
      FSTrace(FS_TRACE_FAILURE, "FSHostDeviceEnumerate failed! NULL == hDevice");
      return FS_ERROR_FAILED;
    }
    *ppDevice = hDevice;
    return FS_ERROR_SUCCESS;
  });
}

int32_t FS_HOST_CALL FSHostDeviceInfoGet(FS_HOST_DEVICE* pDevice, FS_HOST_DEVICE_INFO* pInfo,
                                         uint32_t InfoSize) {
  return PrivateGuarded("FSHostDeviceInfoGet", [&]() -> int32_t {
    if (pInfo == nullptr) {
      FSTrace(FS_TRACE_FAILURE, "FSHostDeviceInfoGet failed! NULL == pInfo");
      return FS_ERROR_INVALID_PARAMETER;
    }
    // Checked before the memset, which writes the full record size. A larger buffer is accepted,
    // and its bytes past the record stay as they were.
    if (InfoSize < sizeof(FS_HOST_DEVICE_INFO)) {
      FSTrace(FS_TRACE_FAILURE, "FSHostDeviceInfoGet failed! InfoSize: %u < %u", InfoSize,
              static_cast<unsigned>(sizeof(FS_HOST_DEVICE_INFO)));
      return FS_ERROR_OUT_OF_RANGE;
    }
    std::memset(pInfo, 0, sizeof(FS_HOST_DEVICE_INFO));
    // Holds the device until this body returns. If another thread removes the handle meanwhile,
    // the device's Release runs here, when pObject goes out of scope.
    const std::shared_ptr<IFSDevice> pObject = FSHostDeviceTable::Instance().Acquire(pDevice);
    if (!pObject) {
      FSTrace(FS_TRACE_FAILURE, "FSHostDeviceInfoGet failed! pDevice %p not held",
              static_cast<void*>(pDevice));
      return FS_ERROR_INVALID_HANDLE;
    }
    // The device fills a local record, so whatever it wrote before failing does not reach the
    // host, whose copy stays zero. Zeroing it first also clears the bytes that the device leaves
    // unset.
    FS_DEVICE_INFO Info;
    std::memset(&Info, 0, sizeof(Info));
    const bool bFilled = pObject->GetDeviceInfo(&Info);
    if (bFilled) std::memcpy(pInfo, &Info, sizeof(Info));
    return bFilled ? FS_ERROR_SUCCESS : FS_ERROR_FAILED;
  });
}

int32_t FS_HOST_CALL FSHostDeviceRelease(FS_HOST_DEVICE* pDevice) {
  return PrivateGuarded("FSHostDeviceRelease", [&]() -> int32_t {
    // Of two threads releasing the same handle, only one finds it in the table; the other gets
    // INVALID_HANDLE, so the reference is dropped once.
    if (!FSHostDeviceTable::Instance().Remove(pDevice)) {
      FSTrace(FS_TRACE_FAILURE, "FSHostDeviceRelease failed! pDevice %p not held",
              static_cast<void*>(pDevice));
      return FS_ERROR_INVALID_HANDLE;
    }
    return FS_ERROR_SUCCESS;
  });
}

int32_t FS_HOST_CALL FSHostDeviceHeldCountGet(int32_t* pCount) {
  return PrivateGuarded("FSHostDeviceHeldCountGet", [&]() -> int32_t {
    if (pCount == nullptr) return FS_ERROR_INVALID_PARAMETER;
    *pCount = FSHostDeviceTable::Instance().CountGet();
    return FS_ERROR_SUCCESS;
  });
}

int32_t FS_HOST_CALL FSHostWheelBaseNameGet(int32_t WheelType, char* pName, uint32_t NameSize) {
  return PrivateNameGet(
      "FSHostWheelBaseNameGet",
      [&](FS_WCHAR** ppWide) {
        return FSUtility::WheelBaseProductNameGet(static_cast<FS_WHEELTYPE>(WheelType), ppWide);
      },
      pName, NameSize);
}

int32_t FS_HOST_CALL FSHostSteeringWheelNameGet(int32_t SteeringWheelType, int32_t ButtonModule,
                                                char* pName, uint32_t NameSize) {
  return PrivateNameGet(
      "FSHostSteeringWheelNameGet",
      [&](FS_WCHAR** ppWide) {
        // Any value but 0 selects the button module's name here, unlike the catalogue's
        // predicates, where the connected byte counts only when it is exactly 1.
        return FSUtility::WheelRimProductNameGet(static_cast<FS_WHEEL_SWTYPE>(SteeringWheelType),
                                                 ppWide, ButtonModule != 0);
      },
      pName, NameSize);
}

int32_t FS_HOST_CALL FSHostPedalsNameGet(int32_t PedalsType, char* pName, uint32_t NameSize) {
  return PrivateNameGet(
      "FSHostPedalsNameGet",
      [&](FS_WCHAR** ppWide) {
        return FSUtility::PedalsProductNameGet(static_cast<FS_PEDALSTYPE>(PedalsType), ppWide);
      },
      pName, NameSize);
}

int32_t FS_HOST_CALL FSHostSimulationInstallText(const char* pRigText, char* pError,
                                                 uint32_t ErrorSize) {
  return PrivateSimulationInstall("FSHostSimulationInstallText", pRigText, FSSimRig::WorldFromText,
                                  pError, ErrorSize);
}

int32_t FS_HOST_CALL FSHostSimulationInstallFile(const char* pRigPath, char* pError,
                                                 uint32_t ErrorSize) {
  // Differs from the text variant only in the maker: the argument is a path, and WorldFromFile
  // reports its failures through the same Error text.
  return PrivateSimulationInstall("FSHostSimulationInstallFile", pRigPath, FSSimRig::WorldFromFile,
                                  pError, ErrorSize);
}

int32_t FS_HOST_CALL FSHostSimulationDeviceOpenCountGet(int32_t Device, int32_t* pCount) {
  return PrivateSimulationCount("FSHostSimulationDeviceOpenCountGet", Device, pCount,
                                [&](const FSSimWorld& World) {
                                  return static_cast<int32_t>(World.DeviceOpensGet(Device));
                                });
}

int32_t FS_HOST_CALL FSHostSimulationDeviceHandleCountGet(int32_t Device, int32_t* pCount) {
  return PrivateSimulationCount("FSHostSimulationDeviceHandleCountGet", Device, pCount,
                                [&](const FSSimWorld& World) {
                                  return static_cast<int32_t>(World.HandlesOpenCountGet(Device));
                                });
}

}  // extern "C"
