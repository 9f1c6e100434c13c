# Third-party packages: all from the distribution, none downloaded.
find_package(Threads REQUIRED)

# Header-only libraries, found by their headers so that cross-builds can use
# the same copies.
find_path(RADUVID_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)
add_library(raduvid_json INTERFACE)
target_include_directories(raduvid_json SYSTEM INTERFACE ${RADUVID_NLOHMANN_INCLUDE})

find_path(RADUVID_CLI11_INCLUDE CLI/CLI.hpp REQUIRED)
add_library(raduvid_cli11 INTERFACE)
target_include_directories(raduvid_cli11 SYSTEM INTERFACE ${RADUVID_CLI11_INCLUDE})

set(RADUVID_OS_LIBS)
if(WIN32)
  set(RADUVID_OS_LIBS setupapi hid cfgmgr32)
endif()

if(RADUVID_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    # No packaged build for this target (a cross-build): build the sources
    # that the googletest package ships.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
endif()

if(RADUVID_BENCH)
  find_package(benchmark QUIET)
endif()
