// The simulator's own table of device families by product id, and the
// models it puts on a new device. The world does not ask the module's
// discovery code, so that the two cannot agree on a wrong table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FSSimDeviceModel.h"

namespace FSSimDeviceModelCatalogue {

// The families a device of ProductId carries, in report order: a wheel
// base and its steering wheel for 0x0001, 0x0002, 0x0004-0x0007, 0x0011,
// 0x0020-0x002F, 0x0197, 0x038E, 0x0E03-0x0E30; pedals for 0x1839, 0x183B,
// 0x1A95, 0x6204-0x6206, 0x6E00-0x6E02; a shifter for 0x1A92,
// 0x6E03-0x6E05; a handbrake for 0x1A93, 0x6E06-0x6E08; none for any other
// id (such a device answers nothing).
std::vector<FS_SIM_MODEL_FAMILY> FamiliesGet(uint16_t ProductId);

// Whether a device of ProductId is an add-on (pedals, shifter, handbrake).
bool IsAddOn(uint16_t ProductId);

// A new model of the family.
std::shared_ptr<IFSSimDeviceModel> ModelCreate(FS_SIM_MODEL_FAMILY Family);

}  // namespace FSSimDeviceModelCatalogue
