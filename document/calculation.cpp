// The calculation sequence: one analysis run from "Issue Reports" to the issued reports. The long steps
// (reading the source, rewriting the interval codes, the search, finishing a cancelled search, the
// filtered recalculation) run one at a time on a worker while the interface thread pumps; each worker's
// step runs inside an exception runner that reports file, memory and database failures in a box and makes
// the step answer 0. A progress box is lent to the analysis context for the length of each worker.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/progress.h"
#include "common/stringtable.h"
#include "common/thread.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "input/database_file.h"
#include "input/output_target.h"
#include "input/text_guess.h"
#include "join/sql_names.h"
#include "laws/formula_container.h"

namespace {

constexpr long kDatabaseSourceError = 1022;  // the source cannot be read: shown with its source text

// One step of the document inside the exception runner. Remembers whether the step returned on its own, so
// that a 0 answer after a reported exception is told apart from a step that answered 0.
class CQrDocStep : public COrvExceptionCauter {
public:
    explicit CQrDocStep(std::function<int()> step) : m_step(std::move(step)) {}
    int Execute() override {
        const int result = m_step();
        m_bReturned = true;
        return result;
    }
    bool Reported() const { return !m_bReturned; }

private:
    std::function<int()> m_step;
    bool m_bReturned = false;
};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Whether a value read as empty stands for a missing value, as tables write it: a marker the reading
// knows, or one of the common spellings below in any case, with blanks around it, or dashes or dots
// alone ("-", "--", ".", "..").
bool MarksMissingValue(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || QrIsMissingMarker(text) || text == "\u2013" || text == "\u2014") return true;
    if (text.find_first_not_of('-') == std::string_view::npos ||
        text.find_first_not_of('.') == std::string_view::npos)
        return true;
    static constexpr std::string_view kMarkers[] = {
        "na", "n/a", "#n/a", "n.a.", "nan", "null", "none", "n.d.", "n.v.", "?", "*", "missing", "unknown"};
    const std::string lower = LowerAscii(text);
    return std::find(std::begin(kMarkers), std::end(kMarkers), lower) != std::end(kMarkers);
}

// Whether a value names a row of totals ("Total", "Grand total", "Subtotal", "Sum" ...): the row sums the
// others, it holds no error of its own.
bool NamesTotalRow(std::string_view text) {
    const std::string lower = LowerAscii(Trimmed(text));
    static constexpr std::string_view kWords[] = {"sum", "summe", "gesamt", "insgesamt", "overall"};
    return lower.rfind("total", 0) == 0 || lower.rfind("grand total", 0) == 0 ||
           lower.rfind("subtotal", 0) == 0 || lower.rfind("sub-total", 0) == 0 ||
           std::find(std::begin(kWords), std::end(kWords), lower) != std::end(kWords);
}

// A text that recurs in a field is a code the table writes there (a category such as "18-21" among
// hours), not a typo: one written at least kCodeTimes times and by at least one record in kCodeShare.
constexpr size_t kCodeTimes = 3;
constexpr uint64_t kCodeShare = 100;

// The values of the reading's notes that the run lists as suspected errors: each value of a number or
// date field of the run that could not be read, once. Not listed: markers of missing values (among the texts the source
// holds: a database's NaN is a value), values of
// fields the run leaves out, the texts that recur in their field (each named once in `codes` with its
// count) and the values of a row of totals (named once in `codes` by its record).
CQrUnreadList UnreadValuesOf(const QrReadingNotes& notes, CQr2InputResult& context,
                             std::vector<CQrUnreadCode>& codes) {
    CQrUnreadList values;
    codes.clear();
    if (notes.emptied.empty()) return values;
    // A value is placed by its field's place where the reader gave it and the field there has its name (two
    // fields may share a name), else by its name. A table may have many such values.
    const size_t count = static_cast<size_t>(std::clamp(context.GetFieldCount(), 0, 0xFFFF));
    std::vector<std::string> names(count);
    std::vector<bool> listedField(count);
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // the first listed field of each name
    std::unordered_map<std::string, uint16_t, NameHash, std::equal_to<>> first;
    for (size_t i = 0; i < count; ++i) {
        const CQrField* field = context.GetFieldAt(static_cast<int>(i));
        if (!field) continue;
        names[i] = field->GetName();
        const int kind = field->GetKind();
        listedField[i] = field->GetStorePosition() >= 0 &&
                         (field->IsDate() || kind == QrKindNumeric || kind == QrKindDateNumber);
        if (listedField[i]) first.emplace(names[i], static_cast<uint16_t>(i));
    }
    const uint64_t records = context.GetRecordCount();
    // The field of each value that may be listed (kNone: not listed) and the records of totals.
    constexpr uint16_t kNone = 0xFFFF;
    std::vector<uint16_t> at(notes.emptied.size(), kNone);
    std::set<uint64_t> totals;
    for (size_t k = 0; k < notes.emptied.size(); ++k) {
        const QrEmptiedValue e = notes.emptied[k];
        if (e.record == 0 || e.record > records || (e.sourceText && MarksMissingValue(e.value))) continue;
        if (e.position < count && names[e.position] == e.field) {
            if (!listedField[e.position]) continue;
            at[k] = static_cast<uint16_t>(e.position);
        } else if (const auto named = first.find(e.field); named != first.end()) {
            at[k] = named->second;
        } else {
            continue;
        }
        if (NamesTotalRow(e.value) && totals.insert(e.record).second)
            codes.push_back({static_cast<uint32_t>(e.record), at[k], 1, std::string(Trimmed(e.value))});
    }
    // The recurring texts of each field: the values grouped by field and text, counted in runs. Most texts
    // are written once, so the values are put in order by field and a hash of the text, the texts compared
    // only where those agree; the groups that recur enough are named in order of field and text.
    struct Keyed {
        uint64_t key;  // the field above a hash of the text
        std::string_view text;
        uint32_t k;
    };
    std::vector<Keyed> order;
    order.reserve(notes.emptied.size());
    for (size_t k = 0; k < at.size(); ++k) {
        if (at[k] == kNone || totals.count(notes.emptied[k].record)) continue;
        const std::string_view text = Trimmed(notes.emptied[k].value);
        order.push_back({uint64_t{at[k]} << 48 | std::hash<std::string_view>{}(text) >> 16, text,
                         static_cast<uint32_t>(k)});
    }
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.text != b.text) return a.text < b.text;
        return a.k < b.k;
    });
    std::vector<bool> code(at.size());
    struct Recurring {
        uint16_t field;
        std::string_view text;
        uint32_t times;
    };
    std::vector<Recurring> recurring;
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && order[j].key == order[i].key && order[j].text == order[i].text) ++j;
        const size_t times = j - i;
        if (times >= kCodeTimes && times * kCodeShare >= records) {
            for (size_t r = i; r < j; ++r) code[order[r].k] = true;
            recurring.push_back({at[order[i].k], order[i].text, static_cast<uint32_t>(times)});
        }
        i = j;
    }
    std::vector<Keyed>().swap(order);
    std::sort(recurring.begin(), recurring.end(), [](const Recurring& a, const Recurring& b) {
        return a.field != b.field ? a.field < b.field : a.text < b.text;
    });
    for (const Recurring& r : recurring) codes.push_back({0, r.field, r.times, std::string(r.text)});
    // Each record field is listed once, at its first value. The notes come in record order, mostly in field
    // order within a record too: then no two values share a record field and nothing needs sorting. A value
    // left out loses its field (kNone); the others are listed in the order of the notes, without a list of
    // their own: the notes are passed over again where one is needed.
    for (size_t k = 0; k < at.size(); ++k)
        if (at[k] != kNone && (code[k] || totals.count(notes.emptied[k].record))) at[k] = kNone;
    const auto place = [&](size_t k) { return std::make_pair(notes.emptied[k].record, at[k]); };
    bool ascending = true;
    for (size_t k = 0, last = at.size(); k < at.size() && ascending; ++k) {
        if (at[k] == kNone) continue;
        ascending = last == at.size() || place(last) < place(k);
        last = k;
    }
    if (!ascending) {
        std::vector<uint32_t> byPlace;
        for (size_t k = 0; k < at.size(); ++k)
            if (at[k] != kNone) byPlace.push_back(static_cast<uint32_t>(k));
        std::stable_sort(byPlace.begin(), byPlace.end(),
                         [&](uint32_t a, uint32_t b) { return place(a) < place(b); });
        for (size_t i = 1; i < byPlace.size(); ++i)
            if (place(byPlace[i]) == place(byPlace[i - 1])) code[byPlace[i]] = true;  // a repeat: left out
        for (uint32_t k : byPlace)
            if (code[k]) at[k] = kNone;
    }
    size_t listed = 0;
    size_t textBytes = 0;
    for (size_t k = 0; k < at.size(); ++k)
        if (at[k] != kNone) {
            ++listed;
            textBytes += notes.emptied[k].value.size();
        }
    values.Reserve(listed, textBytes);
    for (size_t k = 0; k < at.size(); ++k) {
        if (at[k] == kNone) continue;
        const QrEmptiedValue e = notes.emptied[k];
        values.Add({static_cast<uint32_t>(e.record), at[k], e.reason, e.value});
    }
    return values;
}

// Lends a progress box to the analysis context for the life of the object.
class CQrLentProgress {
public:
    CQrLentProgress(CQr2InputResult& context, std::unique_ptr<CQrNullPercentDialog> box)
        : m_context(context), m_box(std::move(box)) {
        m_box->Open();
        m_context.SetProgressDialog(m_box.get());
    }
    ~CQrLentProgress() { m_context.SetProgressDialog(nullptr); }
    CQrLentProgress(const CQrLentProgress&) = delete;
    CQrLentProgress& operator=(const CQrLentProgress&) = delete;
    CQrNullPercentDialog& Box() { return *m_box; }
    bool Cancelled() const { return m_box->IsCancelled(); }

private:
    CQr2InputResult& m_context;
    std::unique_ptr<CQrNullPercentDialog> m_box;
};

// Runs the step on a worker inside the runner while the interface thread pumps; answers the worker's exit
// code. `reported` tells whether the runner showed an exception.
int RunStepInThread(CQrNullPercentDialog& box, const std::function<int()>& step, bool* reported = nullptr) {
    bool wasReported = false;
    COrvThread worker(
        [&]() -> uint32_t {
            CQrDocStep runner(step);
            const int result = runner.Run();
            wasReported = runner.Reported();
            return static_cast<uint32_t>(result);
        },
        &box);
    if (reported) *reported = wasReported;
    return static_cast<int>(worker.m_exitCode);
}

// Leaves the lock, clears busy and enables the input again on every way out of a sequence.
class CQrSequenceScope {
public:
    explicit CQrSequenceScope(CQrDoc& doc) : m_doc(doc) {}
    ~CQrSequenceScope() {
        if (m_bLocked) m_lock.unlock();
        if (m_bBusy) m_doc.EndBusy();
        if (m_bInputDisabled) m_doc.Services().EnableInput(true);
    }
    CQrSequenceScope(const CQrSequenceScope&) = delete;
    CQrSequenceScope& operator=(const CQrSequenceScope&) = delete;

    bool Begin() {
        if (!m_doc.TryBeginBusy()) return false;
        m_bBusy = true;
        return true;
    }
    void DisableInput() {
        m_doc.Services().EnableInput(false);
        m_bInputDisabled = true;
    }
    // A run's start: busy set (false when it was set already), the earlier results deleted, the input
    // disabled, and the lock held until the end of the run. The document is not saved here: only Save,
    // Save As and the answer to the save question write it.
    bool Start(std::recursive_mutex& lock) {
        if (!Begin()) return false;
        m_doc.DeleteResults();
        DisableInput();
        Hold(lock);
        return true;
    }
    void Hold(std::recursive_mutex& lock) {
        m_lock = std::unique_lock<std::recursive_mutex>(lock);
        m_bLocked = true;
    }

private:
    CQrDoc& m_doc;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_bLocked = false;
    bool m_bBusy = false;
    bool m_bInputDisabled = false;
};

}  // namespace

int CQrDoc::Calculate() {
    const CQrRunScope run(*m_pContext);
    CQrReadingWords& words = m_pContext->GetHolder().m_words;
    words.changeSettings = 0;
    if (m_bBusy || !HasFields()) {
        QrMessageBeep(MB_ICONHAND);
        return 0;
    }
    CQrDocStep sequence([this] { return CalculationSequence(); });
    const int result = sequence.Run();
    if (words.changeSettings == 1) {
        words.changeSettings = 0;
        Services().EditTextDataSettings(*this);
    }
    if (m_pResults && HasDeviationsAboveHalf() && !m_pContext->DeviationFilter().fields.empty() &&
        m_pContext->GetOutputTarget() == QrTargetViewer)
        SelectedSetRecalculation();
    return result;
}

bool CQrDoc::HasDeviationsAboveHalf() const {
    if (!m_pResults) return false;
    const CQrDeviationsSummary& summary = m_pResults->GetDeviationsSummary();
    for (int i = 0; i < summary.GetSize(); ++i)
        if (summary.FactsOf(i).level > 0.5) return true;
    return false;
}

int CQrDoc::CalculationSequence() {
    CQrSequenceScope scope(*this);
    m_pDiscardedResults.reset();
    if (!HasFields() || !scope.Start(m_lock) || !ReadSourceForRun()) return 0;

    int result = 0;
    {
        CQrLentProgress progress(*m_pContext, Services().MakeProgressBox(QrProgressKind::Calculating));
        result = RewriteIntervalCodes();
        if (progress.Cancelled()) result = 0;
    }
    if (!result) {
        m_pContext->DeleteTempStores();
    } else {
        result = SearchRulesInThread();
        if (!result) m_pContext->DeleteTempStores();
    }
    if (!result) {
        m_pDiscardedResults = std::move(m_pResults);
        return 0;
    }
    // The new results are the document's content until they are saved (or the document closed unsaved).
    SetModifiedFlag(true);
    return Services().IssueReports(*this, 1) ? 1 : 0;
}

int CQrDoc::RewriteIntervalCodes() {
    // The context runs the rewrite on a worker of its own while this thread pumps.
    CQrDocStep rewrite([this] { return m_pContext->RewriteIntervalCodesInThread() ? 1 : 0; });
    return rewrite.Run();
}

int CQrDoc::ReadSourceForRun() {
    if (!Services().UpdateInputResult(*this)) return 0;
    return ReadSourceInThread();
}

int CQrDoc::ReadSourceInThread() {
    int result = 0;
    QrReadingNotes notes;
    {
        CQrLentProgress progress(*m_pContext, Services().MakeProgressBox(QrProgressKind::Reading));
        result = RunStepInThread(progress.Box(), [this, &notes] {
            try {
                if (!m_pContext->ReadSourceWithProgress()) return 0;
                // The notes are of this reading: taken from the source as it was read, in the same step.
                notes = Services().CollectReadingNotes(*this);
                return 1;
            } catch (CDBException& e) {
                if (e.m_nNativeError == kDatabaseSourceError && m_pContext->GetReader())
                    e.m_strError = QrStripPasswords(m_pContext->GetReader()->GetSourceText());
                throw;
            }
        });
        if (progress.Cancelled()) result = 0;
    }
    if (!result) return 0;
    if (m_pContext->GetRecordCount() < 3u) {
        QrMessageBeep(MB_ICONHAND);
        ShowMessageById(IDS_QR_LESS_THAN_THREE_RECORDS, MB_OK | MB_ICONEXCLAMATION,
                        IDS_QR_LESS_THAN_THREE_RECORDS);
        m_pContext->DeleteTempStores();
        return 0;
    }
    ++m_nReadings;
    m_readingNotes = std::move(notes);
    m_readingNotes.reading = m_nReadings;
    return result;
}

int CQrDoc::SearchRulesInThread() {
    int exitCode = 0;
    bool cancelled = false;
    bool reported = false;
    {
        CQrLentProgress progress(*m_pContext, Services().MakeProgressBox(QrProgressKind::Calculating));
        exitCode = RunStepInThread(
            progress.Box(),
            [this, &progress]() -> int {
                // A table too wide for the formula search is refused before any work table is made.
                QrCheckFormulaSearchWidth(*m_pContext, m_pContext->GetNumericFieldCount());
                m_pResults = m_pSteps->Create(*m_pContext);
                std::vector<CQrUnreadCode> codes;
                CQrUnreadList unread = UnreadValuesOf(m_readingNotes, *m_pContext, codes);
                m_pResults->SetUnreadValues(std::move(unread), std::move(codes));
                m_pSteps->FindConstantLaws(*m_pResults);
                if (m_pResults->GetState() != 0) {
                    m_pResults.reset();
                    return 0;
                }
                if (!m_pSteps->Run(*m_pResults)) return 0;
                if (!m_pResults->GetSettings().outstanding) return 1;
                progress.Box().SetPercent(99);
                return m_pSteps->FindOutstandingRules(*m_pResults, m_valueDependencies);
            },
            &reported);
        cancelled = progress.Cancelled();
    }
    if (exitCode != 0) return cancelled ? 0 : 1;
    if (!cancelled) {
        if (!reported) {
            QrMessageBeep(MB_ICONHAND);
            ShowMessageById(IDS_QR_CALCULATION_FAILED, MB_OK | MB_ICONHAND, 0);
        }
        return 0;
    }
    if (!m_pResults || m_pSteps->GetFinishedRuleCount(*m_pResults) < 1) return 0;
    if (ShowMessageById(IDS_QR_SEE_PARTIAL_RESULTS, MB_YESNO | MB_ICONQUESTION, 0) != IDYES) return 0;

    CQrLentProgress progress(*m_pContext, Services().MakeProgressBox(QrProgressKind::Calculating));
    progress.Box().SetStepText(QrLoadString(IDS_QR_FINISHING_CALCULATION), false);
    const int finished = RunStepInThread(progress.Box(), [this]() -> int {
        if (!m_pResults || m_pResults->GetState() != 0) {
            m_pResults.reset();
            return 0;
        }
        return m_pSteps->Finish(*m_pResults);
    });
    return finished != 0 ? 1 : 0;
}

int CQrDoc::RunOverview() {
    const CQrRunScope run(*m_pContext);
    CQrReadingWords& words = m_pContext->GetHolder().m_words;
    words.changeSettings = 0;
    if (m_bBusy || !HasFields()) {
        QrMessageBeep(MB_ICONHAND);
        return 0;
    }
    if (m_pResults) {
        // The fields hold the classes of the records the results were found in (a change of the analysis
        // settings deletes the results): the Overview shows them, and the results, their windows and the
        // source stay as they are.
        CQrBusyScope busy(*this);
        return busy.Acquired() && Services().IssueOverview(*this) ? 1 : 0;
    }
    CQrDocStep sequence([this]() -> int {
        CQrSequenceScope scope(*this);
        if (!HasFields() || !scope.Start(m_lock) || !ReadSourceForRun()) return 0;
        {
            CQrLentProgress progress(*m_pContext, Services().MakeProgressBox(QrProgressKind::Calculating));
            const int rewritten = RewriteIntervalCodes();
            if (!rewritten || progress.Cancelled()) m_pContext->DeleteTempStores();
        }
        Services().IssueOverview(*this);
        m_pContext->DeleteTempStores();
        return 1;
    });
    const int result = sequence.Run();
    if (words.changeSettings == 1) {
        words.changeSettings = 0;
        Services().EditTextDataSettings(*this);
    }
    return result;
}

int CQrDoc::SelectedSetRecalculation() {
    const CQrRunScope run(*m_pContext);
    CQrSequenceScope scope(*this);
    if (!scope.Begin()) return 0;
    scope.DisableInput();
    if (!m_pResults) return 0;
    Services().CloseSelectedSetFrames(*this);
    int exitCode = 0;
    bool cancelled = false;
    {
        CQrLentProgress progress(*m_pContext, Services().MakeProgressBox(QrProgressKind::Calculating));
        progress.Box().SetStepText(QrLoadString(IDS_QR_FINISHING_CALCULATION), false);
        exitCode = RunStepInThread(progress.Box(), [this]() -> int {
            if (!m_pResults || m_pResults->GetState() != 0) {
                m_pResults.reset();
                return 0;
            }
            return m_pResults->FindDeviationsInSelectedSet();
        });
        cancelled = progress.Cancelled();
    }
    if (!exitCode) return 0;
    return Services().ShowSelectedSetRules(*this) && !cancelled ? 1 : 0;
}
