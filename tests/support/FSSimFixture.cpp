/*
 * Gives a test a simulated world of its own and puts the process-wide platform backend and trace
 * mask back afterwards. SetUp installs the world before it loads the mask, as the mask comes from
 * the registry of the world in use. The trace helpers read the debug strings that this world
 * captures.
 */
#include "support/FSSimFixture.h"

#include "common/FSTrace.h"
#include "platform/FSPlatform.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimulation.h"

void FSSimFixture::SetUp() {
  m_pWorld = std::make_shared<FSSimWorld>();
  m_pWorld->DebugEchoSet(false);
  FSSimulation::Install(m_pWorld);
  FSTraceMaskReload();
}

void FSSimFixture::TearDown() {
  // An empty world to load the mask from, leaving the test's world as the
  // test left it.
  auto pEmpty = std::make_shared<FSSimWorld>();
  pEmpty->DebugEchoSet(false);
  FSSimulation::Install(pEmpty);
  FSTraceMaskReload();
  // Comes after the reload, which would otherwise read the mask from the real registry.
  FSPlatform::BackendInstall(nullptr);
  // Installed worlds live on; their logs need not.
  if (m_pWorld) {
    m_pWorld->WriteLogClear();
    m_pWorld->ReadLogClear();
    m_pWorld->OpenLogClear();
    m_pWorld->ModelLogClear();
    m_pWorld->FilterDriverLogClear();
    m_pWorld->DebugClear();
  }
}

void FSSimFixture::TraceMaskSet(uint32_t Mask) {
  m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE,
                                  FSWideFromUtf8("SOFTWARE\\Raduvid Rezev AG"),
                                  FSWideFromUtf8("DebugLevelUnifiedSdk"), Mask);
  FSTraceMaskReload();
  TraceClear();
}

std::vector<std::string> FSSimFixture::TraceLines() const { return m_pWorld->DebugLinesGet(); }

void FSSimFixture::TraceClear() { m_pWorld->DebugClear(); }

bool FSSimFixture::TraceContains(const std::string& Text) const {
  for (const std::string& Line : TraceLines())
    if (Line.find(Text) != std::string::npos) return true;
  return false;
}
