/*
 * Turns reports from worker threads into what the boxes draw. Workers only record a percent or
 * count; the interface thread's timer tick or redraw later collects the change. The percent box
 * therefore never pumps messages while recording, whereas the counter box first asks ContinueStep
 * and then notes a state change at once.
 */
#include "common/progress_boxes.h"

bool COrvProgressBarState::SetPercent(int percent) {
    // After Reset the last percent is 1, so 0 and 1 leave the bar at 10 and 2 moves it to 20.
    if (percent <= m_lastPercent) return false;
    m_position = percent * 10;
    m_lastPercent = percent;
    return true;
}

void CQrCounterState::SetCount(int count) {
    if (count == kCountUnknown) {
        m_unknown.store(true, std::memory_order_relaxed);
        m_changed.store(true, std::memory_order_release);
        return;
    }
    int largest = m_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads largest, so the loop ends once another thread has recorded an
    // equal or higher count. After "...", only a count above the largest brings digits back.
    while (count > largest) {
        if (m_largest.compare_exchange_weak(largest, count, std::memory_order_relaxed)) {
            m_unknown.store(false, std::memory_order_relaxed);
            m_changed.store(true, std::memory_order_release);
            return;
        }
    }
}

std::optional<std::string> CQrCounterState::TakeChangedText() {
    // Clearing the flag before reading means a count arriving meanwhile sets it again and is
    // picked up by the next call. The acquire pairs with the release in SetCount.
    if (!m_changed.exchange(false, std::memory_order_acquire)) return std::nullopt;
    if (m_unknown.load(std::memory_order_relaxed)) return std::string("...");
    return std::to_string(m_largest.load(std::memory_order_relaxed));
}

std::optional<int> CQrAnimationFrames::OnTimerTick() {
    if (m_ticks < 0) return std::nullopt;
    // Ticks run 1, 2, then back to 0, so a frame lasts two ticks, 400 ms.
    if (++m_ticks < 2) return std::nullopt;
    m_ticks = 0;
    if (StepMode() == 2)
        m_frame = (m_frame % 2 == 0) ? m_frame + 1 : m_frame - 1;
    else
        m_frame = (m_frame + 1) % kFrameCount;
    return m_frame;
}

CQr32PercentDialog::CQr32PercentDialog(unsigned templateId, unsigned stepTextId, unsigned percentTextId,
                                       unsigned barId, std::string initialStep)
    : CQr32ProcessDialog(templateId, stepTextId, std::move(initialStep)),
      m_nPercentTextId(percentTextId),
      m_nBarId(barId) {}

bool CQr32PercentDialog::SetPercent(int percent) {
    if (IsCancelled()) return false;
    PercentState().RecordPercent(percent);
    // True means only "not cancelled", even when the percent did not rise.
    return true;
}

void CQr32PercentDialog::SetStepText(const std::string& text, bool keepPercent) {
    CQr32ProcessDialog::SetStepText(text, keepPercent);
    if (!keepPercent) PercentState().ResetPercent();
}

void CQr32PercentDialog::ResetPercent() {
    PercentState().ResetPercent();
}

CQrPercentState::Tick CQr32PercentDialog::OnTimerTick() {
    return PercentState().OnTimerTick();
}

CQr32FreqPercentDialog::CQr32FreqPercentDialog(unsigned templateId, unsigned stepTextId, unsigned percentTextId,
                                               unsigned barId, std::string initialStep, unsigned iconControlId,
                                               unsigned firstIconId)
    : CQr32PercentDialog(templateId, stepTextId, percentTextId, barId, std::move(initialStep)),
      m_nIconControlId(iconControlId),
      m_nFirstIconId(firstIconId) {}

void CQr32FreqPercentDialog::OnWindowInitialised() {
    CQr32PercentDialog::OnWindowInitialised();
    m_frames.Start();
}

CQrPercentState::Tick CQr32FreqPercentDialog::OnTimerTick() {
    // Returning before the base tick leaves recorded changes pending until the icon has started.
    if (!m_frames.Started()) return {};
    CQrPercentState::Tick tick = CQr32PercentDialog::OnTimerTick();
    if (std::optional<int> frame = m_frames.OnTimerTick()) m_frameChange = frame;
    return tick;
}

CCounterDialog::CCounterDialog(unsigned templateId, unsigned stepTextId, unsigned counterId,
                               std::string initialStep)
    : CQrProcessDialog(templateId, stepTextId, std::move(initialStep)), m_nCounterId(counterId) {}

void CCounterDialog::ShowFinalCount(int count) {
    // Skips ContinueStep, so the count is recorded even after a cancel.
    m_counter.SetCount(count);
    NoteStateChanged();
    HoldFinalState();
}

bool CCounterDialog::SetCount(int count) {
    if (!ContinueStep()) return false;
    m_counter.SetCount(count);
    NoteStateChanged();
    return true;
}
