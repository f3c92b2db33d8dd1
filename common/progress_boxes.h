// What the progress boxes show, kept apart from their windows (the percent itself is the dialog's
// CQrPercentState, common/progress.h): the running count of the counter box, the frames of the
// animated icon, and the forward-only position of the progress bar.
//
// Threading: the operations named "worker side" may be called from any thread at any rate (a compare and
// an atomic store each); the "interface side" ones belong to the interface thread, which calls them from
// its 200 ms timer and then draws what they answer.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "common/progress.h"

// Position of the percent boxes' bar: range 0 to 1000, moving only forward.
class COrvProgressBarState {
public:
    static constexpr int kRange = 1000;

    // Back to the start: position 10, last percentage 1.
    void Reset() {
        m_position = 10;
        m_lastPercent = 1;
    }
    // Moves to percent x 10 when the percent is above the last one shown; answers whether it moved.
    bool SetPercent(int percent);

    int Position() const { return m_position; }
    int LastPercent() const { return m_lastPercent; }

private:
    int m_position = 0;
    int m_lastPercent = 0;
};

// The running count of the counter box (no total known).
class CQrCounterState {
public:
    // A reader that has started but knows no count yet reports this count; "..." is shown.
    static constexpr int kCountUnknown = -2008;

    // Any thread: records the count when it is above the largest one so far (or is the unknown count).
    void SetCount(int count);
    // Interface side: the text to show when it changed since the last call.
    std::optional<std::string> TakeChangedText();

    int LargestCount() const { return m_largest.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_largest{-1};
    std::atomic<bool> m_unknown{false};
    std::atomic<bool> m_changed{false};
};

// The frames of the animated icon: eight frames in turn, or the first two alternating while a reader scans.
class CQrAnimationFrames {
public:
    static constexpr int kFrameCount = 8;

    // Any thread: mode 1 alternates the first two frames (step mode 2); any other mode cycles all eight.
    void SetAnimationMode(int mode) { m_stepMode.store(mode == 1 ? 2 : 8, std::memory_order_relaxed); }
    int StepMode() const { return m_stepMode.load(std::memory_order_relaxed); }

    // Interface side: the box is initialised; ticks count from now.
    void Start() {
        m_ticks = 0;
        m_frame = 0;
    }
    bool Started() const { return m_ticks >= 0; }

    // Interface side: one 200 ms tick; on every second tick the frame advances and is answered.
    std::optional<int> OnTimerTick();

    int Frame() const { return m_frame; }

private:
    std::atomic<int> m_stepMode{8};
    int m_ticks = -1;
    int m_frame = 0;
};

// The percent box: step text, "n%" and a bar, refreshed by the window's 200 ms timer so that workers may
// report as often as they like. SetPercent only records (no pumping, nothing drawn).
class CQr32PercentDialog : public CQr32ProcessDialog {
public:
    static constexpr int kTimerId = 3;
    static constexpr int kTimerMilliseconds = 200;

    CQr32PercentDialog(unsigned templateId, unsigned stepTextId, unsigned percentTextId, unsigned barId,
                       std::string initialStep);

    // Any thread: false once cancelled; else records the percent (above 100 counts as 100).
    bool SetPercent(int percent) override;
    // Any thread: shows the text; unless keepPercent the display starts again from 0%.
    void SetStepText(const std::string& text, bool keepPercent) override;
    void ResetPercent() override;

    // Interface thread, from the window's timer: what to draw now.
    virtual CQrPercentState::Tick OnTimerTick();
    // Interface thread: the timer stops (the window checks TimerRunning on every tick).
    virtual void StopTimer() { m_timerRunning = false; }
    bool TimerRunning() const { return m_timerRunning; }
    // Interface thread: the window was initialised and its timer started.
    virtual void OnWindowInitialised() { m_timerRunning = true; }

    unsigned GetPercentTextId() const { return m_nPercentTextId; }
    unsigned GetBarId() const { return m_nBarId; }
    int GetPercentShown() const { return PercentState().PercentShown(); }

protected:
    unsigned m_nPercentTextId;
    unsigned m_nBarId;
    bool m_timerRunning = false;
};

// The percent box with an animated icon (in the box, and as the main window's icon while it is
// minimised): the base of every concrete progress box.
class CQr32FreqPercentDialog : public CQr32PercentDialog {
public:
    CQr32FreqPercentDialog(unsigned templateId, unsigned stepTextId, unsigned percentTextId, unsigned barId,
                           std::string initialStep, unsigned iconControlId, unsigned firstIconId);

    // Any thread: mode 1 alternates the first two frames (a reader scanning), any other mode all eight.
    void SetAnimationMode(int mode) override { m_frames.SetAnimationMode(mode); }

    void OnWindowInitialised() override;
    // Interface thread: the percent tick; the frame to show when it changed.
    CQrPercentState::Tick OnTimerTick() override;
    std::optional<int> TakeFrameChange() {
        auto frame = m_frameChange;
        m_frameChange.reset();
        return frame;
    }

    unsigned GetIconControlId() const { return m_nIconControlId; }
    unsigned GetFirstIconId() const { return m_nFirstIconId; }
    const CQrAnimationFrames& Frames() const { return m_frames; }

protected:
    unsigned m_nIconControlId;
    unsigned m_nFirstIconId;
    CQrAnimationFrames m_frames;
    std::optional<int> m_frameChange;
};

// The box with a running count where no total is known.
class CCounterDialog : public CQrProcessDialog {
public:
    CCounterDialog(unsigned templateId, unsigned stepTextId, unsigned counterId, std::string initialStep);

    // Runs one waiting event first (on the interface thread); false when cancelled. Larger counts are
    // shown; CQrCounterState::kCountUnknown shows "...".
    bool SetCount(int count);
    // Interface thread: shows the count the work ended with and keeps it in view a moment.
    void ShowFinalCount(int count);

    unsigned GetCounterId() const { return m_nCounterId; }
    // Interface thread: the counter text when it changed.
    std::optional<std::string> TakeCounterText() { return m_counter.TakeChangedText(); }
    int LargestCount() const { return m_counter.LargestCount(); }

protected:
    unsigned m_nCounterId;
    CQrCounterState m_counter;
};
