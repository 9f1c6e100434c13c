// The firmware of a simulated device: what a device model offers the world,
// what the world offers a model, and a base that keeps both tied together.
//
// A world device carries one model per family it has (FSSimDeviceModelCatalogue
// says which): a wheel base carries a wheel-base model and a steering-wheel
// model, since a rim is no USB device of its own and is reached through its
// base's reports; pedals, a shifter or a handbrake carry one model each.
//
// Locks. The world never calls a model while it holds its own lock, and a
// model may call its host at any time between Attach and Detach; so a model
// takes its own lock, then the host takes the world's, never the other way
// round. Reports of one device reach its models one at a time, in the order
// they were written, on the writing thread; the write returns when every
// model of the device has seen it. A model must not wait for another
// thread's write to the same device from inside ReportReceive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "../FSPlatformTypes.h"
#include "../FSRegistryStore.h"

// In the order a device's models see each report.
enum FS_SIM_MODEL_FAMILY {
  FS_SIM_MODEL_FAMILY_WHEEL_BASE = 0,
  FS_SIM_MODEL_FAMILY_STEERING_WHEEL = 1,
  FS_SIM_MODEL_FAMILY_PEDALS = 2,
  FS_SIM_MODEL_FAMILY_SHIFTER = 3,
  FS_SIM_MODEL_FAMILY_HANDBRAKE = 4,
  FS_SIM_MODEL_FAMILY_COUNT = 5
};

// Pedals, shifters and handbrakes answer the report trigger (an 8-byte
// report on the main collection, F8 09 01 06 after the report id) with their
// state report: FS_SIM_ADDON_REPORT_SIZE bytes on the main collection,
// report id 0 in byte 0. Byte FS_SIM_ADDON_STATUS_OFFSET is the status, the
// rest is the family's own.
constexpr uint32_t FS_SIM_ADDON_REPORT_SIZE = 32;
constexpr size_t FS_SIM_ADDON_STATUS_OFFSET = 5;
// Status bits: set once calibrated (clear: calibration required); set in
// sequential mode (clear: H-pattern).
constexpr uint8_t FS_SIM_ADDON_STATUS_CALIBRATED = 0x10;
constexpr uint8_t FS_SIM_ADDON_STATUS_SEQUENTIAL = 0x20;
extern const std::vector<uint8_t> FS_SIM_ADDON_REPORT_TRIGGER;

// What the world offers the model of one family on one device. Every
// method takes the world's lock for its own work and may be called from any
// thread.
class IFSSimDeviceHost {
 public:
  // The device's number in its world, and its product id.
  virtual int DeviceGet() const = 0;
  virtual uint16_t ProductIdGet() const = 0;
  // Sends an input report on one of the device's collections (report id in
  // byte 0), to every handle open on it, as FSSimWorld::InputReportAdd does:
  // a shorter report is padded with zeros to the collection's input report
  // length; false when it is longer, the collection unknown or the device
  // absent.
  virtual bool InputReportSend(int Collection, const std::vector<uint8_t>& Bytes) = 0;
  // Values in the device's hardware key.
  virtual bool HardwareValueGet(const FSWString& Name, FS_REGISTRY_VALUE* pValue) const = 0;
  virtual void HardwareValueSet(const FSWString& Name, const FS_REGISTRY_VALUE& Value) = 0;
  // False when missing or not 4 bytes long.
  virtual bool HardwareDwordGet(const FSWString& Name, uint32_t* pValue) const = 0;
  virtual void HardwareDwordSet(const FSWString& Name, uint32_t Value) = 0;
  // One line in the world's model log, under this device and family.
  virtual void Log(const std::string& Text) = 0;
  // The world's time, as its logs stamp it.
  virtual uint64_t TimeMicrosecondsGet() const = 0;

 protected:
  ~IFSSimDeviceHost() = default;
};

class IFSSimDeviceModel {
 public:
  virtual ~IFSSimDeviceModel() = default;
  // The world puts the model on a device: Host stays valid until Detach
  // returns. Called without the world's lock.
  virtual void Attach(IFSSimDeviceHost& Host) = 0;
  // The model leaves its device (replaced, or the world ends); afterwards
  // it must not use the host. Called without the world's lock.
  virtual void Detach() = 0;
  // One output report as the device took it: the collection it was written
  // to (1 the main collection) and its bytes as written, report id in byte
  // 0, Size the collection's output report length. Called without the
  // world's lock, in write order (see above).
  virtual void ReportReceive(int Collection, const uint8_t* pBytes, uint32_t Size) = 0;
};

// The lock and host every family's model shares. A model holds m_Mutex
// while it changes or reads its state and while it uses m_pHost, so that
// Detach waits for a host call in progress and none follows it.
class FSSimDeviceModelBase : public IFSSimDeviceModel {
 public:
  void Attach(IFSSimDeviceHost& Host) override;
  void Detach() override;

 protected:
  // Whether a report on the main collection has Command from byte 1 on
  // (byte 0 is the report id, which any value may take).
  static bool PrivateIsCommand(int Collection, const uint8_t* pBytes, uint32_t Size,
                               const std::vector<uint8_t>& Command);
  // With m_Mutex held: one line in the model log, when attached.
  void PrivateLog(const std::string& Text);

  mutable std::mutex m_Mutex;
  IFSSimDeviceHost* m_pHost = nullptr;
};
