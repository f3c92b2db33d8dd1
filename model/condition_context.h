// What the conditions, the conjunction store and the building of a field's conditions read of the
// analysis context: the field list, the analysis options, the rule-kind options with their profile
// fallback, the lent progress dialog and the way a message reaches the user.
//
// The analysis context implements it; tests use a small fake. Threading: the getters only read and may be
// called from several workers; StepProgress and ShowMessage are called by the thread that extends a store
// and must hand anything visible to the interface thread themselves.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "common/run_settings.h"
#include "model/rule_kinds.h"
#include "model/thresholds.h"

class CQrField;

class CQrConditionContext {
public:
    virtual ~CQrConditionContext() = default;

    // The field list, addressed by field number (a field's position in the list); null past the end.
    virtual int GetFieldCount() const = 0;
    virtual CQrField* GetFieldAt(int fieldNumber) const = 0;

    // The thresholds of the rule search (model/thresholds.h): the largest number of conditions in a rule
    // (the If part's conjunctions stop growing there), the fewest cases, the probability, the formula rules'
    // tolerance and smallest deviation.
    virtual const QrThresholds& Thresholds() const = 0;
    virtual uint32_t GetRecordCount() const = 0;

    // The rule kinds of the analysis.
    virtual QrRuleKinds GetRuleKinds() const = 0;
    // The profile's setting of a condition kind (basic, interval and date-part conditions default to on,
    // starts-with conditions to off).
    virtual bool GetProfileConditionKind(QrConditionKind kind) const = 0;

    // One step of the lent progress dialog (percent 0); false once the user cancelled.
    virtual bool StepProgress() { return true; }
    // A message for the user (one OK button). Called from a worker: the implementation posts it to the
    // interface thread or collects it.
    virtual void ShowMessage(const std::string& text) = 0;

    // Number of processors: one work list per processor in a conjunction store; the worker count of the
    // run the calling thread works for unless the context has its own.
    virtual unsigned GetProcessorCount() const { return QrWorkerCount(); }

    // A condition kind is effective when the analysis has it on, or when it is off, outstanding rules are
    // searched and the profile has it on.
    bool IsConditionKindEffective(QrConditionKind kind) const {
        const QrRuleKinds kinds = GetRuleKinds();
        if (kinds.Has(kind)) return true;
        return kinds.outstanding && GetProfileConditionKind(kind);
    }
};
