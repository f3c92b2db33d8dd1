// The program's compiled string table: message and label texts by number, as UTF-8.
//
// The table is generated at build time from resources/quarnel/strings/*.txt (one file per subsystem,
// "<id> <text>" per line) and is read-only: safe to use from any thread. CQrResourceString, a caption
// loaded from it on first use, is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/string_failure.h"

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

// A string that cannot be loaded is asked about through the environment's QrStringFailureHandler
// (QrEnvironment::stringFailure, common/environment.h) with `message` ("Cannot load Resource string #<id> ");
// without one, nothing is asked and the string is given up as empty. The application puts in the one below.
// The handler that asks through the program's message boxes: an error beep, then an Abort/Retry/Ignore
// stop box (a worker's request is carried to the interface thread by the message sink).
QrStringFailureHandler QrStringFailureBoxes();

// The text of a string-table id for appending to a report or message. While it cannot be loaded, asks the
// installed handler: Abort ends the program at once; after Retry or Ignore the string is loaded once more,
// and when that fails too, Retry asks again and Ignore gives up with an empty string.
std::string QrLoadStringOrAsk(uint32_t id);

// A caption whose text comes from the string table entry (base id + index). Static tables of captions can
// be built before the string table is reachable: the text is loaded when it is first read. Used by one
// thread at a time.
class CQrResourceString {
public:
    // Keeps the base id; with an index of 0 or more loads entry (base id + index) at once.
    CQrResourceString(int32_t baseId, int32_t index);

    // Loads entry (base id + 0) unless it is the one held, and returns the held text.
    const std::string& GetText();

    // Loads entry (base id + index) when the index is not negative and differs from the held one.
    void SetIndex(int32_t index);

    // The held text as it stands (empty until something was loaded); loads nothing.
    const std::string& GetLoadedText() const { return m_text; }
    int32_t GetBaseId() const { return m_baseId; }
    int32_t GetIndex() const { return m_index; }

private:
    void Load(int32_t index);

    std::string m_text;
    int32_t m_baseId;
    int32_t m_index = -1;
};
