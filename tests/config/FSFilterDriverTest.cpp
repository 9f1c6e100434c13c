/*
 * Drives FSFilterDriver against the simulated world and compares what it reports with what the
 * world recorded. The tests cover an absent driver, the log of request codes with the release of
 * handles, and a request whose answer depends on a report written to a device beforehand.
 */
#include "config/FSFilterDriver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/FSPlatform.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"
#include "support/FSSimFixture.h"

namespace {

class FSFilterDriverTest : public FSSimFixture {};

TEST_F(FSFilterDriverTest, MissingDriverDoesNotOpen) {
  m_pWorld->FilterDriverPresentSet(false);
  FSFilterDriver Driver;
  EXPECT_FALSE(Driver.Open());
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND, Driver.ErrorGet());
  // A request without a successful Open must fail and must not reach the driver, hence the empty
  // log below.
  EXPECT_FALSE(Driver.Request(FS_FILTER_IOCTL_REGISTRY_SETTINGS_RELOAD, nullptr, 0, nullptr));
  EXPECT_TRUE(m_pWorld->FilterDriverLogGet().empty());
}

TEST_F(FSFilterDriverTest, OneRequestPerOpenAndTheHandleIsClosed) {
  {
    FSFilterDriver Driver;
    ASSERT_TRUE(Driver.Open());
    EXPECT_TRUE(Driver.Request(FS_FILTER_IOCTL_REGISTRY_SETTINGS_RELOAD, nullptr, 0, nullptr));
    EXPECT_TRUE(Driver.Request(FS_FILTER_IOCTL_PEDAL_SETTINGS_RELOAD, nullptr, 0, nullptr));
  }
  // Driver has left its scope, so the count also covers whatever its destructor had to close.
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
  const std::vector<FS_SIM_IOCTL> Log = m_pWorld->FilterDriverLogGet();
  ASSERT_EQ(2u, Log.size());
  EXPECT_EQ(0x22602Cu, Log[0].Code);
  EXPECT_EQ(0x226030u, Log[1].Code);
}

TEST_F(FSFilterDriverTest, HardwareKeyOfTheBracketingDevice) {
  // The first device is there to be told apart: an answer that ignored the report and named this
  // one would fail the last comparison.
  m_pWorld->DeviceAdd(0x0006);
  const int Second = m_pWorld->DeviceAdd(0x0001);
  // The bracket: an ordinary report of 0xFF bytes on the device's main collection.
  IFSPlatformFileIo& FileIo = m_pWorld->FileIo();
  FS_HANDLE hDevice = FileIo.FileCreate(m_pWorld->InterfacePathGet(Second, 1).c_str(),
                                        FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
                                        FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE,
                                        FS_SYS_OPEN_EXISTING, FS_SYS_FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hDevice);
  const uint8_t Bracket[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint32_t Written = 0;
  ASSERT_TRUE(FileIo.FileWrite(hDevice, Bracket, sizeof(Bracket), &Written));

  FSFilterDriver Driver;
  ASSERT_TRUE(Driver.Open());
  uint8_t Output[FS_FILTER_HARDWARE_KEY_OUTPUT_SIZE] = {};
  uint32_t Returned = 0;
  ASSERT_TRUE(Driver.Request(FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET, Output, sizeof(Output),
                             &Returned));
  FileIo.FileClose(hDevice);
  FSWString Key;
  // Characters lie two bytes apart; i + 1 keeps both bytes inside the buffer if no zero ends the
  // text. They are copied out with memcpy because a byte array promises no alignment for FS_WCHAR.
  for (uint32_t i = FS_FILTER_HARDWARE_KEY_OFFSET; i + 1 < sizeof(Output); i += 2) {
    FS_WCHAR c;
    std::memcpy(&c, Output + i, sizeof(c));
    if (c == 0) break;
    Key.push_back(c);
  }
  EXPECT_EQ(m_pWorld->HardwareKeyPathGet(Second), Key);
}

}  // namespace
