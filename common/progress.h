// The progress interface: every long operation reports its progress and learns of a cancel through a
// CQrNullPercentDialog pointer. The base shows nothing and never cancels, so work without a user passes
// one and runs unchanged.
//
// Threading: a worker calls SetPercent, ContinueStep, IsNotCancelled, SetStepText and GetStepText from its
// own thread; they only record state (an atomic largest percent, an atomic cancel flag, the step text under
// a mutex) that the dialog's window reads on the interface thread (on its timer, or at once when the call
// comes from the interface thread). Everything that touches the window (Open, PumpMessages, ConfirmCancel,
// OnActivateApp, destruction) runs on the interface thread only. The cancel flag goes from false to true once
// per opening and never back while the dialog is open.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t IDS_CONFIRM_CANCEL = 64011;  // "Do you really want to cancel the current process?"

// Asks "Do you really want to cancel the current process?" (Yes/No, question icon, No the default) through
// the program's message boxes; true for Yes. Interface thread.
bool QrAskCancelCurrentProcess();

class CQrNullPercentDialog {
public:
    CQrNullPercentDialog() = default;
    virtual ~CQrNullPercentDialog() = default;
    CQrNullPercentDialog(const CQrNullPercentDialog&) = delete;
    CQrNullPercentDialog& operator=(const CQrNullPercentDialog&) = delete;

    virtual int GetPendingFlag() { return 0; }
    virtual void ClearPendingFlag() {}

    // Called once before the work; false means no dialog could be made and the caller gives up.
    virtual bool Open() { return true; }

    // Percent 0 to 100 as the work advances; false once the user cancelled (the work must stop).
    virtual bool SetPercent(int percent);

    // The same question without a percent; the dialogs that pump first run one waiting event when called on
    // the interface thread.
    virtual bool ContinueStep();
    virtual bool IsNotCancelled();

    // Names the current step; with keepPercent false the percent boxes start again from 0.
    virtual void SetStepText(const std::string& text, bool keepPercent);
    virtual void GetStepText(std::string& text);

    virtual void SetAnimationMode(int mode);

    bool IsCancelled() const { return m_bCancelled.load(); }

    // Records a confirmed cancel: every later SetPercent, ContinueStep and IsNotCancelled answers false.
    // Also used to ask a worker to stop when the wait for it is abandoned. Any thread.
    void MarkCancelled() { m_bCancelled.store(true); }

protected:
    std::atomic<bool> m_bCancelled{false};
};

// The cancel question of a loop whose steps are too short to ask it every time: KeepGoing asks `ask` once
// every `interval` calls and answers true in between; once `ask` answered false, every later call answers
// false without asking again. A step of a few microseconds and an interval of a thousand notice a cancel
// within milliseconds at the cost of one decrement a step. One thread.
class CQrCancelPoll {
public:
    explicit CQrCancelPoll(std::function<bool()> ask, int interval = 1024)
        : m_ask(std::move(ask)), m_interval(interval > 0 ? interval : 1), m_left(m_interval) {}

    bool KeepGoing() {
        if (m_stopped) return false;
        if (--m_left > 0) return true;
        m_left = m_interval;
        m_stopped = m_ask && !m_ask();
        return !m_stopped;
    }

private:
    std::function<bool()> m_ask;
    int m_interval;
    int m_left;
    bool m_stopped = false;
};

class CQrNullPercentDialogWithWindow;

// The window of a progress dialog, made by the window host; interface thread only.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void Show() = 0;  // shows a window that was made hidden
    virtual void StateChanged() = 0;  // the dialog's state changed on the interface thread; redraw it
    virtual void End() = 0;  // the user confirmed a cancel: the dialog ends (hidden until destroyed)
    // The work's final state is drawn: a window the user sees keeps it in view a moment before the work
    // goes on (the counter box's final count would else flash past).
    virtual void HoldFinalState() {}
};

// The windowing side of progress dialogs. The application installs one that makes real dialogs
// (common/ui/); the default HeadlessProgressHost makes invisible windows and records what happened.
// Interface thread only.
class ProgressWindowHost {
public:
    virtual ~ProgressWindowHost() = default;

    // Makes the modeless window of a dialog from its template with the main window as parent, shown or
    // hidden; null when it cannot be made.
    virtual std::unique_ptr<ProgressWindow> MakeWindow(CQrNullPercentDialogWithWindow& dialog, bool visible) = 0;

    virtual bool IsMainWindowIconic() = 0;
    virtual void EnableMainWindow(bool enable) = 0;
    virtual std::string ApplicationName() = 0;
};

// Headless window host: windows that only record what was done to them. Tests set the main window's
// iconic state and make window creation fail.
class HeadlessProgressHost : public ProgressWindowHost {
public:
    struct WindowRecord {
        unsigned templateId = 0;
        bool visible = false;
        bool ended = false;
        bool destroyed = false;
        int stateChanges = 0;
        int finalStateHolds = 0;
    };

    std::unique_ptr<ProgressWindow> MakeWindow(CQrNullPercentDialogWithWindow& dialog, bool visible) override;
    bool IsMainWindowIconic() override { return m_iconic; }
    void EnableMainWindow(bool enable) override { m_mainEnabled = enable; }
    std::string ApplicationName() override { return m_appName; }

    void SetMainWindowIconic(bool iconic) { m_iconic = iconic; }
    void SetFailCreation(bool fail) { m_failCreation = fail; }
    void SetApplicationName(std::string name) { m_appName = std::move(name); }
    bool IsMainWindowEnabled() const { return m_mainEnabled; }

    // One record per window made, in order; records stay after the window is gone.
    const std::vector<std::shared_ptr<WindowRecord>>& Windows() const { return m_windows; }

private:
    bool m_iconic = false;
    bool m_failCreation = false;
    bool m_mainEnabled = true;
    std::string m_appName = "Quarnel";
    std::vector<std::shared_ptr<WindowRecord>> m_windows;
};

// The percent of one long job, the one model every progress dialog and box keeps: the largest percent a
// worker reported (clamped to 100), a pending reset and the step text, with what the box's timer shows of
// them; and the bands of the bar in which the stages of an analysis run and of loading its results report,
// so that the bar only moves forward through a run.
//
// Threading: the "worker side" operations may be called from any thread at any rate (a compare and an
// atomic store each; the step text under a mutex); the "interface side" ones belong to the interface
// thread, which calls them from its 200 ms timer and then draws what they answer.
class CQrPercentState {
public:
    // Worker side: records the percent when it is above the percent reached (values above 100 count as 100;
    // smaller and negative ones change nothing); answers whether the percent reached rose.
    bool RecordPercent(int percent);
    // Worker side: a new step text; unless keepPercent, the percent starts again from 0.
    void SetStepText(const std::string& text, bool keepPercent);
    // Any thread: the current step text.
    std::string StepText() const;
    // Worker side: percent reached 0, percent shown -1 at the next tick, bar reset.
    void ResetPercent();

    int PercentReached() const { return m_reached.load(std::memory_order_relaxed); }

    // What one timer tick changes on the screen.
    struct Tick {
        bool resetBar = false;                // reset the bar before anything else
        std::optional<std::string> stepText;  // the step text changed
        std::optional<int> percent;           // show this percent ("n%") and move the bar to it
    };
    // Interface side: the changes since the last tick. The shown percent only grows until a reset.
    Tick OnTimerTick();

    int PercentShown() const { return m_shown; }

    // The text of a percent: its decimal digits followed by "%".
    static std::string PercentText(int percent);

    // A stretch of the bar that one stage fills as its work goes from none to all.
    struct Band {
        int first;
        int last;
        // The percent after `done` of `total` steps: first + (last - first) * done / total, truncated.
        int At(double done, double total) const {
            return static_cast<int>(first + static_cast<double>(last - first) * done / total);
        }
    };

    // The bar of an analysis run, in the order the run passes the limits.
    struct Run {
        static constexpr int kStart = 0;                 // every search step starts its share from here
        static constexpr int kFormulaContainerMade = 1;  // the formula search is set up
        static constexpr int kIfThenContainerMade = 2;   // the if-then search is set up
        // The if-then search's steps and rule building stay at or below this.
        static constexpr double kIfThenSearchCap = 85.0;
        // The record passes of the search end here; a pass never reports more than kRecordPassCap.
        static constexpr int kRecordPassesEnd = 86;
        static constexpr double kRecordPassCap = 86.4;
        static constexpr int kRulesPruned = 86;  // rules explained by formulas and the like dropped
        static constexpr int kDeviationPassBegun = 87;
        static constexpr int kDeviationPass = 88;
        static constexpr int kRecordSummaries = 89;    // the records' deviations summed up
        static constexpr int kValueFindings = 90;      // the rare values and misspellings are looked for
        static constexpr Band kRareValueScan{90, 97};  // one pass over the records for the rare values
        static constexpr int kRareValuesMarked = 91;
        static constexpr int kRuleDeviations = 97;  // the rare values' deviations are listed
        static constexpr int kDeviationsPrepared = 98;
        static constexpr int kFinished = 95;
    };

    // The bar of loading a document's results: the if-then rules, then the formula rules.
    struct Load {
        static constexpr Band kIfThenRules{0, 60};
        static constexpr Band kFormulaRules{60, 100};
    };

    // A job that fills the whole bar by itself.
    static constexpr Band kWhole{0, 100};

private:
    std::atomic<int> m_reached{0};
    std::atomic<bool> m_resetPending{false};
    int m_shown = -1;  // interface thread only

    mutable std::mutex m_textMutex;
    std::string m_stepText;
    bool m_textChanged = false;
};

// The environment's window host (QrEnvironment::progress); empty: a headless one.
ProgressWindowHost& GetProgressWindowHost();

// A progress dialog with a modeless window. Records the largest percent reached (clamped to 100; smaller
// and negative values change nothing, so they only poll for a cancel) and the step text in its
// CQrPercentState for its window to show.
class CQrNullPercentDialogWithWindow : public CQrNullPercentDialog {
public:
    CQrNullPercentDialogWithWindow(unsigned templateId, bool keepMainEnabled);
    ~CQrNullPercentDialogWithWindow() override;  // re-enables the main window, destroys the window

    // Makes the window (hidden while the main window is iconic), clears the cancel flag and, unless the
    // main window is to stay enabled, disables it. False when the window cannot be made.
    bool Open() override;
    // False for a box whose window is made hidden and shown later by the box itself.
    virtual bool OpensVisible() const { return true; }

    bool SetPercent(int percent) override;

    // Interface thread: runs one waiting event so Cancel and repainting work. False when cancelled or when
    // a quit request is pending.
    virtual bool PumpMessages();

    // Interface thread, from the Cancel button: asks string 64011 in a Yes/No question box with No as the
    // default; Yes marks the cancel and ends the dialog. Answers whether the cancel was confirmed.
    virtual bool ConfirmCancel();

    // Interface thread, when the application is activated: a dialog made hidden because the main window
    // was iconic is shown once the main window is no longer iconic.
    void OnActivateApp();

    // The caption the window takes when it is initialised: the box's own caption when it has one, else the
    // application's name. Set the own caption before the window is made (interface thread).
    std::string GetCaption() const;
    void SetOwnCaption(std::string caption) { m_ownCaption = std::move(caption); }

    // State for the window; any thread.
    int GetPercentReached() const { return m_percent.PercentReached(); }
    virtual void ResetPercent();
    uint64_t GetStateVersion() const { return m_stateVersion.load(); }  // grows with every change

    unsigned GetTemplateId() const { return m_nTemplateId; }
    bool KeepsMainEnabled() const { return m_bKeepMainEnabled; }
    bool IsHiddenForIconic() const { return m_bHiddenForIconic; }
    ProgressWindow* GetWindow() const { return m_window.get(); }  // interface thread

protected:
    // Records a state change; when on the interface thread the window redraws at once.
    void NoteStateChanged();
    // Interface thread: the window draws the state and keeps it in view a moment (ProgressWindow).
    void HoldFinalState();

    // Step text storage of the step-text dialogs (any thread).
    void StoreStepText(const std::string& text);
    std::string LoadStepText() const;

    // The dialog's percent and step text.
    CQrPercentState& PercentState() { return m_percent; }
    const CQrPercentState& PercentState() const { return m_percent; }

    unsigned m_nTemplateId;
    bool m_bKeepMainEnabled;
    bool m_bHiddenForIconic = false;

private:
    CQrPercentState m_percent;
    std::atomic<uint64_t> m_stateVersion{0};
    bool m_bMainDisabled = false;
    std::string m_ownCaption;
    std::unique_ptr<ProgressWindow> m_window;
};

// What the two step-text dialogs share: the step-text control and the initial step shown when opening.
class CQrStepTextDialog : public CQrNullPercentDialogWithWindow {
public:
    bool Open() override;  // and shows the initial step text
    void SetStepText(const std::string& text, bool keepPercent) override;
    void GetStepText(std::string& text) override;
    void OnCancel() { ConfirmCancel(); }  // the Cancel button

    unsigned GetStepTextId() const { return m_nStepTextId; }

protected:
    CQrStepTextDialog(unsigned templateId, bool keepMainEnabled, unsigned stepTextId,
                      std::string initialStep);

    unsigned m_nStepTextId;
    std::string m_strInitialStep;
};

// Step-text dialog that disables the main window while it is open; ContinueStep runs one waiting event
// when called on the interface thread.
class CQrProcessDialog : public CQrStepTextDialog {
public:
    CQrProcessDialog(unsigned templateId, unsigned stepTextId, std::string initialStep);

    bool ContinueStep() override;
};

// Step-text dialog that leaves the main window enabled; it keeps the base ContinueStep, which does not pump.
class CQr32ProcessDialog : public CQrStepTextDialog {
public:
    CQr32ProcessDialog(unsigned templateId, unsigned stepTextId, std::string initialStep);
};

// Headless progress for tests and for work without a user: records every call (any thread) and cancels
// when told to: from the first SetPercent at or above a threshold, or after a number of polls.
class CQrRecordingPercentDialog : public CQrNullPercentDialog {
public:
    bool Open() override;
    bool SetPercent(int percent) override;
    bool ContinueStep() override;
    bool IsNotCancelled() override;
    void SetStepText(const std::string& text, bool keepPercent) override;
    void GetStepText(std::string& text) override;
    void SetAnimationMode(int mode) override;

    // The first SetPercent with a percent at or above `percent` cancels (and answers false).
    void CancelAtPercent(int percent) { m_cancelAtPercent.store(percent); }
    // The call after `calls` calls of SetPercent, ContinueStep or IsNotCancelled cancels.
    void CancelAfterCalls(int calls) { m_cancelAfterCalls.store(calls); }
    void SetOpenResult(bool result) { m_openResult = result; }

    std::vector<int> Percents() const;  // every SetPercent argument in order
    std::vector<std::string> StepTexts() const;  // every SetStepText text in order
    int LargestPercent() const;  // largest percent reported (clamped to 100), 0 when none
    int Calls() const { return m_calls.load(); }
    int OpenCount() const { return m_openCount.load(); }
    int AnimationMode() const { return m_animationMode.load(); }

private:
    bool Poll();

    mutable std::mutex m_mutex;
    std::vector<int> m_percents;
    std::vector<std::string> m_stepTexts;
    std::atomic<int> m_cancelAtPercent{1000};
    std::atomic<int> m_cancelAfterCalls{-1};
    std::atomic<int> m_calls{0};
    std::atomic<int> m_openCount{0};
    std::atomic<int> m_animationMode{0};
    bool m_openResult = true;
};
