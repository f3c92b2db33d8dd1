// The progress boxes of work that is usually short: "Reading Fields" and the "Building " box of the value
// interval rewrite. The window is made hidden and only appears when the work is still running 500 ms
// after ShowDelayed(true), so quick work never flashes a box. Cancel needs no confirmation: it marks the
// cancel and ends the window.
#pragma once

#include <chrono>
#include <optional>

#include "common/progress_boxes.h"

class CQrInputResult;

// The controls of the program's progress box template (dialog 123).
namespace qrbox {
constexpr unsigned kTemplate = 123;
constexpr unsigned kStepText = 140;
constexpr unsigned kPercentText = 142;
constexpr unsigned kBar = 1086;
constexpr unsigned kIcon = 4050;       // the animated icon ...
constexpr unsigned kFirstIcon = 3001;  // ... and its first frame
}  // namespace qrbox

class CQrReadingMainFldPercentBox : public CQr32FreqPercentDialog {
public:
    static constexpr std::chrono::milliseconds kShowDelay{500};

    CQrReadingMainFldPercentBox();

    bool OpensVisible() const override { return false; }
    // Interface thread. With true the window appears once the delay has passed (checked on the window's
    // timer); with false a pending appearance is dropped.
    void ShowDelayed(bool on);
    bool IsShown() const { return m_shown; }

    CQrPercentState::Tick OnTimerTick() override;
    bool ConfirmCancel() override;

    // Tests move the clock instead of waiting.
    void SetClockForTesting(std::chrono::steady_clock::time_point (*now)()) { m_now = now; }

private:
    std::optional<std::chrono::steady_clock::time_point> m_showAt;
    bool m_shown = false;
    std::chrono::steady_clock::time_point (*m_now)() = &std::chrono::steady_clock::now;
};

// "Building ": lent to the analysis context as its progress dialog for its lifetime.
class CQrRewriteIntervalsBox : public CQrReadingMainFldPercentBox {
public:
    explicit CQrRewriteIntervalsBox(CQrInputResult& context);
    ~CQrRewriteIntervalsBox() override;

private:
    CQrInputResult& m_context;
};
