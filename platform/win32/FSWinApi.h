// The Windows headers, included the one way every file of this backend
// includes them. Private to platform/win32/ and its tests.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cfgmgr32.h>
#include <winioctl.h>
#include <setupapi.h>

// Some SDKs declare the HID functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <cstddef>
#include <type_traits>

#include "../FSPlatformTypes.h"

// The seam hands Windows values through unchanged; these are the places
// where that relies on equal types and layouts.
static_assert(std::is_same<FS_WCHAR, WCHAR>::value, "FS_WCHAR is WCHAR");
// The size has to match because handles cross the seam by a plain cast: a 4-byte FS_HANDLE in a
// 64-bit build could not carry an 8-byte HANDLE.
static_assert(sizeof(FS_HANDLE) == sizeof(HANDLE), "handles are pointers");
// FSWinKey uses reinterpret_cast, which compiles even between types of different widths, so this
// check is what rules out a truncated key.
static_assert(sizeof(FS_HKEY) == sizeof(HKEY), "registry keys are pointers");
// Compares total size only, 16 bytes; the order of the fields has to be kept in step by hand.
static_assert(sizeof(FS_GUID) == sizeof(GUID), "GUID layout");
// The offset is compared, not the size, because the path runs on past the one-element array the
// structure declares. It follows the 4-byte cbSize, so it starts at byte 4.
static_assert(offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath) ==
                  offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath),
              "interface detail: the path starts where SetupAPI writes it");

// Windows values the seam repeats under its own names.
static_assert(FS_SYS_DIGCF_PRESENT == DIGCF_PRESENT &&
                  FS_SYS_DIGCF_DEVICEINTERFACE == DIGCF_DEVICEINTERFACE,
              "device information set flags");
static_assert(FS_SYS_GENERIC_READ == GENERIC_READ && FS_SYS_GENERIC_WRITE == GENERIC_WRITE &&
                  FS_SYS_FILE_SHARE_READ == FILE_SHARE_READ &&
                  FS_SYS_FILE_SHARE_WRITE == FILE_SHARE_WRITE &&
                  FS_SYS_OPEN_EXISTING == OPEN_EXISTING &&
                  FS_SYS_FILE_ATTRIBUTE_NORMAL == FILE_ATTRIBUTE_NORMAL,
              "file access and share modes");
// KEY_READ and KEY_ALL_ACCESS are combined masks. KEY_READ is 0x20019: 0x20000 for the standard
// read right, plus query 0x1, enumerate 0x8 and notify 0x10.
static_assert(FS_SYS_KEY_QUERY_VALUE == KEY_QUERY_VALUE && FS_SYS_KEY_SET_VALUE == KEY_SET_VALUE &&
                  FS_SYS_KEY_CREATE_SUB_KEY == KEY_CREATE_SUB_KEY &&
                  FS_SYS_KEY_ENUMERATE_SUB_KEYS == KEY_ENUMERATE_SUB_KEYS &&
                  FS_SYS_KEY_NOTIFY == KEY_NOTIFY && FS_SYS_KEY_WOW64_32KEY == KEY_WOW64_32KEY &&
                  FS_SYS_KEY_READ == KEY_READ && FS_SYS_KEY_ALL_ACCESS == KEY_ALL_ACCESS,
              "registry access rights");
// The two disposition values travel the other way from the options: Windows reports them after
// creating or opening a key.
static_assert(FS_SYS_REG_OPTION_NON_VOLATILE == REG_OPTION_NON_VOLATILE &&
                  FS_SYS_REG_CREATED_NEW_KEY == REG_CREATED_NEW_KEY &&
                  FS_SYS_REG_OPENED_EXISTING_KEY == REG_OPENED_EXISTING_KEY &&
                  FS_SYS_REG_NONE == REG_NONE && FS_SYS_REG_SZ == REG_SZ &&
                  FS_SYS_REG_BINARY == REG_BINARY && FS_SYS_REG_DWORD == REG_DWORD &&
                  FS_SYS_REG_NOTIFY_CHANGE_LAST_SET == REG_NOTIFY_CHANGE_LAST_SET,
              "registry options, value types and filters");
// A wait on several objects answers WAIT_OBJECT_0 plus the index of the signalled one, so with at
// most 64 objects the index is 0 to 63. STILL_ACTIVE is 259, which a finished thread may also
// return as its exit code.
static_assert(FS_SYS_INFINITE == INFINITE && FS_SYS_WAIT_OBJECT_0 == WAIT_OBJECT_0 &&
                  FS_SYS_WAIT_TIMEOUT == WAIT_TIMEOUT && FS_SYS_WAIT_FAILED == WAIT_FAILED &&
                  FS_SYS_STILL_ACTIVE == STILL_ACTIVE &&
                  FS_SYS_MAXIMUM_WAIT_OBJECTS == MAXIMUM_WAIT_OBJECTS,
              "waits and threads");
static_assert(FS_SYS_ERROR_FILE_NOT_FOUND == ERROR_FILE_NOT_FOUND &&
                  FS_SYS_ERROR_INVALID_HANDLE == ERROR_INVALID_HANDLE &&
                  FS_SYS_ERROR_INVALID_PARAMETER == ERROR_INVALID_PARAMETER &&
                  FS_SYS_ERROR_INSUFFICIENT_BUFFER == ERROR_INSUFFICIENT_BUFFER &&
                  FS_SYS_ERROR_MORE_DATA == ERROR_MORE_DATA &&
                  FS_SYS_ERROR_NO_MORE_ITEMS == ERROR_NO_MORE_ITEMS &&
                  FS_SYS_ERROR_OPERATION_ABORTED == ERROR_OPERATION_ABORTED &&
                  FS_SYS_ERROR_DEVICE_NOT_CONNECTED == ERROR_DEVICE_NOT_CONNECTED,
              "system error codes");
// These are numbered apart from the system error codes: a short buffer is 26 here but 122 as
// ERROR_INSUFFICIENT_BUFFER, so the two sets must not be compared with each other.
static_assert(FS_SYS_CR_SUCCESS == CR_SUCCESS && FS_SYS_CR_INVALID_POINTER == CR_INVALID_POINTER &&
                  FS_SYS_CR_INVALID_DEVINST == CR_INVALID_DEVINST &&
                  FS_SYS_CR_NO_SUCH_DEVINST == CR_NO_SUCH_DEVINST &&
                  FS_SYS_CR_BUFFER_SMALL == CR_BUFFER_SMALL,
              "configuration manager results");
// One sample code checks the bit packing: device 0x22 << 16, access 1 << 14, function 0x80A << 2
// and method 0 give 0x226028. FSSysCtlCode must stay constexpr for this to compile.
static_assert(FSSysCtlCode(FS_SYS_FILE_DEVICE_UNKNOWN, 0x80A, FS_SYS_METHOD_BUFFERED,
                           FS_SYS_FILE_READ_ACCESS) ==
                  CTL_CODE(FILE_DEVICE_UNKNOWN, 0x80A, METHOD_BUFFERED, FILE_READ_ACCESS),
              "device control codes");

// The seam's handles are the Windows handles.
inline HANDLE FSWinHandle(FS_HANDLE hHandle) { return static_cast<HANDLE>(hHandle); }
// The value is kept as it is, so null and INVALID_HANDLE_VALUE stay distinct. Nothing is
// duplicated: both forms name one handle, to be closed once.
inline FS_HANDLE FSWinHandleToSeam(HANDLE hHandle) { return static_cast<FS_HANDLE>(hHandle); }

// The predefined hives have the Windows values, so every FS_HKEY is an HKEY.
inline HKEY FSWinKey(FS_HKEY hKey) { return reinterpret_cast<HKEY>(hKey); }
// HKEY points to a type of its own, hence reinterpret_cast. No key is opened or closed here.
inline FS_HKEY FSWinKeyToSeam(HKEY hKey) { return reinterpret_cast<FS_HKEY>(hKey); }
