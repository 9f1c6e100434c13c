// Catches what the calling thread writes to the Windows debug output.
//
// OutputDebugStringW hands its text to a debugger by raising an exception
// (the wide form on newer Windows, the narrow one on older Windows and on
// wine); a vectored handler sees it first and lets it go on. It takes the
// texts of the thread that made it, or of every thread.
#pragma once

#include "platform/win32/FSWinApi.h"

#include <mutex>
#include <string>
#include <vector>

class FSWinDebugCapture {
 public:
  explicit FSWinDebugCapture(bool bAllThreads = false)
      : m_ThreadId(GetCurrentThreadId()), m_bAllThreads(bAllThreads) {
    std::lock_guard<std::mutex> Lock(PrivateMutex());
    PrivateActive() = this;
    m_pHandler = AddVectoredExceptionHandler(1, PrivateHandler);
  }
  ~FSWinDebugCapture() {
    RemoveVectoredExceptionHandler(m_pHandler);
    std::lock_guard<std::mutex> Lock(PrivateMutex());
    PrivateActive() = nullptr;
  }
  FSWinDebugCapture(const FSWinDebugCapture&) = delete;
  FSWinDebugCapture& operator=(const FSWinDebugCapture&) = delete;

  // Each text as written; a text that arrived in both forms counts once.
  std::vector<std::wstring> Texts() const {
    std::lock_guard<std::mutex> Lock(PrivateMutex());
    return m_Texts;
  }

 private:
  static constexpr DWORD kPrintNarrow = 0x40010006;  // DBG_PRINTEXCEPTION_C
  static constexpr DWORD kPrintWide = 0x4001000A;    // DBG_PRINTEXCEPTION_WIDE_C

  static std::mutex& PrivateMutex() {
    static std::mutex Mutex;
    return Mutex;
  }
  static FSWinDebugCapture*& PrivateActive() {
    static FSWinDebugCapture* pActive = nullptr;
    return pActive;
  }

  static LONG WINAPI PrivateHandler(EXCEPTION_POINTERS* pInfo) {
    const EXCEPTION_RECORD* pRecord = pInfo->ExceptionRecord;
    const DWORD Code = pRecord->ExceptionCode;
    if ((Code != kPrintNarrow && Code != kPrintWide) || pRecord->NumberParameters < 2)
      return EXCEPTION_CONTINUE_SEARCH;
    std::lock_guard<std::mutex> Lock(PrivateMutex());
    FSWinDebugCapture* pActive = PrivateActive();
    if (pActive == nullptr ||
        (!pActive->m_bAllThreads && pActive->m_ThreadId != GetCurrentThreadId()))
      return EXCEPTION_CONTINUE_SEARCH;
    // Both forms of one text come on the thread that wrote it.
    static thread_local bool s_bWideSeen = false;
    std::wstring Text;
    if (Code == kPrintWide) {
      Text = reinterpret_cast<const wchar_t*>(pRecord->ExceptionInformation[1]);
      s_bWideSeen = true;
    } else if (s_bWideSeen) {
      // Newer Windows repeats a wide text in the narrow form.
      s_bWideSeen = false;
      return EXCEPTION_CONTINUE_SEARCH;
    } else {
      for (const char* p = reinterpret_cast<const char*>(pRecord->ExceptionInformation[1]); *p;
           ++p)
        Text.push_back(static_cast<unsigned char>(*p));
    }
    pActive->m_Texts.push_back(Text);
    return EXCEPTION_CONTINUE_SEARCH;
  }

  DWORD m_ThreadId;
  bool m_bAllThreads;
  PVOID m_pHandler = nullptr;
  std::vector<std::wstring> m_Texts;
};
