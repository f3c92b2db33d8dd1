// The receiver of the single-field rules that a field decides (CQrField::BuildSingleFieldLaws): "the field
// is <value>" or "the field is one of these values", each with its probability, its case count and the
// values that deviate from it. The fields decide which rules hold; the if-then container
// (engine/quality_container.h) implements the receiver, makes the rules and keeps them.
//
// Threading: used on the thread that builds the container.
#pragma once

#include <cstdint>
#include <vector>

#include "model/condition.h"

class CQrSingleConditionArray;

// A value that deviates from a single-field rule (an interval's index, a value code, or 16000 for the values
// outside a value list) and its deviation level.
struct CQrDeviatingValue {
    int32_t value;
    double level;
};

class CQrSingleFieldRules {
public:
    virtual ~CQrSingleFieldRules() = default;

    // "If <ifCondition> then <thenCondition>", holding with the probability in `cases` records; the
    // deviating values enter the rule's deviation list in their order.
    virtual void AddRule(const CQrConditionPtr& ifCondition, CQrConditionPtr thenCondition,
                         double probability, uint32_t cases,
                         const std::vector<CQrDeviatingValue>& deviating) = 0;
    // "The field is one of these values": `codes` index the field's conditions; the first one's condition is
    // the Then condition, the others are the further values.
    virtual void AddValueListRule(const CQrConditionPtr& ifCondition,
                                  const CQrSingleConditionArray& conditions,
                                  const std::vector<uint16_t>& codes, double probability, uint32_t cases,
                                  const std::vector<CQrDeviatingValue>& deviating) = 0;
    // Clears the field's flag byte: a rule left too few other records on the field.
    virtual void ClearFieldFlag(int fieldNumber) = 0;
};
