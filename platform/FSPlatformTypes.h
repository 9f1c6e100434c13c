// Basic types and constants of the platform layer.
//
// The module is written against the Windows facilities it uses. This header
// gives those facilities' types and constants under the project's own names,
// with the Windows values, so that the Windows backend passes them straight
// through and the other backends answer exactly as Windows would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One 16-bit wide character type, so that records and strings have the
// Windows layout on every platform.
#if defined(_WIN32)
typedef wchar_t FS_WCHAR;
#define FS_WTEXT_(s) L##s
#else
typedef char16_t FS_WCHAR;
#define FS_WTEXT_(s) u##s
#endif
#define FS_WTEXT(s) FS_WTEXT_(s)

static_assert(sizeof(FS_WCHAR) == 2, "wide characters are UTF-16 code units");

typedef std::basic_string<FS_WCHAR> FSWString;

// Opaque handles: events, threads, files, device information sets.
typedef void* FS_HANDLE;
#define FS_SYS_INVALID_HANDLE_VALUE (reinterpret_cast<FS_HANDLE>(static_cast<intptr_t>(-1)))

// Registry key handle; the predefined hives have the Windows values.
typedef struct FS_HKEY_* FS_HKEY;
#define FS_SYS_HKEY_CURRENT_USER \
  (reinterpret_cast<FS_HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001u))))
#define FS_SYS_HKEY_LOCAL_MACHINE \
  (reinterpret_cast<FS_HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002u))))

struct FS_GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(FS_GUID) == 16, "GUID layout");

inline bool operator==(const FS_GUID& a, const FS_GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const FS_GUID& a, const FS_GUID& b) { return !(a == b); }

// Device information set records, laid out like SP_DEVINFO_DATA,
// SP_DEVICE_INTERFACE_DATA and SP_DEVICE_INTERFACE_DETAIL_DATA_W.
struct FS_SP_DEVINFO_DATA {
  uint32_t cbSize;
  FS_GUID ClassGuid;
  uint32_t DevInst;
  uintptr_t Reserved;
};

struct FS_SP_DEVICE_INTERFACE_DATA {
  uint32_t cbSize;
  FS_GUID InterfaceClassGuid;
  uint32_t Flags;
  uintptr_t Reserved;
};

struct FS_SP_DEVICE_INTERFACE_DETAIL_DATA {
  uint32_t cbSize;
  FS_WCHAR DevicePath[1];
};

// System error codes (GetLastError and registry results).
enum : uint32_t {
  FS_SYS_ERROR_SUCCESS = 0,
  FS_SYS_ERROR_INVALID_FUNCTION = 1,
  FS_SYS_ERROR_FILE_NOT_FOUND = 2,
  FS_SYS_ERROR_PATH_NOT_FOUND = 3,
  FS_SYS_ERROR_ACCESS_DENIED = 5,
  FS_SYS_ERROR_INVALID_HANDLE = 6,
  FS_SYS_ERROR_NOT_ENOUGH_MEMORY = 8,
  FS_SYS_ERROR_INVALID_DATA = 13,
  FS_SYS_ERROR_WRITE_FAULT = 29,
  FS_SYS_ERROR_READ_FAULT = 30,
  FS_SYS_ERROR_GEN_FAILURE = 31,
  FS_SYS_ERROR_SHARING_VIOLATION = 32,
  FS_SYS_ERROR_NOT_SUPPORTED = 50,
  FS_SYS_ERROR_INVALID_PARAMETER = 87,
  FS_SYS_ERROR_INSUFFICIENT_BUFFER = 122,
  FS_SYS_ERROR_MORE_DATA = 234,
  FS_SYS_ERROR_NO_MORE_ITEMS = 259,
  FS_SYS_ERROR_OPERATION_ABORTED = 995,
  FS_SYS_ERROR_BADDB = 1009,
  FS_SYS_ERROR_CANTWRITE = 1013,
  FS_SYS_ERROR_DEVICE_NOT_CONNECTED = 1167,
};

// Configuration manager results.
enum : uint32_t {
  FS_SYS_CR_SUCCESS = 0x00,
  FS_SYS_CR_INVALID_POINTER = 0x03,
  FS_SYS_CR_INVALID_DEVINST = 0x05,
  FS_SYS_CR_NO_SUCH_DEVINST = 0x0D,
  FS_SYS_CR_BUFFER_SMALL = 0x1A,
};

// Device information set flags.
enum : uint32_t {
  FS_SYS_DIGCF_PRESENT = 0x02,
  FS_SYS_DIGCF_DEVICEINTERFACE = 0x10,
};

// File access, share modes, creation and attributes.
enum : uint32_t {
  FS_SYS_GENERIC_READ = 0x80000000u,
  FS_SYS_GENERIC_WRITE = 0x40000000u,
  FS_SYS_FILE_SHARE_READ = 0x1,
  FS_SYS_FILE_SHARE_WRITE = 0x2,
  FS_SYS_OPEN_EXISTING = 3,
  FS_SYS_FILE_ATTRIBUTE_NORMAL = 0x80,
};

// Registry access, options, value types, notification filters.
enum : uint32_t {
  FS_SYS_KEY_QUERY_VALUE = 0x0001,
  FS_SYS_KEY_SET_VALUE = 0x0002,
  FS_SYS_KEY_CREATE_SUB_KEY = 0x0004,
  FS_SYS_KEY_ENUMERATE_SUB_KEYS = 0x0008,
  FS_SYS_KEY_NOTIFY = 0x0010,
  FS_SYS_KEY_WOW64_32KEY = 0x0200,
  FS_SYS_KEY_READ = 0x20019,
  FS_SYS_KEY_ALL_ACCESS = 0xF003F,
  FS_SYS_REG_OPTION_NON_VOLATILE = 0,
  FS_SYS_REG_CREATED_NEW_KEY = 1,
  FS_SYS_REG_OPENED_EXISTING_KEY = 2,
  FS_SYS_REG_NONE = 0,
  FS_SYS_REG_SZ = 1,
  FS_SYS_REG_BINARY = 3,
  FS_SYS_REG_DWORD = 4,
  FS_SYS_REG_NOTIFY_CHANGE_LAST_SET = 0x4,
};

// Waits and threads.
enum : uint32_t {
  FS_SYS_INFINITE = 0xFFFFFFFFu,
  FS_SYS_WAIT_OBJECT_0 = 0,
  FS_SYS_WAIT_TIMEOUT = 0x102,
  FS_SYS_WAIT_FAILED = 0xFFFFFFFFu,
  FS_SYS_STILL_ACTIVE = 259,
  FS_SYS_MAXIMUM_WAIT_OBJECTS = 64,
};

// Device control codes: CTL_CODE(DeviceType, Function, Method, Access).
constexpr uint32_t FSSysCtlCode(uint32_t DeviceType, uint32_t Function, uint32_t Method,
                                uint32_t Access) {
  return (DeviceType << 16) | (Access << 14) | (Function << 2) | Method;
}
enum : uint32_t {
  FS_SYS_METHOD_BUFFERED = 0,
  FS_SYS_FILE_READ_ACCESS = 1,
  FS_SYS_FILE_DEVICE_UNKNOWN = 0x22,
};
