/*
 * Stands in for the windows by writing the engine's calls into one list and answering from preset
 * values. Questions use up the queued answers, and the copy dialog lends its cancel flag to the
 * progress callback between creation and destruction. The list is read back afterwards, whole or
 * filtered.
 */
#include "installer/installer_ui.h"

void ScriptedInstallerUi::Record(const std::string& what, uint32_t id, const std::string& text, uint64_t done,
                                 uint64_t total) {
    Call call;
    call.what = what;
    call.id = id;
    call.text = text;
    call.done = done;
    call.total = total;
    calls.push_back(call);
}

void ScriptedInstallerUi::Warn(uint32_t id, const std::string&, const std::string& text) {
    Record("warn", id, text);
}

// The question is recorded before an answer is chosen, so it shows up even when the queue is
// empty.
bool ScriptedInstallerUi::Ask(uint32_t id, const std::string&, const std::string& text) {
    Record("ask", id, text);
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

bool ScriptedInstallerUi::CreateCopyDialog(bool* cancel) {
    Record("create");
    // A failed creation is still recorded, but the caller's flag is not kept.
    if (copyDialogFails) return false;
    cancelRequest = cancel;
    return true;
}

void ScriptedInstallerUi::DestroyCopyDialog() {
    Record("destroy");
    // The flag belongs to the caller, so the pointer is dropped with the dialog.
    cancelRequest = nullptr;
}

void ScriptedInstallerUi::SetFileText(const std::string& text) {
    Record("file", 0, text);
}

void ScriptedInstallerUi::SetProgress(uint64_t done, uint64_t total) {
    calls.push_back({"progress", 0, {}, done, total});
    // Runs after recording, so the callback finds this step last in `calls`.
    if (onProgress) onProgress(*this);
}

void ScriptedInstallerUi::ShowFileBar() {
    Record("show");
}
void ScriptedInstallerUi::HideFileBar() {
    Record("hide");
}
void ScriptedInstallerUi::SetFilePosition(uint32_t percent) {
    Record("position", percent);
}
void ScriptedInstallerUi::ProcessMessages() {}

std::vector<std::string> ScriptedInstallerUi::Messages() const {
    std::vector<std::string> messages;
    for (const Call& call : calls) {
        if (call.what == "warn") messages.push_back("W" + std::to_string(call.id));
        if (call.what == "ask") messages.push_back("Q" + std::to_string(call.id));
    }
    return messages;
}

std::vector<ScriptedInstallerUi::Call> ScriptedInstallerUi::CallsOf(const std::string& what) const {
    std::vector<Call> found;
    for (const Call& call : calls)
        if (call.what == what) found.push_back(call);
    return found;
}
