/*
 * Appends each non-null debug string to the world's log under the world's lock, then forwards it
 * to the OS backend if echo was on at that moment.
 */
#include "FSSimDebugOutput.h"

#include <mutex>

#include "../FSPlatform.h"
#include "FSSimWorld.h"

void FSSimDebugOutput::DebugStringWrite(const FS_WCHAR* pText) {
  if (pText == nullptr) return;
  bool bEcho = false;
  {
    std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
    FS_SIM_DEBUG_LINE Line;
    Line.Text = pText;
    m_World.m_DebugLog.Append(std::move(Line));
    bEcho = m_World.m_bDebugEcho;
  }
  // Outside the lock: the OS output may be slow.
  if (bEcho) FSPlatform::OsBackend().DebugOutput().DebugStringWrite(pText);
}
