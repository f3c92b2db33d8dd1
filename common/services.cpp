#include "common/services.h"

QrServices::~QrServices() {
    // Later parts may hold services of earlier ones: the last made goes first.
    for (auto part = m_parts.rbegin(); part != m_parts.rend(); ++part) part->destroy(part->part);
}

void* QrServices::FindOrMake(const void* key, void* (*make)(), void (*destroy)(void*)) const {
    std::lock_guard<std::mutex> lock(m_partsMutex);
    for (const PartEntry& entry : m_parts)
        if (entry.key == key) return entry.part;
    m_parts.reserve(m_parts.size() + 1);  // the entry's push cannot throw once the part is made
    void* part = make();
    m_parts.push_back({key, part, destroy});
    return part;
}
