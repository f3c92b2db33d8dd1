#include "common/stringtable.h"

#include <algorithm>

const char* QrFindString(uint32_t id) {
    const QrStringEntry* end = g_QrStringTable + g_QrStringTableSize;
    const QrStringEntry* it =
        std::lower_bound(g_QrStringTable, end, id, [](const QrStringEntry& e, uint32_t key) { return e.id < key; });
    return (it != end && it->id == id) ? it->text : nullptr;
}

std::string QrLoadString(uint32_t id) {
    const char* text = QrFindString(id);
    return text ? std::string(text) : std::string();
}
