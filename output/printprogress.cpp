/*
 * Turns item, page and record numbers into percents and carries the user's cancel back into the
 * running work. A step computes its percent, pumps the waiting messages and passes the percent to
 * SetPercent, which refuses it once the cancel flag is set; print and send steps turn that refusal
 * into an exception, the reading and writing boxes return false. For work on a worker thread,
 * m_holdMutex, m_held and m_complete put the cancel question, its answer and the work's completion
 * in order.
 */
#include "output/printprogress.h"

#include <algorithm>

#include "common/message_pump.h"
#include "common/progress.h"
#include "common/stringtable.h"

namespace {

// A count of 0 counts as 1 in every percent formula.
int64_t AtLeastOne(int32_t count) {
    return count == 0 ? 1 : count;
}

// Percents are computed in 64 bits so that large item numbers cannot overflow; the result is the one the
// 32-bit formula gives wherever that does not overflow.
int ClampPercent(int64_t percent) {
    return static_cast<int>(std::clamp<int64_t>(percent, INT32_MIN, INT32_MAX));
}

}  // namespace

const std::string& QrReadingFilesCaption() {
    static CQrResourceString caption(IDS_QR_READING_FILES, -1);
    return caption.GetText();
}

const std::string& QrCalculatingCaption() {
    static CQrResourceString caption(IDS_QR_CALCULATING, -1);
    return caption.GetText();
}

const std::string& QrMarkingRulesCaption() {
    static CQrResourceString caption(IDS_QR_MARKING_RULES, -1);
    return caption.GetText();
}

// ---- CQrPercentModel ----

bool CQrPercentModel::DispatchWaitingMessages() {
    MessagePump& pump = GetMessagePump();
    if (!pump.IsInterfaceThread()) return !pump.IsQuitRequested();
    return pump.PumpWaiting();
}

bool CQrPercentModel::SetPercent(int percent) {
    WaitWhileHeld();
    // Tested after the wait, not before, so that a worker let go by a Yes sees the cancel and
    // records nothing more.
    if (IsCancelled()) return false;
    m_state.RecordPercent(percent);
    return true;
}

bool CQrPercentModel::Hold() {
    std::lock_guard<std::mutex> lock(m_holdMutex);
    // Complete keeps this mutex while finish runs, so a question asked in that time blocks here
    // and then finds m_complete set.
    if (m_complete) return false;
    m_held.store(true);
    return true;
}

void CQrPercentModel::Release(bool cancel) {
    {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        // The cancel flag goes up before m_held drops, so whoever stops waiting already sees the
        // answer. The mutex keeps a waiter from missing the notification between its test and its
        // sleep.
        if (cancel) SetCancelled();
        m_held.store(false);
    }
    m_answered.notify_all();
}

void CQrPercentModel::WaitWhileHeld() {
    if (!m_held.load() || GetMessagePump().IsInterfaceThread()) return;
    std::unique_lock<std::mutex> lock(m_holdMutex);
    m_answered.wait(lock, [this] { return !m_held.load(); });
}

bool CQrPercentModel::Complete(const std::function<bool()>& finish) {
    std::unique_lock<std::mutex> lock(m_holdMutex);
    if (!GetMessagePump().IsInterfaceThread()) m_answered.wait(lock, [this] { return !m_held.load(); });
    if (IsCancelled()) return false;
    // Stays set even when finish fails or throws, so no later Hold succeeds. The lock is still
    // held during the call: finish must not call Hold, Release or Complete of this model.
    m_complete = true;
    return finish();
}

bool CQrPercentModel::ConfirmHeldCancel(const std::function<bool()>& ask) {
    if (IsCancelled() || !Hold()) return false;
    bool yes = false;
    try {
        yes = ask ? ask() : QrAskCancelCurrentProcess();
    } catch (...) {
        // Without this a worker in WaitWhileHeld would wait for ever; a question that fails counts
        // as a Yes.
        Release(true);
        throw;
    }
    Release(yes);
    return yes;
}

// ---- CQrPrintPercentModel ----

CQrPrintPercentModel::CQrPrintPercentModel(int32_t items, int32_t pages, bool show)
    : m_items(items), m_pages(pages) {
    CQrPercentModel::SetStepText(QrCalculatingCaption(), true);
    if (show) {
        SetOpen(true);
        SetRulesCaption();
    }
}

std::string CQrPrintPercentModel::RulesCaption(int32_t items) {
    return QrLoadString(IDS_QR_PRINTING_UP_TO) + std::to_string(items) +
           QrLoadString(IDS_QR_RULES_DISCOVERED);
}

void CQrPrintPercentModel::SetRulesCaption() {
    CQrPercentModel::SetStepText(RulesCaption(m_items), true);
}

int CQrPrintPercentModel::ItemPercent(int32_t item, int32_t items) {
    // Items fill 1 to 95: item 50 of 200 gives 50 * 94 / 200 = 23, plus 1 is 24.
    return ClampPercent(int64_t{item} * 94 / AtLeastOne(items) + 1);
}

int CQrPrintPercentModel::PagePercent(int32_t step, int32_t pages) {
    // Pages go on from 96: step 1 of 3 gives 97, the division dropping the remainder, and step 3
    // gives 100.
    return ClampPercent(96 + int64_t{step} * 4 / AtLeastOne(pages));
}

bool CQrPrintPercentModel::Advance(int percent) {
    if (!DispatchWaitingMessages()) return false;
    // Because the pump ran first, a cancel chosen during it ends this very step.
    if (!SetPercent(percent)) ThrowCancelled();
    return true;
}

bool CQrPrintPercentModel::StepItem(int32_t item) {
    if (IsReduceRequested()) throw CQrReduceRulesException();
    return Advance(ItemPercent(item, m_items));
}

bool CQrPrintPercentModel::StepPage(int32_t step) {
    if (IsReduceRequested()) throw CQrReduceRulesException();
    return Advance(PagePercent(step, m_pages));
}

// Only flags are set here; the exception comes from a step. Chosen during a step's pump, a cancel
// is thrown by that step, a reduce by the next, which tests its flag before pumping.
void CQrPrintPercentModel::ApplyCancelChoice(CQrPrintCancelChoice choice, bool closedWithOk) {
    if (!closedWithOk) choice = CQrPrintCancelChoice::CancelPrinting;
    if (choice == CQrPrintCancelChoice::ContinuePrinting) return;
    SetOpen(false);
    if (choice == CQrPrintCancelChoice::ReduceRules)
        m_reduce.store(true);
    else
        SetCancelled();
}

// ---- CQrSendPercentModel ----

CQrSendPercentModel::CQrSendPercentModel(int32_t items, int32_t pages)
    : CQrPrintPercentModel(items, pages, true) {
    CQrPercentModel::SetStepText(QrLoadString(IDS_QR_SENDING_REPORT), true);
}

int CQrSendPercentModel::SendItemPercent(int32_t item, int32_t items) {
    return ClampPercent(5 + int64_t{item} * 75 / AtLeastOne(items));
}

int CQrSendPercentModel::SendPagePercent(int32_t step, int32_t pages) {
    // Runs downwards as step grows: of 6 pages, step 0 gives 96, step 3 gives 93 and step 6 gives
    // 90.
    return ClampPercent(96 - int64_t{step} * 6 / AtLeastOne(pages));
}

bool CQrSendPercentModel::StepItem(int32_t item) {
    return Advance(SendItemPercent(item, m_items));
}

bool CQrSendPercentModel::StepPage(int32_t step) {
    return Advance(SendPagePercent(step, m_pages));
}

void CQrSendPercentModel::FixedStep(int percent) {
    Advance(percent);
}

void CQrSendPercentModel::StepSending() {
    FixedStep(91);
    // The pump inside FixedStep is the last that can still take a cancel; from here on
    // ApplyCancelAnswer drops a Yes, even one handled by the pump below.
    m_cancelEnabled.store(false);
    DispatchWaitingMessages();
}

void CQrSendPercentModel::ApplyCancelAnswer(bool yes) {
    if (!yes || !IsCancelEnabled()) return;
    SetCancelled();
    SetOpen(false);
}

// ---- CQrAsciiPercentModel ----

CQrAsciiPercentModel::CQrAsciiPercentModel(int32_t records) : m_records(records) {
    SetOpen(true);
    SetStepText(Caption(records), true);
}

std::string CQrAsciiPercentModel::Caption(int32_t records) {
    return QrLoadString(IDS_QR_READING_RECORDS_PREFIX) + std::to_string(records) +
           QrLoadString(IDS_QR_READING_RECORDS_SUFFIX);
}

bool CQrAsciiPercentModel::StepRecords(int32_t done) {
    const int percent = ClampPercent(int64_t{done} * 100 / AtLeastOne(m_records));
    // An ending program is answered with true, as false is reserved for the user's cancel.
    if (!DispatchWaitingMessages()) return true;
    return SetPercent(percent);
}

// ---- CQrWritingFilePercentModel ----

CQrWritingFilePercentModel::CQrWritingFilePercentModel() {
    SetOpen(true);
    SetStepText(QrLoadString(IDS_QR_WRITING_FILE), true);
}

bool CQrWritingFilePercentModel::SetPercent(int percent) {
    if (!DispatchWaitingMessages()) return true;
    return CQrPercentModel::SetPercent(percent);
}
