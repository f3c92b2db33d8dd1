// The program's compiled string table: message and label texts by number, as UTF-8.
//
// The table is generated at build time from resources/quarnel/strings/*.txt (one file per subsystem,
// "<id> <text>" per line) and is read-only: safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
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
