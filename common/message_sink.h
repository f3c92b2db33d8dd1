// Message boxes of the program: every box the user sees goes through ShowMessageText or ShowMessageById,
// which hand it to the process-wide MessageSink.
//
// The application puts in the environment (common/environment.h) a sink that shows real boxes on the
// interface thread (common/ui/); tests put in a RecordingMessageSink; without any sink the texts go to
// standard error and the default button answers. A sink that needs the interface thread gets every box on it:
// a box asked for by a worker is carried to the interface thread through the MessagePump and the worker waits
// for the answer (so a worker may ask only while the interface thread keeps pumping: in a pumping wait or in
// its main loop).
//
// ShowMessageText, ShowMessageById, QrMessageBox and QrMessageBeep are safe to call from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/service_slot.h"


// Box types: buttons (low four bits), icon, default button.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002;
constexpr unsigned MB_YESNOCANCEL = 0x0003;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_RETRYCANCEL = 0x0005;
constexpr unsigned MB_TYPEMASK = 0x000F;
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x0040;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0x00F0;
constexpr unsigned MB_DEFBUTTON1 = 0x0000;
constexpr unsigned MB_DEFBUTTON2 = 0x0100;
constexpr unsigned MB_DEFBUTTON3 = 0x0200;
constexpr unsigned MB_DEFMASK = 0x0F00;

// Buttons pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The buttons of a box type in their order on the box (IDOK for an unknown type).
std::vector<int> MessageBoxButtons(unsigned type);

// The button that answers a box when the user just presses Enter: the default button of the type.
int MessageBoxDefaultAnswer(unsigned type);

// Where message boxes and error beeps go. Implementations must be safe to call from the thread their
// NeedsInterfaceThread answer promises: any thread when false, the interface thread only when true.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    // Shows the text in a box of the given type; answers the button pressed (IDOK ... IDNO).
    virtual int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) = 0;

    // Sounds the system sound of an icon kind (MB_ICONHAND for the error beep).
    virtual void Beep(unsigned soundType) = 0;

    // True when boxes and beeps must be shown on the interface thread (windows); false when the sink is
    // safe on any thread.
    virtual bool NeedsInterfaceThread() const { return false; }
};

// One box or beep as a RecordingMessageSink saw it.
struct RecordedMessage {
    std::string text;  // empty for a beep
    unsigned type = 0;  // the box type, or the sound type of a beep
    unsigned helpContext = 0;
    bool beep = false;
    int answer = 0;  // the button the sink answered (0 for a beep)
    std::thread::id thread;  // the thread that showed it
};

// Headless sink for tests: records every box and beep and answers from a script of buttons, else with the
// box's default button. Safe on any thread. With needsInterfaceThread set it asks to be called on the
// interface thread, so tests can see boxes from workers carried there.
class RecordingMessageSink : public MessageSink {
public:
    explicit RecordingMessageSink(bool needsInterfaceThread = false) : m_needsInterfaceThread(needsInterfaceThread) {}

    int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) override;
    void Beep(unsigned soundType) override;
    bool NeedsInterfaceThread() const override { return m_needsInterfaceThread; }

    // The next boxes answer these buttons, in order; then the default button answers again.
    void QueueAnswers(std::initializer_list<int> answers);

    std::vector<RecordedMessage> Messages() const;  // boxes and beeps in the order they came
    std::vector<RecordedMessage> Boxes() const;  // boxes only
    size_t BeepCount() const;
    void Clear();

private:
    bool m_needsInterfaceThread;
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<RecordedMessage> m_messages;
};

// Sink used while the environment holds none: writes the text to standard error and answers the default
// button.
class StderrMessageSink : public MessageSink {
public:
    int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) override;
    void Beep(unsigned soundType) override;
};

// The sink of the run bound to the calling thread when it names one (common/run_settings.h), else the
// environment's sink (QrEnvironment::messages, one for the whole program; empty: the standard-error sink).
MessageSink& GetMessageSink();

// Puts a sink in the environment for one scope and puts the previous one back.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink& sink);
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    QrServiceScope<MessageSink> m_scope;
};

// How many boxes the calling thread has shown (QrMessageBox and the two below): a step that fails tells by
// a changed count that it has already told the user why.
uint64_t QrBoxesShownByThisThread();

// Shows a box through the process-wide sink (carried to the interface thread when the sink needs it) and
// answers the button pressed.
int QrMessageBox(const std::string& text, unsigned type, unsigned helpContext = 0);

// Sounds the system sound of an icon kind through the process-wide sink (carried to the interface thread
// when the sink needs it; the caller does not wait).
void QrMessageBeep(unsigned soundType);

// Shows the text in a box of the given type and answers the button pressed. When helpId is not 0 the
// help hint (string 61267, a line break and "(Press F1 for Help)") is appended; the box itself always
// gets help context 0.
int ShowMessageText(const std::string& text, unsigned type, unsigned helpId);

// The same with the text loaded from the string table.
int ShowMessageById(uint32_t stringId, unsigned type, unsigned helpId);
