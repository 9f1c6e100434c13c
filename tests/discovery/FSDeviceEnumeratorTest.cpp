/*
 * Runs the enumeration calls against simulated devices and checks which device object comes back,
 * by index or by interface path. A test first puts devices into the fixture's current world, as
 * the search walks what that world holds at the time of the call. The index counts recognised
 * devices in the order they were added, and a base with several collections counts once. A
 * returned object belongs to the caller, so most tests hand it to a scope holder that releases it.
 * The captured trace tells which step of the search gave up.
 */
#include "discovery/FSDeviceEnumerator.h"

#include <gtest/gtest.h>

#include "device/FSDeviceAddOn.h"
#include "device/FSDeviceWheel.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSSimFixture.h"

namespace {

// Releases a device at the end of a scope.
struct FSDeviceHolder {
  // Null when the search found nothing; the destructor and Common() both accept that.
  IFSDevice* p;
  explicit FSDeviceHolder(IFSDevice* pDevice) : p(pDevice) {}
  ~FSDeviceHolder() {
    if (p != nullptr) p->Release();
  }
  // The cast answers null for a null p as well as for an object of another class, so the tests
  // assert on p or on a further cast before they read through the result.
  FSDeviceBaseCommon* Common() const { return dynamic_cast<FSDeviceBaseCommon*>(p); }
};

// Changes ASCII letters only: 'a' is 97 and 'A' is 65, hence the 32. Digits and marks such as '#'
// stay, and the caller's text is untouched because the parameter is a copy.
FSWString PrivateUpper(FSWString Text) {
  for (FS_WCHAR& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<FS_WCHAR>(c - 32);
  return Text;
}

class FSDeviceEnumeratorTest : public FSSimFixture {
 protected:
  // A wheel base with three collections, then pedals.
  void PrivateBaseAndPedalsAdd() {
    m_Base = m_pWorld->DeviceAdd(0x0006);
    m_Pedals = m_pWorld->DeviceAdd(0x183B);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(3, m_pWorld->CollectionCountGet(m_Base));
  }
  // Both stay -1 until the helper has run; then they hold the numbers by which the world is asked
  // for interface paths.
  int m_Base = -1;
  int m_Pedals = -1;
};

TEST_F(FSDeviceEnumeratorTest, NoDeviceAnswersNullAndFailed) {
  TraceMaskSet(0x1);
  int Error = 0;
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(0, &Error));
  EXPECT_EQ(FS_ERROR_FAILED, Error);
  // The end of the list is traced like any failure of the call.
  EXPECT_TRUE(TraceContains("DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n"));
  EXPECT_EQ(0, m_pWorld->DeviceSetsOpenCountGet());
}

TEST_F(FSDeviceEnumeratorTest, ThreeCollectionBaseCountsOnceThenPedals) {
  PrivateBaseAndPedalsAdd();
  int Error = 1;
  FSDeviceHolder Base(FSDeviceEnumerator::EnumerateInstance(0, &Error));
  EXPECT_EQ(FS_ERROR_SUCCESS, Error);
  ASSERT_NE(nullptr, dynamic_cast<FSDeviceWheel*>(Base.Common()));
  EXPECT_EQ(0x0006, Base.Common()->ProductIdGet());
  // Collections are numbered from 1, and the first one stands for the whole base. If the other two
  // counted as well, the pedals would be at index 3 instead of 1.
  EXPECT_EQ(m_pWorld->InterfacePathGet(m_Base, 1), FSWString(Base.Common()->SymbolicLinkGet()));

  FSDeviceHolder Pedals(FSDeviceEnumerator::EnumerateInstance(1, &Error));
  EXPECT_EQ(FS_ERROR_SUCCESS, Error);
  ASSERT_NE(nullptr, dynamic_cast<FSDeviceAddOn*>(Pedals.Common()));
  EXPECT_EQ(0x183B, Pedals.Common()->ProductIdGet());

  Error = 0;
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(2, &Error));
  EXPECT_EQ(FS_ERROR_FAILED, Error);
  EXPECT_EQ(0, m_pWorld->DeviceSetsOpenCountGet());
}

TEST_F(FSDeviceEnumeratorTest, NullErrorPointerIsAllowed) {
  PrivateBaseAndPedalsAdd();
  FSDeviceHolder Pedals(FSDeviceEnumerator::EnumerateInstance(1, nullptr));
  EXPECT_NE(nullptr, Pedals.p);
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(5, nullptr));
}

TEST_F(FSDeviceEnumeratorTest, TwoCallsForOneIndexGiveTwoObjects) {
  PrivateBaseAndPedalsAdd();
  FSDeviceHolder First(FSDeviceEnumerator::EnumerateInstance(1, nullptr));
  // The first object is still held while the second is built, so a shared instance would show
  // here. Each of the two needs its own release.
  FSDeviceHolder Second(FSDeviceEnumerator::EnumerateInstance(1, nullptr));
  ASSERT_NE(nullptr, First.p);
  ASSERT_NE(nullptr, Second.p);
  EXPECT_NE(First.p, Second.p);
}

TEST_F(FSDeviceEnumeratorTest, OtherDevicesAreSkipped) {
  FS_SIM_DEVICE_DESC Foreign;
  Foreign.ProductId = 0x0001;
  // Product 0x0001 is a recognised wheel base under vendor 0x0EB7, so the vendor number alone
  // makes this device foreign.
  Foreign.VendorId = 0x046D;
  m_pWorld->DeviceAdd(Foreign);
  m_pWorld->DeviceAdd(0x0E04);  // known product, but not recognised
  m_pWorld->DeviceAdd(0x1A92);
  // Skipped devices use up no index: the shifter was added third, answers to 0 and leaves nothing
  // for 1.
  FSDeviceHolder Shifter(FSDeviceEnumerator::EnumerateInstance(0, nullptr));
  ASSERT_NE(nullptr, Shifter.p);
  EXPECT_EQ(0x1A92, Shifter.Common()->ProductIdGet());
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(1, nullptr));
}

TEST_F(FSDeviceEnumeratorTest, SearchByPathIgnoresCase) {
  PrivateBaseAndPedalsAdd();
  const FSWString PedalsPath = m_pWorld->InterfacePathGet(m_Pedals, 1);
  FSDeviceHolder Pedals(FSDeviceEnumerator::EnumerateInstance(PrivateUpper(PedalsPath).c_str()));
  ASSERT_NE(nullptr, Pedals.p);
  EXPECT_EQ(0x183B, Pedals.Common()->ProductIdGet());
  // The link kept in the device has the world's own spelling, not the upper-case text that was
  // passed in.
  EXPECT_EQ(PedalsPath, FSWString(Pedals.Common()->SymbolicLinkGet()));

  // Vendor and product are those of the pedals and only the instance part differs, so a match on
  // the ids alone would fail here.
  const FSWString Unknown = FS_WTEXT("\\\\?\\hid#vid_0eb7&pid_183b#9&99999999&0&0000#{x}");
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(Unknown.c_str()));
}

TEST_F(FSDeviceEnumeratorTest, SearchRefusesSecondAndThirdCollections) {
  PrivateBaseAndPedalsAdd();
  TraceMaskSet(0x1);
  const FSWString Col02 = PrivateUpper(m_pWorld->InterfacePathGet(m_Base, 2));
  // The find is case-sensitive, so it needs the lower-case copy. The call must report the same
  // offset for the upper-case path.
  const size_t Position = FSWideLowerCopy(Col02).find(FS_WTEXT("col02"));
  ASSERT_NE(FSWString::npos, Position);
  m_pWorld->OpenLogClear();
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(Col02.c_str()));
  EXPECT_EQ((std::vector<std::string>{"FSDeviceEnumerator::EnumerateInstance col02: " +
                                      std::to_string(Position) + "  col03: -1"}),
            TraceLines());
  // No candidate was built.
  EXPECT_TRUE(m_pWorld->OpenLogGet().empty());

  TraceClear();
  const FSWString Col03 = m_pWorld->InterfacePathGet(m_Base, 3);
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(Col03.c_str()));
  // The -1 shows that the two markers are looked up separately; the offset of col03 depends on the
  // path and is left open.
  EXPECT_TRUE(TraceContains("col02: -1  col03: "));

  TraceClear();
  EXPECT_EQ(nullptr, FSDeviceEnumerator::EnumerateInstance(static_cast<const FS_WCHAR*>(nullptr)));
  EXPECT_EQ((std::vector<std::string>{
                "FSDeviceEnumerator::EnumerateInstance failed! NULL == SymbolicLink"}),
            TraceLines());
  EXPECT_EQ(0, m_pWorld->DeviceSetsOpenCountGet());
}

TEST_F(FSDeviceEnumeratorTest, UnknownProductPathGivesProductIdZero) {
  // Recognised through the numbered range, but no path pattern knows it.
  m_pWorld->DeviceAdd(0x0021);
  FSDeviceHolder Base(FSDeviceEnumerator::EnumerateInstance(0, nullptr));
  ASSERT_NE(nullptr, dynamic_cast<FSDeviceWheel*>(Base.Common()));
  // The id is read back from the path and not carried over from recognition, so the object is a
  // wheel and still reports 0.
  EXPECT_EQ(0, Base.Common()->ProductIdGet());
}

TEST_F(FSDeviceEnumeratorTest, PathOf256CharactersLeavesTheLinkEmpty) {
  // The limit is that of a 256-character buffer with its closing zero: 255 characters fit, and a
  // longer path is dropped whole, not cut.
  const struct {
    size_t Length;
    bool bKept;
  } kCases[] = {{255, true}, {256, false}, {300, false}};
  for (const auto& Case : kCases) {
    // Each case needs a fresh world, or index 0 would still be the pedals of the case before.
    m_pWorld = std::make_shared<FSSimWorld>();
    FSSimulation::Install(m_pWorld);
    const FSWString Prefix = FS_WTEXT("\\\\?\\hid#vid_0eb7&pid_183b#");
    FS_SIM_DEVICE_DESC Desc;
    Desc.ProductId = 0x183B;
    // The prefix has 26 characters, so 229, 230 and 274 times 'a' fill the paths up to 255, 256
    // and 300.
    Desc.InterfacePaths = {Prefix + FSWString(Case.Length - Prefix.size(), 'a')};
    m_pWorld->DeviceAdd(Desc);
    FSDeviceHolder Pedals(FSDeviceEnumerator::EnumerateInstance(0, nullptr));
    ASSERT_NE(nullptr, Pedals.p) << Case.Length;
    // The product id is read from the path either way.
    EXPECT_EQ(0x183B, Pedals.Common()->ProductIdGet());
    EXPECT_EQ(Case.bKept ? Desc.InterfacePaths[0] : FSWString(),
              FSWString(Pedals.Common()->SymbolicLinkGet()))
        << Case.Length;
  }
}

TEST_F(FSDeviceEnumeratorTest, GetCountDevicesAnswersMinusOne) {
  EXPECT_EQ(-1, FSDeviceEnumerator::GetCountDevices());
  PrivateBaseAndPedalsAdd();
  // The answer is -1 with two devices as well as with none, so it cannot bound a loop; a caller
  // finds the end by raising the index until null comes back.
  EXPECT_EQ(-1, FSDeviceEnumerator::GetCountDevices());
  EXPECT_EQ(0, m_pWorld->DeviceSetsOpenCountGet());
}

TEST_F(FSDeviceEnumeratorTest, FailuresAreTracedAndLeaveNothingBehind) {
  // Each row makes one step fail and lists the resulting lines in order. After a failed class
  // query the walk still goes on, so the later steps complain too. ERROR_NO_MORE_ITEMS is the
  // normal end of the interfaces and gets no line from the device set, unlike ERROR_GEN_FAILURE.
  const struct {
    FS_LIST_DEVICESET_STEP Step;
    uint32_t Error;
    std::vector<std::string> Expected;
  } kCases[] = {
      {FS_LIST_DEVICESET_STEP_CLASS_DEVS_GET,
       FS_SYS_ERROR_ACCESS_DENIED,
       {"DSWinSetupApiDeviceInfoSet::Initialize SetupDiGetClassDevs failed!\n",
        "DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n",
        "DSWinSetupApiDeviceInfoSet::Destroy failed! INVALID_HANDLE_VALUE == m_hDeviceInfoSet\n"}},
      {FS_LIST_DEVICESET_STEP_DEVICE_ID_SIZE_GET,
       FS_SYS_CR_NO_SUCH_DEVINST,
       {"DSWinSetupApiDeviceInfoSet::EnumDevice CM_Get_Device_ID_Size failed! CR_SUCCESS != "
        "ConfigRet\n"}},
      {FS_LIST_DEVICESET_STEP_DEVICE_ID_GET,
       FS_SYS_CR_BUFFER_SMALL,
       {"DSWinSetupApiDeviceInfoSet::EnumDevice CM_Get_Device_IDW failed! CR_SUCCESS != "
        "ConfigRet\n"}},
      {FS_LIST_DEVICESET_STEP_DEVICE_INTERFACES_ENUM,
       FS_SYS_ERROR_GEN_FAILURE,
       {"DSWinSetupApiDeviceInfoSet::EnumInterface failed! ERROR_NO_MORE_ITEMS != ErrorCode\n",
        "[FSDeviceEnumeratorImpl::_GetInstance]:: DeviceHwIdGet Fails"}},
      {FS_LIST_DEVICESET_STEP_DEVICE_INTERFACES_ENUM,
       FS_SYS_ERROR_NO_MORE_ITEMS,
       {"[FSDeviceEnumeratorImpl::_GetInstance]:: DeviceHwIdGet Fails"}},
      {FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL,
       FS_SYS_ERROR_GEN_FAILURE,
       {"DSWinSetupApiDeviceInfoSet::EnumInterface SetupDiGetDeviceInterfaceDetail failed!\n",
        "[FSDeviceEnumeratorImpl::_GetInstance]:: DeviceHwIdGet Fails"}},
      {FS_LIST_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY,
       FS_SYS_ERROR_INVALID_HANDLE,
       {"DSWinSetupApiDeviceInfoSet::Destroy SetupDiDestroyDeviceInfoList failed!\n"}},
  };
  m_pWorld->DeviceAdd(0x183B);
  for (const auto& Case : kCases) {
    TraceMaskSet(0x1);
    m_pWorld->DeviceSetFaultSet(Case.Step, Case.Error);
    IFSDevice* pDevice = FSDeviceEnumerator::EnumerateInstance(0, nullptr);
    // The world is shared by all rows, so the fault must be gone before the next one.
    m_pWorld->DeviceSetFaultClear();
    // The set is destroyed after the device was built, so this is the one failure that still hands
    // the caller a device.
    const bool bBuilt = Case.Step == FS_LIST_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY;
    EXPECT_EQ(bBuilt, pDevice != nullptr) << Case.Step;
    // A device that was built traces its own channel too; only the
    // enumeration's lines count here.
    std::vector<std::string> Lines;
    // With start position 0, rfind can match only at the beginning of the line, which makes it a
    // prefix test.
    for (const std::string& Line : TraceLines())
      if (Line.rfind("DSWinSetupApiDeviceInfoSet::", 0) == 0 ||
          Line.rfind("[FSDeviceEnumeratorImpl::", 0) == 0)
        Lines.push_back(Line);
    if (pDevice != nullptr) pDevice->Release();
    EXPECT_EQ(Case.Expected, Lines) << Case.Step;
  }
}

TEST_F(FSDeviceEnumeratorTest, EntryAndExitAreTracedAsFlow) {
  m_pWorld->DeviceAdd(0x183B);
  TraceMaskSet(0x2);
  FSDeviceHolder Pedals(FSDeviceEnumerator::EnumerateInstance(0, nullptr));
  const std::vector<std::string> Lines = TraceLines();
  // This also guards the fixed indices below. The count is a minimum because a built device may
  // trace lines of its own between the search and the destructor.
  ASSERT_GE(Lines.size(), 5u);
  EXPECT_EQ(">> [FSDeviceEnumeratorImpl::FSDeviceEnumeratorImpl]\n", Lines[0]);
  EXPECT_EQ("<< [FSDeviceEnumeratorImpl::FSDeviceEnumeratorImpl]\n", Lines[1]);
  // The constructor's pair comes first, so the enumerator already exists when this entry line is
  // written.
  EXPECT_EQ(">> [FSDeviceEnumerator::EnumerateInstance 1]\n", Lines[2]);
  EXPECT_EQ(">> [FSDeviceEnumeratorImpl::_GetInstance]\n", Lines[3]);
  EXPECT_EQ(">> [FSDeviceEnumeratorImpl::~FSDeviceEnumeratorImpl]\n", Lines.back());
}

}  // namespace
