// The analysis context as one run of the rule search sees it: the settings the run took when it started,
// held by value, and everything else (the field list, the record count, progress, messages, the worker
// count) from the analysis context it wraps. The run hands it to its fields, its containers and its record
// contexts, so that a setting changed on the analysis context while the run goes on does not reach the
// run: the next run takes it.
//
// Threading: the settings getters only read the value and may be called from every worker; the calls
// passed on to the analysis context keep that context's contract.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "input/analysis_settings.h"
#include "model/field_services.h"

class CQrInputResult;

class CQrRunContext : public CQrFieldContext {
public:
    // Takes the settings by value and reads the profile's condition kinds once, now.
    CQrRunContext(CQrInputResult& analysis, const QrAnalysisSettings& settings);

    CQrInputResult& Analysis() const { return m_analysis; }
    const QrAnalysisSettings& Settings() const { return m_settings; }

    // ---- the run's settings ----
    const QrThresholds& Thresholds() const override { return m_settings.thresholds; }
    QrRuleKinds GetRuleKinds() const override { return m_settings.kinds; }
    bool GetProfileConditionKind(QrConditionKind kind) const override {
        return m_profileKinds[static_cast<size_t>(kind)];
    }

    // ---- passed on to the analysis context ----
    int GetFieldCount() const override;
    CQrField* GetFieldAt(int fieldNumber) const override;
    uint32_t GetRecordCount() const override;
    bool StepProgress() override;
    void ShowMessage(const std::string& text) override;
    unsigned GetProcessorCount() const override;
    uint32_t GetLeftOutRecords() const override;
    const CQrField* GetCompareField(int fieldNumber) const override;

private:
    CQrInputResult& m_analysis;
    const QrAnalysisSettings m_settings;
    std::array<bool, 4> m_profileKinds{};  // by QrConditionKind
};
