// The outstanding-rule groups of the last outstanding-rule search, kept by the analysis context.
//
// A group names the outstanding rules of one pair of a numeric and a categorical field by their positions
// in the if-then container: the first is the rule the group was made for, the others are further
// outstanding rules of the same pair. An opposite group (kind 1, value -1) stands for a pair whose pattern
// has no second region; a group with an array (kind 2) also lists the rules that make up the norm. The
// search empties the index before it starts; the groups are not kept in the document, a loaded document
// finds them again.
//
// Threading: filled by the search on the document's worker, read by the report windows afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CDeviatedRuleNumber {
public:
    CDeviatedRuleNumber() = default;
    virtual ~CDeviatedRuleNumber() = default;
    CDeviatedRuleNumber(const CDeviatedRuleNumber&) = delete;
    CDeviatedRuleNumber& operator=(const CDeviatedRuleNumber&) = delete;

    virtual int GetKind() const { return 0; }
    virtual int GetValueCount() const { return 0; }
    virtual int32_t GetValue(int /*i*/) const { return 0; }

    std::vector<int32_t> ruleNumbers;
    double first = 0;
    double second = 0;
};

// The group of a pair whose pattern has no second region.
class CDeviatedRuleOppozite : public CDeviatedRuleNumber {
public:
    int GetKind() const override { return 1; }
    int GetValueCount() const override { return 1; }
    int32_t GetValue(int /*i*/) const override { return value; }

    int32_t value = -1;
};

// The group of a pair with a second region, with the numbers of its norm rules.
class CDeviatedRuleWithArray : public CDeviatedRuleNumber {
public:
    int GetKind() const override { return 2; }
    int GetValueCount() const override { return static_cast<int>(values.size()); }
    int32_t GetValue(int i) const override { return static_cast<int32_t>(values[static_cast<size_t>(i)]); }

    std::vector<uint32_t> values;
};

// One entry of the index: owns its group.
struct CDeviatedRuleEntry {
    std::unique_ptr<CDeviatedRuleNumber> group;
};

class CDeviatedRuleIndex {
public:
    // Appends the group; answers its index.
    int Add(std::unique_ptr<CDeviatedRuleNumber> group);
    // Deletes every group.
    void RemoveAll() { m_entries.clear(); }
    int GetSize() const { return static_cast<int>(m_entries.size()); }
    CDeviatedRuleNumber* GetAt(int i) const {
        return i >= 0 && i < GetSize() ? m_entries[static_cast<size_t>(i)].group.get() : nullptr;
    }

private:
    std::vector<CDeviatedRuleEntry> m_entries;
};
