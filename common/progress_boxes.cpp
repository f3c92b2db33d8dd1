#include "common/progress_boxes.h"

bool COrvProgressBarState::SetPercent(int percent) {
    if (percent <= m_lastPercent) return false;
    m_position = percent * 10;
    m_lastPercent = percent;
    return true;
}

void CQrPercentState::RecordPercent(int percent) {
    if (percent > 100) percent = 100;
    int reached = m_reached.load(std::memory_order_relaxed);
    while (percent > reached &&
           !m_reached.compare_exchange_weak(reached, percent, std::memory_order_relaxed)) {
    }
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
    m_reached.store(0, std::memory_order_relaxed);
    m_resetPending.store(true, std::memory_order_release);
}

CQrPercentState::Tick CQrPercentState::OnTimerTick() {
    Tick tick;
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
    if (m_shown < reached) {  // after a reset (shown -1) this shows "0%" again
        m_shown = reached;
        tick.percent = reached;
    }
    return tick;
}

std::string CQrPercentState::PercentText(int percent) { return std::to_string(percent) + "%"; }

void CQrCounterState::SetCount(int count) {
    if (count == kCountUnknown) {
        m_unknown.store(true, std::memory_order_relaxed);
        m_changed.store(true, std::memory_order_release);
        return;
    }
    int largest = m_largest.load(std::memory_order_relaxed);
    while (count > largest) {
        if (m_largest.compare_exchange_weak(largest, count, std::memory_order_relaxed)) {
            m_unknown.store(false, std::memory_order_relaxed);
            m_changed.store(true, std::memory_order_release);
            return;
        }
    }
}

std::optional<std::string> CQrCounterState::TakeChangedText() {
    if (!m_changed.exchange(false, std::memory_order_acquire)) return std::nullopt;
    if (m_unknown.load(std::memory_order_relaxed)) return std::string("...");
    return std::to_string(m_largest.load(std::memory_order_relaxed));
}

std::optional<int> CQrAnimationFrames::OnTimerTick() {
    if (m_ticks < 0) return std::nullopt;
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
    m_state.RecordPercent(percent);
    return true;
}

void CQr32PercentDialog::SetStepText(const std::string& text, bool keepPercent) {
    m_state.SetStepText(text, keepPercent);
    CQr32ProcessDialog::SetStepText(text, keepPercent);
}

void CQr32PercentDialog::ResetPercent() { m_state.ResetPercent(); }

CQrPercentState::Tick CQr32PercentDialog::OnTimerTick() { return m_state.OnTimerTick(); }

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
    if (!m_frames.Started()) return {};
    CQrPercentState::Tick tick = CQr32PercentDialog::OnTimerTick();
    if (std::optional<int> frame = m_frames.OnTimerTick()) m_frameChange = frame;
    return tick;
}

CCounterDialog::CCounterDialog(unsigned templateId, unsigned stepTextId, unsigned counterId,
                               std::string initialStep)
    : CQrProcessDialog(templateId, stepTextId, std::move(initialStep)), m_nCounterId(counterId) {}

bool CCounterDialog::SetCount(int count) {
    if (!ContinueStep()) return false;
    m_counter.SetCount(count);
    NoteStateChanged();
    return true;
}
