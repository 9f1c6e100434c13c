// The backend in use: shared with whoever holds it, replaced without
// redirecting or outliving its holders.
#include "platform/FSPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSSimFixture.h"

namespace {

typedef FSSimFixture FSPlatformTest;

std::shared_ptr<FSSimWorld> PrivateQuietWorld() {
  auto pWorld = std::make_shared<FSSimWorld>();
  pWorld->DebugEchoSet(false);
  return pWorld;
}

TEST_F(FSPlatformTest, AReplacedBackendLivesAsLongAsSomeoneHoldsIt) {
  std::weak_ptr<IFSPlatformBackend> pWeakHeld;
  std::weak_ptr<IFSPlatformBackend> pWeakUnheld;
  std::shared_ptr<IFSPlatformBackend> pHeld;
  {
    FSPlatform::BackendInstall(FSSimulation::BackendCreate(PrivateQuietWorld()));
    pHeld = FSPlatform::BackendGet();
    pWeakHeld = pHeld;
    FSPlatform::BackendInstall(FSSimulation::BackendCreate(PrivateQuietWorld()));
    pWeakUnheld = FSPlatform::BackendGet();
    EXPECT_NE(pHeld, FSPlatform::BackendGet());
  }
  FSPlatform::BackendInstall(nullptr);
  EXPECT_EQ(&FSPlatform::OsBackend(), FSPlatform::BackendGet().get());
  // Nobody held the second one: it ended when it was replaced.
  EXPECT_TRUE(pWeakUnheld.expired());
  // The first one still answers its holder.
  ASSERT_FALSE(pWeakHeld.expired());
  EXPECT_STREQ("simulator", pHeld->Name());
  pHeld.reset();
  EXPECT_TRUE(pWeakHeld.expired());
}

TEST_F(FSPlatformTest, HoldersKeepTheirBackendWhileOthersInstallNewOnes) {
  constexpr int kReaders = 4;
  constexpr int kInstalls = 200;
  constexpr int kAnswers = 2000;
  std::atomic<bool> bDone{false};
  std::atomic<int> Answers{0};
  std::mutex Mutex;
  std::condition_variable Started;
  int StartedCount = 0;
  std::vector<std::thread> Readers;
  for (int i = 0; i < kReaders; ++i) {
    Readers.emplace_back([&] {
      {
        std::lock_guard<std::mutex> Lock(Mutex);
        ++StartedCount;
      }
      Started.notify_one();
      while (!bDone.load()) {
        const std::shared_ptr<IFSPlatformBackend> pBackend = FSPlatform::BackendGet();
        ASSERT_TRUE(pBackend);
        // The whole call runs on the backend taken, even when it was
        // replaced meanwhile.
        pBackend->DebugOutput().DebugStringWrite(FS_WTEXT("held"));
        EXPECT_STREQ("simulator", pBackend->Name());
        ++Answers;
      }
    });
  }
  {
    std::unique_lock<std::mutex> Lock(Mutex);
    ASSERT_TRUE(Started.wait_for(Lock, std::chrono::seconds(10),
                                 [&] { return StartedCount == kReaders; }));
  }
  // Installs go on until the readers have answered often while they did.
  for (int i = 0; i < kInstalls || Answers.load() < kAnswers; ++i)
    FSPlatform::BackendInstall(FSSimulation::BackendCreate(PrivateQuietWorld()));
  bDone = true;
  for (std::thread& Reader : Readers) Reader.join();
}

}  // namespace
