/*
 * Tests the path from JSON rig text, a rig file or a setting to a simulated world of devices and
 * registry values, and back to text. Most of the loading tests follow one pattern: build a world,
 * compare its devices and values with the rig, write it out, load that text again and compare once
 * more. Rigs that cannot be loaded must give no world and a message that names the faulty field or
 * file. Devices are indexed from 0, collections from 1.
 */
#include "platform/sim/FSSimRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"

namespace {

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }
std::string U(const FSWString& Text) { return FSWideToUtf8(Text); }

const FS_HKEY HKLM = FS_SYS_HKEY_LOCAL_MACHINE;

// A failed read is reported here with the value's name, and the test goes on, because EXPECT_TRUE
// does not return. The odd start value then makes a comparison against a small expected number in
// the caller fail as well, if the read left it untouched.
uint32_t Dword(const FSSimWorld& World, int Device, const char* pName) {
  uint32_t Value = 0xDEADBEEF;
  EXPECT_TRUE(World.HardwareDwordGet(Device, W(pName), &Value)) << pName;
  return Value;
}

// A file that is removed at the end of the test.
class FSTempFile {
 public:
  // The test's name plus this object's address keep two files that are alive at once apart.
  // current_test_info() is null outside a running test, so create the object inside a test body.
  explicit FSTempFile(const std::string& Content) {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    m_Path = (std::filesystem::temp_directory_path() /
              (std::string("raduvid-rig-") + pInfo->name() + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(this)) + ".json"))
                 .string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test can open it. Binary mode keeps the line ends as they are in Content.
    std::ofstream(m_Path, std::ios::binary) << Content;
  }
  ~FSTempFile() { std::remove(m_Path.c_str()); }
  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

// Shared by the two ways of getting the default rig. An ASSERT in here leaves just this function,
// so the calling test carries on after a failure.
void ExpectDefaultRig(const FSSimWorld& World) {
  // Has to stop on a wrong count, since the lines below index devices 0 and 1.
  ASSERT_EQ(2, World.DeviceCountGet());
  EXPECT_EQ(0x0006, World.ProductIdGet(0));
  EXPECT_EQ(3, World.CollectionCountGet(0));
  EXPECT_EQ(0x6205, World.ProductIdGet(1));
  EXPECT_EQ(1, World.CollectionCountGet(1));
  EXPECT_TRUE(World.FilterDriverPresentGet());

  EXPECT_EQ(15u, Dword(World, 0, "WheelType"));
  EXPECT_EQ(20u, Dword(World, 0, "RimType"));
  EXPECT_EQ(0u, Dword(World, 0, "BaseType"));
  EXPECT_GE(Dword(World, 0, "FirmwareVersion"), 690u);
  // The results are dropped on purpose: Dword itself expects the value to exist, and the rig is
  // free to choose the number.
  for (const char* pName : {"SystemConfig", "SystemConfigExt", "FirmwareVersionMotor",
                            "FirmwareVersionRim", "WheelRotation", "CombinedPedals"})
    Dword(World, 0, pName);
  FS_REGISTRY_VALUE Report;
  ASSERT_TRUE(World.HardwareValueGet(0, W("SystemReport"), &Report));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_BINARY), Report.Type);
  EXPECT_EQ(64u, Report.Data.size());

  FS_REGISTRY_VALUE Mask;
  ASSERT_TRUE(World.Registry().ValueRead(HKLM, W("SOFTWARE\\Raduvid Rezev AG"),
                                         W("DebugLevelUnifiedSdk"), &Mask));
  // A DWORD is held as four bytes, so a mask of 0 is four zero bytes, not an empty value.
  EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 0}), Mask.Data);
  // The base keeps machine-wide copies of its settings; they agree.
  FS_REGISTRY_VALUE Combined;
  ASSERT_TRUE(World.Registry().ValueRead(HKLM, W("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel"),
                                         W("CombinedPedals"), &Combined));
  // The lowest byte comes first, so Data[0] equals the whole number as long as it is below 256.
  EXPECT_EQ(Dword(World, 0, "CombinedPedals"), Combined.Data[0]);
}

TEST(FSSimRigTest, DefaultRigIsTheDirectDriveBaseAndPedals) {
  std::shared_ptr<FSSimWorld> pWorld = FSSimRig::DefaultWorldCreate();
  ASSERT_TRUE(pWorld);
  ExpectDefaultRig(*pWorld);
  std::string Error;
  // The word "default" as a setting must lead to the same rig as the direct call, so the same
  // checks run on it.
  std::shared_ptr<FSSimWorld> pSetting = FSSimulation::WorldFromSetting("default", &Error);
  ASSERT_TRUE(pSetting) << Error;
  ExpectDefaultRig(*pSetting);
  // The text is a rig like any other.
  ASSERT_TRUE(FSSimRig::WorldFromText(FSSimRig::DefaultRigText(), &Error)) << Error;
}

TEST(FSSimRigTest, ReportLengthsAndRateLimitComeFromTheRigAndGoBackIntoIt) {
  const std::string Text = R"({"devices": [
      {"productId": "0x0006", "rateLimit": 500,
       "reportLengths": [{"input": 16}, {}, {"input": 64, "output": 32}]},
      {"productId": "0x1A92"}]})";
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = FSSimRig::WorldFromText(Text, &Error);
  ASSERT_TRUE(pWorld) << Error;
  // The list in the rig starts at 0 but collections start at 1: its first object, which gives just
  // an input of 16, sets collection 1 to 16 and 8. The empty second object leaves collection 2 at
  // 8 and 8. Device 1 has no list and keeps its own defaults, 32 and 8.
  const struct {
    int Device, Collection;
    uint32_t Input, Output;
  } kLengths[] = {{0, 1, 16, 8}, {0, 2, 8, 8}, {0, 3, 64, 32}, {1, 1, 32, 8}};
  // Run on the loaded world and again on the copy made from its saved text, so a field that the
  // writer drops or misplaces fails the second time.
  const auto Expect = [&](const FSSimWorld& World) {
    for (const auto& Case : kLengths) {
      SCOPED_TRACE(testing::Message() << Case.Device << "/" << Case.Collection);
      EXPECT_EQ(Case.Input, World.ReportLengthsGet(Case.Device, Case.Collection).Input);
      EXPECT_EQ(Case.Output, World.ReportLengthsGet(Case.Device, Case.Collection).Output);
    }
    EXPECT_EQ(500u, World.DeviceDescGet(0).RateLimit);
    EXPECT_EQ(0u, World.DeviceDescGet(1).RateLimit);
  };
  Expect(*pWorld);
  const std::string Saved = FSSimRig::RigTextFromWorld(*pWorld);
  std::shared_ptr<FSSimWorld> pCopy = FSSimRig::WorldFromText(Saved, &Error);
  ASSERT_TRUE(pCopy) << Error << "\n" << Saved;
  Expect(*pCopy);
  // The shifter, with the default lengths and no limit, writes neither.
  const size_t First = Saved.find("reportLengths");
  EXPECT_NE(std::string::npos, First);
  // Searching on from just past the first hit finds a second list if the writer gave one to device
  // 1.
  EXPECT_EQ(std::string::npos, Saved.find("reportLengths", First + 1));
  EXPECT_EQ(std::string::npos, Saved.find("\"rateLimit\": 0"));
}

// Device 1 shows how a device without a limit is stored: its RateLimit is 0, the same as when the
// rig leaves the field out.
TEST(FSSimRigTest, TheDefaultRigsBaseTakesAReportAMillisecond) {
  std::shared_ptr<FSSimWorld> pWorld = FSSimRig::DefaultWorldCreate();
  EXPECT_EQ(FS_SIM_FULL_SPEED_REPORTS_PER_SECOND, pWorld->DeviceDescGet(0).RateLimit);
  EXPECT_EQ(0u, pWorld->DeviceDescGet(1).RateLimit);
}

TEST(FSSimRigTest, ExampleRigFileOfTheRepositoryLoads) {
  // The first parent_path() strips the file name, leaving tests/platform/sim; the other three
  // climb over sim, platform and tests to the root of the repository. Moving this test to another
  // depth means changing the number of steps, and the source tree has to be there when the test
  // runs.
  const std::filesystem::path Source(__FILE__);
  const std::filesystem::path Example =
      Source.parent_path().parent_path().parent_path().parent_path() / "scripts" / "rigs" /
      "example-rig.json";
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = FSSimRig::WorldFromFile(Example.string(), &Error);
  ASSERT_TRUE(pWorld) << Error;
  // A lower bound, so the example may gain devices; the first one has to stay a base with three
  // collections and WheelType 15.
  EXPECT_GE(pWorld->DeviceCountGet(), 2);
  EXPECT_EQ(3, pWorld->CollectionCountGet(0));
  EXPECT_EQ(15u, Dword(*pWorld, 0, "WheelType"));
  // And as the setting names it.
  ASSERT_TRUE(FSSimulation::WorldFromSetting(Example.string(), &Error)) << Error;
}

TEST(FSSimRigTest, RigTextAndFileCarryEveryKindOfValue) {
  const std::string Text = R"({
    "description": "test rig",
    "filterDriver": false,
    "devices": [
      {"productId": "0x0E05", "collections": 3, "instance": "9&ABCDEF01&0",
       "hardwareKey": {"WheelType": 18, "Negative": -2, "Name": "Bentley \u00e9",
                       "SystemReport": {"binary": "00 11 22 33,44:55-66 7788"},
                       "Odd": {"type": 7, "binary": "01 00"}}},
      {"productId": "6205", "present": false},
      {"productId": "1a92", "vendorId": "0x046D", "hardwareKeyPath": "SYSTEM\\Shifter",
       "interfacePaths": ["\\\\?\\hid#raw"], "instanceIds": ["HID\\RAW"]}
    ],
    "registry": {
      "SOFTWARE\\Raduvid Rezev AG\\ZEZ": {"BrakeMultiplier": 4294967295},
      "SOFTWARE\\Empty": {}
    }
  })";
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = FSSimRig::WorldFromText(Text, &Error);
  ASSERT_TRUE(pWorld) << Error;
  const FSSimWorld& World = *pWorld;
  EXPECT_FALSE(World.FilterDriverPresentGet());
  ASSERT_EQ(3, World.DeviceCountGet());
  // The collection number appears twice: as COL02, counted from 1, and as the ending 0001, counted
  // from 0. The part between them is the rig's "instance" text.
  EXPECT_EQ("HID\\VID_0EB7&PID_0E05&COL02\\9&ABCDEF01&0&0001", U(World.InstanceIdGet(0, 2)));
  EXPECT_EQ(18u, Dword(World, 0, "WheelType"));
  // Negative numbers are stored in two's complement: -2 is 4294967296 - 2, or 0xFFFFFFFE.
  EXPECT_EQ(0xFFFFFFFEu, Dword(World, 0, "Negative"));
  FS_REGISTRY_VALUE Value;
  ASSERT_TRUE(World.HardwareValueGet(0, W("Name"), &Value));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_SZ), Value.Type);
  // Text becomes UTF-16 with the low byte first and a closing zero unit: nine characters and the
  // terminator make 20 bytes, and the accented letter is E9 00.
  const std::vector<uint8_t> Sz = {'B', 0, 'e', 0, 'n', 0, 't', 0, 'l', 0, 'e', 0,
                                   'y', 0, ' ', 0, 0xE9, 0, 0, 0};
  EXPECT_EQ(Sz, Value.Data);
  ASSERT_TRUE(World.HardwareValueGet(0, W("SystemReport"), &Value));
  // Spaces, commas, colons and dashes between the digits are skipped, and "7788" without a
  // separator still gives two bytes, so the text yields nine.
  EXPECT_EQ(std::vector<uint8_t>({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
            Value.Data);
  ASSERT_TRUE(World.HardwareValueGet(0, W("Odd"), &Value));
  // With an explicit type the number is kept as written, instead of the binary type that a plain
  // "binary" object gets.
  EXPECT_EQ(7u, Value.Type);
  // An absent device still counts and keeps its index, so the shifter stays device 2. Its id also
  // shows that hex text needs no 0x in front.
  EXPECT_FALSE(World.DevicePresentGet(1));
  EXPECT_EQ(0x6205, World.ProductIdGet(1));
  // This device names no instance and gets a default one. The id and path listed in the rig are
  // used word for word, the first entry of each list going to collection 1.
  EXPECT_EQ("7&1C2D3E4F&0", U(World.DeviceDescGet(2).InstancePart));
  EXPECT_EQ("HID\\RAW", U(World.InstanceIdGet(2, 1)));
  EXPECT_EQ("\\\\?\\hid#raw", U(World.InterfacePathGet(2, 1)));
  EXPECT_EQ("SYSTEM\\Shifter", U(World.HardwareKeyPathGet(2)));
  ASSERT_TRUE(World.Registry().ValueRead(HKLM, W("SOFTWARE\\Raduvid Rezev AG\\ZEZ"),
                                         W("BrakeMultiplier"), &Value));
  // The largest number a DWORD can hold; one more, 4294967296, is refused in the test of malformed
  // rigs.
  EXPECT_EQ(std::vector<uint8_t>({0xFF, 0xFF, 0xFF, 0xFF}), Value.Data);
  // A key without values must still be created, although it has no value to carry it.
  EXPECT_TRUE(World.Registry().KeyExists(HKLM, W("SOFTWARE\\Empty")));

  // Written out and read back from a file, the world is the same, and
  // writes out the same again.
  const std::string Saved = FSSimRig::RigTextFromWorld(World);
  FSTempFile File(Saved);
  std::shared_ptr<FSSimWorld> pCopy = FSSimRig::WorldFromFile(File.Path(), &Error);
  ASSERT_TRUE(pCopy) << Error << "\n" << Saved;
  // Equal text shows that loading loses nothing the writer puts out. It cannot show what the
  // writer itself leaves out, so the worlds are compared directly below.
  EXPECT_EQ(Saved, FSSimRig::RigTextFromWorld(*pCopy));
  ASSERT_EQ(World.DeviceCountGet(), pCopy->DeviceCountGet());
  for (int d = 0; d < World.DeviceCountGet(); ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(World.DevicePresentGet(d), pCopy->DevicePresentGet(d));
    EXPECT_EQ(U(World.HardwareKeyPathGet(d)), U(pCopy->HardwareKeyPathGet(d)));
    for (int c = 1; c <= World.CollectionCountGet(d); ++c) {
      EXPECT_EQ(U(World.InstanceIdGet(d, c)), U(pCopy->InstanceIdGet(d, c)));
      EXPECT_EQ(U(World.InterfacePathGet(d, c)), U(pCopy->InterfacePathGet(d, c)));
    }
  }
  // The snapshots are compared position by position, so both registries have to list their values
  // in the same order. The size check comes first because After is indexed with Before's range.
  const auto Before = World.Registry().Snapshot();
  const auto After = pCopy->Registry().Snapshot();
  ASSERT_EQ(Before.size(), After.size());
  for (size_t i = 0; i < Before.size(); ++i) {
    EXPECT_EQ(U(Before[i].KeyPath), U(After[i].KeyPath));
    EXPECT_EQ(U(Before[i].ValueName), U(After[i].ValueName));
    EXPECT_EQ(Before[i].Value.Type, After[i].Value.Type);
    EXPECT_EQ(Before[i].Value.Data, After[i].Value.Data);
  }
}

// This world was never a rig: its paths were generated by DeviceAdd and have to survive being
// written out and loaded, next to the values set by calls.
TEST(FSSimRigTest, WorldBuiltInCodeWritesOutAsARig) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  World.HardwareDwordSet(Base, W("WheelType"), 15);
  World.DeviceAdd(0x6205);
  World.Registry().DwordWrite(HKLM, W("SOFTWARE\\Raduvid Rezev AG"), W("DebugLevelUnifiedSdk"), 3);
  std::string Error;
  std::shared_ptr<FSSimWorld> pCopy = FSSimRig::WorldFromText(FSSimRig::RigTextFromWorld(World), &Error);
  ASSERT_TRUE(pCopy) << Error;
  EXPECT_EQ(U(World.InterfacePathGet(1, 1)), U(pCopy->InterfacePathGet(1, 1)));
  EXPECT_EQ(15u, Dword(*pCopy, 0, "WheelType"));
  EXPECT_TRUE(pCopy->Registry().ValueRead(HKLM, W("SOFTWARE\\Raduvid Rezev AG"),
                                          W("DebugLevelUnifiedSdk"), nullptr));
}

TEST(FSSimRigTest, MalformedRigsAreRefusedSayingWhatIsWrong) {
  // pMessage is a piece to be found in the error, not the whole of it, so the wording around it
  // may change.
  struct Case {
    const char* pText;
    const char* pMessage;
  };
  // The messages lead to the culprit by its path: in the rig with two bases the bad value belongs
  // to the second, hence devices[1].hardwareKey.WheelType. Several cases sit just outside a limit,
  // such as 4294967296 for a DWORD, 4097 for a report length and -1 for a rate. A bare 6205 is
  // refused as an id because JSON numbers are decimal, and that one would be 0x183D.
  const Case Cases[] = {
      {"{\"devices\": [", "bad JSON"},
      {"[]", "rig: expected an object"},
      {"{\"device\": []}", "rig: unknown field \"device\""},
      {"{\"devices\": {}}", "devices: expected a list"},
      {"{\"devices\": [{}]}", "devices[0]: \"productId\" is missing"},
      {"{\"devices\": [{\"productId\": \"wheel\"}]}", "devices[0].productId: \"wheel\" is not"},
      {"{\"devices\": [{\"productId\": \"0x12345\"}]}", "devices[0].productId: \"0x12345\""},
      {"{\"devices\": [{\"productId\": true}]}", "devices[0].productId: expected hex text"},
      {"{\"devices\": [{\"productId\": 6205}]}",
       "devices[0].productId: write the id as hex text (e.g. \"0x6205\")"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"colour\": 1}]}", "devices[0]: unknown field \"colour\""},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"collections\": 0}]}", "devices[0].collections: 0 is out of range"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"collections\": \"3\"}]}",
       "devices[0].collections: expected a whole number, got string"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"present\": 1}]}", "devices[0].present: expected true or false"},
      {"{\"devices\": [{\"productId\": \"0x0006\"}, {\"productId\": \"0x0006\", \"hardwareKey\": {\"WheelType\": true}}]}",
       "devices[1].hardwareKey.WheelType: a value is a number"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"hardwareKey\": {\"W\": 1.5}}]}",
       "devices[0].hardwareKey.W: expected a whole number"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"hardwareKey\": {\"W\": 4294967296}}]}",
       "devices[0].hardwareKey.W: 4294967296 is out of range"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"hardwareKey\": {\"R\": {\"binary\": \"0 1\"}}}]}",
       "devices[0].hardwareKey.R.binary: odd number of hex digits"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"hardwareKey\": {\"R\": {\"binary\": \"0g\"}}}]}",
       "devices[0].hardwareKey.R.binary: \"g\" is not a hex digit"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"hardwareKey\": {\"R\": {\"binary\": \"00\", \"size\": 1}}}]}",
       "devices[0].hardwareKey.R: unknown field \"size\""},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"hardwareKey\": []}]}",
       "devices[0].hardwareKey: expected an object"},
      {"{\"registry\": []}", "registry: expected an object"},
      {"{\"registry\": {\"SOFTWARE\": 1}}", "registry.\"SOFTWARE\": expected an object"},
      {"{\"registry\": {\"SOFTWARE\": {\"V\": null}}}", "registry.\"SOFTWARE\".V: a value is"},
      {"{\"registry\": {\"\": {}}}", "a key path is needed"},
      {"{\"filterDriver\": \"yes\"}", "filterDriver: expected true or false"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"reportLengths\": {}}]}",
       "devices[0].reportLengths: expected a list"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"reportLengths\": [8]}]}",
       "devices[0].reportLengths[0]: expected an object"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"reportLengths\": [{\"in\": 8}]}]}",
       "devices[0].reportLengths[0]: unknown field \"in\""},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"reportLengths\": [{}, {\"output\": 0}]}]}",
       "devices[0].reportLengths[1].output: 0 is out of range"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"reportLengths\": [{\"input\": 4097}]}]}",
       "devices[0].reportLengths[0].input: 4097 is out of range"},
      {"{\"devices\": [{\"productId\": \"0x0006\", \"rateLimit\": -1}]}",
       "devices[0].rateLimit: -1 is out of range"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pText);
    // Declared inside the loop, so the message of an earlier case cannot satisfy a later one.
    std::string Error;
    EXPECT_FALSE(FSSimRig::WorldFromText(c.pText, &Error));
    EXPECT_NE(std::string::npos, Error.find(c.pMessage)) << Error;
  }
  // A missing error pointer is fine.
  EXPECT_FALSE(FSSimRig::WorldFromText("{", nullptr));
}

TEST(FSSimRigTest, UnreadableOrBadFilesAreNamedInTheMessage) {
  const std::string Missing =
      (std::filesystem::temp_directory_path() / "raduvid-no-such-rig.json").string();
  std::string Error;
  EXPECT_FALSE(FSSimRig::WorldFromFile(Missing, &Error));
  EXPECT_NE(std::string::npos, Error.find("cannot read rig file")) << Error;
  EXPECT_NE(std::string::npos, Error.find("raduvid-no-such-rig.json")) << Error;
  // Without this the text left by the call above would satisfy the next check even if
  // WorldFromSetting reported nothing.
  Error.clear();
  EXPECT_FALSE(FSSimulation::WorldFromSetting(Missing, &Error));
  EXPECT_NE(std::string::npos, Error.find("raduvid-no-such-rig.json")) << Error;

  // The JSON itself is well formed but false is no registry value, so the message must give both
  // the file and the field inside it.
  FSTempFile Bad("{\"devices\": [{\"productId\": \"0x0006\", \"hardwareKey\": {\"X\": false}}]}");
  EXPECT_FALSE(FSSimRig::WorldFromFile(Bad.Path(), &Error));
  EXPECT_NE(std::string::npos, Error.find(Bad.Path())) << Error;
  EXPECT_NE(std::string::npos, Error.find("devices[0].hardwareKey.X")) << Error;

  EXPECT_FALSE(FSSimulation::WorldFromSetting("", &Error));
  EXPECT_FALSE(Error.empty());
}

TEST(FSSimRigTest, ValuesWaitingForAReloadComeFromTheRigAndGoBackIntoIt) {
  const std::string Text = R"({"devices": [{"productId": "0x0006",
      "hardwareKey": {"BaseType": 0},
      "hardwareKeyOnReload": {"WheelType": 15, "RimType": 20}}]})";
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = FSSimRig::WorldFromText(Text, &Error);
  ASSERT_TRUE(pWorld) << Error;
  uint32_t Value = 0;
  // A value under hardwareKeyOnReload is held aside: it cannot be read from the hardware key yet,
  // though the rig has it.
  EXPECT_FALSE(pWorld->HardwareDwordGet(0, W("WheelType"), &Value));
  // Pairs of name and value in the order of the rig. BaseType is not among them, as it went
  // straight into the key; 15 is stored as the bytes 15, 0, 0, 0.
  const auto Pending = pWorld->HardwareValuesOnReloadGet(0);
  ASSERT_EQ(2u, Pending.size());
  EXPECT_EQ("WheelType", U(Pending[0].first));
  EXPECT_EQ(std::vector<uint8_t>({15, 0, 0, 0}), Pending[0].second.Data);

  std::shared_ptr<FSSimWorld> pAgain =
      FSSimRig::WorldFromText(FSSimRig::RigTextFromWorld(*pWorld), &Error);
  ASSERT_TRUE(pAgain) << Error;
  EXPECT_EQ(2u, pAgain->HardwareValuesOnReloadGet(0).size());
  // The waiting values must be written back as waiting. Had the writer merged them into
  // hardwareKey, this read would succeed.
  EXPECT_FALSE(pAgain->HardwareDwordGet(0, W("WheelType"), &Value));
}

}  // namespace
