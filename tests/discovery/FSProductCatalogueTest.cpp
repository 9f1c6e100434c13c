// The product catalogue: registry code conversions, model predicates and
// product names, each as a table of cases.
#include "discovery/FSProductCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/FSTrace.h"
#include "platform/FSWideString.h"
#include "support/FSSimFixture.h"

namespace {

using namespace FSUtility;

// The tables keep plain int32_t values, so a row can also hold numbers that are no named wheel
// type, such as -1 or 20. This cast turns them into the enum the functions take.
FS_WHEELTYPE Wt(int32_t Value) { return static_cast<FS_WHEELTYPE>(Value); }
// The same cast for steering wheel types. Rows use it for out-of-range values too, such as -1, 27
// and 99.
FS_WHEEL_SWTYPE Sw(int32_t Value) { return static_cast<FS_WHEEL_SWTYPE>(Value); }

// The registry code is not the wheel type itself. Codes 1, 2 and 3 give 2, 3 and 1, codes 4 to 11
// map to themselves, and 12 to 16 give one less, so 11 and 12 share type 11. Codes with no row of
// their own, such as 20 and 100, give 0.
TEST(FSProductCatalogueTest, WheelTypeFromRegistry) {
  struct {
    int32_t Code;
    // Picks among three results for code 17: base type 9 gives 18, values 0, 10 and 681 give 17,
    // and 1, 8, 11 and 680 give 19. The rows {16, 9} and {13, 9} show that the same base type
    // leaves other codes alone.
    int32_t BaseType;
    int32_t Expected;
  } const kCases[] = {
      {-1, 0, 0},   {0, 0, 0},    {1, 0, 2},    {2, 0, 3},    {3, 0, 1},    {4, 0, 4},
      {5, 0, 5},    {6, 0, 6},    {7, 0, 7},    {8, 0, 8},    {9, 0, 9},    {10, 0, 10},
      {11, 0, 11},  {12, 0, 11},  {13, 0, 12},  {14, 0, 13},  {15, 0, 14},  {16, 0, 15},
      {18, 0, 1},   {19, 0, 20},  {20, 0, 0},   {100, 0, 0},
      // Only code 17 looks at the base type.
      {16, 9, 15},  {13, 9, 12},
      {17, 9, 18},  {17, 0, 17},  {17, 10, 17}, {17, 1, 19},  {17, 8, 19},  {17, 11, 19},
      {17, 680, 19}, {17, 681, 17},
      // The base type is taken as unsigned: negative ones are above 680.
      {17, -1, 17}, {17, -671, 17},
  };
  for (const auto& Case : kCases) {
    // Both inputs go into the message, since one code appears in several rows and its number alone
    // would not tell which row failed.
    EXPECT_EQ(WheelTypeFromRegistry(Case.Code, Case.BaseType), Case.Expected)
        << "code " << Case.Code << " base type " << Case.BaseType;
  }
}

TEST(FSProductCatalogueTest, SteeringWheelTypeFromRimType) {
  // Expected result for the codes -1 to 26, in order.
  const int32_t kExpected[] = {0,  0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                               14, 15, 16, 17, 18, 19, 22, 20, 21, 1,  1,  23, 0,  0};
  // The list starts at code -1, hence the index Code + 1: code 19 reads entry 20 and expects 22,
  // while code 20 reads entry 21 and expects 20. The list has 28 entries for the 28 codes, so
  // changing the loop bounds means changing the list as well.
  for (int32_t Code = -1; Code <= 26; ++Code) {
    EXPECT_EQ(SteeringWheelTypeFromRimType(Code), kExpected[Code + 1]) << "code " << Code;
  }
  // 901 is used further down as a steering wheel type. As a rim code it has no meaning and gives
  // 0, like the other codes outside the table.
  EXPECT_EQ(SteeringWheelTypeFromRimType(901), 0);
}

// Two bits decide the result: with neither 0x02 nor 0x20 set it is 2, with 0x02 alone 3, with 0x20
// alone 5, and with both 4. The rows 0xFF and 0xDD set other bits around them: 0xDD is every bit
// of the byte except those two, so it still gives 2.
TEST(FSProductCatalogueTest, PedalsTypeFromSystemConfig) {
  struct {
    // Unsigned, so that rows can set the top bit. 0x80000002 gives 3 just as 0x02 does, which
    // shows that the high bits are ignored.
    uint32_t SystemConfig;
    int32_t Expected;
  } const kCases[] = {
      {0x00, 2}, {0x02, 3}, {0x20, 5}, {0x22, 4}, {0xFF, 4}, {0xDD, 2}, {0x80000002u, 3},
      {0xFFFFFFDDu, 2},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(PedalsTypeFromSystemConfig(Case.SystemConfig), Case.Expected)
        << "system configuration 0x" << std::hex << Case.SystemConfig;
  }
}

// The code is cut to its low byte before it is looked up: 0x105 becomes 5 and gives 7, and 0x100
// becomes 0 and gives 2. Bytes without a meaning of their own, here 3, 6 and 0xFF, fall back to 2,
// the same result as code 0.
TEST(FSProductCatalogueTest, PedalsTypeFromRegistry) {
  struct {
    int32_t Code;
    int32_t Expected;
  } const kCases[] = {
      {0, 2},     {1, 3},     {2, 4},     {3, 2},     {4, 5},   {5, 7},
      {6, 2},     {0xFF, 2},  {0x105, 7}, {0x101, 3}, {0x100, 2},
      {-255, 3},  // 0xFFFFFF01: only the low byte counts
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(PedalsTypeFromRegistry(Case.Code), Case.Expected) << "code " << Case.Code;
  }
}

// The wheel base values and predicates that depend on the wheel type alone,
// for every wheel type and one beyond each end.
TEST(FSProductCatalogueTest, WheelTypePredicatesAndValues) {
  struct {
    int32_t WheelType;
    // Holds for types 12 to 19 without a gap.
    bool bSystemReport;
    // Starts earlier than the system report, at type 8, and also ends at 19. Types 8 to 11
    // therefore have a steering wheel but no system report.
    bool bSteeringWheel;
    // Not a plain range: 14, 15, 17, 18 and 19 belong to the group, while 16 in the middle does
    // not.
    bool bGlobalSettings;
    // Only types 11 and 12 have any, nine each; every other row expects 0.
    int32_t RevLeds;
    // 900 is the fallback, given even for types that do not exist. Types 11 and 12 give 1080, and
    // the types of the global settings group give 2520, so type 16 stays at 900 here too.
    int32_t MaxRotation;
  } const kCases[] = {
      {-1, false, false, false, 0, 900},   {0, false, false, false, 0, 900},
      {1, false, false, false, 0, 900},    {2, false, false, false, 0, 900},
      {7, false, false, false, 0, 900},    {8, false, true, false, 0, 900},
      {9, false, true, false, 0, 900},     {10, false, true, false, 0, 900},
      {11, false, true, false, 9, 1080},   {12, true, true, false, 9, 1080},
      {13, true, true, false, 0, 900},     {14, true, true, true, 0, 2520},
      {15, true, true, true, 0, 2520},     {16, true, true, false, 0, 900},
      {17, true, true, true, 0, 2520},     {18, true, true, true, 0, 2520},
      {19, true, true, true, 0, 2520},     {20, false, false, false, 0, 900},
  };
  for (const auto& Case : kCases) {
    // Five checks share one row, so the trace adds the wheel type to whichever of them fails.
    SCOPED_TRACE("wheel type " + std::to_string(Case.WheelType));
    EXPECT_EQ(IsWheelTypeSystemReportCapable(Wt(Case.WheelType)), Case.bSystemReport);
    EXPECT_EQ(IsWheelTypeWithSteeringWheel(Wt(Case.WheelType)), Case.bSteeringWheel);
    EXPECT_EQ(IsWheelTypeGlobalSettingsGroup(Wt(Case.WheelType)), Case.bGlobalSettings);
    EXPECT_EQ(WheelBaseRevLedsCountGet(Wt(Case.WheelType)), Case.RevLeds);
    EXPECT_EQ(WheelBaseMaxRotationGet(Wt(Case.WheelType)), Case.MaxRotation);
  }
}

// Some wheel types have the extended range whatever the base type, as the rows for 14, 16 and 19
// show; 12 and 13 depend on it. Type 13 needs a base type from 6 to 499, and type 12 accepts 7 and
// 9 but not 6 or 8. The second predicate holds for type 13 alone, over the same 6 to 499.
TEST(FSProductCatalogueTest, ExtendedRangeAndDudV25Group) {
  struct {
    int32_t WheelType;
    // The rows sit on both sides of each limit: 5 and 6, then 499 and 500. The value -1 lies
    // outside the range whether it is read as signed or unsigned.
    int32_t BaseType;
    bool bExtendedRange;
    bool bDudV25;
  } const kCases[] = {
      {16, 0, true, false},    {16, -5, true, false},  {16, 100000, true, false},
      {14, 0, true, false},    {19, 1000, true, false}, {20, 7, false, false},
      {13, 5, false, false},   {13, 6, true, true},    {13, 499, true, true},
      {13, 500, false, false}, {13, -1, false, false}, {12, 7, true, false},
      {12, 9, true, false},    {12, 8, false, false},  {12, 6, false, false},
      {11, 7, false, false},   {0, 7, false, false},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE("wheel type " + std::to_string(Case.WheelType) + " base type " +
                 std::to_string(Case.BaseType));
    EXPECT_EQ(IsWheelBaseExtendedRange(Wt(Case.WheelType), Case.BaseType), Case.bExtendedRange);
    EXPECT_EQ(IsWheelBaseDudV25Group(Wt(Case.WheelType), Case.BaseType), Case.bDudV25);
  }
}

// Which value stands for the automatic setting depends on the wheel base. Extended range bases use
// 253, type 13 without the extended range uses 91, and the others use 109. Type 13 shows the
// switch: with base type 6 the marker is 253, and with 5 it is 91, so 253 no longer counts.
TEST(FSProductCatalogueTest, TuningMenuSenAutoMarker) {
  struct {
    // Rows also try a marker that belongs to another kind of base, which must be refused. A test
    // that accepted all three values everywhere would fail on those rows.
    int32_t Value;
    int32_t WheelType;
    int32_t BaseType;
    bool bExpected;
  } const kCases[] = {
      {253, 14, 0, true},  {91, 14, 0, false},  {109, 14, 0, false},
      {253, 12, 7, true},  {109, 12, 7, false}, {109, 12, 8, true}, {253, 12, 8, false},
      {253, 13, 6, true},  {91, 13, 6, false},  {91, 13, 5, true},  {253, 13, 5, false},
      {109, 13, 5, false}, {109, 11, 0, true},  {91, 11, 0, false}, {253, 11, 0, false},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(IsTuningMenuSenAuto(Case.Value, Wt(Case.WheelType), Case.BaseType),
              Case.bExpected)
        << "value " << Case.Value << " wheel type " << Case.WheelType << " base type "
        << Case.BaseType;
  }
}

// The version needed depends on the base and on how the version is read. As a whole number, Major
// must reach 690 on types 14 and 16 and 688 on types 17 and 11, though type 11 needs 690 with base
// type 6. On an extended range base a Build other than 0 marks a structured version, which must be
// above 1.0: 1.1 and 2.0 pass, 1.0 and 0.9 do not.
TEST(FSProductCatalogueTest, HasSetupAuto) {
  struct {
    int32_t WheelType;
    // Matters twice: it can raise the limit, as type 11 with base type 8 refuses 689 while base
    // type 9 accepts 688, and for types 12 and 13 it decides whether a structured version is
    // recognised at all.
    int32_t BaseType;
    FS_FIRMWARE_VERSION Firmware;  // Major, Minor, Revision, Build, Status
    bool bExpected;
  } const kCases[] = {
      // Whole version numbers (Build 0).
      {14, 0, {689, 0, 0, 0, 0}, false},
      {14, 0, {690, 0, 0, 0, 0}, true},
      {15, 0, {689, 0, 0, 0, 0}, false},
      {16, 0, {689, 0, 0, 0, 0}, false},
      {16, 0, {690, 0, 0, 0, 0}, true},
      {17, 0, {688, 0, 0, 0, 0}, true},
      {17, 0, {687, 0, 0, 0, 0}, false},
      {11, 0, {688, 0, 0, 0, 0}, true},
      {11, 0, {687, 0, 0, 0, 0}, false},
      {11, 6, {689, 0, 0, 0, 0}, false},
      {11, 6, {690, 0, 0, 0, 0}, true},
      {11, 8, {689, 0, 0, 0, 0}, false},
      {11, 9, {688, 0, 0, 0, 0}, true},
      // Compared unsigned: 0xFFFF is the highest version, not -1.
      {14, 0, {0xFFFF, 0, 0, 0, 0}, true},
      // Structured versions on extended range bases.
      {14, 0, {1, 1, 0, 1, 0}, true},
      {14, 0, {1, 0, 0, 1, 0}, false},
      {14, 0, {2, 0, 0, 1, 0}, true},
      {14, 0, {0, 9, 0, 1, 0}, false},
      {14, 0, {1, 0x8000, 0, 1, 0}, true},
      {13, 6, {1, 1, 0, 0x8000, 0}, true},
      {12, 9, {1, 0, 5, 3, 0}, false},
      // A Build on a base without the extended range does not make it
      // structured: Major stays a whole version number.
      {11, 0, {1, 1, 0, 1, 0}, false},
      {11, 0, {688, 0, 0, 1, 0}, true},
      {13, 5, {2, 0, 0, 1, 0}, false},
  };
  for (const auto& Case : kCases) {
    // The row {12, 9, {1, 0, 5, 3, 0}} expects false although its Revision is 5: in a structured
    // version only Major and Minor are compared, so 1.0 with any Revision still falls short of
    // 1.1.
    EXPECT_EQ(HasSetupAuto(Wt(Case.WheelType), Case.BaseType, Case.Firmware), Case.bExpected)
        << "wheel type " << Case.WheelType << " base type " << Case.BaseType << " version "
        << Case.Firmware.Major << "." << Case.Firmware.Minor << " build "
        << Case.Firmware.Build;
  }
}

// Each steering wheel predicate against the set of types it holds for, over
// every type value (23 and the button module types included).
TEST(FSProductCatalogueTest, SteeringWheelPredicates) {
  struct {
    const char* pName;
    // A plain function pointer, so every predicate in the table must have exactly this signature.
    // Those that also take a button module byte have a table of their own in the next test.
    bool (*pPredicate)(FS_WHEEL_SWTYPE);
    // The complete set, not a sample: a type missing from this list is expected to be false. A new
    // steering wheel type that has the feature must be added here.
    std::vector<int32_t> True;
  } const kPredicates[] = {
      {"ButtonLeds", SteeringWheelHasButtonLeds, {20}},
      {"RumbleMotors", SteeringWheelHasRumbleMotors, {2, 3, 4, 10, 19}},
      {"RevLedTranslator", SteeringWheelHasRevLedTranslator, {7, 8, 15}},
      {"TakesButtonModule", SteeringWheelTakesButtonModule, {5, 6, 12, 14, 18}},
      {"ConfigExtFlag", SteeringWheelHasConfigExtFlag, {9, 11, 14, 19}},
  };
  // Together with the loop this gives -1 to 27 plus 901 and 902. The range runs past the last
  // known type, so a predicate written as an open comparison such as "20 and above" would fail.
  std::vector<int32_t> Types = {-1, 901, 902};
  for (int32_t Type = 0; Type <= 27; ++Type) Types.push_back(Type);

  for (const auto& Predicate : kPredicates) {
    for (int32_t Type : Types) {
      // Membership in the list is the expected answer, which checks the false cases as strictly as
      // the true ones.
      const bool bExpected =
          std::find(Predicate.True.begin(), Predicate.True.end(), Type) != Predicate.True.end();
      EXPECT_EQ(Predicate.pPredicate(Sw(Type)), bExpected) << Predicate.pName << " " << Type;
    }
  }
}

// The two predicates that a connected button module makes true; only a
// byte of exactly 1 counts as connected.
TEST(FSProductCatalogueTest, SteeringWheelButtonModulePredicates) {
  struct {
    const char* pName;
    bool (*pPredicate)(FS_WHEEL_SWTYPE, uint8_t);
    // The types that have the feature by themselves, without a button module. Both sets share 10,
    // 20 and 22; type 19 is only in the first and 13 only in the second.
    std::vector<int32_t> True;
  } const kPredicates[] = {
      {"RevLedsRGB", SteeringWheelHasRevLedsRGB, {10, 19, 20, 22}},
      {"SevenSegmentOLED", SteeringWheelHasSevenSegmentOLED, {10, 13, 20, 22}},
  };
  std::vector<int32_t> Types = {-1, 901, 902};
  for (int32_t Type = 0; Type <= 27; ++Type) Types.push_back(Type);

  for (const auto& Predicate : kPredicates) {
    for (int32_t Type : Types) {
      const bool bOwn =
          std::find(Predicate.True.begin(), Predicate.True.end(), Type) != Predicate.True.end();
      // The bytes are chosen to catch loose tests of the flag: 2 and 0xFF would pass a check for
      // non-zero, and 0x81 and 0xFF would pass a check of the lowest bit. Only 1 may change the
      // answer.
      for (uint8_t Module : {0, 1, 2, 0x81, 0xFF}) {
        // A connected module makes the answer true for every type, even -1 and 901. The byte is
        // printed as an int because a uint8_t would appear in the message as a character.
        EXPECT_EQ(Predicate.pPredicate(Sw(Type), Module), bOwn || Module == 1)
            << Predicate.pName << " " << Type << " button module byte " << int(Module);
      }
    }
  }
}

// A product name function under test, called the same way for each.
struct FS_TEST_NAME_CASE {
  // Held as int32_t because the same row type serves pedals types, wheel types, steering wheel
  // types and the sub type codes.
  int32_t Value;
  // In UTF-8, to compare with the converted name.
  const char* pExpected;
};

// Calls the function on a buffer of its own and returns the name as UTF-8. The checks in here do
// not stop the test, so a failure is reported and a string still comes back for the caller to
// compare.
std::string PrivateNameGet(bool (*pNameGet)(int32_t, FS_WCHAR**), int32_t Value) {
  FS_WCHAR Buffer[FS_PRODUCT_NAME_LENGTH];
  // A buffer of zeros would hide a missing terminator. Filled with 'X', it contains a 0 only where
  // the function wrote one.
  std::fill(std::begin(Buffer), std::end(Buffer), static_cast<FS_WCHAR>('X'));
  // The functions take a pointer to the buffer pointer, so a separate variable is needed.
  // Afterwards it can be compared with Buffer to see whether the function replaced it.
  FS_WCHAR* pBuffer = Buffer;
  const bool bAnswer = pNameGet(Value, &pBuffer);
  EXPECT_TRUE(bAnswer) << "value " << Value;
  // The name goes into the caller's buffer; the pointer stays as it was.
  EXPECT_EQ(pBuffer, Buffer) << "value " << Value;
  // Has to come before the conversion, which is given a bare pointer and no length and would run
  // past the end of a buffer without a 0. The text returned instead matches no expected name, so
  // the row fails.
  if (std::find(std::begin(Buffer), std::end(Buffer), 0) == std::end(Buffer)) {
    return "<unterminated>";
  }
  return FSWideToUtf8(Buffer);
}

// Runs one function over its rows. pFunction is there for the message alone, since a function
// pointer carries no name.
void PrivateNamesCheck(const char* pFunction, bool (*pNameGet)(int32_t, FS_WCHAR**),
                       std::initializer_list<FS_TEST_NAME_CASE> Cases) {
  for (const FS_TEST_NAME_CASE& Case : Cases) {
    EXPECT_EQ(PrivateNameGet(pNameGet, Case.Value), Case.pExpected)
        << pFunction << " " << Case.Value;
  }
}

TEST(FSProductCatalogueTest, PedalsProductNames) {
  PrivateNamesCheck("PedalsProductNameGet",
                    [](int32_t Value, FS_WCHAR** lpOut) {
                      // The name functions take enums of their own, so a lambda casts the value
                      // first. It must capture nothing, or it would not convert to the function
                      // pointer that the helper expects.
                      return PedalsProductNameGet(static_cast<FS_PEDALSTYPE>(Value), lpOut);
                    },
                    {{2, "Analog Pedals"},
                     {3, "ZuviVadad Pedals V3"},
                     {4, "ZOD Elite Pedals LC"},
                     {5, "ZOD Pedals Load Cell Kit"},
                     {6, "ZOD Elite Pedals"},
                     {7, "ZOD Elite Pedals V2"},
                     {0, "Raduvid Pedals"},
                     {1, "Raduvid Pedals"},
                     {8, "Raduvid Pedals"},
                     {-1, "Raduvid Pedals"}});
}

TEST(FSProductCatalogueTest, WheelBaseProductNames) {
  PrivateNamesCheck("WheelBaseProductNameGet",
                    [](int32_t Value, FS_WCHAR** lpOut) {
                      // Types 16 and 17 count as real wheel bases in the predicate table above but
                      // have no name of their own here. They get the same general name as 0 and
                      // 20, and the call still succeeds.
                      return WheelBaseProductNameGet(Wt(Value), lpOut);
                    },
                    {{9, "ZuviVadad Wheel Base V1"},
                     {10, "ZuviVadad Wheel Base V2"},
                     {11, "ZOD Elite Wheel Base"},
                     {12, "ZOD Elite Wheel Base+ (PS4)"},
                     {13, "ZuviVadad Wheel Base V2.5"},
                     {14, "Derave Wheel Base DD1"},
                     {15, "Derave Wheel Base DD2"},
                     {16, "Raduvid Wheel Base"},
                     {17, "Raduvid Wheel Base"},
                     {8, "Raduvid Wheel Base"},
                     {0, "Raduvid Wheel Base"},
                     {20, "Raduvid Wheel Base"}});
}

TEST(FSProductCatalogueTest, WheelRimProductNames) {
  PrivateNamesCheck("WheelRimProductNameGet",
                    [](int32_t Value, FS_WCHAR** lpOut) {
                      // The last argument says that no button module is connected, so the steering
                      // wheel type alone picks the name. Type 13 and the values 0, 1, 23, 24 and
                      // 901 share the general name.
                      return WheelRimProductNameGet(Sw(Value), lpOut, false);
                    },
                    {{2, "ZuviVadad Steering BMW M3 GT2"},
                     {3, "ZuviVadad Steering Wheel Formula V1"},
                     {4, "ZuviVadad Steering Porsche 918 RSR"},
                     {5, "ZuviVadad Steering Universal Hub"},
                     {6, "ZuviVadad Steering Universal Hub for Xbox One"},
                     {7, "ZOD Steering Wheel P1 for Xbox One"},
                     {8, "ZOD Steering Wheel P1 for PlayStation 4"},
                     {9, "ZOD Elite Steering Wheel McLaren GT3 V1.0"},
                     {10, "ZuviVadad Steering Wheel Formula V2"},
                     {11, "ZOD Elite Steering Wheel McLaren GT3 V2"},
                     {12, "Derave Hub"},
                     {13, "Raduvid Steering Wheel"},
                     {14, "ZOD Steering Wheel Universal Hub"},
                     {15, "ZOD Elite Steering Wheel WRC"},
                     {16, "ZuviVadad Steering Wheel BMW V2"},
                     {17, "ZuviVadad Steering Wheel RS"},
                     {18, "ZuviVadad Universal Hub V2"},
                     {19, "ZuviVadad Steering Wheel F1 Esports V2"},
                     {20, "Derave Steering Wheel BMW M4 GT3"},
                     {21, "Derave Button Module Endurance"},
                     {22, "Derave Steering Wheel Bentley"},
                     {0, "Raduvid Steering Wheel"},
                     {1, "Raduvid Steering Wheel"},
                     {23, "Raduvid Steering Wheel"},
                     {24, "Raduvid Steering Wheel"},
                     {901, "Raduvid Steering Wheel"},
                     {-1, "Raduvid Steering Wheel"}});
  // With the button module, its name whatever the steering wheel.
  PrivateNamesCheck("WheelRimProductNameGet with button module",
                    [](int32_t Value, FS_WCHAR** lpOut) {
                      // With the module connected the type is not looked at: even 99, which has no
                      // name in any table, gives the module's name.
                      return WheelRimProductNameGet(Sw(Value), lpOut, true);
                    },
                    {{10, "Button Module Endurance (BME)"},
                     {5, "Button Module Endurance (BME)"},
                     {0, "Button Module Endurance (BME)"},
                     {99, "Button Module Endurance (BME)"}});
}

TEST(FSProductCatalogueTest, WheelRimSubTypeProductNames) {
  // These functions take the int32_t directly and need no lambda. An unknown sub type falls back
  // to the name of the steering wheel family: 0, 4 and 201 give the name that type 3 has in the
  // table above.
  PrivateNamesCheck("WheelRimFormV1TypeProductNameGet", WheelRimFormV1TypeProductNameGet,
                    {{3, "ZuviVadad Steering Wheel Formula Carbon"},
                     {101, "ZuviVadad Steering Wheel Formula Black"},
                     {102, "ZuviVadad Steering Wheel F1 Esports"},
                     {0, "ZuviVadad Steering Wheel Formula V1"},
                     {4, "ZuviVadad Steering Wheel Formula V1"},
                     {201, "ZuviVadad Steering Wheel Formula V1"}});
  // Each function knows its own codes only: 3 has a special name in the V1 function but here falls
  // back to the V2 name, as do 200 and 205 on either side of the known range.
  PrivateNamesCheck("WheelRimFormV2TypeProductNameGet", WheelRimFormV2TypeProductNameGet,
                    {{201, "ZuviVadad Steering Wheel F1 PS4"},
                     {202, "ZuviVadad Steering Wheel F1 2018"},
                     {203, "ZuviVadad Steering Wheel F1 2019"},
                     {204, "ZuviVadad Steering Wheel F1 2020"},
                     {200, "ZuviVadad Steering Wheel Formula V2"},
                     {205, "ZuviVadad Steering Wheel Formula V2"},
                     {3, "ZuviVadad Steering Wheel Formula V2"}});
  // 301 is the one special code; its neighbours 300 and 302 get the name that type 7 has in the
  // general table.
  PrivateNamesCheck("WheelRimP1TypeProductNameGet", WheelRimP1TypeProductNameGet,
                    {{301, "ZOD Elite Steering Wheel P1 for Xbox One"},
                     {300, "ZOD Steering Wheel P1 for Xbox One"},
                     {302, "ZOD Steering Wheel P1 for Xbox One"},
                     {0, "ZOD Steering Wheel P1 for Xbox One"}});
}

// Every name function refuses a null buffer and a null buffer pointer
// without writing anywhere.
TEST(FSProductCatalogueTest, NullBuffersAreRefused) {
  // WheelRimProductNameGet is listed twice, without and with the button module, so that both ways
  // to a name are checked for the null tests.
  bool (*const kNameGets[])(int32_t, FS_WCHAR**) = {
      [](int32_t Value, FS_WCHAR** lpOut) {
        return PedalsProductNameGet(static_cast<FS_PEDALSTYPE>(Value), lpOut);
      },
      [](int32_t Value, FS_WCHAR** lpOut) { return WheelBaseProductNameGet(Wt(Value), lpOut); },
      [](int32_t Value, FS_WCHAR** lpOut) {
        return WheelRimProductNameGet(Sw(Value), lpOut, false);
      },
      [](int32_t Value, FS_WCHAR** lpOut) {
        return WheelRimProductNameGet(Sw(Value), lpOut, true);
      },
      WheelRimFormV1TypeProductNameGet,
      WheelRimFormV2TypeProductNameGet,
      WheelRimP1TypeProductNameGet,
  };
  for (auto* pNameGet : kNameGets) {
    FS_WCHAR* pNull = nullptr;
    // First the buffer pointer itself is null, then the pointer to it. A function that tested them
    // in the wrong order would read through a null pointer in the second call.
    EXPECT_FALSE(pNameGet(2, &pNull));
    EXPECT_EQ(pNull, nullptr);
    EXPECT_FALSE(pNameGet(2, nullptr));
  }
}

// The fixture supplies the trace mask and the captured lines. A suite name of its own is needed
// because GoogleTest does not let TEST and TEST_F share one suite, and the tests above do without
// the fixture.
class FSProductCatalogueTraceTest : public FSSimFixture {};

// Each name function traces its own message when refused, as a failure.
TEST_F(FSProductCatalogueTraceTest, RefusedNameTracesItsMessage) {
  const struct {
    // The qualified name is also the start of the expected message, so it must match the text the
    // function traces.
    const char* pFunction;
    bool (*pNameGet)(int32_t, FS_WCHAR**);
  } kFunctions[] = {
      {"FSUtility::PedalsProductNameGet",
       [](int32_t Value, FS_WCHAR** lpOut) {
         return PedalsProductNameGet(static_cast<FS_PEDALSTYPE>(Value), lpOut);
       }},
      {"FSUtility::WheelBaseProductNameGet",
       [](int32_t Value, FS_WCHAR** lpOut) { return WheelBaseProductNameGet(Wt(Value), lpOut); }},
      {"FSUtility::WheelRimProductNameGet",
       [](int32_t Value, FS_WCHAR** lpOut) {
         return WheelRimProductNameGet(Sw(Value), lpOut, true);
       }},
      {"FSUtility::WheelRimFormV1TypeProductNameGet", WheelRimFormV1TypeProductNameGet},
      {"FSUtility::WheelRimFormV2TypeProductNameGet", WheelRimFormV2TypeProductNameGet},
      {"FSUtility::WheelRimP1TypeProductNameGet", WheelRimP1TypeProductNameGet},
  };
  for (const auto& Function : kFunctions) {
    const std::string Name = Function.pFunction;
    FS_WCHAR* pNull = nullptr;
    // With just the failure bit on, the comparison below expects exactly one line, and it names
    // the pointer that was null: "*lpProductNameOut" for the buffer, "lpProductNameOut" for the
    // pointer to it.
    TraceMaskSet(FS_TRACE_FAILURE);
    EXPECT_FALSE(Function.pNameGet(2, &pNull));
    EXPECT_EQ(TraceLines(),
              std::vector<std::string>{Name + " failed! NULL == *lpProductNameOut\n"});
    // Removes the first message, so that the next comparison sees the second one alone.
    TraceClear();
    EXPECT_FALSE(Function.pNameGet(2, nullptr));
    EXPECT_EQ(TraceLines(),
              std::vector<std::string>{Name + " failed! NULL == lpProductNameOut\n"});

    // Every bit except failure. The call is still refused but traces nothing, so the message
    // belongs to the failure bit and to no other.
    TraceMaskSet(~FS_TRACE_FAILURE);
    EXPECT_FALSE(Function.pNameGet(2, &pNull));
    EXPECT_TRUE(TraceLines().empty()) << Name;
    FS_WCHAR Buffer[FS_PRODUCT_NAME_LENGTH];
    FS_WCHAR* pBuffer = Buffer;
    // With every bit on, a call that succeeds must leave no line at all.
    TraceMaskSet(0xFFFFFFFFu);
    EXPECT_TRUE(Function.pNameGet(2, &pBuffer));
    EXPECT_TRUE(TraceLines().empty()) << Name;
  }
}

}  // namespace
