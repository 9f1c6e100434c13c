// The base of every test that runs the module against a simulated world.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/FSSimWorld.h"

class FSSimFixture : public ::testing::Test {
 protected:
  // Installs a fresh empty world in m_pWorld (debug echo off), trace mask 0.
  void SetUp() override;
  // Trace mask back to 0 (reloaded from an empty registry), OS backend
  // restored.
  void TearDown() override;

  // Writes DWORD "DebugLevelUnifiedSdk" under HKLM "SOFTWARE\Raduvid Rezev
  // AG" in the world's registry, reloads the trace mask, then clears the
  // captured lines (so the banner is gone).
  void TraceMaskSet(uint32_t Mask);
  // The captured debug strings, UTF-8, one per DebugStringWrite.
  std::vector<std::string> TraceLines() const;
  void TraceClear();
  // Whether some line contains Text.
  bool TraceContains(const std::string& Text) const;

  std::shared_ptr<FSSimWorld> m_pWorld;
};
