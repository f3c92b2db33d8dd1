/*
 * Builds the typed reads and writes of a profile on two text operations, Read and Write, and
 * implements these in memory as a map of sections under one mutex. Integers travel as decimal
 * text, so a number written as an integer can be read as a string, and a numeric string as an
 * integer. QrProfile answers the environment's profile, or one shared in-memory profile when the
 * slot is empty.
 */
#include "common/profile.h"

#include <atomic>

#include "common/numtext.h"
#include "common/environment.h"

int Profile::GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::optional<std::string> text = Read(section, key);
    int32_t value = 0;
    if (!text || !QrParseInt32(*text, value)) return defaultValue;
    return value;
}

std::string Profile::GetProfileString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    std::optional<std::string> text = Read(section, key);
    return text ? std::move(*text) : std::string(defaultValue);
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view key, int value) {
    return Write(section, key, QrFormatInt(value));
}

bool Profile::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
    return Write(section, key, value);
}

std::optional<std::string> CMemoryProfile::Read(std::string_view section, std::string_view key) const {
    std::lock_guard lock(m_mutex);
    auto s = m_sections.find(section);
    if (s == m_sections.end()) return std::nullopt;
    auto v = s->second.find(key);
    if (v == s->second.end()) return std::nullopt;
    return v->second;
}

bool CMemoryProfile::Write(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard lock(m_mutex);
    auto s = m_sections.find(section);
    // A section comes into being with its first value; decltype only names the type of the inner
    // map.
    if (s == m_sections.end()) s = m_sections.emplace(std::string(section), decltype(s->second)()).first;
    s->second.insert_or_assign(std::string(key), std::string(value));
    return true;
}

bool CMemoryProfile::DeleteEntry(std::string_view section, std::string_view key) {
    std::lock_guard lock(m_mutex);
    auto s = m_sections.find(section);
    if (s == m_sections.end()) return false;
    auto v = s->second.find(key);
    if (v == s->second.end()) return false;
    // The section stays in the map even after its last value; Read then answers nothing, as for a
    // missing section.
    s->second.erase(v);
    return true;
}

Profile& QrProfile() {
    if (Profile* p = QrEnvironment::Process().profile.Get()) return *p;
    static CMemoryProfile fallback;
    return fallback;
}
