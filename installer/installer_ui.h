// How the install engine reaches the user: warning boxes and yes/no questions by message number (the text
// is the message's full text, paths filled in), and the copy dialog's operations. The windows implement it
// over wx; ScriptedInstallerUi answers from a script and records every call, for tests and for runs
// without a display. Used by the install manager's thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class InstallerUi {
public:
    virtual ~InstallerUi() = default;

    // A warning box with one OK button; `id` is the number of the message the text starts with.
    virtual void Warn(uint32_t id, const std::string& caption, const std::string& text) = 0;
    // A question box with Yes and No; true for Yes.
    virtual bool Ask(uint32_t id, const std::string& caption, const std::string& text) = 0;

    // The copy dialog: made before the copy phase with the cancel flag its Cancel button sets; false when it
    // cannot be made. Destroyed when the phase ends.
    virtual bool CreateCopyDialog(bool* cancelRequest) = 0;
    virtual void DestroyCopyDialog() = 0;
    virtual void SetFileText(const std::string& text) = 0;
    virtual void SetProgress(uint64_t done, uint64_t total) = 0;
    virtual void ShowFileBar() = 0;
    virtual void HideFileBar() = 0;
    virtual void SetFilePosition(uint32_t percent) = 0;
    // Lets waiting window events run (repaint, the Cancel button).
    virtual void ProcessMessages() = 0;
};

class ScriptedInstallerUi : public InstallerUi {
public:
    struct Call {
        std::string
            what;  // "warn", "ask", "create", "destroy", "file", "progress", "show", "hide", "position"
        uint32_t id = 0;   // message number, or the percent of "position"
        std::string text;  // message text or file text
        uint64_t done = 0;
        uint64_t total = 0;
    };

    // Answers given to the questions in order; when they run out, `defaultAnswer`.
    std::deque<bool> answers;
    bool defaultAnswer = true;
    bool copyDialogFails = false;
    // Called at every SetProgress and ProcessMessages (a test sets the cancel request from here).
    std::function<void(ScriptedInstallerUi&)> onProgress;

    std::vector<Call> calls;
    bool* cancelRequest = nullptr;

    void Warn(uint32_t id, const std::string& caption, const std::string& text) override;
    bool Ask(uint32_t id, const std::string& caption, const std::string& text) override;
    bool CreateCopyDialog(bool* cancel) override;
    void DestroyCopyDialog() override;
    void SetFileText(const std::string& text) override;
    void SetProgress(uint64_t done, uint64_t total) override;
    void ShowFileBar() override;
    void HideFileBar() override;
    void SetFilePosition(uint32_t percent) override;
    void ProcessMessages() override;

    // The message numbers of the warnings and questions, in order ("W59", "Q61").
    std::vector<std::string> Messages() const;
    // The calls of one kind.
    std::vector<Call> CallsOf(const std::string& what) const;

private:
    void Record(const std::string& what, uint32_t id = 0, const std::string& text = {}, uint64_t done = 0,
                uint64_t total = 0);
};
