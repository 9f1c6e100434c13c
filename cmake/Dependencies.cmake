# Third-party packages: all from the distribution, none downloaded.
find_package(Threads REQUIRED)

# Header-only libraries, found by their headers so that cross-builds can use
# the same copies.
set(RADUVID_HOST_HEADER_SEARCH)
if(CMAKE_CROSSCOMPILING)
  # The host's packages, outside the target's root.
  set(RADUVID_HOST_HEADER_SEARCH NO_CMAKE_FIND_ROOT_PATH PATHS /usr/include /usr/local/include)
endif()
find_path(RADUVID_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED ${RADUVID_HOST_HEADER_SEARCH})
find_path(RADUVID_CLI11_INCLUDE CLI/CLI.hpp REQUIRED ${RADUVID_HOST_HEADER_SEARCH})
set(RADUVID_JSON_INCLUDE ${RADUVID_NLOHMANN_INCLUDE})
set(RADUVID_CLI11_INCLUDE_USE ${RADUVID_CLI11_INCLUDE})
if(CMAKE_CROSSCOMPILING)
  # The host's include directory also holds the host's C library, which a
  # cross-build must not see: it gets a directory with just the two
  # libraries' folders.
  set(RADUVID_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-header-libraries)
  file(MAKE_DIRECTORY ${RADUVID_HOST_HEADERS})
  file(CREATE_LINK ${RADUVID_NLOHMANN_INCLUDE}/nlohmann ${RADUVID_HOST_HEADERS}/nlohmann SYMBOLIC)
  file(CREATE_LINK ${RADUVID_CLI11_INCLUDE}/CLI ${RADUVID_HOST_HEADERS}/CLI SYMBOLIC)
  set(RADUVID_JSON_INCLUDE ${RADUVID_HOST_HEADERS})
  set(RADUVID_CLI11_INCLUDE_USE ${RADUVID_HOST_HEADERS})
endif()

add_library(raduvid_json INTERFACE)
target_include_directories(raduvid_json SYSTEM INTERFACE ${RADUVID_JSON_INCLUDE})

add_library(raduvid_cli11 INTERFACE)
target_include_directories(raduvid_cli11 SYSTEM INTERFACE ${RADUVID_CLI11_INCLUDE_USE})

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
    # Recent sources name their targets GTest::... themselves.
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  endif()
endif()

if(RADUVID_BENCH)
  find_package(benchmark QUIET)
endif()
