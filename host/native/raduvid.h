/* raduvid.h: the C entry points of the Raduvid device library.
 *
 * The stable surface for programs that are not C++: the .NET assembly
 * Quorvel.VorazovEzorire calls it through P/Invoke, and any language with a
 * C foreign function interface can do the same. The library's file is
 * libraduvid.so on Linux and raduvid.dll on Windows.
 *
 * Plain C: fixed-size integer types, opaque handles, caller-owned buffers.
 * Every function checks its arguments, never lets a C++ exception out, and
 * (but for FSHostAbiVersionGet) answers an FS_HOST_ERROR_* code, 0 for
 * success. Text is UTF-8 with a terminating zero byte.
 *
 * Threads: the functions may be called from any thread; calls on one
 * device are to be made from one thread at a time, but for
 * FSHostDeviceRelease, which may come from any thread at any time: a call
 * in progress keeps its device until it returns.
 */
#ifndef RADUVID_H
#define RADUVID_H

#include <stdint.h>

#if defined(_WIN32)
#define FS_HOST_CALL __cdecl
#if defined(RADUVID_BUILDING_LIBRARY)
#define FS_HOST_API __declspec(dllexport)
#else
#define FS_HOST_API
#endif
#elif defined(__GNUC__)
#define FS_HOST_CALL
#define FS_HOST_API __attribute__((visibility("default")))
#else
#define FS_HOST_CALL
#define FS_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Version of this interface; raised when a function or record changes. */
#define FS_HOST_ABI_VERSION 1

/* Result codes: the library's own codes, with the same values. */
#define FS_HOST_ERROR_SUCCESS 0
#define FS_HOST_ERROR_INVALID_PARAMETER (-1) /* null pointer, bad value */
#define FS_HOST_ERROR_NOT_SUPPORTED (-3)
#define FS_HOST_ERROR_OUT_OF_MEMORY (-5)
#define FS_HOST_ERROR_FAILED (-6)          /* the operation itself failed */
#define FS_HOST_ERROR_INVALID_HANDLE (-7)  /* null or not a device held */
#define FS_HOST_ERROR_NOT_AVAILABLE (-9)   /* not in this state */
#define FS_HOST_ERROR_OUT_OF_RANGE (-100)  /* index or buffer size */

/* A device object of the library. The handle is an opaque number, not an
 * address, and the library never hands the same number out twice: it stays
 * valid until it is given to FSHostDeviceRelease, and is answered
 * INVALID_HANDLE for ever after, even when a newer device took the old one's
 * place. */
typedef struct FS_HOST_DEVICE FS_HOST_DEVICE;

/* Device kinds (DeviceType of the record). */
#define FS_HOST_DEVICE_TYPE_UNKNOWN 0
#define FS_HOST_DEVICE_TYPE_WHEELBASE 1
#define FS_HOST_DEVICE_TYPE_PEDALS 2
#define FS_HOST_DEVICE_TYPE_SHIFTER 3
#define FS_HOST_DEVICE_TYPE_HANDBRAKE 4

/* The device information record: 1124 bytes, little-endian, the same field
 * offsets on every platform (given on the right). Model numbers are those of
 * the library's enumerations; values without a name are passed on as they
 * are. Bytes that no field names are zero. */
typedef struct FS_HOST_FIRMWARE_VERSION {
  uint16_t Major; /* whole version numbers too (e.g. 710) */
  uint16_t Minor;
  uint16_t Revision;
  uint16_t Build;
  int32_t Status; /* two-bit status code, 0 to 3 */
} FS_HOST_FIRMWARE_VERSION;

typedef struct FS_HOST_WHEEL_INFO {    /* DeviceType 1 */
  int32_t WheelType;                   /* 0x414 wheel base model */
  int32_t BaseType;                    /* 0x418 driver's base type code */
  int32_t SteeringWheelType;           /* 0x41C steering wheel model */
  int32_t PedalsType;                  /* 0x420 pedals on the base */
  int32_t ShifterState;                /* 0x424 1 standard, 2 SQ, 0 unread */
  uint8_t StateFlag;                   /* 0x428 */
  uint8_t Reserved0[3];
  FS_HOST_FIRMWARE_VERSION FirmwareVersionMotor;  /* 0x42C */
  FS_HOST_FIRMWARE_VERSION FirmwareVersionWqr;    /* 0x438 */
  FS_HOST_FIRMWARE_VERSION FirmwareVersionRim;    /* 0x444 */
  FS_HOST_FIRMWARE_VERSION FirmwareVersionModule; /* 0x450 */
  uint16_t TorqueLevel;                /* 0x45C */
  uint8_t IsBoostKitConnected;         /* 0x45E */
  uint8_t SystemConfigBit7;            /* 0x45F */
  uint8_t IsButtonModuleConnected;     /* 0x460 */
  uint8_t HasRevLedsRGB;               /* 0x461 */
  uint16_t DeviceConfigExt;            /* 0x462 */
} FS_HOST_WHEEL_INFO;

typedef struct FS_HOST_DEVICE_INFO {
  uint16_t DeviceName[512];  /* 0x000 device class name, UTF-16, terminated */
  uint16_t ProductId;        /* 0x400 USB product id */
  uint16_t Reserved0;
  int32_t DeviceType;        /* 0x404 FS_HOST_DEVICE_TYPE_* */
  FS_HOST_FIRMWARE_VERSION FirmwareVersion; /* 0x408 */
  union {                    /* 0x414, by DeviceType */
    FS_HOST_WHEEL_INFO Wheel;
    int32_t PedalsType;      /* DeviceType 2 */
    int32_t ShifterState;    /* DeviceType 3 */
    uint8_t Raw[80];
  } u;
} FS_HOST_DEVICE_INFO;

#define FS_HOST_DEVICE_INFO_SIZE 1124

/* FS_HOST_ABI_VERSION of the library loaded. */
FS_HOST_API int32_t FS_HOST_CALL FSHostAbiVersionGet(void);

/* --- Devices ---------------------------------------------------------- */

/* Builds the object of the Index-th recognised device (from 0) and stores
 * its handle in *ppDevice; the caller owns it and gives it back with
 * FSHostDeviceRelease. Every call lists the present devices afresh, so a
 * host walks Index 0, 1, 2, ... until the answer is not SUCCESS.
 * FAILED when there is no device at Index (or its object could not be
 * made); *ppDevice is then null. INVALID_PARAMETER for a null ppDevice or a
 * negative Index. */
FS_HOST_API int32_t FS_HOST_CALL FSHostDeviceEnumerate(int32_t Index, FS_HOST_DEVICE** ppDevice);

/* Fills *pInfo (InfoSize bytes, at least FS_HOST_DEVICE_INFO_SIZE) with the
 * device's record. The record is zeroed first, so on FAILED (the device
 * could not say) it reads as zero. INVALID_PARAMETER for a null pInfo,
 * OUT_OF_RANGE for a short buffer (nothing written), INVALID_HANDLE for a
 * handle that is not held. */
FS_HOST_API int32_t FS_HOST_CALL FSHostDeviceInfoGet(FS_HOST_DEVICE* pDevice,
                                                     FS_HOST_DEVICE_INFO* pInfo,
                                                     uint32_t InfoSize);

/* Gives a device back; the handle is invalid afterwards. When another thread
 * is in a call on the device, the device ends as that call returns; this
 * function does not wait for it. A null handle, or one already released,
 * answers INVALID_HANDLE and does nothing. */
FS_HOST_API int32_t FS_HOST_CALL FSHostDeviceRelease(FS_HOST_DEVICE* pDevice);

/* The number of handles handed out and not yet released. */
FS_HOST_API int32_t FS_HOST_CALL FSHostDeviceHeldCountGet(int32_t* pCount);

/* --- Product names ---------------------------------------------------- */

/* Each writes the product name of a model, UTF-8 and terminated, into
 * pName (NameSize bytes; FS_HOST_NAME_SIZE always suffices). Every model
 * number has a name; unknown ones get the family's general name.
 * INVALID_PARAMETER for a null pName, OUT_OF_RANGE when the name does not
 * fit (pName then holds an empty text when NameSize is not 0). */
#define FS_HOST_NAME_SIZE 1536

/* WheelType: a wheel base model (WheelType of the record). */
FS_HOST_API int32_t FS_HOST_CALL FSHostWheelBaseNameGet(int32_t WheelType, char* pName,
                                                        uint32_t NameSize);
/* SteeringWheelType: a steering wheel model; ButtonModule not 0 names the
 * button module mounted on it instead (IsButtonModuleConnected). */
FS_HOST_API int32_t FS_HOST_CALL FSHostSteeringWheelNameGet(int32_t SteeringWheelType,
                                                            int32_t ButtonModule, char* pName,
                                                            uint32_t NameSize);
/* PedalsType: a pedals model (PedalsType of a pedals or wheel base record). */
FS_HOST_API int32_t FS_HOST_CALL FSHostPedalsNameGet(int32_t PedalsType, char* pName,
                                                     uint32_t NameSize);

/* --- Simulated rigs --------------------------------------------------- */

/* Puts a simulated rig in use for the whole process, in place of the
 * hardware (or of the rig in use): from rig text (JSON, the format of the
 * library's rig files) or from the path of a rig file. Also reloads the
 * trace mask from the rig's registry. FAILED for text that is not a valid
 * rig, with the reason in pError (ErrorSize bytes, may be null);
 * INVALID_PARAMETER for null text or path; NOT_AVAILABLE while a device
 * handle is held (release every device first). */
FS_HOST_API int32_t FS_HOST_CALL FSHostSimulationInstallText(const char* pRigText, char* pError,
                                                             uint32_t ErrorSize);
FS_HOST_API int32_t FS_HOST_CALL FSHostSimulationInstallFile(const char* pRigPath, char* pError,
                                                             uint32_t ErrorSize);

/* What the simulated rig in use saw of one of its devices (numbered from 0
 * in the rig's order): how often its HID collections were opened, and how
 * many handles on them are open now. NOT_AVAILABLE without a simulated rig,
 * OUT_OF_RANGE for a device number the rig does not have. */
FS_HOST_API int32_t FS_HOST_CALL FSHostSimulationDeviceOpenCountGet(int32_t Device,
                                                                    int32_t* pCount);
FS_HOST_API int32_t FS_HOST_CALL FSHostSimulationDeviceHandleCountGet(int32_t Device,
                                                                      int32_t* pCount);

#ifdef __cplusplus
}
#endif

#endif /* RADUVID_H */
