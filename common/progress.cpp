/*
 * Carries progress and cancellation between running work and a progress window. Work reports
 * percents and step texts to a dialog, which keeps them in a CQrPercentState and calls its window
 * only from the interface thread; OnTimerTick hands out what has changed since the previous tick.
 * In the other direction ConfirmCancel sets a flag that makes SetPercent and PumpMessages answer
 * false, so the work must look at these results to stop. Windows come from the environment's host
 * or from a headless one that only records.
 */
#include "common/progress.h"

#include <algorithm>
#include <atomic>

#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/environment.h"

bool CQrNullPercentDialog::SetPercent(int) { return !IsCancelled(); }

bool CQrNullPercentDialog::ContinueStep() { return !IsCancelled(); }

bool CQrNullPercentDialog::IsNotCancelled() { return !IsCancelled(); }

void CQrNullPercentDialog::SetStepText(const std::string&, bool) {}

// Leaves the caller's text as it was, since no step text is kept.
void CQrNullPercentDialog::GetStepText(std::string&) {}

void CQrNullPercentDialog::SetAnimationMode(int) {}

namespace {

class HeadlessProgressWindow : public ProgressWindow {
public:
    explicit HeadlessProgressWindow(std::shared_ptr<HeadlessProgressHost::WindowRecord> record)
        : m_record(std::move(record)) {}
    // The host's list shares the record, so it can still be examined after the window is gone.
    ~HeadlessProgressWindow() override { m_record->destroyed = true; }

    void Show() override { m_record->visible = true; }
    void StateChanged() override { ++m_record->stateChanges; }
    void HoldFinalState() override { ++m_record->finalStateHolds; }
    void End() override {
        m_record->ended = true;
        m_record->visible = false;
    }

private:
    std::shared_ptr<HeadlessProgressHost::WindowRecord> m_record;
};

HeadlessProgressHost& DefaultHost() {
    static HeadlessProgressHost host;
    return host;
}

}  // namespace

std::unique_ptr<ProgressWindow> HeadlessProgressHost::MakeWindow(CQrNullPercentDialogWithWindow& dialog,
                                                                 bool visible) {
    // A null window reports the failure; the dialog's Open turns it into false.
    if (m_failCreation) return nullptr;
    auto record = std::make_shared<WindowRecord>();
    record->templateId = dialog.GetTemplateId();
    record->visible = visible;
    m_windows.push_back(record);
    return std::make_unique<HeadlessProgressWindow>(record);
}

ProgressWindowHost& GetProgressWindowHost() {
    ProgressWindowHost* host = QrEnvironment::Process().progress.Get();
    return host ? *host : DefaultHost();
}

// Raises the highest percent so far and tells whether it rose. A failed exchange loads the newer
// value into reached, so a slower thread can't lower it. With 40 reached, 30 answers false, and
// 150 counts as 100 and answers true.
bool CQrPercentState::RecordPercent(int percent) {
    if (percent > 100) percent = 100;
    int reached = m_reached.load(std::memory_order_relaxed);
    while (percent > reached) {
        if (m_reached.compare_exchange_weak(reached, percent, std::memory_order_relaxed)) return true;
    }
    return false;
}

void CQrPercentState::SetStepText(const std::string& text, bool keepPercent) {
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_stepText = text;
        m_textChanged = true;
    }
    if (!keepPercent) ResetPercent();
}

std::string CQrPercentState::StepText() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_stepText;
}

void CQrPercentState::ResetPercent() {
    // The percent is cleared before the flag is released, so a tick that sees the flag doesn't
    // show the percent from before the reset.
    m_reached.store(0, std::memory_order_relaxed);
    m_resetPending.store(true, std::memory_order_release);
}

CQrPercentState::Tick CQrPercentState::OnTimerTick() {
    Tick tick;
    // Reading and clearing the flag in one step leaves a reset that arrives later for the next
    // tick.
    if (m_resetPending.exchange(false, std::memory_order_acquire)) {
        m_shown = -1;
        tick.resetBar = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        if (m_textChanged) {
            tick.stepText = m_stepText;
            m_textChanged = false;
        }
    }
    const int reached = m_reached.load(std::memory_order_relaxed);
    // Between resets the shown percent only grows: with 40 shown and 55 reached the tick carries
    // 55, and the next tick carries no percent unless more was reached.
    if (m_shown < reached) {  // after a reset (shown -1) this shows "0%" again
        m_shown = reached;
        tick.percent = reached;
    }
    return tick;
}

std::string CQrPercentState::PercentText(int percent) {
    return std::to_string(percent) + "%";
}

CQrNullPercentDialogWithWindow::CQrNullPercentDialogWithWindow(unsigned templateId, bool keepMainEnabled)
    : m_nTemplateId(templateId), m_bKeepMainEnabled(keepMainEnabled) {}

CQrNullPercentDialogWithWindow::~CQrNullPercentDialogWithWindow() {
    // Done before the progress window goes, because a disabled main window could not take over the
    // activation.
    if (m_bMainDisabled) GetProgressWindowHost().EnableMainWindow(true);
    m_window.reset();
}

bool CQrNullPercentDialogWithWindow::Open() {
    m_bHiddenForIconic = false;
    ProgressWindowHost& host = GetProgressWindowHost();
    const bool iconic = host.IsMainWindowIconic();
    // The old window goes before the host makes another, so a dialog opened again doesn't have two
    // at once.
    m_window.reset();
    m_window = host.MakeWindow(*this, !iconic && OpensVisible());
    if (!m_window) return false;
    // Cleared only once a window exists; a failed open leaves an earlier cancellation in force.
    m_bCancelled.store(false);
    // Remembers that the window was held back for a minimised main window, so that OnActivateApp
    // can show it later.
    if (iconic) m_bHiddenForIconic = true;
    if (!m_bKeepMainEnabled) {
        host.EnableMainWindow(false);
        m_bMainDisabled = true;
    }
    return true;
}

bool CQrNullPercentDialogWithWindow::SetPercent(int percent) {
    if (IsCancelled()) return false;
    // A percent that doesn't raise the highest one causes no notification, so repeated reports of
    // the same value cost little.
    if (m_percent.RecordPercent(percent)) NoteStateChanged();
    return !IsCancelled();
}

void CQrNullPercentDialogWithWindow::ResetPercent() {
    m_percent.ResetPercent();
    NoteStateChanged();
}

bool CQrNullPercentDialogWithWindow::PumpMessages() {
    if (IsCancelled()) return false;
    MessagePump& pump = GetMessagePump();
    // Only the interface thread handles messages; on other threads the call just reads the flag. A
    // false from PumpOne also stops the work, though the flag isn't set here. The flag is read
    // again afterwards because a handled message may have led to a cancellation.
    if (pump.IsInterfaceThread() && !pump.PumpOne()) return false;
    return !IsCancelled();
}

bool QrAskCancelCurrentProcess() {
    // "No" is the default button, so a stray Enter doesn't cancel the work.
    return ShowMessageById(IDS_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0) == IDYES;
}

bool CQrNullPercentDialogWithWindow::ConfirmCancel() {
    if (!QrAskCancelCurrentProcess()) return false;
    MarkCancelled();
    if (m_window) m_window->End();
    return true;
}

void CQrNullPercentDialogWithWindow::OnActivateApp() {
    if (!m_bHiddenForIconic || !m_window) return;
    // While the main window is still minimised the request stays pending for a later activation.
    if (GetProgressWindowHost().IsMainWindowIconic()) return;
    m_window->Show();
    m_bHiddenForIconic = false;
}

std::string CQrNullPercentDialogWithWindow::GetCaption() const {
    return m_ownCaption.empty() ? GetProgressWindowHost().ApplicationName() : m_ownCaption;
}

void CQrNullPercentDialogWithWindow::HoldFinalState() {
    if (m_window && GetMessagePump().IsInterfaceThread()) m_window->HoldFinalState();
}

void CQrNullPercentDialogWithWindow::NoteStateChanged() {
    // The version rises on whichever thread reports, but the window is called only on the
    // interface thread; a worker's change waits in m_percent until a tick collects it.
    m_stateVersion.fetch_add(1);
    if (m_window && GetMessagePump().IsInterfaceThread()) m_window->StateChanged();
}

void CQrNullPercentDialogWithWindow::StoreStepText(const std::string& text) {
    // Passing true keeps the percent, so a new step text doesn't restart the bar; that takes
    // ResetPercent.
    m_percent.SetStepText(text, true);
    NoteStateChanged();
}

std::string CQrNullPercentDialogWithWindow::LoadStepText() const {
    return m_percent.StepText();
}

CQrStepTextDialog::CQrStepTextDialog(unsigned templateId, bool keepMainEnabled, unsigned stepTextId,
                                     std::string initialStep)
    : CQrNullPercentDialogWithWindow(templateId, keepMainEnabled),
      m_nStepTextId(stepTextId),
      m_strInitialStep(std::move(initialStep)) {}

bool CQrStepTextDialog::Open() {
    if (!CQrNullPercentDialogWithWindow::Open()) return false;
    // Set after the base Open, so that a window exists to be told of the first text.
    SetStepText(m_strInitialStep, true);
    return true;
}

void CQrStepTextDialog::SetStepText(const std::string& text, bool) { StoreStepText(text); }

void CQrStepTextDialog::GetStepText(std::string& text) { text = LoadStepText(); }

// Passes false for keepMainEnabled, so a successful Open disables the main window until the dialog
// is destroyed.
CQrProcessDialog::CQrProcessDialog(unsigned templateId, unsigned stepTextId, std::string initialStep)
    : CQrStepTextDialog(templateId, false, stepTextId, std::move(initialStep)) {}

bool CQrProcessDialog::ContinueStep() { return PumpMessages(); }

// Passes true, so the main window stays enabled while the work runs.
CQr32ProcessDialog::CQr32ProcessDialog(unsigned templateId, unsigned stepTextId, std::string initialStep)
    : CQrStepTextDialog(templateId, true, stepTextId, std::move(initialStep)) {}

bool CQrRecordingPercentDialog::Open() {
    m_openCount.fetch_add(1);
    if (m_openResult) m_bCancelled.store(false);
    return m_openResult;
}

bool CQrRecordingPercentDialog::Poll() {
    // fetch_add answers the count before this call: with a limit of 3 the first three calls pass
    // and the fourth cancels. A limit of 0 cancels at the first call, a negative one sets no
    // limit.
    const int calls = m_calls.fetch_add(1);
    const int limit = m_cancelAfterCalls.load();
    if (limit >= 0 && calls >= limit) MarkCancelled();
    return !IsCancelled();
}

bool CQrRecordingPercentDialog::SetPercent(int percent) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_percents.push_back(percent);
    }
    // Tested before Poll, so the very call that reports the percent answers false, and it still
    // counts as a call.
    if (percent >= m_cancelAtPercent.load()) MarkCancelled();
    return Poll();
}

bool CQrRecordingPercentDialog::ContinueStep() { return Poll(); }

bool CQrRecordingPercentDialog::IsNotCancelled() { return Poll(); }

void CQrRecordingPercentDialog::SetStepText(const std::string& text, bool) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stepTexts.push_back(text);
}

void CQrRecordingPercentDialog::GetStepText(std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    text = m_stepTexts.empty() ? std::string() : m_stepTexts.back();
}

void CQrRecordingPercentDialog::SetAnimationMode(int mode) { m_animationMode.store(mode); }

std::vector<int> CQrRecordingPercentDialog::Percents() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_percents;
}

std::vector<std::string> CQrRecordingPercentDialog::StepTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stepTexts;
}

int CQrRecordingPercentDialog::LargestPercent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int largest = 0;
    // The list holds the percents as reported, so values above 100 are cut here; an empty list
    // gives 0.
    for (int p : m_percents) largest = std::max(largest, std::min(p, 100));
    return largest;
}
