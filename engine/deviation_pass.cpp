// The deviation pass: every rule sees every record once more; per record and field the levels of the
// broken rules combine into the record's level of unlikelihood, and the fields whose level is high enough
// become entries of the deviation summary. Then the value-part deviations and the spelling findings.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "common/exceptions.h"
#include "common/orvarr.h"
#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/count_tables.h"
#include "input/database_file.h"
#include "input/input_result.h"
#include "input/odbc_value.h"
#include "input/record_exchange.h"
#include "input/tmpfile.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "laws/two_field_laws.h"
#include "model/condition.h"
#include "model/field.h"

namespace {

constexpr double kLevelGate = 0.6;
constexpr double kNotReported = -1000.0;
constexpr uint16_t kPartCode = 16000;

// A single-field rule: its If part is the condition that holds on every record (no field, no parts).
bool HoldsOnEveryRecord(const CQrCondition& ifPart) {
    return ifPart.GetCount() <= 1 && !ifPart.GetField();
}

// The candidate index: per field, the positions of the if-then rules whose If part (its first part for a
// conjunction) is on that field, by the If value code. The single-field rules, whose If part holds on every
// record, are candidates of every record: their deviation entries (a value or an interval held by one or
// two records) grade the records as the if-then rules' entries do, and since such a rule makes the if-then
// rules with its Then part redundant, no other rule would grade those records.
class CQrActualNumbersIndex {
public:
    // ruleOf: the if-then rule of a position (null for other laws).
    template <class RuleOf>
    CQrActualNumbersIndex(int ruleCount, int fieldCount, RuleOf ruleOf)
        : m_fields(static_cast<size_t>(fieldCount)) {
        for (int n = 0; n < ruleCount; ++n) {
            const CQrIfThenDeviationRule* rule = ruleOf(n);
            const CQrCondition* ifPart = rule ? rule->GetIfCondition() : nullptr;
            if (!ifPart) continue;
            if (HoldsOnEveryRecord(*ifPart)) {
                m_everyRecord.push_back(static_cast<uint32_t>(n));
                continue;
            }
            if (ifPart->GetCount() > 1) ifPart = ifPart->GetPart(0);
            if (!ifPart || !ifPart->GetField()) continue;
            const int field = QrLawFieldColumn(ifPart->GetField());
            if (field < 0 || field >= fieldCount) continue;
            m_fields[static_cast<size_t>(field)]
                .FindOrAdd(ifPart->GetValueCode())
                .numbers.push_back(static_cast<uint32_t>(n));
        }
    }

    // The positions of the rules whose If condition can hold on the record, field by field.
    void GetRulesOfRecord(std::vector<uint32_t>& list, const CQrRecordContext& record,
                          const CQrConditionContext& fields) const {
        list.insert(list.end(), m_everyRecord.begin(), m_everyRecord.end());
        COrvFixedArray<int, 6> conditions;
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if (m_fields[f].GetSize() == 0) continue;
            const CQrField* field = fields.GetFieldAt(static_cast<int>(f));
            if (!field || field->GetStorePosition() < 0) continue;
            conditions.RemoveAll();
            if (!field->CollectRecordConditions(conditions, record)) continue;
            for (int k = 0; k < conditions.GetSize(); ++k) {
                const CQrSingleCondition* c = field->GetConditions().GetCondition(conditions[k]);
                if (c) m_fields[f].AppendValuesOfField(list, c->GetValueCode());
            }
        }
    }

private:
    std::vector<CQrFieldValuesActualNumberArr> m_fields;
    std::vector<uint32_t> m_everyRecord;  // the single-field rules
};

}  // namespace

int CQrAlgorythm::RunDeviationPass() {
    IsNotCancelled();
    int ok = RewindTempFiles();
    m_bNeedsValueCodes = m_bNeedsNumbers = 1;
    if (!ok) return 0;
    const bool grade = m_pContext->GetMinProbability() >= kLevelGate - 1e-12;
    if (grade) {
        m_record.deviationPass = 1;
        for (int j = 0; j < m_pQuantContainer->GetSize(); ++j)
            if (CQrLaw* law = m_pQuantContainer->GetLaw(j)) law->ClearExceptions();
        if (!CheckAllRecords()) return 0;
    }
    IsNotCancelled();
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        if (!container->FinishNewRules()) m_nState = StateContainerFailed;
    if (!grade) return 1;
    try {
        IsNotCancelled();
        if (RewindTempFiles()) {
            m_valueParts.Resize(static_cast<size_t>(std::max(m_pContext->m_nCategoricalFields, 0)));
            SetPercent(CQrPercentState::Run::kRecordSummaries);
            BuildRecordSummaries();
        }
        SetPercent(CQrPercentState::Run::kValueFindings);
        SetPercent(CQrPercentState::Run::kRareValuesMarked);
        BuildValueFindings();
        SetPercent(CQrPercentState::Run::kDeviationsPrepared);
        m_deviations.Prepare(this);
    } catch (const CMemoryException&) {
        m_nState = StateBuildFailed;
    } catch (const std::bad_alloc&) {
        m_nState = StateBuildFailed;
    }
    return 1;
}

int CQrAlgorythm::CheckAllRecords() {
    const uint32_t n = m_record.recordCount;
    CQrOdbcValue cursor(m_pContext->GetStores(), 0);
    uint64_t windowEnd = cursor.SeekRecord(0, 0);
    m_cache->Invalidate();
    m_record.firstTable = 0;
    m_record.endTable = -1;
    for (uint32_t i = 0; i < n; ++i) {
        if (!SetPercent(-1)) return 0;
        m_record.recordIndex = i;
        if (i >= windowEnd) windowEnd = cursor.SeekRecord(static_cast<int32_t>(i), 0);
        ReadRecord(cursor, m_record);
        if (!m_pQualContainer->CheckRecord(m_record) || !m_pQuantContainer->CheckRecord(m_record)) {
            m_nState = StateContainerFailed;
            return 0;
        }
        cursor.NextRecord();
    }
    return 1;
}

int CQrAlgorythm::BuildRecordSummaries() {
    const int fieldCount = m_pContext->GetFieldCount();
    const uint32_t n = m_record.recordCount;
    const bool filter = m_pContext->GetOption("BRulesInDevs") != 0;
    const uint32_t formulaBase = GetFormulaRuleBase();
    std::vector<double> product(static_cast<size_t>(fieldCount), 1.0);
    std::vector<std::vector<CQrRuleRef>> ruleLists(static_cast<size_t>(fieldCount));
    for (auto& list : ruleLists) list.reserve(16);

    // The categorical store position of every field (-1 for the others), for the value-part stores.
    std::vector<int> categoricalPosition(static_cast<size_t>(fieldCount), -1);
    std::vector<int> thenUse(static_cast<size_t>(fieldCount), 0);
    for (int f = 0; f < fieldCount; ++f)
        if (const CQrField* field = m_pContext->GetFieldAt(f)) {
            if (field->GetKind() & 1) categoricalPosition[static_cast<size_t>(f)] = field->GetStorePosition();
            thenUse[static_cast<size_t>(f)] = field->GetThenUse();
        }

    const CQrActualNumbersIndex index(m_pQualContainer->GetSize(), fieldCount,
                                      [this](int n) { return GetIfThenRule(n); });
    const bool hasRules = m_pQualContainer->GetSize() > 0;

    // Formula laws: their first field, factor and a cursor into their ascending exception lists. With 5
    // records or fewer the factor has no positive denominator and formula laws grade nothing.
    struct FormulaGrade {
        CQrQuantityLaw* law;
        int field;
        double factor;
        uint32_t cursor;
    };
    std::vector<FormulaGrade> formulas;
    if (n > 5)
        for (int j = 0; j < m_pQuantContainer->GetSize(); ++j) {
            auto* law = dynamic_cast<CQrQuantityLaw*>(m_pQuantContainer->GetLaw(j));
            const int field = law ? GetFormulaFirstField(*law) : -1;
            if (field < 0 || field >= fieldCount) {
                formulas.push_back({nullptr, -1, 0, 0});
                continue;
            }
            const double w = law->accLevel;
            formulas.push_back({law, field, 1 - (w * n - 5) / (static_cast<double>(n) - 5), 0});
        }

    std::vector<uint32_t> candidates;
    candidates.reserve(1024);
    CQrOdbcValue cursor(m_pContext->GetStores(), 0);
    uint64_t windowEnd = cursor.SeekRecord(0, 0);
    m_cache->Invalidate();
    for (uint32_t r = 0; r < n; ++r) {
        if (!SetPercent(-1)) return 0;
        if (r >= windowEnd) windowEnd = cursor.SeekRecord(static_cast<int32_t>(r), 0);
        m_record.recordIndex = r;
        ReadRecord(cursor, m_record);
        std::fill(product.begin(), product.end(), 1.0);
        for (auto& list : ruleLists) list.clear();

        if (hasRules) {
            candidates.clear();
            index.GetRulesOfRecord(candidates, m_record, *m_pContext);
            for (const uint32_t c : candidates) {
                CQrIfThenDeviationRule* rule = GetIfThenRule(static_cast<int>(c));
                if (!rule) continue;
                const CQrCondition* ifPart = rule->GetIfCondition();
                const CQrCondition* thenPart = rule->GetThenCondition();
                if (!ifPart || !thenPart || ifPart->Evaluate(m_record) != 0) continue;
                // A single-field rule only grades through its entries: it neither vouches for its field
                // nor hands its value-part records to the value-part stores.
                const bool singleField = HoldsOnEveryRecord(*ifPart);
                int t = thenPart->Evaluate(m_record);
                if (t == 2) continue;
                if (t == 1) t = thenPart->EvaluateNear(m_record);
                const int f = QrLawFieldColumn(thenPart->GetField());
                if (f < 0 || f >= fieldCount) continue;
                double& p = product[static_cast<size_t>(f)];
                if (t == 0) {
                    if (filter && !singleField) p = kNotReported;
                    continue;
                }
                const int v = thenPart->GetRecordValue(m_record);
                const bool part = v >= 0 && thenPart->IsPartCode(static_cast<uint16_t>(v));
                double u = -1;
                if (!part)
                    u = rule->GetValueLevel(v);
                else if (!filter || singleField)
                    u = rule->GetValueLevel(kPartCode);
                if (u >= 0 && p >= 0 && u >= kLevelGate) {
                    p *= 1 - u;
                    ruleLists[static_cast<size_t>(f)].push_back({c, false});
                }
                if (part && !singleField) {
                    const int store = categoricalPosition[static_cast<size_t>(f)];
                    if (store >= 0 && static_cast<size_t>(store) < m_valueParts.GetSize())
                        m_valueParts.stores[static_cast<size_t>(store)].AddRecordRule(r, c);
                }
            }
        }

        for (size_t j = 0; j < formulas.size(); ++j) {
            FormulaGrade& g = formulas[j];
            if (!g.law) continue;
            const uint32_t count = g.law->GetExceptionCount();
            while (g.cursor < count && g.law->GetExceptionRecord(static_cast<int>(g.cursor)) < int64_t{r} + 1)
                ++g.cursor;
            const bool hit =
                g.cursor < count && g.law->GetExceptionRecord(static_cast<int>(g.cursor)) == int64_t{r} + 1;
            double& p = product[static_cast<size_t>(g.field)];
            if (hit) {
                p *= g.factor;
                ruleLists[static_cast<size_t>(g.field)].push_back(
                    {formulaBase + static_cast<uint32_t>(j), false});
            } else if (filter && thenUse[static_cast<size_t>(g.field)] != 0 &&
                       QrFormulaLawApplies(*g.law, m_record)) {
                // A law that holds on the record vouches for its field there, as an if-then rule whose
                // If part holds does; a law whose condition does not hold on the record, or whose values
                // the record lacks, says nothing about it.
                p = kNotReported;
            }
        }

        for (int f = 0; f < fieldCount; ++f) {
            const double p = product[static_cast<size_t>(f)];
            if (!(p >= 0 && p < 1 - kLevelGate)) continue;
            const CQrField* field = m_pContext->GetFieldAt(f);
            const int position = field ? field->GetStorePosition() : -1;
            CQrRecordSummary entry;
            entry.recordNumber = r + 1;
            entry.level = entry.shownLevel = 1 - p;
            entry.field = static_cast<uint16_t>(f);
            if (field && position >= 0) {
                const uint16_t* codes = (field->GetKind() & 1) ? m_record.valueCodes : m_record.intervalCodes;
                entry.value = codes ? codes[position] : 0;
            }
            entry.rules = ruleLists[static_cast<size_t>(f)];
            m_deviations.Add(std::move(entry));
        }
        cursor.NextRecord();
    }
    return 1;
}

// ---- value parts and spelling ---------------------------------------------------------------------------

void CQrAlgorythm::BuildValueFindings() {
    const bool spelling = m_pContext->GetOption("QAQB") != 0;
    if (!m_valueParts.HasRecords() && !spelling) return;
    CQrDatabaseFile* reader = m_pContext->GetReader();
    CQrReadingTarget& target = m_pContext->GetReadingTarget();
    if (reader && m_valueParts.HasRecords()) {
        reader->GoToRecord(1);
        std::vector<int> stores;
        std::vector<uint32_t> positions;
        std::vector<std::string> texts;
        m_valueParts.BeginRecordWalk();
        for (int64_t rec = m_valueParts.FindNextRecord(-1, stores, positions); rec >= 0;
             rec = m_valueParts.FindNextRecord(rec, stores, positions)) {
            texts.clear();
            reader->GetSelectedFieldTexts(texts, target, stores, static_cast<uint32_t>(rec + 1));
            for (size_t i = 0; i < stores.size() && i < texts.size(); ++i)
                m_valueParts.stores[static_cast<size_t>(stores[i])].AddRecord(texts[i], positions[i]);
        }
    }
    SetPercent(CQrPercentState::Run::kRareValuesMarked);
    m_bNeedsNumbers = 0;
    m_bNeedsValueCodes = 1;
    const int ok = RewindTempFiles();
    const uint32_t m = std::max<uint32_t>(20, m_pContext->GetMinCases());
    std::vector<uint16_t> fieldMap(static_cast<size_t>(std::max(m_pContext->m_nCategoricalFields, 0)),
                                   0xFFFF);
    if (spelling)
        for (int f = 0; f < m_pContext->GetFieldCount(); ++f) {
            CQrField* field = m_pContext->GetFieldAt(f);
            if (!field || !(field->GetKind() & 1) || field->GetStorePosition() < 0) continue;
            const auto position = static_cast<size_t>(field->GetStorePosition());
            auto* categorical = dynamic_cast<CQrQualityField*>(field);
            if (position < fieldMap.size() && categorical &&
                categorical->FindSimilarValues(m, m_pContext->GetRecordCount()))
                fieldMap[position] = static_cast<uint16_t>(f);
        }
    if (!ok || ScanRareValues(fieldMap)) {
        SetPercent(CQrPercentState::Run::kRuleDeviations);
        m_valueParts.AddRuleDeviations(m_deviations, *this);
        if (spelling)
            for (const uint16_t f : fieldMap) {
                if (f == 0xFFFF) continue;
                const auto* field = dynamic_cast<const CQrQualityField*>(m_pContext->GetFieldAt(f));
                const std::vector<CQlFieldSimilValue>* groups = field ? field->GetSimilarValues() : nullptr;
                if (groups) m_spelling.AddFieldGroups(f, *groups, field->GetValueCounts());
            }
        SetPercent(CQrPercentState::Run::kDeviationsPrepared);
    }
}

int CQrAlgorythm::ScanRareValues(const std::vector<uint16_t>& fieldMap) {
    if (fieldMap.size() > 65535) return 0;
    const uint32_t n = m_record.recordCount;
    const uint32_t m = std::max<uint32_t>(20, m_pContext->GetMinCases());
    CQrDatabaseFile* reader = m_pContext->GetReader();
    CQrReadingTarget& target = m_pContext->GetReadingTarget();
    // The categorical field of every store position.
    std::vector<CQrQualityField*> fields(fieldMap.size(), nullptr);
    for (int f = 0; f < m_pContext->GetFieldCount(); ++f)
        if (CQrField* field = m_pContext->GetFieldAt(f); field && (field->GetKind() & 1)) {
            const int position = field->GetStorePosition();
            if (position >= 0 && static_cast<size_t>(position) < fields.size())
                fields[static_cast<size_t>(position)] = dynamic_cast<CQrQualityField*>(field);
        }
    std::vector<int> listed;
    std::vector<std::string> texts;
    CQrOdbcValue cursor(m_pContext->GetStores(), 0);
    uint64_t windowEnd = cursor.SeekRecord(0, 0);
    for (uint32_t r = 0; r < n; ++r) {
        m_record.recordIndex = r;
        if (!SetPercent(CQrPercentState::Run::kRareValueScan.At(r, n))) return 0;
        if (r >= windowEnd) windowEnd = cursor.SeekRecord(static_cast<int32_t>(r), 0);
        ReadRecord(cursor, m_record);
        listed.clear();
        for (size_t c = 0; c < fieldMap.size(); ++c) {
            const uint16_t v = m_record.valueCodes ? m_record.valueCodes[c] : 0;
            const bool partCode = v >= kPartCode && v != 0xFFFF;
            bool take = false;
            if (fieldMap[c] != 0xFFFF)
                take = partCode || (fields[c] && v < kPartCode && fields[c]->GetValueRecordCount(v) < 4);
            if (!take) take = partCode && c < m_valueParts.GetSize() && m_valueParts.stores[c].HasRecords();
            if (take) listed.push_back(static_cast<int>(c));
        }
        if (!listed.empty() && reader) {
            texts.clear();
            reader->GetSelectedFieldTexts(texts, target, listed, r + 1);
            for (size_t i = 0; i < listed.size() && i < texts.size(); ++i) {
                const auto c = static_cast<size_t>(listed[i]);
                if (c < m_valueParts.GetSize()) m_valueParts.stores[c].CountText(texts[i]);
                if (fieldMap[c] != 0xFFFF && fields[c])
                    fields[c]->IsSimilarValue(texts[i], m, static_cast<int>(r + 1));
            }
        }
        cursor.NextRecord();
    }
    return 1;
}

// ---- hidden rules ---------------------------------------------------------------------------------------

void CQrAlgorythm::ReevaluateSummary(CQrRecordSummary& entry) {
    const uint32_t base = GetFormulaRuleBase();
    const uint32_t n = m_pContext->GetRecordCount();
    double q = 1.0;
    for (CQrRuleRef& rule : entry.rules) {
        CQrLaw* law = GetLaw(rule.number);
        if (!law || !law->MatchesFieldFilter(m_pContext->m_hiddenRules)) {
            rule.hidden = true;
            continue;
        }
        rule.hidden = false;
        if (rule.number < base) {
            const auto* r = dynamic_cast<const CQrIfThenDeviationRule*>(law);
            q *= 1 - (r ? r->GetRecordLevel(entry.recordNumber) : 0.0);
        } else if (n > 5) {
            q *= 1 - (law->accLevel * n - 5) / (static_cast<double>(n) - 5);
        }
    }
    entry.shownLevel = 1 - q;
}

int CQrAlgorythm::RebuildDeviationSummary() {
    FreeWorkTables();
    for (int i = 0; i < m_deviations.GetSize(); ++i) ReevaluateSummary(m_deviations[i]);
    m_deviations.Prepare(this);
    return 1;
}

CColumnString CQrAlgorythm::GetLawTextForRecord(const CQrRecordSummary& entry, CQrLaw& law) {
    const int fieldCount = m_pContext->GetFieldCount();
    CQrDatabaseFile* reader = m_pContext->GetReader();
    if (!reader) return CColumnString();
    std::vector<std::string> texts;
    reader->GetRecordFieldTexts(texts, m_pContext->GetReadingTarget(), entry.recordNumber, true);
    std::vector<double> numbers(static_cast<size_t>(std::max(m_pContext->m_nNumericFields, 0)) + 1, 0.0);
    std::vector<uint16_t> intervals(numbers.size(), 0);
    for (int f = 0; f < fieldCount && static_cast<size_t>(f) < texts.size(); ++f) {
        const CQrField* field = m_pContext->GetFieldAt(f);
        if (!field || (field->GetKind() & 1) || field->GetStorePosition() < 0) continue;
        const std::string& text = texts[static_cast<size_t>(f)];
        char* end = nullptr;
        double x = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) x = 0;
        for (const char* p = end; p && *p; ++p)
            if (*p != ' ') {
                x = 0;
                break;
            }
        if (static_cast<size_t>(field->GetStorePosition()) < numbers.size())
            numbers[static_cast<size_t>(field->GetStorePosition())] = x;
    }
    CQrRecordContext record = m_record;
    record.numbers = numbers.data();
    record.intervalCodes = intervals.data();
    record.recordIndex = entry.recordNumber - 1;
    return law.GetExceptionText(record);
}
