/*
 * Tests the C entry points a host calls, from C++ and mostly on simulated rigs: handles, device
 * records, names, rig installation and the simulation's counts. Most cases install a rig from JSON
 * text, enumerate a device by index into a handle, use it and release it. Held handles live in one
 * table shared by the whole process, so the fixture gives back what a test took and checks that
 * nothing remains. The lifetime cases put a fake device straight into that table, which lets them
 * control its address and how long a call stays inside it. Records and names are compared with
 * what the native enumerator and catalogue return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/FSTrace.h"
#include "device/FSDeviceInfo.h"
#include "discovery/FSDeviceEnumerator.h"
#include "discovery/FSProductCatalogue.h"
#include "host/native/FSHostDeviceTable.h"
#include "host/native/raduvid.h"
#include "platform/FSPlatform.h"
#include "platform/FSWideString.h"
#include "platform/FSPlatformSyncTestSupport.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSSimFixture.h"

namespace {

using FSPlatformTest::FSTestEvent;
using FSPlatformTest::FSTestThread;
using FSPlatformTest::kLongWait;

// Pedals, then a shifter.
const char kAddOnRig[] = R"({"devices": [{"productId": "0x183B"}, {"productId": "0x1A92"}]})";

// Handles taken through PrivateEnumerate are recorded in m_Held and released in TearDown, even
// when an ASSERT ends the test early. A test that calls FSHostDeviceEnumerate itself must release
// the handle itself.
class FSHostApiTest : public FSSimFixture {
 protected:
  // Handles go back before the base class takes its own setup down. The count must then be 0,
  // because a handle left in the shared table would make the next test's rig installation answer
  // FS_HOST_ERROR_NOT_AVAILABLE.
  void TearDown() override {
    for (FS_HOST_DEVICE* pDevice : m_Held) FSHostDeviceRelease(pDevice);
    int32_t Count = -1;
    EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceHeldCountGet(&Count));
    EXPECT_EQ(0, Count) << "a test left a device held";
    FSSimFixture::TearDown();
  }

  // ASSERT leaves this helper but not the test that called it, so after a refused rig the test
  // goes on with the world it had before.
  void PrivateInstall(const char* pRig) {
    // Seeded with text, so that the check below proves a successful install writes an empty
    // reason.
    char Error[256] = "unset";
    ASSERT_EQ(FS_HOST_ERROR_SUCCESS, FSHostSimulationInstallText(pRig, Error, sizeof(Error)))
        << Error;
    EXPECT_STREQ("", Error);
  }

  // Enumerates Index and keeps the handle for TearDown.
  FS_HOST_DEVICE* PrivateEnumerate(int32_t Index) {
    FS_HOST_DEVICE* pDevice = nullptr;
    // A failure here does not stop the test: the caller gets null and has to check for it before
    // using the handle.
    EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceEnumerate(Index, &pDevice));
    if (pDevice != nullptr) m_Held.push_back(pDevice);
    return pDevice;
  }

  // Releases a handle early and forgets it, so that TearDown does not release it a second time.
  void PrivateRelease(FS_HOST_DEVICE* pDevice) {
    ASSERT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceRelease(pDevice));
    // Handles are not reused, so at most one entry matches and the loop may go on after the erase.
    for (size_t i = 0; i < m_Held.size(); ++i)
      if (m_Held[i] == pDevice) m_Held.erase(m_Held.begin() + static_cast<long>(i));
  }

  int32_t PrivateHeldCount() {
    // Starts at -1, so a call that fails without writing is not mistaken for an empty table.
    int32_t Count = -1;
    EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceHeldCountGet(&Count));
    return Count;
  }

  std::vector<FS_HOST_DEVICE*> m_Held;
};

// A device object of the test's own, at an address the test keeps: what a
// handle names once a new device lives where an old one did, without waiting
// for the allocator. Its record can be made to wait inside the call.
class FSHostFakeDevice final : public IFSDevice {
 public:
  int32_t QueryInterface(FS_INTERFACETYPE, void**) override { return FS_ERROR_NOT_SUPPORTED; }
  // Fills in the product id and, when m_bBlocking is set, reports that it has been entered and
  // waits until the test lets it go on. That gives the test a window in which a call is certainly
  // inside the device.
  bool GetDeviceInfo(FS_DEVICE_INFO* pInfo) override {
    pInfo->ProductId = m_ProductId;
    if (m_bBlocking) {
      FSPlatformEventSet(m_Entered);
      EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(m_Proceed, kLongWait));
      // Released meanwhile on another thread, but not yet given back.
      m_ReleasesSeenInCall = m_Releases.load();
    }
    return true;
  }
  bool GetDeviceCaps(FS_DEVICE_CAPS*) override { return false; }
  bool SubscribeDeviceSettingsChanged(FS_HANDLE) override { return false; }
  // Counts instead of deleting, since the object belongs to the test. It can therefore be added to
  // the table again after a release.
  void Release() override { ++m_Releases; }

  uint16_t m_ProductId = 0;
  bool m_bBlocking = false;
  // Set by the device and waited for by the test; m_Proceed works the other way round.
  FSTestEvent m_Entered{true, false};
  FSTestEvent m_Proceed{true, false};
  // Atomic because the last release can happen on the calling thread while the test's thread reads
  // the count.
  std::atomic<int> m_Releases{0};
  // Stays at -1 unless a blocking call got past its wait, so 0 means that it really looked and saw
  // no release.
  int m_ReleasesSeenInCall = -1;
};

// Returns the product id and hands the call's code out through pResult. Info needs no initial
// value: for a bad handle the record is written as zeros, so the result is then 0.
uint16_t PrivateProductIdGet(FS_HOST_DEVICE* pDevice, int32_t* pResult) {
  FS_HOST_DEVICE_INFO Info;
  *pResult = FSHostDeviceInfoGet(pDevice, &Info, sizeof(Info));
  return Info.ProductId;
}

TEST_F(FSHostApiTest, AReleasedHandleNeverNamesANewerDeviceAtTheSameAddress) {
  FSHostFakeDevice Device;
  Device.m_ProductId = 0x1111;
  // Added directly, without a rig or the enumerator, so the table holds a device whose address the
  // test knows.
  FS_HOST_DEVICE* pOld = FSHostDeviceTable::Instance().Add(&Device);
  ASSERT_NE(nullptr, pOld);
  EXPECT_NE(reinterpret_cast<FS_HOST_DEVICE*>(&Device), pOld) << "the handle is the address";
  ASSERT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceRelease(pOld));
  EXPECT_EQ(1, Device.m_Releases);

  // The same object handed out again stands for a new device built where the
  // old one was.
  Device.m_ProductId = 0x2222;
  FS_HOST_DEVICE* pNew = FSHostDeviceTable::Instance().Add(&Device);
  ASSERT_NE(nullptr, pNew);
  EXPECT_NE(pOld, pNew);
  int32_t Result = 0;
  PrivateProductIdGet(pOld, &Result);
  EXPECT_EQ(FS_HOST_ERROR_INVALID_HANDLE, Result);
  EXPECT_EQ(FS_HOST_ERROR_INVALID_HANDLE, FSHostDeviceRelease(pOld));
  // The count has to stay at 1. If the old handle still led to the address, this release would
  // have given back the new device and the count would be 2.
  EXPECT_EQ(1, Device.m_Releases) << "the stale handle released the new device";
  EXPECT_EQ(0x2222, PrivateProductIdGet(pNew, &Result));
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, Result);
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceRelease(pNew));
  EXPECT_EQ(2, Device.m_Releases);
}

// The same rule with real devices: here the allocator decides whether a new device lands on the
// old address, so the test retries until it does.
TEST_F(FSHostApiTest, AReleasedHandleStaysInvalidWhenTheAllocatorReusesTheAddress) {
  PrivateInstall(kAddOnRig);
  FS_HOST_DEVICE* pOld = nullptr;
  ASSERT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceEnumerate(0, &pOld));
  // The object that Acquire returns ends with this statement. Were it kept, it would hold the
  // device beyond the release and its address could not become free. pAddress is from then on a
  // number to compare with and must not be followed.
  const IFSDevice* pAddress = FSHostDeviceTable::Instance().Acquire(pOld).get();
  ASSERT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceRelease(pOld));
  // Build the same pedals again until one lands on the old address.
  FS_HOST_DEVICE* pNew = nullptr;
  // Up to 200 tries. A device at another address is released at once, which frees its memory for
  // the next try; the one that matches stays held and ends the loop.
  for (int Attempt = 0; Attempt < 200 && pNew == nullptr; ++Attempt) {
    FS_HOST_DEVICE* pDevice = PrivateEnumerate(0);
    ASSERT_NE(nullptr, pDevice);
    if (FSHostDeviceTable::Instance().Acquire(pDevice).get() == pAddress) pNew = pDevice;
    else PrivateRelease(pDevice);
  }
  // Reusing an address is up to the allocator, so its absence is no failure of the table.
  if (pNew == nullptr) GTEST_SKIP() << "the allocator never reused the address (a sanitizer)";
  EXPECT_NE(pOld, pNew);
  int32_t Result = 0;
  PrivateProductIdGet(pOld, &Result);
  EXPECT_EQ(FS_HOST_ERROR_INVALID_HANDLE, Result);
  EXPECT_EQ(FS_HOST_ERROR_INVALID_HANDLE, FSHostDeviceRelease(pOld));
  EXPECT_EQ(0x183B, PrivateProductIdGet(pNew, &Result));
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, Result);
  EXPECT_EQ(1, PrivateHeldCount());
}

TEST_F(FSHostApiTest, ACallInProgressKeepsItsDeviceThroughAReleaseOnAnotherThread) {
  FSHostFakeDevice Device;
  Device.m_ProductId = 0x3333;
  Device.m_bBlocking = true;
  FS_HOST_DEVICE* pDevice = FSHostDeviceTable::Instance().Add(&Device);
  ASSERT_NE(nullptr, pDevice);
  int32_t CallResult = 0;
  uint16_t CallProductId = 0;
  {
    // The call runs on a second thread and blocks inside the device. Its results are plain
    // variables written there, so they are read only after the block that holds the thread has
    // ended.
    FSTestThread Call([&]() -> uint32_t {
      CallProductId = PrivateProductIdGet(pDevice, &CallResult);
      return 0;
    });
    ASSERT_NE(nullptr, Call.Handle());
    const bool bEntered = FSPlatformWaitForSingleObject(Device.m_Entered, kLongWait) ==
                          FS_SYS_WAIT_OBJECT_0;
    EXPECT_TRUE(bEntered) << "the call never reached the device";
    // Without the signal the call may not have reached the device yet, and the checks on a release
    // in mid-call would mean nothing.
    if (bEntered) {
      // The call is inside the device: the release returns without waiting
      // for it, the handle is gone, and the device is not given back yet.
      EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceRelease(pDevice));
      EXPECT_EQ(0, PrivateHeldCount());
      int32_t Result = 0;
      PrivateProductIdGet(pDevice, &Result);
      EXPECT_EQ(FS_HOST_ERROR_INVALID_HANDLE, Result);
      // The handle is already invalid, but the call in progress still holds the device, so Release
      // has not been called on it.
      EXPECT_EQ(0, Device.m_Releases);
    }
    // Set even if the wait above failed, so that a call arriving late does not sit in the device
    // until its own wait runs out.
    FSPlatformEventSet(Device.m_Proceed);
  }
  // Read by the device after it was let go: the host had released the handle by then, yet the
  // device was still kept for the call.
  EXPECT_EQ(0, Device.m_ReleasesSeenInCall);
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, CallResult);
  EXPECT_EQ(0x3333, CallProductId);
  // Given back once, as the call returned.
  EXPECT_EQ(1, Device.m_Releases);
}

TEST_F(FSHostApiTest, RecordIsTheDevicesOwnRecord) {
  PrivateInstall(kAddOnRig);
  for (int32_t Index = 0; Index < 2; ++Index) {
    FS_HOST_DEVICE* pDevice = PrivateEnumerate(Index);
    ASSERT_NE(nullptr, pDevice);
    FS_HOST_DEVICE_INFO Info;
    // The two records start from different bytes, 0xA5 here and 0 below. They can be equal over
    // the whole length only if the host call also writes the bytes that the device leaves alone.
    std::memset(&Info, 0xA5, sizeof(Info));
    ASSERT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceInfoGet(pDevice, &Info, sizeof(Info)));

    // A second instance of the same device, made without the table. The test owns it and releases
    // it itself, and the held count at the end is 2, not 4.
    IFSDevice* pNative = FSDeviceEnumerator::EnumerateInstance(Index, nullptr);
    ASSERT_NE(nullptr, pNative);
    FS_DEVICE_INFO Expected;
    std::memset(&Expected, 0, sizeof(Expected));
    EXPECT_TRUE(pNative->GetDeviceInfo(&Expected));
    pNative->Release();
    EXPECT_EQ(0, std::memcmp(&Expected, &Info, sizeof(Info))) << "device " << Index;
  }
  EXPECT_EQ(2, PrivateHeldCount());
}

TEST_F(FSHostApiTest, WalkEndsWithFailedAndNoHandle) {
  PrivateInstall(kAddOnRig);
  // Any pointer that is not null will do: the failed call at index 2, one past the last device,
  // has to replace it with null.
  FS_HOST_DEVICE* pDevice = reinterpret_cast<FS_HOST_DEVICE*>(this);
  EXPECT_EQ(FS_HOST_ERROR_FAILED, FSHostDeviceEnumerate(2, &pDevice));
  EXPECT_EQ(nullptr, pDevice);
  EXPECT_EQ(0, PrivateHeldCount());
}

TEST_F(FSHostApiTest, BadArgumentsAnswerCodesAndTouchNothing) {
  PrivateInstall(kAddOnRig);
  FS_HOST_DEVICE* pPedals = PrivateEnumerate(0);
  ASSERT_NE(nullptr, pPedals);
  // An address that was never handed out, and one that was given back.
  FS_HOST_DEVICE* pMadeUp = reinterpret_cast<FS_HOST_DEVICE*>(&m_Held);
  FS_HOST_DEVICE* pReleased = PrivateEnumerate(1);
  PrivateRelease(pReleased);

  FS_HOST_DEVICE_INFO Info;
  // Shared by the enumerate case and checked after every row, so a refused call that wrote a
  // handle would be noticed.
  FS_HOST_DEVICE* pOut = nullptr;
  const struct {
    // More than a label: the loop expects a zeroed record if the text starts with "record" and the
    // code is FS_HOST_ERROR_INVALID_HANDLE. Renaming a row can change what is expected of it.
    const char* pCase;
    std::function<int32_t()> Call;
    int32_t Expected;
  } kCases[] = {
      {"enumerate into null", [&] { return FSHostDeviceEnumerate(0, nullptr); },
       FS_HOST_ERROR_INVALID_PARAMETER},
      {"negative index", [&] { return FSHostDeviceEnumerate(-1, &pOut); },
       FS_HOST_ERROR_INVALID_PARAMETER},
      {"record into null", [&] { return FSHostDeviceInfoGet(pPedals, nullptr, sizeof(Info)); },
       FS_HOST_ERROR_INVALID_PARAMETER},
      {"short record", [&] { return FSHostDeviceInfoGet(pPedals, &Info, sizeof(Info) - 1); },
       FS_HOST_ERROR_OUT_OF_RANGE},
      {"record of null", [&] { return FSHostDeviceInfoGet(nullptr, &Info, sizeof(Info)); },
       FS_HOST_ERROR_INVALID_HANDLE},
      {"record of made-up", [&] { return FSHostDeviceInfoGet(pMadeUp, &Info, sizeof(Info)); },
       FS_HOST_ERROR_INVALID_HANDLE},
      {"record of released", [&] { return FSHostDeviceInfoGet(pReleased, &Info, sizeof(Info)); },
       FS_HOST_ERROR_INVALID_HANDLE},
      {"release null", [&] { return FSHostDeviceRelease(nullptr); }, FS_HOST_ERROR_INVALID_HANDLE},
      {"release made-up", [&] { return FSHostDeviceRelease(pMadeUp); },
       FS_HOST_ERROR_INVALID_HANDLE},
      {"release twice", [&] { return FSHostDeviceRelease(pReleased); },
       FS_HOST_ERROR_INVALID_HANDLE},
      {"count into null", [&] { return FSHostDeviceHeldCountGet(nullptr); },
       FS_HOST_ERROR_INVALID_PARAMETER},
  };
  for (const auto& Case : kCases) {
    // Filled afresh for each row, so that zeros written by one case are not taken for the work of
    // the next.
    std::memset(&Info, 0xA5, sizeof(Info));
    EXPECT_EQ(Case.Expected, Case.Call()) << Case.pCase;
    EXPECT_EQ(nullptr, pOut) << Case.pCase;
    // A record that was refused is not written; one of a bad handle reads
    // as zero.
    const uint8_t Fill =
        Case.Expected == FS_HOST_ERROR_INVALID_HANDLE && std::string(Case.pCase).find("record") == 0
            ? 0x00
            : 0xA5;
    const auto* pBytes = reinterpret_cast<const uint8_t*>(&Info);
    // The first and the last byte stand for the whole record: both still 0xA5 if it was refused,
    // both 0 if the handle was bad.
    EXPECT_EQ(Fill, pBytes[0]) << Case.pCase;
    EXPECT_EQ(Fill, pBytes[sizeof(Info) - 1]) << Case.pCase;
  }
  // The held device still works.
  EXPECT_EQ(1, PrivateHeldCount());
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostDeviceInfoGet(pPedals, &Info, sizeof(Info)));
  EXPECT_EQ(0x183B, Info.ProductId);
}

TEST_F(FSHostApiTest, NamesAreTheCataloguesInUtf8) {
  // Pairs a host call with the catalogue call that has to give the same name, so the expected text
  // is not written out a second time.
  struct FSCase {
    const char* pCase;
    std::function<int32_t(char*, uint32_t)> Host;
    std::function<bool(FS_WCHAR**)> Native;
  };
  // The rows include values without a name of their own, 23 and -5, which still succeed with the
  // general name. The button module row passes 7 as its flag and compares with true, so a flag
  // need not be exactly 1 here.
  const FSCase kCases[] = {
      {"steering wheel 20",
       [](char* p, uint32_t n) { return FSHostSteeringWheelNameGet(20, 0, p, n); },
       [](FS_WCHAR** pp) {
         return FSUtility::WheelRimProductNameGet(FS_WHEEL_SWTYPE_PSWBMW, pp, false);
       }},
      {"steering wheel 23 (unnamed)",
       [](char* p, uint32_t n) { return FSHostSteeringWheelNameGet(23, 0, p, n); },
       [](FS_WCHAR** pp) {
         return FSUtility::WheelRimProductNameGet(static_cast<FS_WHEEL_SWTYPE>(23), pp, false);
       }},
      {"button module", [](char* p, uint32_t n) { return FSHostSteeringWheelNameGet(5, 7, p, n); },
       [](FS_WCHAR** pp) {
         return FSUtility::WheelRimProductNameGet(FS_WHEEL_SWTYPE_CSSWUH, pp, true);
       }},
      {"wheel base 15", [](char* p, uint32_t n) { return FSHostWheelBaseNameGet(15, p, n); },
       [](FS_WCHAR** pp) { return FSUtility::WheelBaseProductNameGet(FS_WHEELTYPE_DD20, pp); }},
      {"wheel base -5", [](char* p, uint32_t n) { return FSHostWheelBaseNameGet(-5, p, n); },
       [](FS_WCHAR** pp) {
         return FSUtility::WheelBaseProductNameGet(static_cast<FS_WHEELTYPE>(-5), pp);
       }},
      {"pedals 3", [](char* p, uint32_t n) { return FSHostPedalsNameGet(3, p, n); },
       [](FS_WCHAR** pp) { return FSUtility::PedalsProductNameGet(FS_PEDALSTYPE_CSPV3, pp); }},
  };
  for (const FSCase& Case : kCases) {
    FS_WCHAR Wide[FSUtility::FS_PRODUCT_NAME_LENGTH] = {};
    FS_WCHAR* pWide = Wide;
    ASSERT_TRUE(Case.Native(&pWide)) << Case.pCase;
    const std::string Expected = FSWideToUtf8(Wide);
    ASSERT_FALSE(Expected.empty()) << Case.pCase;

    char Name[FS_HOST_NAME_SIZE];
    EXPECT_EQ(FS_HOST_ERROR_SUCCESS, Case.Host(Name, sizeof(Name))) << Case.pCase;
    EXPECT_EQ(Expected, std::string(Name)) << Case.pCase;

    // Exactly enough room, then one byte short.
    std::vector<char> Exact(Expected.size() + 1, 'x');
    EXPECT_EQ(FS_HOST_ERROR_SUCCESS, Case.Host(Exact.data(), static_cast<uint32_t>(Exact.size())))
        << Case.pCase;
    EXPECT_EQ(Expected, std::string(Exact.data())) << Case.pCase;
    // Room for the characters but not for the terminator. A name of 32 bytes succeeds with 33 and
    // is refused with 32.
    std::vector<char> Short(Expected.size(), 'x');
    EXPECT_EQ(FS_HOST_ERROR_OUT_OF_RANGE,
              Case.Host(Short.data(), static_cast<uint32_t>(Short.size())))
        << Case.pCase;
    EXPECT_EQ('\0', Short[0]) << Case.pCase;
    // Only the terminator was written: the name is refused whole and not cut to fit.
    EXPECT_EQ('x', Short[1]) << Case.pCase;

    // A null buffer is a bad parameter whatever size is given, while a real buffer of size 0 is
    // merely too small.
    EXPECT_EQ(FS_HOST_ERROR_INVALID_PARAMETER, Case.Host(nullptr, 100)) << Case.pCase;
    EXPECT_EQ(FS_HOST_ERROR_OUT_OF_RANGE, Case.Host(Name, 0)) << Case.pCase;
  }
}

TEST_F(FSHostApiTest, InstalledRigIsTheWorldInUseWithItsTraceMask) {
  PrivateInstall(
      R"({"devices": [{"productId": "0x6205"}],
          "registry": {"SOFTWARE\\Raduvid Rezev AG": {"DebugLevelUnifiedSdk": 1}}})");
  auto pWorld = FSSimulation::WorldInUse();
  ASSERT_NE(nullptr, pWorld);
  // The installed rig replaces the world that the fixture had set up, so m_pWorld no longer
  // describes what the entry points see.
  EXPECT_NE(m_pWorld, pWorld);
  ASSERT_EQ(1, pWorld->DeviceCountGet());
  EXPECT_EQ(0x6205, pWorld->ProductIdGet(0));
  // The mask comes from DebugLevelUnifiedSdk in the rig's registry, so the installation also reads
  // the trace settings again.
  EXPECT_EQ(1u, FSTraceMaskGet());
  // The banner of a mask that is not 0 went to the rig's debug output.
  const std::vector<std::string> Lines = pWorld->DebugLinesGet();
  bool bBanner = false;
  for (const std::string& Line : Lines)
    bBanner = bBanner || Line.find("RADUVID SDK") != std::string::npos;
  EXPECT_TRUE(bBanner);
}

TEST_F(FSHostApiTest, RigThatCannotBeUsedIsRefusedWithTheReason) {
  char Error[256];
  EXPECT_EQ(
      FS_HOST_ERROR_FAILED,
      FSHostSimulationInstallText(R"({"devices": [{"productId": "zz"}]})", Error, sizeof(Error)));
  // The reason names the field at fault, and for a missing file below it names the file, so a host
  // can show it as it is.
  EXPECT_NE(std::string::npos, std::string(Error).find("productId")) << Error;
  EXPECT_EQ(FS_HOST_ERROR_FAILED,
            FSHostSimulationInstallFile("no-such-rig.json", Error, sizeof(Error)));
  EXPECT_NE(std::string::npos, std::string(Error).find("no-such-rig.json")) << Error;
  // A short buffer gets the start of the reason, terminated.
  char Short[8];
  std::memset(Short, 'x', sizeof(Short));
  EXPECT_EQ(FS_HOST_ERROR_FAILED, FSHostSimulationInstallText("[", Short, sizeof(Short)));
  // Eight bytes hold seven characters and the terminator. Unlike a name, a reason that does not
  // fit is cut and not refused.
  EXPECT_EQ(7u, std::strlen(Short));
  EXPECT_EQ(FS_HOST_ERROR_INVALID_PARAMETER, FSHostSimulationInstallText(nullptr, Error, 0));
  EXPECT_EQ(FS_HOST_ERROR_INVALID_PARAMETER, FSHostSimulationInstallFile(nullptr, nullptr, 0));
  // The world in use stays.
  EXPECT_EQ(m_pWorld, FSSimulation::WorldInUse());
}

TEST_F(FSHostApiTest, NoRigIsInstalledWhileADeviceIsHeld) {
  PrivateInstall(kAddOnRig);
  auto pWorld = FSSimulation::WorldInUse();
  FS_HOST_DEVICE* pDevice = PrivateEnumerate(0);
  ASSERT_NE(nullptr, pDevice);
  char Error[256];
  // Refused although the rig itself is valid: the held device belongs to the current world. The
  // reason tells the host to release it.
  EXPECT_EQ(FS_HOST_ERROR_NOT_AVAILABLE, FSHostSimulationInstallText(kAddOnRig, Error, 256));
  EXPECT_NE(std::string::npos, std::string(Error).find("release")) << Error;
  EXPECT_EQ(pWorld, FSSimulation::WorldInUse());
  PrivateRelease(pDevice);
  // The same text is accepted once the device is back, here without an error buffer.
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostSimulationInstallText(kAddOnRig, nullptr, 0));
}

TEST_F(FSHostApiTest, SimulationCountsOfOneDevice) {
  // Added to the fixture's own world. The counts are read from the world in use, so no rig has to
  // be installed from text.
  const int Pedals = m_pWorld->DeviceAdd(0x183B);
  int32_t Count = -1;
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostSimulationDeviceOpenCountGet(Pedals, &Count));
  EXPECT_EQ(0, Count);
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostSimulationDeviceHandleCountGet(Pedals, &Count));
  EXPECT_EQ(0, Count);

  // What the rig saw, opened by hand.
  const FSWString Path = m_pWorld->InterfacePathGet(Pedals, 1);
  // Opened through the simulated file layer, with no device object involved, so the expected
  // counts are exactly 1.
  FS_HANDLE hFile = m_pWorld->FileIo().FileCreate(
      Path.c_str(), FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
      FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE, FS_SYS_OPEN_EXISTING, 0);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile);
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostSimulationDeviceOpenCountGet(Pedals, &Count));
  EXPECT_EQ(1, Count);
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostSimulationDeviceHandleCountGet(Pedals, &Count));
  EXPECT_EQ(1, Count);
  m_pWorld->FileIo().FileClose(hFile);
  EXPECT_EQ(FS_HOST_ERROR_SUCCESS, FSHostSimulationDeviceHandleCountGet(Pedals, &Count));
  EXPECT_EQ(0, Count);

  // With a single device, 1 is the first index past the end. Count is set to 5 before each call to
  // show that a refused index resets it to 0.
  for (int32_t Bad : {-1, 1, 1000}) {
    Count = 5;
    EXPECT_EQ(FS_HOST_ERROR_OUT_OF_RANGE, FSHostSimulationDeviceOpenCountGet(Bad, &Count)) << Bad;
    EXPECT_EQ(0, Count);
    EXPECT_EQ(FS_HOST_ERROR_OUT_OF_RANGE, FSHostSimulationDeviceHandleCountGet(Bad, &Count)) << Bad;
  }
  EXPECT_EQ(FS_HOST_ERROR_INVALID_PARAMETER, FSHostSimulationDeviceOpenCountGet(0, nullptr));

  // Without a backend there is no simulated world to ask, and both calls say so even for index 0.
  FSPlatform::BackendInstall(nullptr);
  EXPECT_EQ(FS_HOST_ERROR_NOT_AVAILABLE, FSHostSimulationDeviceOpenCountGet(0, &Count));
  EXPECT_EQ(FS_HOST_ERROR_NOT_AVAILABLE, FSHostSimulationDeviceHandleCountGet(0, &Count));
}

}  // namespace
