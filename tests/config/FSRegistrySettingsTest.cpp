/*
 * Tests RegistrySettingGet and RegistrySettingSet by putting the simulated registry store beside
 * them: values written through one side are checked through the other. Failures are judged by the
 * return value, by what is left in the caller's variables and by the trace. The last test installs
 * a second world to tell the forms that take a backend from those that use the current one.
 */
#include "config/FSRegistrySettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/FSPlatform.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSSimFixture.h"

namespace {

using FSUtil::Windows::RegistrySettingGet;
using FSUtil::Windows::RegistrySettingSet;

const FSWString kKey = FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel");

class FSRegistrySettingsTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    // With failures traced, an empty trace shows that a call succeeded without a complaint on the
    // way.
    TraceMaskSet(0x1);
  }
  FSRegistryStore& Store() { return m_pWorld->Registry(); }
};

TEST_F(FSRegistrySettingsTest, DwordRoundTrip) {
  const uint32_t Written = 0x12345678;
  ASSERT_TRUE(RegistrySettingSet(kKey, FS_WTEXT("FFB8BitMode"), &Written, 4, FS_SYS_REG_DWORD));
  FS_REGISTRY_VALUE Stored;
  ASSERT_TRUE(Store().ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, kKey, FS_WTEXT("FFB8BitMode"), &Stored));
  EXPECT_EQ(FS_SYS_REG_DWORD, Stored.Type);
  // The number is stored with its lowest byte first: 0x12345678 becomes 78 56 34 12.
  EXPECT_EQ((std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}), Stored.Data);

  uint32_t Read = 0;
  // The name is spelled in another case than at the write; value names must match regardless of
  // case.
  EXPECT_TRUE(RegistrySettingGet(kKey, FS_WTEXT("ffb8bitmode"), &Read, false));
  EXPECT_EQ(Written, Read);
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FSRegistrySettingsTest, ReadFromMissingKeyCreatesItAndFailsOnTheValue) {
  const FSWString Missing = FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\NotThereYet");
  ASSERT_FALSE(Store().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, Missing));
  uint32_t Value = 7;  // the caller's default survives the failure
  EXPECT_FALSE(RegistrySettingGet(Missing, FS_WTEXT("Anything"), &Value, false));
  EXPECT_EQ(7u, Value);
  EXPECT_TRUE(Store().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, Missing));
  // The 2 is the Windows code for "file not found", here for the value. It is the sole line, so
  // creating the key on the way is not traced as a failure.
  EXPECT_EQ((std::vector<std::string>{
                ">> [FSUtil::Windows::RegistrySettingGet] RegQueryValueEx Failed! 2\n"}),
            TraceLines());
}

TEST_F(FSRegistrySettingsTest, OtherTypeIsReadByteForByte) {
  FS_REGISTRY_VALUE Binary;
  Binary.Type = FS_SYS_REG_BINARY;
  Binary.Data = {0x01, 0x02, 0x03, 0x04};
  Store().ValueWrite(FS_SYS_HKEY_LOCAL_MACHINE, kKey, FS_WTEXT("Bytes"), Binary);
  uint32_t Value = 0;
  EXPECT_TRUE(RegistrySettingGet(kKey, FS_WTEXT("Bytes"), &Value, false));
  // The stored type is not held against the caller: four binary bytes fill the number, the first
  // one lowest.
  EXPECT_EQ(0x04030201u, Value);
}

TEST_F(FSRegistrySettingsTest, ValueLongerThanTheBufferFails) {
  FS_REGISTRY_VALUE Report;
  Report.Type = FS_SYS_REG_BINARY;
  Report.Data.assign(64, 0xAB);
  Store().ValueWrite(FS_SYS_HKEY_LOCAL_MACHINE, kKey, FS_WTEXT("SystemReport"), Report);

  uint8_t Buffer[64] = {};
  // Says 14 although the array has room for 64: the size passed in must set the limit. The
  // expected 234 is the Windows code for "more data is available".
  uint32_t Size = 14;
  EXPECT_FALSE(RegistrySettingGet(kKey, FS_WTEXT("SystemReport"), Buffer, &Size, false));
  EXPECT_TRUE(TraceContains("RegQueryValueEx Failed! 234"));
  // The form for numbers has room for four bytes, so the 64-byte value must fail there too and
  // leave the variable untouched.
  uint32_t Dword = 0;
  EXPECT_FALSE(RegistrySettingGet(kKey, FS_WTEXT("SystemReport"), &Dword, false));
  EXPECT_EQ(0u, Dword);

  // Size goes in as the room and comes back as the length, so it is set anew after the failed
  // call.
  Size = sizeof(Buffer);
  EXPECT_TRUE(RegistrySettingGet(kKey, FS_WTEXT("SystemReport"), Buffer, &Size, false));
  EXPECT_EQ(64u, Size);
  EXPECT_EQ(0xAB, Buffer[63]);
}

TEST_F(FSRegistrySettingsTest, CurrentUserIsItsOwnHive) {
  Store().DwordWrite(FS_SYS_HKEY_CURRENT_USER, kKey, FS_WTEXT("Setting"), 5);
  uint32_t Value = 0;
  // The last argument picks the hive: false reads the local machine, where this value was not
  // written, and true the current user.
  EXPECT_FALSE(RegistrySettingGet(kKey, FS_WTEXT("Setting"), &Value, false));
  EXPECT_TRUE(RegistrySettingGet(kKey, FS_WTEXT("Setting"), &Value, true));
  EXPECT_EQ(5u, Value);
}

TEST_F(FSRegistrySettingsTest, BinaryRecordIsWrittenWhole) {
  const uint8_t Record[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  ASSERT_TRUE(RegistrySettingSet(kKey, FS_WTEXT("Mouse"), Record, sizeof(Record),
                                 FS_SYS_REG_BINARY));
  uint8_t Read[14] = {};
  uint32_t Size = sizeof(Read);
  ASSERT_TRUE(RegistrySettingGet(kKey, FS_WTEXT("Mouse"), Read, &Size, false));
  EXPECT_EQ(sizeof(Record), Size);
  EXPECT_EQ(0, std::memcmp(Record, Read, sizeof(Record)));
}

TEST_F(FSRegistrySettingsTest, TheFormsWithABackendUseItWhateverIsInUse) {
  // Taken before the install below, after which BackendGet would answer the other world. The
  // shared pointer also keeps this backend alive once it is replaced.
  const std::shared_ptr<IFSPlatformBackend> pHeld = FSPlatform::BackendGet();
  auto pOther = std::make_shared<FSSimWorld>();
  pOther->DebugEchoSet(false);
  FSSimulation::Install(pOther);

  const uint32_t Dword = 0x11223344;
  const uint8_t Record[3] = {0xA1, 0xB2, 0xC3};
  ASSERT_TRUE(RegistrySettingSet(*pHeld, kKey, FS_WTEXT("Dword"), &Dword, 4, FS_SYS_REG_DWORD));
  ASSERT_TRUE(RegistrySettingSet(*pHeld, kKey, FS_WTEXT("Record"), Record, 3, FS_SYS_REG_BINARY));
  // Must come before the read without a backend further down, because a read creates a missing key
  // and would make this check fail.
  EXPECT_FALSE(pOther->Registry().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, kKey));

  uint32_t Read = 0;
  EXPECT_TRUE(RegistrySettingGet(*pHeld, kKey, FS_WTEXT("Dword"), &Read, false));
  EXPECT_EQ(Dword, Read);
  uint8_t Buffer[8] = {};
  uint32_t Size = sizeof(Buffer);
  EXPECT_TRUE(RegistrySettingGet(*pHeld, kKey, FS_WTEXT("Record"), Buffer, &Size, false));
  EXPECT_EQ(3u, Size);
  EXPECT_EQ(0xC3, Buffer[2]);
  // The forms without one read the backend in use.
  EXPECT_FALSE(RegistrySettingGet(kKey, FS_WTEXT("Dword"), &Read, false));
  // The failed read has created the key here, which shows that it went to the installed world and
  // not to the held one.
  EXPECT_TRUE(pOther->Registry().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, kKey));
}

}  // namespace
