/*
 * Maps a product id to the model families its device carries, and makes a model for a family.
 * FamiliesGet searches one table of id ranges; IsAddOn judges by its result, and ModelCreate turns
 * a single family into an object.
 */
#include "FSSimDeviceModelCatalogue.h"

#include "FSSimDeviceModelHandbrake.h"
#include "FSSimDeviceModelPedals.h"
#include "FSSimDeviceModelShifter.h"
#include "FSSimDeviceModelSteeringWheel.h"
#include "FSSimDeviceModelWheelBase.h"

namespace {

struct FS_SIM_PRODUCT_RANGE {
  uint16_t First;
  uint16_t Last;
  FS_SIM_MODEL_FAMILY Family;
};

// Both ends of a range are included. No two ranges overlap, so the order of rows does not affect
// the result; a new row must keep it so. Gaps count: 0x183A lies between two pedals rows and has
// no family.
const FS_SIM_PRODUCT_RANGE FS_SIM_PRODUCT_RANGES[] = {
    {0x0001, 0x0002, FS_SIM_MODEL_FAMILY_WHEEL_BASE},
    {0x0004, 0x0007, FS_SIM_MODEL_FAMILY_WHEEL_BASE},
    {0x0011, 0x0011, FS_SIM_MODEL_FAMILY_WHEEL_BASE},
    {0x0020, 0x002F, FS_SIM_MODEL_FAMILY_WHEEL_BASE},
    {0x0197, 0x0197, FS_SIM_MODEL_FAMILY_WHEEL_BASE},
    {0x038E, 0x038E, FS_SIM_MODEL_FAMILY_WHEEL_BASE},
    {0x0E03, 0x0E30, FS_SIM_MODEL_FAMILY_WHEEL_BASE},
    {0x1839, 0x1839, FS_SIM_MODEL_FAMILY_PEDALS},
    {0x183B, 0x183B, FS_SIM_MODEL_FAMILY_PEDALS},
    {0x1A95, 0x1A95, FS_SIM_MODEL_FAMILY_PEDALS},
    {0x6204, 0x6206, FS_SIM_MODEL_FAMILY_PEDALS},
    {0x6E00, 0x6E02, FS_SIM_MODEL_FAMILY_PEDALS},
    {0x1A92, 0x1A92, FS_SIM_MODEL_FAMILY_SHIFTER},
    {0x6E03, 0x6E05, FS_SIM_MODEL_FAMILY_SHIFTER},
    {0x1A93, 0x1A93, FS_SIM_MODEL_FAMILY_HANDBRAKE},
    {0x6E06, 0x6E08, FS_SIM_MODEL_FAMILY_HANDBRAKE},
};

}  // namespace

namespace FSSimDeviceModelCatalogue {

std::vector<FS_SIM_MODEL_FAMILY> FamiliesGet(uint16_t ProductId) {
  for (const FS_SIM_PRODUCT_RANGE& Range : FS_SIM_PRODUCT_RANGES) {
    if (ProductId < Range.First || ProductId > Range.Last) continue;
    // The base has to come first in the list, because IsAddOn looks only at the first family.
    if (Range.Family == FS_SIM_MODEL_FAMILY_WHEEL_BASE)
      return {FS_SIM_MODEL_FAMILY_WHEEL_BASE, FS_SIM_MODEL_FAMILY_STEERING_WHEEL};
    return {Range.Family};
  }
  return {};
}

// An id outside the table is not an add-on either, so false does not prove a wheel base.
bool IsAddOn(uint16_t ProductId) {
  const std::vector<FS_SIM_MODEL_FAMILY> Families = FamiliesGet(ProductId);
  return !Families.empty() && Families[0] != FS_SIM_MODEL_FAMILY_WHEEL_BASE;
}

// Makes a new object on each call, so devices share no state through it; null for a family without
// a case.
std::shared_ptr<IFSSimDeviceModel> ModelCreate(FS_SIM_MODEL_FAMILY Family) {
  switch (Family) {
    case FS_SIM_MODEL_FAMILY_WHEEL_BASE: return std::make_shared<FSSimDeviceModelWheelBase>();
    case FS_SIM_MODEL_FAMILY_STEERING_WHEEL:
      return std::make_shared<FSSimDeviceModelSteeringWheel>();
    case FS_SIM_MODEL_FAMILY_PEDALS: return std::make_shared<FSSimDeviceModelPedals>();
    case FS_SIM_MODEL_FAMILY_SHIFTER: return std::make_shared<FSSimDeviceModelShifter>();
    case FS_SIM_MODEL_FAMILY_HANDBRAKE: return std::make_shared<FSSimDeviceModelHandbrake>();
    default: return nullptr;
  }
}

}  // namespace FSSimDeviceModelCatalogue
