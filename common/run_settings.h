// The settings one analysis run reads besides its own options: the regional settings its numbers and dates
// are read and written with, the number of workers of every pool it starts, and where its message boxes go.
//
// Every analysis context holds its own QrRunSettings (input/input_result.h). While a document works on its
// analysis (reading, the rule search, grading, its reports) it binds the context's settings to the calling
// thread with a CQrRunSettingsScope; every thread started for that work takes the binding with it
// (QrWithRunSettings), so the code below reaches the settings of the analysis it works for through
// QrRegional(), QrWorkerCount() and the message functions without being handed them. Two documents can
// therefore run at once in one process, each with its own settings.
//
// Threading: a binding belongs to the thread that made it and to the threads it started. The bound
// settings must outlive the binding and must not change while a worker of the run reads them.
#pragma once

#include <utility>

#include "common/intl.h"

class MessageSink;

struct QrRunSettings {
    QrRegionalSettings regional = QrProgramRegional();
    // Threads of every pool of the run (reading, rule search, grading); 0: QrDefaultWorkerCount().
    unsigned workers = 0;
    // Where the run's boxes and beeps go (not owned); null: the process-wide sink (common/message_sink.h).
    MessageSink* messages = nullptr;
    // The deviation pass tries every if-then rule on every record, on one thread, instead of only the
    // rules whose If part can hold on the record (engine/rule_candidates.h): slow, the same results; the
    // check that the candidate index misses nothing.
    bool checkEveryRule = false;
    // The document's number characters are its user's own (set on its Data Format page): a new text file
    // is then read with them, never with the characters its numbers seem to be written with.
    bool ownNumberCharacters = false;
};

// The settings bound to the calling thread; null outside any run.
const QrRunSettings* QrBoundRunSettings();

// The workers of the calling thread's run: its count when set, else QrDefaultWorkerCount().
unsigned QrWorkerCount();
// The process's default: the environment's QR_WORKERS when it holds a number from 1 to 1024, else one
// worker per processor. The environment is read once.
unsigned QrDefaultWorkerCount();

// Binds settings to the calling thread for one scope and puts the previous binding back (null: none).
class CQrRunSettingsScope {
public:
    explicit CQrRunSettingsScope(const QrRunSettings* settings);
    explicit CQrRunSettingsScope(const QrRunSettings& settings) : CQrRunSettingsScope(&settings) {}
    ~CQrRunSettingsScope();
    CQrRunSettingsScope(const CQrRunSettingsScope&) = delete;
    CQrRunSettingsScope& operator=(const CQrRunSettingsScope&) = delete;

private:
    const QrRunSettings* m_previous;
};

// Wraps a thread's procedure so that it runs with the settings bound to the thread that wraps it: start
// every worker thread of an analysis with it.
template <class Procedure>
auto QrWithRunSettings(Procedure procedure) {
    return [settings = QrBoundRunSettings(), procedure = std::move(procedure)](auto&&... arguments) mutable {
        CQrRunSettingsScope scope(settings);
        return procedure(std::forward<decltype(arguments)>(arguments)...);
    };
}
