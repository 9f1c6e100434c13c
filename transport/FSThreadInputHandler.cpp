/*
 * Run blocks in a channel read, then hands each report to a receiver chosen by the report's second
 * byte. ExitRequest raises a flag and provokes an answer so that the pending read returns, and
 * WaitStop or the destructor then waits through PrivateStop, which uses stronger means step by
 * step. Two locks are in play: the base class's guards the channel pointer, this class's guards
 * the receivers.
 */
#include "FSThreadInputHandler.h"

#include <cstring>

#include "../common/FSTrace.h"
#include "FSHidCommand.h"
#include "IFSCmdUsbHidInternal.h"

FSThreadInputHandler::FSThreadInputHandler()
    : m_pICmdUsbHid(nullptr), m_bExitRequested(false), m_pCmdTuningMenu(nullptr),
      m_pCmdItm(nullptr) {
  // This member hides the base class's lock of the same name, so the unqualified name means the
  // receivers' lock and the other one needs the FSThreadBase:: prefix.
  m_CriticalSection.Initialize();
}

FSThreadInputHandler::~FSThreadInputHandler() {
  FSTrace(FS_TRACE_TUNING_FLOW, "FSThreadInputHandler::~FSThreadInputHandler >>\n");
  // The thread must end here and not in the base destructor, because Run uses members of this
  // class, among them the lock deleted below.
  if (IsRunning()) {
    // Nobody asked it to end: a read that now ends, answered or cancelled,
    // ends the thread.
    m_bExitRequested = true;
    PrivateStop("FSThreadInputHandler::~FSThreadInputHandler");
  }
  m_CriticalSection.Delete();
  FSTrace(FS_TRACE_FAILURE, "FSThreadInputHandler::~FSThreadInputHandler <<\n");
}

bool FSThreadInputHandler::Start(IFSCmdUsbHidInternal* pICmdUsbHid) {
  FSTrace(FS_TRACE_TUNING_FLOW, "FSThreadInputHandler::Start >>\n");
  if (IsRunning()) return true;
  // The pointer is stored before the thread starts, so Run finds it on its first line.
  FSThreadBase::m_CriticalSection.Lock();
  m_pICmdUsbHid = pICmdUsbHid;
  FSThreadBase::m_CriticalSection.Unlock();
  const bool bRet = FSThreadBase::Start();
  if (!bRet) FSTrace(FS_TRACE_FAILURE, "FSThreadInputHandler::Start failed! false == bRet\n");
  FSTrace(FS_TRACE_TUNING_FLOW, "FSThreadInputHandler::Start <<\n");
  return bRet;
}

void FSThreadInputHandler::CmdTuningMenuSet(IFSTuningMenuReceiver* pCmdTuningMenu) {
  // Run holds this lock while it calls a receiver, so a clear from another thread waits until a
  // call in progress has returned.
  FSCriticalSectionLock Lock(m_CriticalSection);
  m_pCmdTuningMenu = pCmdTuningMenu;
}

void FSThreadInputHandler::CmdItmSet(IFSItmReceiver* pCmdItm) {
  FSCriticalSectionLock Lock(m_CriticalSection);
  m_pCmdItm = pCmdItm;
}

IFSCmdUsbHidInternal* FSThreadInputHandler::PrivateChannelGet() {
  FSCriticalSectionLock Lock(FSThreadBase::m_CriticalSection);
  return m_pICmdUsbHid;
}

void FSThreadInputHandler::Run() {
  // The pointer is fetched once and kept for the whole run. With a null channel the first pass
  // counts as a failed read and the thread ends.
  IFSCmdUsbHidInternal* pICmdUsbHid = PrivateChannelGet();

  for (;;) {
    uint8_t Buffer[FS_INPUT_REPORT_LENGTH];
    // Clears what the last report left, so bytes that a short report does not fill are zero.
    std::memset(Buffer, 0, sizeof(Buffer));
    uint32_t Read = 0;
    FSTrace(FS_TRACE_INPUT_WAIT, "FSThreadInputHandler waiting for input...\n");
    const bool bRead =
        pICmdUsbHid != nullptr && pICmdUsbHid->Read(Buffer, sizeof(Buffer), &Read, nullptr, 0);
    // One copy of the flag serves both the test and the trace. When the end was asked for, the
    // report just read is dropped, so the answer to the exit trigger reaches no receiver.
    const bool bExitRequested = m_bExitRequested;
    if (!bRead || bExitRequested) {
      FSTrace(FS_TRACE_FAILURE, "FSThreadInputHandler::Run Read failed! m_bExitRequested:%d\n",
              bExitRequested ? 1 : 0);
      break;
    }
    {
      FSCriticalSectionLock Lock(m_CriticalSection);
      switch (Buffer[1]) {
        case FS_INPUT_REPORT_KIND_TUNING_MENU_DATA:
          if (m_pCmdTuningMenu != nullptr) {
            FSTrace(FS_TRACE_FAILURE,
                    "FSThreadInputHandler::Run m_pCmdTuningMenu->DataReportArrived...\n");
            // This receiver gets the data after the first two bytes, while the ITM receivers below
            // get the whole report. The buffer is local to this pass of the loop, so a receiver
            // must copy what it wants to keep.
            m_pCmdTuningMenu->DataReportArrived(Buffer + 2);
          }
          break;
        case FS_INPUT_REPORT_KIND_ITM_REQUEST:
          if (m_pCmdItm != nullptr) {
            FSTrace(FS_TRACE_FAILURE, "FSThreadInputHandler::Run m_pCmdItm->RequestArrived...\n");
            m_pCmdItm->RequestArrived(Buffer);
          }
          break;
        case FS_INPUT_REPORT_KIND_ITM_ANALYSIS_PAGE:
          if (m_pCmdItm != nullptr) {
            FSTrace(FS_TRACE_FAILURE,
                    "FSThreadInputHandler::Run m_pCmdItm->AnalysisPageChanged...\n");
            m_pCmdItm->AnalysisPageChanged(Buffer);
          }
          break;
        default:
          break;
      }
    }
    // A receiver may have asked for the end during its call. No trigger is written in that case,
    // so without this test the thread would go into another read with nothing to complete it.
    if (m_bExitRequested) break;
  }
  FSTrace(FS_TRACE_FLOW, "FSThreadInputHandler::Run exited <<\n");
}

void FSThreadInputHandler::ExitRequest() {
  FSTrace(FS_TRACE_FAILURE, "FSThreadInputHandler::Run ExitRequest >>\n");
  // The flag goes up before the trigger is written. The other way round, the answer could arrive
  // first and the thread would start another read. The exchange lets only the first caller write
  // the trigger.
  const bool bAskedBefore = m_bExitRequested.exchange(true);
  IFSCmdUsbHidInternal* pICmdUsbHid = PrivateChannelGet();
  if (pICmdUsbHid == nullptr) return;

  // On the thread itself nothing is being read: it sees the request when
  // the receiver's call returns.
  if (!bAskedBefore && !IsCurrentThread()) {
    // The data report trigger: the same report with which the tuning menu
    // asks for its data. The base's answer completes the pending read.
    FS_HID_COMMAND Trigger;
    std::memset(&Trigger, 0, sizeof(Trigger));
    Trigger.u.Raw[0] = FS_HID_COMMAND_EXTENDED;
    Trigger.u.Raw[1] = 0x03;
    Trigger.u.Raw[2] = 0x02;
    uint32_t Written = 0;
    // A failed write is only traced: PrivateStop still ends the read by cancelling it.
    if (!pICmdUsbHid->Write(&Trigger, FS_HID_EXTENDED_REPORT_LENGTH, &Written, nullptr))
      FSTrace(FS_TRACE_FAILURE, "FSTuningMenu::DataReportTrigger Write failed!\n");
  }
  FSTrace(FS_TRACE_FAILURE, "FSThreadInputHandler::Run ExitRequest <<\n");
}

void FSThreadInputHandler::WaitStop() {
  FSTrace(FS_TRACE_TUNING_FLOW, "FSThreadInputHandler::WaitStop >>\n");
  if (!IsCurrentThread() && IsRunning()) PrivateStop("FSThreadInputHandler::WaitStop");
  FSTrace(FS_TRACE_TUNING_FLOW, "FSThreadInputHandler::WaitStop <<\n");
}

void FSThreadInputHandler::PrivateStop(const char* pCaller) {
  IFSCmdUsbHidInternal* pICmdUsbHid = PrivateChannelGet();
  // Without a channel there is nothing to cancel or close, so only the final wait is left.
  if (!EndWait(FS_INPUT_STOP_ANSWER_TIMEOUT_MS) && pICmdUsbHid != nullptr) {
    FSTrace(FS_TRACE_FAILURE, "%s failed! false == EndWait(%u), cancelling the read\n", pCaller,
            FS_INPUT_STOP_ANSWER_TIMEOUT_MS);
    // A cancel that comes just before the thread enters its next read finds
    // nothing to cancel, so it is repeated.
    bool bEnded = false;
    // At 50 ms a step within 500 ms, this makes at most ten cancels.
    for (uint32_t Waited = 0; !bEnded && Waited < FS_INPUT_STOP_CANCEL_TIMEOUT_MS;
         Waited += FS_INPUT_STOP_CANCEL_INTERVAL_MS) {
      pICmdUsbHid->ReadCancel();
      bEnded = EndWait(FS_INPUT_STOP_CANCEL_INTERVAL_MS);
    }
    if (!bEnded) {
      FSTrace(FS_TRACE_FAILURE, "%s failed! false == EndWait(%u), closing the read handle\n",
              pCaller, FS_INPUT_STOP_CANCEL_TIMEOUT_MS);
      // Closing comes last because no further read is possible on a closed handle.
      pICmdUsbHid->ReadClose();
      if (!EndWait(FS_INPUT_STOP_CLOSE_TIMEOUT_MS))
        FSTrace(FS_TRACE_FAILURE, "%s failed! false == EndWait(%u), the read does not end\n",
                pCaller, FS_INPUT_STOP_CLOSE_TIMEOUT_MS);
    }
  }
  // Reached on every path and without a time limit, even after the steps above have timed out.
  Wait();
}
