// The driver package's USB filter driver, "\\.\DAZovuzaZov".
//
// Every request opens the driver, issues one request and closes it again.
// The caller writes the bracketing reports on its own HID channel between
// Open and Request and after Request, and writes the traces. The driver is
// reached on the backend the object was made with, held for its life.
#pragma once

#include <cstdint>
#include <memory>

#include "../platform/FSPlatformTypes.h"

class IFSPlatformBackend;

enum : uint32_t {
  // Output: the device's hardware key path, UTF-16 from byte 40.
  FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET =
      FSSysCtlCode(FS_SYS_FILE_DEVICE_UNKNOWN, 0x80A, FS_SYS_METHOD_BUFFERED,
                   FS_SYS_FILE_READ_ACCESS),
  // The driver re-reads the wheel settings.
  FS_FILTER_IOCTL_REGISTRY_SETTINGS_RELOAD =
      FSSysCtlCode(FS_SYS_FILE_DEVICE_UNKNOWN, 0x80B, FS_SYS_METHOD_BUFFERED,
                   FS_SYS_FILE_READ_ACCESS),
  // The driver re-reads the pedal settings.
  FS_FILTER_IOCTL_PEDAL_SETTINGS_RELOAD =
      FSSysCtlCode(FS_SYS_FILE_DEVICE_UNKNOWN, 0x80C, FS_SYS_METHOD_BUFFERED,
                   FS_SYS_FILE_READ_ACCESS),
};
static_assert(FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET == 0x226028, "request code");
static_assert(FS_FILTER_IOCTL_REGISTRY_SETTINGS_RELOAD == 0x22602C, "request code");
static_assert(FS_FILTER_IOCTL_PEDAL_SETTINGS_RELOAD == 0x226030, "request code");

// Size of the output of FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET and the
// byte offset of the key path in it.
constexpr uint32_t FS_FILTER_HARDWARE_KEY_OUTPUT_SIZE = 1028;
constexpr uint32_t FS_FILTER_HARDWARE_KEY_OFFSET = 40;

class FSFilterDriver {
 public:
  static const FS_WCHAR* const kDevicePath;

  // On pBackend; null: the backend in use now.
  explicit FSFilterDriver(std::shared_ptr<IFSPlatformBackend> pBackend = nullptr);
  ~FSFilterDriver();  // closes the driver when still open
  FSFilterDriver(const FSFilterDriver&) = delete;
  FSFilterDriver& operator=(const FSFilterDriver&) = delete;

  // Opens the driver (read and write, not shared). False when it cannot be
  // opened; the system error is then in ErrorGet().
  bool Open();

  // One request with optional buffers. False when it failed; the system
  // error right after it is in ErrorGet().
  bool Request(uint32_t IoControlCode, void* pOut, uint32_t OutSize, uint32_t* pReturned);

  void Close();

  // The system error code of the last failed Open or Request.
  uint32_t ErrorGet() const { return m_Error; }

 private:
  std::shared_ptr<IFSPlatformBackend> m_pBackend;
  FS_HANDLE m_hDriver;
  uint32_t m_Error;
};
