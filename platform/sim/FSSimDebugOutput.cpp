#include "FSSimDebugOutput.h"

#include <mutex>

#include "../FSPlatform.h"
#include "FSSimWorld.h"

void FSSimDebugOutput::DebugStringWrite(const FS_WCHAR* pText) {
  if (pText == nullptr) return;
  bool bEcho = false;
  {
    std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
    m_World.m_DebugLines.emplace_back(pText);
    bEcho = m_World.m_bDebugEcho;
  }
  // Outside the lock: the OS output may be slow.
  if (bEcho) FSPlatform::OsBackend().DebugOutput().DebugStringWrite(pText);
}
