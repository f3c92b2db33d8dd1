#include "reports/compare_rules.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <unordered_set>

#include "common/message_sink.h"
#include "common/progress.h"
#include "common/run_counter.h"
#include "common/run_folder.h"
#include "common/win32file.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "engine/quality_law.h"
#include "engine/rule_comparison.h"
#include "input/tmpfile.h"
#include "model/field.h"
#include "model/printinfo.h"
#include "output/printtofile.h"
#include "reports/rule_display.h"

namespace {

constexpr const char* kSubEnding = "_sub.qnl";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> FieldNames(const CQrDoc& doc) {
    std::vector<std::string> names;
    const CQr2InputResult& context = doc.GetContext();
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (const CQrField* field = context.GetFieldAt(i)) names.push_back(field->GetName());
    return names;
}

CQrQualityLawContainer* IfThenContainer(CQrDoc& doc) {
    CQrAlgorythm* results = doc.GetResults();
    return results ? dynamic_cast<CQrQualityLawContainer*>(results->GetIfThenContainer()) : nullptr;
}

// The document's title as its window shows it: the file name without its ".qnl".
std::string DocumentTitle(const CQrDoc& doc) {
    std::filesystem::path path(doc.GetPathName());
    std::string name = path.filename().string();
    if (name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".qnl") name.resize(name.size() - 4);
    return name;
}

// The day/month/year and starts-with options of documents, switched off for their runs and put back.
class ConditionOptionsScope {
public:
    ~ConditionOptionsScope() {
        for (const Saved& saved : m_saved) Put(saved);
    }
    void SwitchOff(CQrDoc& doc) {
        CQrOptionInfo& options = doc.GetContext().RuleOptions();
        m_saved.push_back({&doc, options.m_bDateComp, options.m_bStartsWith});
        options.m_bDateComp = 0;
        options.m_bStartsWith = 0;
    }
    void Restore(CQrDoc& doc) {
        for (auto it = m_saved.begin(); it != m_saved.end(); ++it)
            if (it->doc == &doc) {
                Put(*it);
                m_saved.erase(it);
                return;
            }
    }

private:
    struct Saved {
        CQrDoc* doc;
        int32_t dateComp;
        int32_t startsWith;
    };
    static void Put(const Saved& saved) {
        CQrOptionInfo& options = saved.doc->GetContext().RuleOptions();
        options.m_bDateComp = saved.dateComp;
        options.m_bStartsWith = saved.startsWith;
    }
    std::vector<Saved> m_saved;
};

// Whether a rule takes part in a comparison: an if-then rule in force (not deleted, not pruned) of one If
// and one Then condition. The report counts exactly these, in its rates and in its table.
bool TakesPart(const CQrQualityLaw& rule) {
    return rule.GetType() == CQrQualityLaw::kType && rule.valid == 1 && rule.GetIfCondition() &&
           rule.GetIfCondition()->GetCount() == 1 && rule.GetThenCondition() &&
           rule.GetThenCondition()->GetCount() == 1;
}

using RuleSet = std::unordered_set<const CQrQualityLaw*>;

RuleSet RulesTakingPart(CQrDoc& doc) {
    RuleSet rules;
    if (CQrQualityLawContainer* container = IfThenContainer(doc))
        for (int i = 0; i < container->GetRuleCount(); ++i)
            if (const CQrQualityLaw* rule = container->GetRule(i); rule && TakesPart(*rule))
                rules.insert(rule);
    return rules;
}

// A document as it was before the comparison ran it: written to a file of its own, read back afterwards,
// so that every document shows its own results again, not those of its part.
struct Snapshot {
    CQrDoc* doc = nullptr;
    std::string file;
    std::string path;
    bool modified = false;
    uint32_t leftOut = 0;
};

// A file of the run's temporary folder (it goes with the run, also when the run is killed).
std::string SnapshotPath() {
    static std::atomic<unsigned> next{0};
    char name[48];
    std::snprintf(name, sizeof name, "/compare-%u.qnl", next.fetch_add(1));
    return QrRunTempFolder(GetTempFolder()) + name;
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// Whether the command must save the document before it runs: untitled, marked changed, or its file does
// not hold what the document would write now (the input window's settings stored into it included). A
// document its file holds as it is stays untouched: its copy for the test goes to the run's temporary
// folder.
bool NeedsSaving(CQrDoc& doc) {
    const std::string path = doc.GetPathName();
    if (path.empty() || doc.IsModified()) return true;
    const std::string copy = SnapshotPath();
    const bool written = doc.SaveToFile(copy);
    doc.SetPathName(path);
    doc.SetModifiedFlag(false);
    const bool same = written && SameBytes(copy, path);
    std::remove(copy.c_str());
    return !same;
}

// The documents of a comparison refuse to close and take no commands until it ends; every document it ran
// gets its own results back, and the program-wide compare state goes back to idle on every way out. The
// state a part's run reads (its mode, its record selection, the reference document's fields) is handed to
// that document's context for that run alone.
class ComparisonScope {
public:
    explicit ComparisonScope(CQrCompareHost& host) : m_host(host) {}
    ~ComparisonScope() {
        try {
            RestoreAll();
        } catch (...) {
            // A document that cannot be read back keeps what its part left; its file is unchanged.
        }
        for (const Snapshot& snapshot : m_snapshots) std::remove(snapshot.file.c_str());
        for (CQrDoc* doc : m_docs) doc->SetInComparison(false);
        g_RunCounter.EndCompareRules();
    }
    void Guard(CQrDoc& doc) {
        doc.SetInComparison(true);
        m_docs.push_back(&doc);
    }
    // Writes the document as it stands, to be read back when the comparison ends. False when it cannot be
    // written: the comparison then does not run the document.
    bool Keep(CQrDoc& doc) {
        Snapshot snapshot{&doc, SnapshotPath(), doc.GetPathName(), doc.IsModified(),
                          doc.GetContext().GetLeftOutRecords()};
        const bool written = doc.SaveToFile(snapshot.file);
        doc.SetPathName(snapshot.path);
        doc.SetModifiedFlag(snapshot.modified);
        if (!written) {
            std::remove(snapshot.file.c_str());
            return false;
        }
        m_snapshots.push_back(std::move(snapshot));
        return true;
    }
    // Runs the document's calculation on the records whose byte is non-zero, as the part of the mode.
    void RunPart(CQrDoc& doc, QrCompareMode mode, const std::vector<uint8_t>& bytes, CQrDoc* reference) {
        CQrTmpFile store(1, 1, std::max<uint64_t>(bytes.size(), 1));
        for (size_t i = 0; i < bytes.size(); ++i) *store.Locate(i, 1) = bytes[i];
        CQrInputResult::ComparePart& part = doc.GetContext().GetComparePart();
        part.mode = mode;
        part.selection = &store;
        if (reference)
            part.referenceField = [reference](int fieldNumber) -> const CQrField* {
                return reference->GetContext().GetFieldAt(fieldNumber);
            };
        struct Clear {
            CQrInputResult::ComparePart& part;
            ~Clear() { part = CQrInputResult::ComparePart{}; }
        } clear{part};
        doc.StartCalculation();
    }
    // Every kept document reads its own file back, keeping its path and its modified state.
    void RestoreAll() {
        while (!m_snapshots.empty()) {
            Snapshot snapshot = std::move(m_snapshots.back());
            m_snapshots.pop_back();
            struct Remove {
                const std::string& file;
                ~Remove() { std::remove(file.c_str()); }
            } remove{snapshot.file};
            m_host.RestoreDocument(*snapshot.doc, snapshot.file);
            snapshot.doc->SetPathName(snapshot.path);
            snapshot.doc->SetModifiedFlag(snapshot.modified);
            snapshot.doc->GetContext().SetLeftOutRecords(snapshot.leftOut);
            m_host.DocumentRestored(*snapshot.doc);
        }
    }

private:
    CQrCompareHost& m_host;
    std::vector<CQrDoc*> m_docs;
    std::vector<Snapshot> m_snapshots;
};

// Matches the rules of the doc that take part against the reference's and stores the counts in both
// contexts; answers the doc's rules that took part (a rule of them without a match keeps valid 1).
RuleSet MatchRules(CQrCompareHost& host, CQrDoc& doc, CQrDoc& reference, const RuleSet& theirRules) {
    CQrQualityLawContainer* mine = IfThenContainer(doc);
    CQrQualityLawContainer* theirs = IfThenContainer(reference);
    if (!mine || !theirs) return {};
    RuleSet myRules = RulesTakingPart(doc);
    CQr2InputResult& context = doc.GetContext();
    context.SetCompareRules(static_cast<int32_t>(myRules.size()));
    reference.GetContext().SetCompareRules(static_cast<int32_t>(theirRules.size()));
    std::unique_ptr<CQrNullPercentDialog> box = host.MakeMatchingProgress();
    CQrNullPercentDialog* previous = context.GetProgressDialog();
    context.SetProgressDialog(box.get());
    try {
        QrCompareWithContainer(*mine, *theirs);
    } catch (...) {
        context.SetProgressDialog(previous);
        throw;
    }
    context.SetProgressDialog(previous);
    context.SetCompareRulesWithoutMatch(static_cast<int32_t>(std::count_if(
        myRules.begin(), myRules.end(), [](const CQrQualityLaw* rule) { return rule->valid == 1; })));
    return myRules;
}

// Puts the part's counts into the context before its run.
void SetPart(CQrDoc& doc, uint32_t records, uint32_t taken) {
    CQr2InputResult& context = doc.GetContext();
    context.SetLeftOutRecords(records - taken);
    context.SetCompareRecords(taken);
}

// The field filters of documents, set per field while the report counts and put back afterwards with the
// rule indexes rebuilt.
class FieldFilterScope {
public:
    explicit FieldFilterScope(std::initializer_list<CQrDoc*> docs) {
        for (CQrDoc* doc : docs) {
            const CQrHiddenRulesArray& hidden = doc->GetContext().HiddenRules();
            m_saved.push_back({doc, hidden.m_bFieldFilter, hidden.m_nFilterField});
        }
    }
    ~FieldFilterScope() {
        for (const Saved& saved : m_saved) {
            CQrHiddenRulesArray& hidden = saved.doc->GetContext().HiddenRules();
            hidden.m_bFieldFilter = saved.on;
            hidden.m_nFilterField = saved.field;
            try {
                QrClearDeviationLists(*saved.doc);
                QrBuildRuleIndex(*saved.doc);
            } catch (...) {
                // The index is built again when a report next asks for it.
            }
        }
    }

private:
    struct Saved {
        CQrDoc* doc;
        int32_t on;
        int32_t field;
    };
    std::vector<Saved> m_saved;
};

// The if-then container indexed with the field as its filter.
CQrQualityLawContainer* IndexWithFilter(CQrDoc& doc, int field) {
    CQrQualityLawContainer* container = IfThenContainer(doc);
    if (!container) return nullptr;
    CQrHiddenRulesArray& hidden = doc.GetContext().HiddenRules();
    hidden.m_bFieldFilter = 1;
    hidden.m_nFilterField = field;
    container->GetSettings().hiddenRules = &hidden;
    container->FreeRuleIndex();
    container->BuildRuleIndex();
    return container;
}

QrSimilarityPart PartOf(CQrDoc& doc) {
    const CQr2InputResult& context = doc.GetContext();
    QrSimilarityPart part;
    part.sourceName = QrFirstLineOfSourceName(context.GetSourceName());
    part.title = DocumentTitle(doc);
    part.records = context.GetCompareRecords();
    part.rules = context.GetCompareRules();
    part.rulesWithoutMatch = context.GetCompareRulesWithoutMatch();
    part.minCases = context.Thresholds().minCases;
    return part;
}

}  // namespace

// ---- random sources --------------------------------------------------------------------------------------

QrCompareRandom QrDefaultCompareRandom() {
    auto engine = std::make_shared<std::minstd_rand>(1u);
    return [engine] { return static_cast<uint32_t>((*engine)()); };
}

uint32_t QrScriptedRandom::Next() {
    if (m_numbers.empty()) return 1;
    return m_numbers[m_nDrawn++ % m_numbers.size()];
}

// ---- parts -----------------------------------------------------------------------------------------------

uint32_t QrComparePartSize(uint32_t recordsA, uint32_t recordsB) {
    return std::min(recordsA / 2, recordsB);
}

uint32_t QrSelectFirstPart(std::vector<uint8_t>& bytes, uint32_t k, const QrCompareRandom& random) {
    uint32_t taken = 0;
    for (uint8_t& byte : bytes) {
        const bool odd = (random() & 1u) != 0;
        byte = odd && taken < k ? 1 : 0;
        taken += byte;
    }
    return taken;
}

uint32_t QrSelectSecondPart(std::vector<uint8_t>& bytes, uint32_t k) {
    uint32_t taken = 0;
    for (uint8_t& byte : bytes) {
        if (byte) {
            byte = 0;
        } else if (taken < k) {
            byte = 1;
            ++taken;
        }
    }
    return taken;
}

uint32_t QrSelectSamplePart(std::vector<uint8_t>& bytes, uint32_t k, const QrCompareRandom& random) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    k = std::min<uint64_t>(k, bytes.size());
    uint32_t taken = 0;
    while (taken < k)
        for (uint8_t& byte : bytes) {
            if (taken >= k) break;
            if (byte) continue;
            if (random() & 1u) {
                byte = 1;
                ++taken;
            }
        }
    return taken;
}

// ---- paths and enabling ----------------------------------------------------------------------------------

std::string QrCompareSubPath(const std::string& path) {
    if (path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".qnl")
        return path.substr(0, path.size() - 4) + kSubEnding;
    return path + kSubEnding;
}

bool QrIsCompareSubPath(const std::string& path) {
    return Lower(path).find(kSubEnding) != std::string::npos;
}

QrCompareChoice QrChooseCompareRules(const std::vector<QrCompareCandidate>& documents) {
    QrCompareChoice choice;
    int qualifying = 0;
    const QrCompareCandidate* current = nullptr;
    for (size_t i = 0; i < documents.size(); ++i) {
        const QrCompareCandidate& doc = documents[i];
        if (doc.current) current = &doc;
        if (doc.busy || doc.fieldNames.empty() || QrIsCompareSubPath(doc.path)) continue;
        ++qualifying;
        if (!doc.current) choice.other = static_cast<int>(i);
    }
    choice.enabled = qualifying == 2 && current && !current->busy && !QrIsCompareSubPath(current->path) &&
                     choice.other >= 0 &&
                     documents[static_cast<size_t>(choice.other)].fieldNames == current->fieldNames;
    return choice;
}

// ---- the command -----------------------------------------------------------------------------------------

void CQrCompareHost::StoreInputSettings(CQrDoc& doc) {
    doc.Services().UpdateInputResult(doc);
}

bool CQrCompareHost::SaveDocumentAs(CQrDoc& doc, const std::string& path) {
    return doc.SaveToFile(path);
}

void CQrCompareHost::RestoreDocument(CQrDoc& doc, const std::string& file) {
    doc.LoadFromFile(file);
}

namespace {

using RuleFilter = std::function<bool(const CQrQualityLaw&)>;

// The report's data; the filters say which rules of the first and of the sample document count.
QrSimilarityReportData GatherSimilarityData(CQrDoc& first, CQrDoc& sample, CQrDoc& second,
                                            const RuleFilter& firstRules, const RuleFilter& sampleRules) {
    QrSimilarityReportData data;
    data.first = PartOf(first);
    data.sample = PartOf(sample);
    data.second = PartOf(second);

    FieldFilterScope filters{&first, &sample};
    const CQr2InputResult& context = sample.GetContext();
    std::set<int> values;
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* field = context.GetFieldAt(i);
        if (!field) continue;
        QrSimilarityFieldRow row;
        row.name = field->GetName();
        if (CQrQualityLawContainer* container = IndexWithFilter(first, i))
            for (int p = 0; p < container->GetIndexedRuleCount(); ++p)
                if (const CQrQualityLaw* rule = container->GetRuleOfPosition(p); rule && firstRules(*rule))
                    ++row.rules1;
        if (CQrQualityLawContainer* container = IndexWithFilter(sample, i)) {
            values.clear();
            for (int p = 0; p < container->GetIndexedRuleCount(); ++p) {
                const CQrQualityLaw* rule = container->GetRuleOfPosition(p);
                if (!rule || !sampleRules(*rule)) continue;
                ++row.rules2;
                if (rule->valid != 0) continue;  // no match
                ++row.matching;
                if (const int value = GetRuleValueOfField(rule, field); value >= 0) values.insert(value);
            }
            row.valueCount = static_cast<int32_t>(values.size());
        }
        data.fields.push_back(std::move(row));
    }
    return data;
}

RuleFilter InSet(const RuleSet& rules) {
    return [&rules](const CQrQualityLaw& rule) { return rules.count(&rule) != 0; };
}

}  // namespace

int QrRunCompareRules(CQrCompareHost& host, CQrDoc& a, const QrCompareRandom& random) {
    // B is the document the enabling rule remembers; the command runs only when it is enabled.
    const std::vector<CQrDoc*> open = host.OpenDocuments();
    std::vector<QrCompareCandidate> candidates;
    for (CQrDoc* doc : open)
        candidates.push_back(
            {doc->IsBusy() || doc->IsInComparison(), doc == &a, doc->GetPathName(), FieldNames(*doc)});
    const QrCompareChoice choice = QrChooseCompareRules(candidates);
    if (!choice.enabled) return 0;
    CQrDoc& b = *open[static_cast<size_t>(choice.other)];

    ComparisonScope comparison(host);
    ConditionOptionsScope options;

    // A saved (only when its file does not hold it as it is), then saved again as its part file; its own
    // file opens again as A1.
    host.StoreInputSettings(a);
    if (NeedsSaving(a) && !host.SaveDocument(a)) return 0;
    const std::string path = a.GetPathName();
    const std::string subPath = QrCompareSubPath(path);
    for (CQrDoc* doc : host.OpenDocuments())
        if (doc != &a && doc != &b && doc->GetPathName() == subPath) host.CloseDocument(*doc);
    if (!host.SaveDocumentAs(a, subPath)) return 0;
    comparison.Guard(a);
    comparison.Guard(b);
    CQrDoc* a1 = host.OpenDocument(path);
    if (!a1) return 0;
    comparison.Guard(*a1);
    host.StoreInputSettings(b);
    if (NeedsSaving(b)) host.SaveDocument(b);
    if (!comparison.Keep(*a1) || !comparison.Keep(a) || !comparison.Keep(b)) return 0;

    // A's first part, calculated by A1.
    const uint32_t n = a1->GetContext().GetRecordCount();
    const uint32_t m = b.GetContext().GetRecordCount();
    const uint32_t k = QrComparePartSize(n, m);
    std::vector<uint8_t> bytes(n);
    const uint32_t t1 = QrSelectFirstPart(bytes, k, random);
    SetPart(*a1, n, t1);
    options.SwitchOff(*a1);
    comparison.RunPart(*a1, QrCompareFirstPart, bytes, nullptr);
    const RuleSet firstRules = RulesTakingPart(*a1);

    // A's second part, calculated by A.
    const uint32_t t2 = QrSelectSecondPart(bytes, k);
    SetPart(a, n, t2);
    options.SwitchOff(a);
    comparison.RunPart(a, QrCompareSecondPart, bytes, nullptr);
    MatchRules(host, a, *a1, firstRules);
    options.Restore(a);

    // B's part, its numeric fields on A1's intervals.
    std::vector<uint8_t> sample(m);
    const uint32_t t3 = QrSelectSamplePart(sample, k, random);
    SetPart(b, m, t3);
    options.SwitchOff(b);
    comparison.RunPart(b, QrCompareOtherFile, sample, a1);
    const RuleSet sampleRules = MatchRules(host, b, *a1, firstRules);
    options.Restore(b);

    if (!IfThenContainer(*a1) || !IfThenContainer(a) || !IfThenContainer(b)) return 0;
    QrSimilarityReportData data = GatherSimilarityData(*a1, b, a, InSet(firstRules), InSet(sampleRules));
    data.second.file = subPath;  // written beside the first file's document: the report names it
    // Every document shows its own results again before the report is shown.
    comparison.RestoreAll();
    return host.ShowCompareReport(b, *a1, a, data) ? 1 : 0;
}

// ---- the report of three documents -----------------------------------------------------------------------

QrSimilarityReportData QrGatherSimilarityData(CQrDoc& first, CQrDoc& sample, CQrDoc& second) {
    const RuleFilter oneCondition = [](const CQrQualityLaw& rule) {
        return rule.GetType() == CQrQualityLaw::kType && rule.GetIfCondition() &&
               rule.GetIfCondition()->GetCount() == 1 && rule.GetThenCondition() &&
               rule.GetThenCondition()->GetCount() == 1;
    };
    return GatherSimilarityData(first, sample, second, oneCondition, oneCondition);
}

bool PrintSimilarityReport(CQrPrintInfo& target, const std::string& heading,
                           const QrSimilarityReportData& data) {
    if (!target.BeginOutput()) return false;
    bool written = false;
    try {
        written = WriteSimilarityReport(target, heading, data);
    } catch (const CMemoryException&) {
        written = false;
    }
    if (!target.EndOutput() || !written) return false;
    QrMessageBeep(MB_ICONASTERISK);
    return true;
}

bool PrintSimilarityReport(CQrPrintInfo& target, const std::string& heading, CQrDoc& first, CQrDoc& sample,
                           CQrDoc& second) {
    if (!target.BeginOutput()) return false;
    bool written = false;
    try {
        written = WriteSimilarityReport(target, heading, QrGatherSimilarityData(first, sample, second));
    } catch (const CMemoryException&) {
        written = false;
    }
    if (!target.EndOutput() || !written) return false;
    QrMessageBeep(MB_ICONASTERISK);
    return true;
}
