// Device identification: every row of the product id table, read through
// every operation, plus the recognition and path rules around it.
#include "discovery/FSDeviceIdentification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/FSTrace.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"
#include "support/FSSimFixture.h"

namespace {

using namespace FSUtil::Device;

// What recognition makes of a product id on its first collection. The two accepted kinds are kept
// apart because a wheel base is refused on COL02 and COL03 while an add-on is accepted there too.
enum FS_TEST_ENUMERATED { NotRecognised, AsWheelBase, AsAddOn };
// Product ids are unsigned 16-bit numbers, so -1 cannot be mistaken for one, nor for the 0 that
// means no id was found.
constexpr int kSameId = -1;

// One row of the product id table: the ids First to Last and what each
// operation answers for them.
struct FS_TEST_PRODUCT_ROW {
  uint16_t First;
  // Inclusive; a row for a single id has the same value in both bounds.
  uint16_t Last;
  // Independent of Enumerated: 0x0003 is of unknown type and is still recognised as a wheel base,
  // while 0x0E04 is a known wheel base that is not recognised.
  FS_DEVICE_TYPE Kind;
  const char* pName;
  // A plain number, so that a row also pins the numeric value behind the enumerator. Pedals,
  // shifters and unknown products answer 1 here, whereas PedalsType is 0 for whatever is not a
  // pedal set.
  int WheelType;
  int PedalsType;
  // Bit 0x80 is set in exactly the rows where bExt is true, as in 0xBF against 0x3F. A new row has
  // to keep the two in step.
  FS_DEVICE_CAPS Caps;
  int Motors;
  bool bExt;
  FS_TEST_ENUMERATED Enumerated;
  // The path search has rules of its own, apart from recognition. The path of 0x0E04 yields its id
  // although the product is not recognised, 0x0021 is recognised but yields 0, and 0x0008 to
  // 0x000C all yield 0x0004.
  int PathId;  // kSameId: the path yields the id itself
};

// The test name says which row; ctest shows this beside it.
void PrintTo(const FS_TEST_PRODUCT_ROW& Row, std::ostream* pOut) {
  *pOut << "0x" << std::hex << Row.First << "..0x" << Row.Last << std::dec;
}

constexpr FS_DEVICE_TYPE W = FS_DEVICE_TYPE_WHEELBASE;
constexpr FS_DEVICE_TYPE P = FS_DEVICE_TYPE_PEDALS;
constexpr FS_DEVICE_TYPE S = FS_DEVICE_TYPE_SHIFTER;
constexpr FS_DEVICE_TYPE H = FS_DEVICE_TYPE_HANDBRAKE;
constexpr FS_DEVICE_TYPE U = FS_DEVICE_TYPE_UNKNOWN;

// A range is read only at its ends and its middle, so an id that answers differently from its
// neighbours needs a row to itself. 0x0011 is cut out that way between the ranges ending at 0x0010
// and starting at 0x0012. The order of the rows does not matter, because the test of all other ids
// looks through the whole table.
const FS_TEST_PRODUCT_ROW kProductTable[] = {
    {0x0001, 0x0001, W, "FSDeviceWheelDUD", 10, 0, 0x3F, 2, false, AsWheelBase, kSameId},
    {0x0002, 0x0002, W, "FSDeviceWheelZOD", 11, 0, 0x3F, 2, false, AsWheelBase, kSameId},
    {0x0003, 0x0003, U, "FSDeviceUnknown", 1, 0, 0, 0, false, AsWheelBase, 0},
    {0x0004, 0x0004, W, "FSDeviceWheelDUD", 13, 0, 0xBF, 2, true, AsWheelBase, kSameId},
    {0x0005, 0x0005, W, "FSDeviceWheelZOD", 12, 0, 0xBF, 2, true, AsWheelBase, kSameId},
    {0x0006, 0x0006, W, "FSDeviceWheelDD", 14, 0, 0xB7, 2, true, AsWheelBase, kSameId},
    {0x0007, 0x0007, W, "FSDeviceWheelDD", 15, 0, 0xB7, 2, true, AsWheelBase, kSameId},
    {0x0008, 0x000C, U, "FSDeviceUnknown", 1, 0, 0, 0, false, AsWheelBase, 0x0004},
    {0x000D, 0x0010, U, "FSDeviceUnknown", 1, 0, 0, 0, false, AsWheelBase, 0},
    {0x0012, 0x001F, U, "FSDeviceUnknown", 1, 0, 0, 0, false, AsWheelBase, 0},
    {0x0011, 0x0011, W, "FSDeviceWheelZAV", 1, 0, 0x07, 2, false, AsWheelBase, kSameId},
    {0x0020, 0x0020, W, "FSDeviceWheelDD", 17, 0, 0xB7, 2, true, AsWheelBase, kSameId},
    {0x0021, 0x002F, W, "FSDeviceWheelDD", 1, 0, 0xBF, 2, true, AsWheelBase, 0},
    {0x0030, 0x0063, U, "FSDeviceUnknown", 1, 0, 0, 0, false, AsWheelBase, 0},
    {0x0197, 0x0197, W, "FSDeviceWheelPorsche", 1, 0, 0x07, 2, false, AsWheelBase, kSameId},
    {0x038E, 0x038E, W, "FSDeviceWheelDUD", 9, 0, 0x3F, 2, false, AsWheelBase, kSameId},
    {0x0E03, 0x0E03, W, "FSDeviceWheelZOD", 12, 0, 0x3F, 2, false, AsWheelBase, kSameId},
    {0x0E04, 0x0E04, W, "FSDeviceWheelZOD", 12, 0, 0xBF, 2, true, NotRecognised, kSameId},
    {0x0E05, 0x0E05, W, "FSDeviceWheelDD", 16, 0, 0xB7, 2, true, NotRecognised, kSameId},
    {0x0E06, 0x0E06, W, "FSDeviceWheelDD", 16, 0, 0xBF, 2, true, NotRecognised, kSameId},
    {0x0E07, 0x0E07, W, "FSDeviceWheelDD", 18, 0, 0xB7, 2, true, NotRecognised, kSameId},
    {0x0E08, 0x0E09, W, "FSDeviceWheelZOD", 12, 0, 0xBF, 2, true, NotRecognised, kSameId},
    {0x0E0A, 0x0E30, W, "FSDeviceWheelZOD", 12, 0, 0xBF, 2, true, NotRecognised, 0},
    {0x1839, 0x1839, P, "FSDevicePedalZEZ", 1, 2, 0x02, 1, false, AsAddOn, kSameId},
    {0x183B, 0x183B, P, "FSDevicePedalZEZ", 1, 3, 0x02, 2, false, AsAddOn, kSameId},
    {0x1A92, 0x1A92, S, "FSDeviceShifter", 1, 0, 0, 0, false, AsAddOn, kSameId},
    {0x1A93, 0x1A93, H, "FSDeviceHandbrake", 1, 0, 0, 0, false, AsAddOn, kSameId},
    {0x1A95, 0x1A95, P, "FSDevicePedalZOD", 1, 6, 0, 0, false, AsAddOn, kSameId},
    {0x6204, 0x6204, P, "FSDevicePedalZOD", 1, 4, 0, 0, false, AsAddOn, kSameId},
    {0x6205, 0x6205, P, "FSDevicePedalZOD", 1, 5, 0, 0, false, AsAddOn, kSameId},
    {0x6206, 0x6206, P, "FSDevicePedalZOD", 1, 7, 0, 0, false, AsAddOn, kSameId},
    {0x6E00, 0x6E02, P, "FSDeviceWheelZOD", 1, 0, 0x02, 2, false, NotRecognised, 0},
    {0x6E03, 0x6E05, S, "FSDeviceWheelZOD", 1, 0, 0, 0, false, NotRecognised, 0},
    {0x6E06, 0x6E08, H, "FSDeviceWheelZOD", 1, 0, 0, 0, false, NotRecognised, 0},
};

// The last row of the table: every id that no row names, 0 included.
const FS_TEST_PRODUCT_ROW kAnyOther = {0, 0, U, "FSDeviceUnknown", 1, 0, 0, 0, false,
                                       NotRecognised, 0};

// The format must take exactly one unsigned value. Longer results would be cut at 159 characters;
// the longest text made here, the interface path, has 88.
std::string PrivateFormat(const char* pFormat, unsigned Value) {
  char Text[160];
  std::snprintf(Text, sizeof(Text), pFormat, Value);
  return Text;
}

// Builds an upper-case instance id with the product number padded to four digits. 0x0006 with
// "COL02" gives HID\VID_0EB7&PID_0006&COL02\7&1A2B3C4D&0&0000. The collection text is required,
// since the separator before it is part of the format.
FSWString PrivateInstanceId(uint16_t ProductId, const char* pCollection) {
  char Text[96];
  std::snprintf(Text, sizeof(Text), "HID\\VID_0EB7&PID_%04X&%s\\7&1A2B3C4D&0&0000",
                static_cast<unsigned>(ProductId), pCollection);
  return FSWideFromUtf8(Text);
}

// The product number has to be written in lower case, because the path is searched as it stands:
// 0x0E04 must appear as pid_0e04 to be found. Instance ids, in contrast, are recognised in either
// case.
FSWString PrivateInterfacePath(uint16_t ProductId) {
  return FSWideFromUtf8(PrivateFormat(
      "\\\\?\\hid#vid_0eb7&pid_%04x&col01#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
      ProductId));
}

// Everything the operations answer for one product id. Outputs are preset
// with values no operation answers, so that a missing store shows.
struct FS_TEST_ANSWERS {
  int Kind = 0;
  std::string Name;
  int WheelType = 0;
  int PedalsType = 0;
  FS_DEVICE_CAPS Caps = 0;
  int Motors = 0;
  bool bExt = false;
  bool bRecognised = false;
  bool bWheelBase = false;
  bool bRecognisedCol02 = false;
  bool bRecognisedCol03 = false;
  int PathId = 0;
  bool bAllAnswersTrue = true;  // the bool answers of the four store operations

  // Ties references to the members, so a comparison copies nothing. A new member must be added
  // here too, or operator== would pass over it.
  auto Tied() const {
    return std::tie(Kind, Name, WheelType, PedalsType, Caps, Motors, bExt, bRecognised,
                    bWheelBase, bRecognisedCol02, bRecognisedCol03, PathId, bAllAnswersTrue);
  }
  bool operator==(const FS_TEST_ANSWERS& Other) const { return Tied() == Other.Tied(); }
};

// googletest picks this up by the argument's namespace; without it a mismatch would be shown as
// raw bytes. The stream goes back to decimal after each hexadecimal value, so the numbers that
// follow stay readable.
void PrintTo(const FS_TEST_ANSWERS& A, std::ostream* pOut) {
  *pOut << "{kind " << A.Kind << ", name \"" << A.Name << "\", wheel " << A.WheelType
        << ", pedals " << A.PedalsType << ", caps 0x" << std::hex << A.Caps << std::dec
        << ", motors " << A.Motors << ", ext " << A.bExt << ", recognised " << A.bRecognised
        << " wheelbase " << A.bWheelBase << " col02 " << A.bRecognisedCol02 << " col03 "
        << A.bRecognisedCol03 << ", path 0x" << std::hex << A.PathId << std::dec
        << ", answers " << A.bAllAnswersTrue << "}";
}

// Turns one id into the three forms the operations take: the bare number, instance ids for three
// collections, and an interface path. It needs no simulated world, so the plain tests can call it.
// The 16-bit force query has no place here because it depends on firmware and registry, not on a
// product id.
FS_TEST_ANSWERS PrivateObserve(uint16_t ProductId) {
  FS_TEST_ANSWERS A;
  FS_DEVICE_TYPE Kind = static_cast<FS_DEVICE_TYPE>(77);
  // Each result is and-ed in, so one refusal leaves the flag false for good. The expected side
  // keeps it true, which means that unknown ids must be answered with true as well.
  A.bAllAnswersTrue &= GetDeviceTypeByPID(ProductId, &Kind);
  A.Kind = Kind;

  FS_WCHAR Name[FSUtilCommon::FS_DEVICE_NAME_LENGTH];
  // With no zero left in the array, the terminator found below can only come from the call.
  for (FS_WCHAR& Character : Name) Character = static_cast<FS_WCHAR>('X');
  A.bAllAnswersTrue &= FSUtilCommon::GetDeviceNameByPID(ProductId, Name);
  size_t Length = 0;
  while (Length < FSUtilCommon::FS_DEVICE_NAME_LENGTH && Name[Length] != 0) ++Length;
  // The conversion needs a terminated string and would read beyond the array without one, so it
  // runs only when the bounded scan has found a zero.
  A.Name = Length < FSUtilCommon::FS_DEVICE_NAME_LENGTH ? FSWideToUtf8(Name) : "<unterminated>";

  FS_WHEELTYPE WheelType = static_cast<FS_WHEELTYPE>(77);
  A.bAllAnswersTrue &= GetWheelTypeByPID(ProductId, &WheelType);
  A.WheelType = WheelType;
  A.PedalsType = GetPedalsTypeByPID(ProductId);

  FS_DEVICE_CAPS Caps = 0xDEADBEEF;
  A.bAllAnswersTrue &= GetDeviceCapsByPID(ProductId, &Caps);
  A.Caps = Caps;
  A.Motors = RumbleMotorsCountGetByPID(ProductId);
  A.bExt = IsDeviceExtSupported(ProductId);

  // Starting from true reveals a missing store for add-ons and for refused ids. For wheel bases it
  // cannot, which is why RecognisesByVendorProductAndCollection starts from the opposite of each
  // expected value.
  bool bWheelBase = true;
  A.bRecognised = IsRaduvidDevice(PrivateInstanceId(ProductId, "COL01"), &bWheelBase);
  A.bWheelBase = bWheelBase;
  bool bIgnored = true;
  A.bRecognisedCol02 = IsRaduvidDevice(PrivateInstanceId(ProductId, "COL02"), &bIgnored);
  A.bRecognisedCol03 = IsRaduvidDevice(PrivateInstanceId(ProductId, "COL03"), &bIgnored);

  A.PathId = GetDevicePIDBySymbolicLinkName(PrivateInterfacePath(ProductId).c_str());
  return A;
}

// Works out the recognition answers from Enumerated instead of keeping them in the row.
// AsWheelBase gives true for COL01 and false for the other two, AsAddOn gives true for all three
// with the wheel base flag false, and NotRecognised gives false throughout.
FS_TEST_ANSWERS PrivateExpected(const FS_TEST_PRODUCT_ROW& Row, uint16_t ProductId) {
  FS_TEST_ANSWERS A;
  A.Kind = Row.Kind;
  A.Name = Row.pName;
  A.WheelType = Row.WheelType;
  A.PedalsType = Row.PedalsType;
  A.Caps = Row.Caps;
  A.Motors = Row.Motors;
  A.bExt = Row.bExt;
  A.bRecognised = Row.Enumerated != NotRecognised;
  A.bWheelBase = Row.Enumerated == AsWheelBase;
  // Only a wheel base is refused on its other collections.
  A.bRecognisedCol02 = A.bRecognisedCol03 = Row.Enumerated == AsAddOn;
  // For 0x0005 the row says kSameId and 0x0005 is expected; for 0x000A the row's fixed 0x0004 is.
  A.PathId = Row.PathId == kSameId ? ProductId : Row.PathId;
  return A;
}

class FSProductTableTest : public ::testing::TestWithParam<FS_TEST_PRODUCT_ROW> {};

TEST_P(FSProductTableTest, EveryOperationAnswersItsRow) {
  const FS_TEST_PRODUCT_ROW& Row = GetParam();
  // The sum is formed in int and cannot wrap at 16 bits. The row 0x0008 to 0x000C gives 0x000A;
  // 0x0E08 to 0x0E09 rounds down to its first id, and a row of one id is simply read three times.
  const uint16_t Middle = static_cast<uint16_t>((Row.First + Row.Last) / 2);
  for (uint16_t ProductId : {Row.First, Middle, Row.Last}) {
    SCOPED_TRACE(PrivateFormat("product id 0x%04x", ProductId));
    EXPECT_EQ(PrivateExpected(Row, ProductId), PrivateObserve(ProductId));
  }
}

// The test name comes from First alone, for example Pid0E08 for 0x0E08 to 0x0E09. googletest
// requires distinct names, so no two rows may begin with the same id.
INSTANTIATE_TEST_SUITE_P(Rows, FSProductTableTest, ::testing::ValuesIn(kProductTable),
                         [](const ::testing::TestParamInfo<FS_TEST_PRODUCT_ROW>& Info) {
                           return PrivateFormat("Pid%04X", Info.param.First);
                         });

// The table's last row, over the whole id space: every id that no row names
// is unknown in every respect.
TEST(FSDeviceIdentificationTest, EveryOtherIdIsUnknown) {
  std::vector<unsigned> Mismatches;
  // The counter must be wider than the ids: a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (unsigned Id = 0; Id <= 0xFFFF; ++Id) {
    bool bInTable = false;
    for (const FS_TEST_PRODUCT_ROW& Row : kProductTable) {
      bInTable |= Id >= Row.First && Id <= Row.Last;
    }
    if (bInTable) continue;
    const uint16_t ProductId = static_cast<uint16_t>(Id);
    if (!(PrivateObserve(ProductId) == PrivateExpected(kAnyOther, ProductId))) {
      // Collected instead of asserted on the spot, so that a wide change gives one message with a
      // count and an example, not thousands of failures.
      Mismatches.push_back(Id);
    }
  }
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty vector.
  ASSERT_TRUE(Mismatches.empty()) << Mismatches.size() << " ids differ, the first 0x" << std::hex
                                  << Mismatches.front() << ": "
                                  << ::testing::PrintToString(PrivateObserve(
                                         static_cast<uint16_t>(Mismatches.front())));
}

// The extension flag is set for exactly the ids with the extended
// collections, and bit 0x40 never.
TEST(FSDeviceIdentificationTest, ExtFlagMatchesExtendedCollections) {
  for (unsigned Id = 0; Id <= 0xFFFF; ++Id) {
    FS_DEVICE_CAPS Caps = 0;
    ASSERT_TRUE(GetDeviceCapsByPID(static_cast<uint16_t>(Id), &Caps));
    // The two operations are compared with each other and not with the table, which also covers
    // the ids inside a range that the row test does not sample.
    ASSERT_EQ((Caps & FS_DEVICE_CAPS_DEVICE_EXT) != 0,
              IsDeviceExtSupported(static_cast<uint16_t>(Id)))
        << "id 0x" << std::hex << Id;
    ASSERT_EQ(Caps & 0x40u, 0u) << "id 0x" << std::hex << Id;
  }
}

struct FS_TEST_INSTANCE_CASE {
  const char* pInstanceId;
  bool bRecognised;
  bool bWheelBase;
};

TEST(FSDeviceIdentificationTest, RecognisesByVendorProductAndCollection) {
  // 0x0001 and 0x1A92 are recognised under vendor 0EB7, so the lines with 046D fail on the vendor
  // alone. The 0E03 lines change only collection or letter case.
  const FS_TEST_INSTANCE_CASE kCases[] = {
      {"HID\\VID_0EB7&PID_0E03&COL01\\7&1A2B3C4D&0&0000", true, true},
      {"HID\\VID_0EB7&PID_0E03&COL02\\7&1A2B3C4D&0&0001", false, false},
      {"hid\\vid_0eb7&pid_0e03&col01\\7&1a2b3c4d&0&0000", true, true},
      // Without any collection part a wheel base is still itself.
      {"HID\\VID_0EB7&PID_0006\\7&1A2B3C4D&0&0000", true, true},
      {"HID\\VID_0EB7&PID_1A92\\7&1A2B3C4D&0&0000", true, false},
      {"HID\\VID_0EB7&PID_1A92&COL02\\7&1A2B3C4D&0&0001", true, false},
      {"HID\\VID_0EB7&PID_0E04&COL01\\7&1A2B3C4D&0&0000", false, false},
      {"HID\\VID_0EB7&PID_0021&COL01\\7&1A2B3C4D&0&0000", true, true},
      // The vendor text is part of every pattern.
      {"HID\\VID_046D&PID_0001&COL01\\7&1A2B3C4D&0&0000", false, false},
      {"HID\\VID_046D&PID_1A92\\7&1A2B3C4D&0&0000", false, false},
      {"USB\\VID_0EB7&PID_0064\\0123456789", false, false},
      {"", false, false},
  };
  for (const FS_TEST_INSTANCE_CASE& Case : kCases) {
    SCOPED_TRACE(Case.pInstanceId);
    // Starting from the opposite value, the check passes only if the call stores the flag, even
    // for an id it refuses or an empty one.
    bool bWheelBase = !Case.bWheelBase;
    EXPECT_EQ(IsRaduvidDevice(FSWideFromUtf8(Case.pInstanceId), &bWheelBase), Case.bRecognised);
    EXPECT_EQ(bWheelBase, Case.bWheelBase);
  }
}

// Unlike the outputs in NullOutputsAreRefused, this one is optional. A null pointer merely drops
// the flag, and the collection rule still refuses the base on COL03.
TEST(FSDeviceIdentificationTest, RecognitionWithoutWheelBaseOutput) {
  EXPECT_TRUE(IsRaduvidDevice(PrivateInstanceId(0x0006, "COL01"), nullptr));
  EXPECT_TRUE(IsRaduvidDevice(PrivateInstanceId(0x183B, "COL01"), nullptr));
  EXPECT_FALSE(IsRaduvidDevice(PrivateInstanceId(0x0006, "COL03"), nullptr));
}

struct FS_TEST_PATH_CASE {
  const char* pPath;
  uint16_t ProductId;
};

TEST(FSDeviceIdentificationTest, ReadsProductIdFromPathAsWritten) {
  // Two cases hold two known ids each, to fix the order of the search: 0x0001 is tried before
  // 0x0004 and 0x0E04 before 0x1A93, so each wins although it stands second in the text.
  const FS_TEST_PATH_CASE kCases[] = {
      {"\\\\?\\hid#vid_0eb7&pid_000b&col01#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-"
       "001111000030}",
       0x0004},
      // Searched as written: an upper-case path names nothing.
      {"\\\\?\\HID#VID_0EB7&PID_0004&COL01#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-"
       "001111000030}",
       0},
      {"\\\\?\\hid#vid_046d&pid_0001&col01#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-"
       "001111000030}",
       0},
      // The search order decides, not the position in the path.
      {"vid_0eb7&pid_0004 vid_0eb7&pid_0001", 0x0001},
      {"vid_0eb7&pid_1a93 vid_0eb7&pid_0e04", 0x0E04},
      {"", 0},
  };
  for (const FS_TEST_PATH_CASE& Case : kCases) {
    EXPECT_EQ(GetDevicePIDBySymbolicLinkName(FSWideFromUtf8(Case.pPath).c_str()), Case.ProductId)
        << Case.pPath;
  }
}

TEST(FSDeviceIdentificationTest, NullOutputsAreRefused) {
  // Here 0 is the only sign of refusal, the same answer as for a path without a known id. The
  // other operations return false, and as 0x0004 is a known product, only the null pointer can be
  // the cause.
  EXPECT_EQ(GetDevicePIDBySymbolicLinkName(nullptr), 0);
  EXPECT_FALSE(GetDeviceCapsByPID(0x0004, nullptr));
  EXPECT_FALSE(GetWheelTypeByPID(0x0004, nullptr));
  EXPECT_FALSE(GetDeviceTypeByPID(0x0004, nullptr));
  EXPECT_FALSE(FSUtilCommon::GetDeviceNameByPID(0x0004, nullptr));
}

// Trace and registry: a simulated world with the trace captured.
class FSDeviceIdentificationSimTest : public FSSimFixture {
 protected:
  // Runs Call under the mask and answers the lines it traced.
  std::vector<std::string> PrivateTracedBy(uint32_t Mask, const std::function<void()>& Call) {
    // Callers compare complete lists over several rounds, so they rely on this step also emptying
    // the captured trace.
    TraceMaskSet(Mask);
    Call();
    return TraceLines();
  }

  // Stores the switch that Is16bitConstantForceSupported reads, in the simulated registry. A test
  // that does not call this leaves the value absent, which is a case of its own.
  void PrivateModeWrite(uint32_t Value) {
    m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE,
                                    FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel"),
                                    FS_WTEXT("FFB8BitMode"), Value);
  }

  // Matches a whole line anywhere in the trace, so other failures traced around it do not disturb
  // the check.
  bool PrivateTraced(const std::string& Line) const {
    const std::vector<std::string> Lines = TraceLines();
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }
};

// Each refusal writes exactly its message, as a failure and only as one.
TEST_F(FSDeviceIdentificationSimTest, RefusalsTraceTheirMessageAsFailures) {
  // Texts are compared whole, line end included: the collection message has none, while the
  // null-output messages end in a newline.
  const struct {
    std::function<void()> Call;
    const char* pMessage;
  } kCases[] = {
      {[] { GetDevicePIDBySymbolicLinkName(nullptr); },
       "FSUtil::Device::GetDevicePIDBySymbolicLinkName failed! NULL == m_HidSymbolicLink\n"},
      {[] { GetDeviceCapsByPID(0x0004, nullptr); },
       "FSUtil::Device::GetDeviceCapsByPID failed! NULL == pDevCapsOut\n"},
      {[] { GetWheelTypeByPID(0x0004, nullptr); },
       "FSUtil::Device::GetWheelTypeByPID failed! NULL == pWheelTypeOut\n"},
      {[] { GetDeviceTypeByPID(0x0004, nullptr); },
       "FSUtil::Device::GetDeviceTypeByPID failed! NULL == pDeviceTypeOut\n"},
      {[] { FSUtilCommon::GetDeviceNameByPID(0x0004, nullptr); },
       "FSUtilCommon::GetDeviceNameByPID failed! NULL == lpDeviceNameOut\n"},
      {[] {
         bool bWheelBase = false;
         IsRaduvidDevice(PrivateInstanceId(0x0E03, "COL02"), &bWheelBase);
       },
       "FSUtil::Device::IsRaduvidDevice col02/col03 found!"},
      {[] { IsRaduvidDevice(PrivateInstanceId(0x0021, "COL03"), nullptr); },
       "FSUtil::Device::IsRaduvidDevice col02/col03 found!"},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(PrivateTracedBy(FS_TRACE_FAILURE, Case.Call),
              std::vector<std::string>{Case.pMessage});
    // The complement opens each mask bit except the failure one, so a message that is also sent on
    // another channel would show up here.
    EXPECT_TRUE(PrivateTracedBy(~FS_TRACE_FAILURE, Case.Call).empty()) << Case.pMessage;
  }
}

// Answers given without complaint trace nothing, the collection rule's
// add-ons included.
TEST_F(FSDeviceIdentificationSimTest, OrdinaryAnswersTraceNothing) {
  const std::vector<std::string> Lines = PrivateTracedBy(0xFFFFFFFFu, [] {
    bool bWheelBase = false;
    IsRaduvidDevice(PrivateInstanceId(0x0E03, "COL01"), &bWheelBase);
    IsRaduvidDevice(PrivateInstanceId(0x1A92, "COL02"), &bWheelBase);
    // 0x0E04 is refused for its product id, so COL02 brings no message as it does for 0x0E03.
    IsRaduvidDevice(PrivateInstanceId(0x0E04, "COL02"), &bWheelBase);
    FS_DEVICE_CAPS Caps = 0;
    // Id 0 is unknown, and that counts as an ordinary answer, not as a failure.
    GetDeviceCapsByPID(0, &Caps);
    FS_WHEELTYPE WheelType = FS_WHEELTYPE_UNINITIALIZED;
    GetWheelTypeByPID(0, &WheelType);
    FS_WCHAR Name[FSUtilCommon::FS_DEVICE_NAME_LENGTH];
    FSUtilCommon::GetDeviceNameByPID(0, Name);
    GetDevicePIDBySymbolicLinkName(PrivateInterfacePath(0x0006).c_str());
  });
  EXPECT_TRUE(Lines.empty()) << Lines.front();
}

TEST_F(FSDeviceIdentificationSimTest, SixteenBitForceFromFirmware664WhenModeIsZero) {
  PrivateModeWrite(0);
  TraceMaskSet(0xFFFFFFFFu);
  EXPECT_TRUE(Is16bitConstantForceSupported(664));
  EXPECT_TRUE(Is16bitConstantForceSupported(100000));
  EXPECT_FALSE(Is16bitConstantForceSupported(663));
  EXPECT_FALSE(Is16bitConstantForceSupported(0));
  // The version is compared as a signed number; read as unsigned, -664 would be 4294966632 and
  // would pass the limit of 664.
  EXPECT_FALSE(Is16bitConstantForceSupported(-664));
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FSDeviceIdentificationSimTest, SixteenBitForceFromFirmware664WhenModeIsAbsent) {
  TraceMaskSet(FS_TRACE_FAILURE);
  // Nothing has written the switch, so reading it fails and is traced. The firmware limit then
  // decides just as it does for mode 0.
  EXPECT_TRUE(Is16bitConstantForceSupported(664));
  EXPECT_TRUE(
      PrivateTraced("FSUtil::Device::Is16bitConstantForceSupported RegistryKeyGet FFB8BitMode "
                    "Failed!"));
  TraceClear();
  // The registry is read even for a firmware that is too old, so 663 traces the same line.
  EXPECT_FALSE(Is16bitConstantForceSupported(663));
  EXPECT_TRUE(
      PrivateTraced("FSUtil::Device::Is16bitConstantForceSupported RegistryKeyGet FFB8BitMode "
                    "Failed!"));
}

TEST_F(FSDeviceIdentificationSimTest, AnyEightBitModeRefusesSixteenBitForce) {
  // Every nonzero value has to refuse. 0x100 has an empty low byte and 0xFFFFFFFF is -1 as an int,
  // so looking at one byte or for positive numbers only would fail here.
  for (uint32_t Mode : {1u, 2u, 0x100u, 0xFFFFFFFFu}) {
    PrivateModeWrite(Mode);
    TraceMaskSet(FS_TRACE_FAILURE);
    EXPECT_FALSE(Is16bitConstantForceSupported(664)) << "mode " << Mode;
    EXPECT_FALSE(Is16bitConstantForceSupported(100000)) << "mode " << Mode;
    // The parentheses build a vector of two equal lines, one for each query. The mode is printed
    // as a signed int, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ(TraceLines(),
              std::vector<std::string>(
                  2, "FSUtil::Device::Is16bitConstantForceSupported FFB8BitMode:" +
                         std::to_string(static_cast<int>(Mode))));
  }
}

// The switch is read afresh on every query.
TEST_F(FSDeviceIdentificationSimTest, EightBitModeIsReadOnEveryQuery) {
  // Firmware 700 is above the limit, so the switch alone changes the answer. A value cached from
  // the first query would fail the second, and one cached from the second would fail the third.
  PrivateModeWrite(1);
  EXPECT_FALSE(Is16bitConstantForceSupported(700));
  PrivateModeWrite(0);
  EXPECT_TRUE(Is16bitConstantForceSupported(700));
  PrivateModeWrite(1);
  EXPECT_FALSE(Is16bitConstantForceSupported(700));
}

}  // namespace
