// The outstanding-rule groups of the analysis context.
#include "input/deviated_rule_index.h"

int CDeviatedRuleIndex::Add(std::unique_ptr<CDeviatedRuleNumber> group) {
    m_entries.push_back(CDeviatedRuleEntry{std::move(group)});
    return GetSize() - 1;
}
