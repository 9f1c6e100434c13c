// The Windows backend as the platform layer hands it out.
#include <gtest/gtest.h>

#include "platform/win32/FSWinApi.h"

#include "platform/FSPlatform.h"

namespace {

// Both the shared backend and a newly created one must give the same name.
TEST(FSWinBackend, IsTheOsBackendOfTheWindowsBuild) {
  EXPECT_STREQ(FSPlatform::OsBackend().Name(), "win32");
  EXPECT_STREQ(FSPlatformOsBackendCreate()->Name(), "win32");
}

TEST(FSWinBackend, PredefinedHivesAreTheWindowsHives) {
  // Predefined hives are fixed handle values, so equal values let the platform constants go
  // straight to Windows registry calls without a lookup table.
  EXPECT_EQ(reinterpret_cast<HKEY>(FS_SYS_HKEY_LOCAL_MACHINE), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reinterpret_cast<HKEY>(FS_SYS_HKEY_CURRENT_USER), HKEY_CURRENT_USER);
  EXPECT_EQ(static_cast<HANDLE>(FS_SYS_INVALID_HANDLE_VALUE), INVALID_HANDLE_VALUE);
}

}  // namespace
