/*
 * Pins down how a product id maps to model families and which model class each family creates. The
 * first test takes ids at both sides of the range edges, and the second creates a model per family
 * and checks its class by a cast.
 */
#include "platform/sim/FSSimDeviceModelCatalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/sim/FSSimDeviceModelHandbrake.h"
#include "platform/sim/FSSimDeviceModelPedals.h"
#include "platform/sim/FSSimDeviceModelShifter.h"
#include "platform/sim/FSSimDeviceModelSteeringWheel.h"
#include "platform/sim/FSSimDeviceModelWheelBase.h"

namespace {

constexpr FS_SIM_MODEL_FAMILY B = FS_SIM_MODEL_FAMILY_WHEEL_BASE;
constexpr FS_SIM_MODEL_FAMILY R = FS_SIM_MODEL_FAMILY_STEERING_WHEEL;
constexpr FS_SIM_MODEL_FAMILY P = FS_SIM_MODEL_FAMILY_PEDALS;
constexpr FS_SIM_MODEL_FAMILY S = FS_SIM_MODEL_FAMILY_SHIFTER;
constexpr FS_SIM_MODEL_FAMILY H = FS_SIM_MODEL_FAMILY_HANDBRAKE;

TEST(FSSimDeviceModelCatalogueTest, ProductIdsGiveTheirFamiliesAtTheEdgesOfEachRange) {
  const struct {
    uint16_t ProductId;
    // An empty list stands for an id no family claims. The vectors are compared whole, so order
    // counts: the wheel base has to come before the steering wheel.
    std::vector<FS_SIM_MODEL_FAMILY> Families;
  } kCases[] = {
      {0x0000, {}},     {0x0001, {B, R}}, {0x0002, {B, R}}, {0x0003, {}},     {0x0004, {B, R}},
      {0x0007, {B, R}}, {0x0008, {}},     {0x0011, {B, R}}, {0x001F, {}},     {0x0020, {B, R}},
      {0x002F, {B, R}}, {0x0030, {}},     {0x0197, {B, R}}, {0x038E, {B, R}}, {0x0E02, {}},
      {0x0E03, {B, R}}, {0x0E30, {B, R}}, {0x0E31, {}},     {0x1839, {P}},    {0x183A, {}},
      {0x183B, {P}},    {0x1A92, {S}},    {0x1A93, {H}},    {0x1A94, {}},     {0x1A95, {P}},
      {0x6203, {}},     {0x6204, {P}},    {0x6206, {P}},    {0x6207, {}},     {0x6E00, {P}},
      {0x6E02, {P}},    {0x6E03, {S}},    {0x6E05, {S}},    {0x6E06, {H}},    {0x6E08, {H}},
      {0x6E09, {}},     {0xFFFF, {}},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.ProductId);
    EXPECT_EQ(Case.Families, FSSimDeviceModelCatalogue::FamiliesGet(Case.ProductId));
    // The empty check has to come first, as an empty list has no element 0. So 0x1A92 with {S} is
    // an add-on, while 0x0004 with {B, R} and 0x0008 with {} are not.
    const bool bAddOn = !Case.Families.empty() && Case.Families[0] != B;
    EXPECT_EQ(bAddOn, FSSimDeviceModelCatalogue::IsAddOn(Case.ProductId));
  }
}

TEST(FSSimDeviceModelCatalogueTest, EachFamilyGetsAModelOfItsOwnClass) {
  using namespace FSSimDeviceModelCatalogue;
  EXPECT_TRUE(std::dynamic_pointer_cast<FSSimDeviceModelWheelBase>(ModelCreate(B)));
  EXPECT_TRUE(std::dynamic_pointer_cast<FSSimDeviceModelSteeringWheel>(ModelCreate(R)));
  EXPECT_TRUE(std::dynamic_pointer_cast<FSSimDeviceModelPedals>(ModelCreate(P)));
  EXPECT_TRUE(std::dynamic_pointer_cast<FSSimDeviceModelShifter>(ModelCreate(S)));
  EXPECT_TRUE(std::dynamic_pointer_cast<FSSimDeviceModelHandbrake>(ModelCreate(H)));
  // The count is not a family itself, so no model is created and the pointer is null.
  EXPECT_FALSE(ModelCreate(FS_SIM_MODEL_FAMILY_COUNT));
}

}  // namespace
