/*
 * Takes a box or beep asked for on any thread to the sink in force and, for a box, brings the
 * pressed button back. ShowMessageById loads its text and goes through ShowMessageText to
 * QrMessageBox, which looks the sink up anew for each box and calls it directly or through the
 * message pump. Sinks without a user answer from the type bits, unless a recording sink has
 * scripted answers queued.
 */
#include "common/message_sink.h"

#include <atomic>
#include <cstdio>

#include "common/message_pump.h"
#include "common/run_settings.h"
#include "common/environment.h"
#include "common/stringtable.h"

namespace {

constexpr uint32_t kHelpHintId = 61267;  // "\n(Press F1 for Help)"

// Built on first use, so a box shown while other static objects are still being constructed finds
// a ready sink.
StderrMessageSink& DefaultSink() {
    static StderrMessageSink sink;
    return sink;
}

}  // namespace

std::vector<int> MessageBoxButtons(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

int MessageBoxDefaultAnswer(unsigned type) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    // The default-button bits become an index: MB_YESNO | MB_DEFBUTTON2 gives 0x0100 >> 8 = 1, so
    // IDNO. An index past the last button, such as MB_DEFBUTTON3 on MB_OK, falls back to the first
    // button.
    const size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int RecordingMessageSink::ShowMessage(const std::string& text, unsigned type, unsigned helpContext) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int answer = MessageBoxDefaultAnswer(type);
    // A queued answer is used as it stands, without checking that the box has such a button.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_messages.push_back({text, type, helpContext, false, answer, std::this_thread::get_id()});
    return answer;
}

void RecordingMessageSink::Beep(unsigned soundType) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({std::string(), soundType, 0, true, 0, std::this_thread::get_id()});
}

void RecordingMessageSink::QueueAnswers(std::initializer_list<int> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::vector<RecordedMessage> RecordingMessageSink::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // recording.
    return m_messages;
}

std::vector<RecordedMessage> RecordingMessageSink::Boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedMessage> boxes;
    for (const RecordedMessage& m : m_messages)
        if (!m.beep) boxes.push_back(m);
    return boxes;
}

size_t RecordingMessageSink::BeepCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const RecordedMessage& m : m_messages) n += m.beep ? 1 : 0;
    return n;
}

void RecordingMessageSink::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    // Unused scripted answers go too, so the next box gets its default button again.
    m_answers.clear();
}

int StderrMessageSink::ShowMessage(const std::string& text, unsigned type, unsigned) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return MessageBoxDefaultAnswer(type);
}

void StderrMessageSink::Beep(unsigned) {}

MessageSink& GetMessageSink() {
    // A sink named by the run bound to the calling thread wins over the environment's, so the
    // result can differ between threads.
    if (const QrRunSettings* run = QrBoundRunSettings(); run && run->messages) return *run->messages;
    MessageSink* sink = QrEnvironment::Process().messages.Get();
    return sink ? *sink : DefaultSink();
}

ScopedMessageSink::ScopedMessageSink(MessageSink& sink) : m_scope(QrEnvironment::Process().messages, &sink) {}

namespace {
thread_local uint64_t t_boxesShown = 0;
}  // namespace

uint64_t QrBoxesShownByThisThread() {
    return t_boxesShown;
}

int QrMessageBox(const std::string& text, unsigned type, unsigned helpContext) {
    // Counted on the asking thread, even when the interface thread shows the box.
    ++t_boxesShown;
    MessageSink& sink = GetMessageSink();
    if (!sink.NeedsInterfaceThread()) return sink.ShowMessage(text, type, helpContext);
    int answer = 0;
    // Capturing locals by reference works because the call returns only after the task has ended.
    RunOnInterfaceThread([&] { answer = sink.ShowMessage(text, type, helpContext); });
    return answer;
}

void QrMessageBeep(unsigned soundType) {
    MessageSink& sink = GetMessageSink();
    MessagePump& pump = GetMessagePump();
    if (!sink.NeedsInterfaceThread() || pump.IsInterfaceThread()) {
        sink.Beep(soundType);
        return;
    }
    // Nobody waits here, so the task copies the sound type and looks the sink up again when it
    // runs.
    pump.Post([soundType] { GetMessageSink().Beep(soundType); });
    pump.Wake();
}

int ShowMessageText(const std::string& text, unsigned type, unsigned helpId) {
    std::string shown = text;
    if (helpId != 0) shown += QrLoadString(kHelpHintId);
    return QrMessageBox(shown, type, 0);
}

int ShowMessageById(uint32_t stringId, unsigned type, unsigned helpId) {
    return ShowMessageText(QrLoadString(stringId), type, helpId);
}
