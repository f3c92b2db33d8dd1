// Small utilities that the report code shares with the rest of the program: the tolerant sign test used by
// every comparison and ordering of rules, laws and report entries, and captions loaded from the string
// table on first use.
//
// CompareToZero is a pure function (any thread). A CQrResourceString is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

// The fixed dead band of every tolerant comparison of the program.
inline constexpr double kQrZeroTolerance = 1e-7;

// -1 below -1e-7, +1 above +1e-7, 0 inside the closed band [-1e-7, +1e-7]. A NaN gives -1. Two numbers are
// compared by passing their difference.
int CompareToZero(double value);

// A caption whose text comes from the string table entry (base id + index). Static tables of captions can
// be built before the string table is reachable: the text is loaded when it is first read.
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
