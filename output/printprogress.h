// The progress contract of printing: the print box's side of the operations through which a print target
// steps the progress box lent to the analysis context (CQrPrintProgress, model/printcontext.h), the
// exceptions with which the user's cancel leaves the report writers, and the core models of the print,
// send, text-reading and file-writing boxes (percent formulas, cancel and reduce flags, step texts). The
// windows that show a model live in output/ui/ and only draw it.
//
// Threading: a model's percent and step text live in a CQrPercentState (atomics and a mutex) and its cancel
// and reduce flags are atomics, so a worker may step a model while the user-interface thread shows it (its
// 200 ms timer reads State().OnTimerTick()). The steps that pump messages belong to the interface thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/progress_boxes.h"
#include "model/printcontext.h"

// Printing was cancelled. Empty; thrown by value from a print step and caught by the command that started
// the output.
class CQrPrintPercentDialogException {};

// The user asked to reduce the number of rules and print again.
class CQrReduceRulesException {};

// Mailing was cancelled.
class CQrSendMailException {};

// String-table ids of the progress texts.
enum : uint32_t {
    IDS_QR_BUILDING = 108,                  // "Building "
    IDS_QR_READING_RECORDS_PREFIX = 64026,  // "Reading "
    IDS_QR_READING_RECORDS_SUFFIX = 64027,  // " Records"
    IDS_QR_READING_FILES = 47901,           // "Reading Files"
    IDS_QR_CALCULATING = 47902,             // "Calculating"
    IDS_QR_MARKING_RULES = 47903,           // "Marking Rules ..."
    IDS_QR_PRINTING_UP_TO = 47904,          // "Printing up to "
    IDS_QR_RULES_DISCOVERED = 47905,        // " rules discovered"
    IDS_QR_SENDING_REPORT = 47906,          // "Sending Report"
    IDS_QR_WRITING_FILE = 47907,            // "Writing File"
    IDS_QR_READING_FIELDS = 47908,          // "Reading Fields"
};

// The first step texts of the reading, calculation and rule-marking boxes: captions loaded from the string
// table at their first display (interface thread).
const std::string& QrReadingFilesCaption();
const std::string& QrCalculatingCaption();
const std::string& QrMarkingRulesCaption();

// The percent reached (largest reported, at most 100), the cancel flag and the step text of one box.
class CQrPercentModel {
public:
    virtual ~CQrPercentModel() = default;

    // Records the percent when it is above the one reached (values above 100 count as 100); false once
    // the work is cancelled.
    virtual bool SetPercent(int percent);
    int GetPercent() const { return m_state.PercentReached(); }
    void ResetPercent() { m_state.ResetPercent(); }

    bool IsCancelled() const { return m_cancelled.load(); }
    void SetCancelled() { m_cancelled.store(true); }

    void SetStepText(const std::string& text, bool keepPercent) { m_state.SetStepText(text, keepPercent); }
    std::string GetStepText() const { return m_state.StepText(); }

    // What the box's window shows.
    CQrPercentState& State() { return m_state; }

    // Is the box open (shown, or opened hidden)? A confirmed cancel closes it.
    bool IsOpen() const { return m_open.load(); }
    void SetOpen(bool open) { m_open.store(open); }

    // The cancel question of a box whose work runs on a worker. While the question is open the worker
    // holds: its next SetPercent waits for the answer, and so does Complete, so a finished work is never
    // made final (renamed over the user's file) before the user has answered. Hold answers false when the
    // work is complete already (there is nothing left to cancel); Release ends the question, cancelling
    // the work with `cancel`.
    bool Hold();
    void Release(bool cancel);
    // Called by the worker once its work is done: waits for an open question's answer, then runs `finish`
    // (what makes the work final) unless the work was cancelled. No question opens while `finish` runs.
    // False when cancelled (finish not run) or when finish answers false.
    bool Complete(const std::function<bool()>& finish);
    // The whole question: asks `ask` (the program's "Do you really want to cancel the current process?"
    // when empty) between Hold and Release and cancels the work when it answers true. Nothing is asked
    // once the work is cancelled or complete. True when this answer cancelled the work.
    bool ConfirmHeldCancel(const std::function<bool()>& ask = {});

protected:
    // Runs the waiting user-interface events through the program's message pump (only on the interface
    // thread); false when the program is ending.
    virtual bool DispatchWaitingMessages();

private:
    // Waits while the cancel question is open (never on the interface thread, which asks it).
    void WaitWhileHeld();

    CQrPercentState m_state;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_open{false};
    std::mutex m_holdMutex;
    std::condition_variable m_answered;
    std::atomic<bool> m_held{false};
    bool m_complete = false;  // under m_holdMutex
};

// The choices of the "Cancelling Printing " box, in the order of its radio buttons.
enum class CQrPrintCancelChoice : int { ContinuePrinting = 0, ReduceRules = 1, CancelPrinting = 2 };

// The print box: items N, pages P, reduce flag. Steps throw CQrReduceRulesException once a reduce was
// chosen and CQrPrintPercentDialogException once printing was cancelled.
class CQrPrintPercentModel : public CQrPercentModel, public CQrPrintProgress {
public:
    // With show set the box counts as opened and its step text is "Printing up to N rules discovered".
    CQrPrintPercentModel(int32_t items, int32_t pages, bool show);

    bool StepItem(int32_t item) override;
    bool StepPage(int32_t step) override;
    void SetStepText(const std::string& text, bool keepPercent) override {
        CQrPercentModel::SetStepText(text, keepPercent);
    }

    // Shows "Printing up to " N " rules discovered" again, keeping the percent.
    void SetRulesCaption();
    static std::string RulesCaption(int32_t items);

    // The user's answer to the cancel box. closedWithOk is false when the box was closed with Cancel or
    // Esc, which counts as "Cancel Printing". Continue changes nothing; otherwise the print box closes and
    // the reduce or cancel flag is set.
    virtual void ApplyCancelChoice(CQrPrintCancelChoice choice, bool closedWithOk);

    bool IsReduceRequested() const { return m_reduce.load(); }
    int32_t GetItemCount() const { return m_items; }
    int32_t GetPageCount() const { return m_pages; }

    static int ItemPercent(int32_t item, int32_t items);
    static int PagePercent(int32_t step, int32_t pages);

protected:
    // The step after the percent is known: pump, then record it; throws the cancel exception.
    bool Advance(int percent);
    virtual void ThrowCancelled() const { throw CQrPrintPercentDialogException(); }

    int32_t m_items;
    int32_t m_pages;
    std::atomic<bool> m_reduce{false};
};

// The box of Send Report: a shown print box with its own percent formulas and step texts; a cancel throws
// CQrSendMailException, and once the mail is being sent the Cancel button is disabled.
class CQrSendPercentModel : public CQrPrintPercentModel {
public:
    CQrSendPercentModel(int32_t items, int32_t pages);

    bool StepItem(int32_t item) override;
    bool StepPage(int32_t step) override;

    void StepStarted() { FixedStep(2); }
    void StepReportStarted() { FixedStep(4); }
    void StepSending();
    void StepSent() { FixedStep(99); }
    void StepFinished() { FixedStep(100); }

    // The answer to "Do you really want to cancel the current process?"; ignored once Cancel is disabled.
    void ApplyCancelAnswer(bool yes);
    void ApplyCancelChoice(CQrPrintCancelChoice, bool) override {}
    bool IsCancelEnabled() const { return m_cancelEnabled.load(); }

    static int SendItemPercent(int32_t item, int32_t items);
    static int SendPagePercent(int32_t step, int32_t pages);

protected:
    void ThrowCancelled() const override { throw CQrSendMailException(); }

private:
    void FixedStep(int percent);
    std::atomic<bool> m_cancelEnabled{true};
};

// The box of reading a text source: "Reading " N " Records"; StepRecords answers false on a cancel.
class CQrAsciiPercentModel : public CQrPercentModel {
public:
    explicit CQrAsciiPercentModel(int32_t records);
    bool StepRecords(int32_t done);
    // Cancelling a read needs no confirmation.
    void ConfirmCancel() { SetCancelled(); }
    static std::string Caption(int32_t records);

private:
    int32_t m_records;
};

// The box of writing a file ("Writing File"): every percent first dispatches the waiting messages.
class CQrWritingFilePercentModel : public CQrPercentModel {
public:
    CQrWritingFilePercentModel();
    bool SetPercent(int percent) override;
};
