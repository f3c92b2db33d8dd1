// How the text and dBase readers reach the user: the warnings dialog, the "Text Data File" dialog that
// edits a definition, OK-only messages, the record counter box of the index scan, the progress box of the
// column detection, the question before a log file named by a loaded document is written, and opening a
// written log in the viewer.
//
// The readers call it from the thread they run on (often a worker); an implementation that shows windows
// marshals each call to the interface thread. CHeadlessTextReaderUi answers from settable values and
// records every call: for tests and programs without windows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class C_ASCII_File_Settings;
class CTextRecordEngine;

// One row of the warnings dialog: a quantitative column and the number of values that were not numbers,
// or a date column and the number of values that were not valid dates.
struct CReaderWarningRow {
    std::string name;
    uint32_t count = 0;
    bool date = false;
};

class CTextReaderUi {
public:
    virtual ~CTextReaderUi() = default;

    // The "Text Data Reader Warnings" dialog: 1 for "Change &Settings", 0 for "&Continue".
    virtual int ShowReaderWarnings(const std::vector<CReaderWarningRow>& rows) = 0;
    // The "Text Data File" dialog over the definition of the file at path; true when the user chose OK.
    virtual bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) = 0;
    // A message box with an OK button only.
    virtual void ShowMessage(const std::string& text) = 0;

    // The record counter box of a long index scan: shown by Begin, updated by SetCount (false once the
    // user cancelled), removed by End.
    virtual void BeginRecordCount(const std::string& label) = 0;
    virtual bool SetRecordCount(uint64_t count) = 0;
    virtual void EndRecordCount() = 0;

    // The progress box of a detection pass: Begin, StepProgress (percent 0..100; false once cancelled), End.
    virtual void BeginProgress(const std::string& title) = 0;
    virtual bool StepProgress(int percent) = 0;
    virtual void EndProgress() = 0;

    // Asked before the reader writes a warning log whose path came from a loaded document (it may name any
    // file of the user); true allows writing it.
    virtual bool ConfirmLogPath(const std::string& path) = 0;
    // Opens a written warning log in the text viewer.
    virtual void OpenInViewer(const std::string& path) = 0;
    // A file error (the log could not be created, ...), shown with the file-error message.
    virtual void ReportFileError(int cause, const std::string& path) = 0;

    // The record engine of the reader that calls EditDefinition, open over the file at its path (null
    // outside the call): a column detection there opens the file with it, so that an unchanged file is not
    // indexed again. Set and read on the reader's thread.
    const CTextRecordEngine* OpenedEngine() const { return m_openedEngine; }
    void SetOpenedEngine(const CTextRecordEngine* engine) { m_openedEngine = engine; }

private:
    const CTextRecordEngine* m_openedEngine = nullptr;
};

// Answers from its public members and records what it was asked.
class CHeadlessTextReaderUi : public CTextReaderUi {
public:
    // Answers.
    int warningsAnswer = 0;
    bool editAnswer = true;
    bool confirmLogAnswer = true;
    // Counter box and progress cancel once their count / percent reaches these (never when negative).
    int64_t cancelCountAt = -1;
    int cancelProgressAt = -1;

    // Records.
    std::vector<std::vector<CReaderWarningRow>> warningCalls;
    std::vector<std::string> editedPaths;
    std::vector<std::string> messages;
    std::vector<std::string> viewerPaths;
    std::vector<std::string> confirmedLogPaths;
    std::vector<std::pair<int, std::string>> fileErrors;
    std::vector<uint64_t> counts;
    std::vector<int> percents;
    int counterBoxesShown = 0;
    int progressBoxesShown = 0;

    int ShowReaderWarnings(const std::vector<CReaderWarningRow>& rows) override {
        warningCalls.push_back(rows);
        return warningsAnswer;
    }
    bool EditDefinition(C_ASCII_File_Settings&, const std::string& path) override {
        editedPaths.push_back(path);
        return editAnswer;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void BeginRecordCount(const std::string&) override { ++counterBoxesShown; }
    bool SetRecordCount(uint64_t count) override {
        counts.push_back(count);
        return cancelCountAt < 0 || count < static_cast<uint64_t>(cancelCountAt);
    }
    void EndRecordCount() override {}
    void BeginProgress(const std::string&) override { ++progressBoxesShown; }
    bool StepProgress(int percent) override {
        percents.push_back(percent);
        return cancelProgressAt < 0 || percent < cancelProgressAt;
    }
    void EndProgress() override {}
    bool ConfirmLogPath(const std::string& path) override {
        confirmedLogPaths.push_back(path);
        return confirmLogAnswer;
    }
    void OpenInViewer(const std::string& path) override { viewerPaths.push_back(path); }
    void ReportFileError(int cause, const std::string& path) override {
        fileErrors.emplace_back(cause, path);
    }
};
