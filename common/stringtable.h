// The program's compiled string table: message and label texts by number, as UTF-8.
//
// The table is generated at build time from resources/quarnel/strings/*.txt (one file per subsystem,
// "<id> <text>" per line) and is read-only: safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct QrStringEntry {
    uint32_t id;
    const char* text;
};

// Sorted by id; written by the generator.
extern const QrStringEntry g_QrStringTable[];
extern const size_t g_QrStringTableSize;

// The text of a string-table id, or nullptr when the table has no such id.
const char* QrFindString(uint32_t id);

// The text of a string-table id, or an empty string when the table has no such id.
std::string QrLoadString(uint32_t id);

// What the user answered when a string could not be loaded.
enum class QrStringFailureAnswer { Abort, Retry, Ignore };

// Asks the user what to do about a string that cannot be loaded: shows `message` ("Cannot load Resource
// string #<id> ") with Abort, Retry and Ignore after an error beep. The application installs one that shows
// the box on the interface thread (a worker's request is carried there); without one, nothing is asked
// and the string is given up as empty.
using QrStringFailureHandler = std::function<QrStringFailureAnswer(uint32_t id, const std::string& message)>;
void QrSetStringFailureHandler(QrStringFailureHandler handler);
// Installs the handler that asks through the program's message boxes (an error beep, then an
// Abort/Retry/Ignore stop box; a worker's request is carried to the interface thread by the message sink).
void QrAskStringFailuresByMessageBox();

// The text of a string-table id for appending to a report or message. While it cannot be loaded, asks the
// installed handler: Abort ends the program at once; after Retry or Ignore the string is loaded once more,
// and when that fails too, Retry asks again and Ignore gives up with an empty string.
std::string QrLoadStringOrAsk(uint32_t id);
