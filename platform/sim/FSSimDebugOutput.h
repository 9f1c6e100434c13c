// The simulator's debug output: a capture that tests read.
#pragma once

#include "../FSPlatformDebugOutput.h"

class FSSimWorld;

// Keeps every string in the world's debug log and, unless the world's echo is off,
// passes it on to the OS backend's debug output as well.
class FSSimDebugOutput : public IFSPlatformDebugOutput {
 public:
  explicit FSSimDebugOutput(FSSimWorld& World) : m_World(World) {}
  virtual ~FSSimDebugOutput() = default;
  FSSimDebugOutput(const FSSimDebugOutput&) = delete;
  FSSimDebugOutput& operator=(const FSSimDebugOutput&) = delete;

  void DebugStringWrite(const FS_WCHAR* pText) override;

 private:
  FSSimWorld& m_World;
};
