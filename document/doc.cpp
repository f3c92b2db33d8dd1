// The document core: construction, the busy flag, the results and the report settings.
#include "document/doc.h"

#include <algorithm>

#include "common/message_sink.h"
#include "common/profile.h"
#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "input/input_result.h"
#include "input/database_file.h"

namespace {


}  // namespace

// ---- services and run steps --------------------------------------------------------------------------

std::unique_ptr<CQrNullPercentDialog> CQrDocServices::MakeProgressBox(QrProgressKind /*kind*/) {
    // Every kind gets the same plain box here; the caller owns it and, through CQrLentProgress,
    // opens it and lends it to the context.
    return std::make_unique<CQrNullPercentDialog>();
}

std::unique_ptr<CQrAlgorythm> CQrRunSteps::Create(CQr2InputResult& context) {
    // The run is handed a bare pointer to the context, so the context has to outlive it; the
    // document's destructor keeps that order.
    return std::make_unique<CQrAlgorythm>(&context, context.GetAnalysisSettings());
}

void CQrRunSteps::FindConstantLaws(CQrAlgorythm& run) {
    run.FindConstantLaws();
}

int CQrRunSteps::Run(CQrAlgorythm& run) {
    return run.Run();
}

int CQrRunSteps::FindOutstandingRules(CQrAlgorythm& run, CQrValueDependencyTable& table) {
    auto* rules = dynamic_cast<CQrQualityLawContainer*>(run.GetIfThenContainer());
    // The cast also gives null for a container of another type. The answer is 1 because
    // SearchRulesInThread takes 0 from this step as a failed search.
    if (!rules || !run.GetContext()) return 1;  // no if-then rules, nothing can be outstanding
    return QrFindOutstandingRules(*rules, *run.GetContext(), table);
}

int CQrRunSteps::Finish(CQrAlgorythm& run) {
    return run.Finish();
}

int CQrRunSteps::GetFinishedRuleCount(const CQrAlgorythm& run) {
    return run.GetFinishedRuleCount();
}

std::string QrProposedDocumentName(const std::string& title, const std::string& extension) {
    // The name ends before the first of these characters: "Sales 2020/Q1" with ".abc" gives
    // "Sales.abc". A title without them is kept whole, since substr accepts npos as a length.
    return title.substr(0, title.find_first_of(" #%;/\\")) + extension;
}

// ---- construction ------------------------------------------------------------------------------------

CQrDoc::CQrDoc(QrServices& services, const Profile* profile)
    : m_pContext(std::make_unique<CQr2InputResult>(services)), m_pProfile(profile) {
    m_nLargestCount = kDefaultRuleLimit;
    m_nCountWidth = 0;
    m_nVersion = 0;
    m_pContext->SetProfile(m_pProfile);
    m_pContext->LoadReportSettings(GetProfile());
    m_pContext->LoadAnalysisSettings(GetProfile());
}

CQrDoc::~CQrDoc() {
    // The results refer to the context: they go first.
    m_pResults.reset();
    m_pDiscardedResults.reset();
    m_pContext.reset();
}

const Profile& CQrDoc::GetProfile() const {
    // Without a profile of its own the document falls back on the shared one, so callers need no
    // null test.
    return m_pProfile ? *m_pProfile : QrProfile();
}

// ---- busy flag ---------------------------------------------------------------------------------------

bool CQrDoc::TryBeginBusy() {
    // Test and set happen under one lock, so two callers cannot both get true. The mutex is
    // recursive: a run holds it on the interface thread while that thread pumps, and a nested call
    // there gets false instead of deadlocking.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_bBusy) return false;
    m_bBusy = true;
    return true;
}

void CQrDoc::EndBusy() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bBusy = false;
}

bool CQrDoc::RestoreSourceRecordCount() {
    CQrDatabaseFile* reader = m_pContext->GetReader();
    if (m_bBusy || !reader) return false;
    CQrBusyScope busy(*this);
    // The flag tested above may have been set since, so only the acquired scope counts.
    if (!busy.Acquired()) return false;
    // The input window comes back on every way out.
    struct InputDisabled {
        explicit InputDisabled(CQrDocServices& s) : services(s) { services.EnableInput(false); }
        ~InputDisabled() { services.EnableInput(true); }
        // Declared after the busy scope and so destroyed before it: input is enabled again while
        // that scope still exists.
        CQrDocServices& services;
    } disabled(Services());
    reader->RestoreRecordCount(m_pContext->GetRecordCount());
    return true;
}

bool CQrDoc::CanClose() {
    if (m_bBusy) {
        ShowMessageById(IDS_QR_CLOSE_DURING_CALCULATION, MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    if (m_bSheetOpen || m_bInComparison) {
        QrMessageBeep(MB_ICONHAND);
        return false;
    }
    return true;
}

// ---- results -----------------------------------------------------------------------------------------

void CQrDoc::DeleteResults() {
    // The report windows close while the results still exist.
    Services().CloseReportFrames(*this);
    m_pContext->DeleteTempStores();
    m_pResults.reset();
    // CalculationSequence parks the results of a failed or cancelled run here, so they are dropped
    // too.
    m_pDiscardedResults.reset();
    m_pContext->ResetFieldValues();
    auto& words = m_pContext->ReportWords();
    words[kWordIntroduction] = 1;
    words[kWordCharts] = 0;
    words[kWordFieldIndex] = 1;
    words[kWordFirstRule] = 0;
    // Together with the first rule, this undoes the range set by DisplayFormulaRules.
    words[kWordRuleEnd] = -1;
    m_pContext->HiddenRules().RemoveAll();
    m_pContext->HiddenValues().RemoveAll();
    m_pContext->OutstandingRules().RemoveAll();
    m_valueDependencies.RemoveAll();
    // The reading's notes go with its results (a new reading collects its own).
    m_readingNotes = QrReadingNotes{};
    // The count of readings is not reset, so the emptied notes carry the number of the latest
    // reading and the next one gets a higher number.
    m_readingNotes.reading = m_nReadings;
    Services().CloseOverviewFrames(*this);
}

int CQrDoc::ConfirmParameterChange(bool modified, const std::function<bool()>& confirm) {
    if (m_pResults) {
        // A missing or declined confirmation leaves results and modified flag untouched; without
        // results nothing is asked.
        if (!confirm || !confirm()) return 0;
        DeleteResults();
    }
    SetModifiedFlag(modified);
    return 1;
}

int CQrDoc::DisplayFormulaRules() {
    const CQrRunScope run(*m_pContext);
    if (!m_pResults) return 0;
    const int ifThen = std::max(0, m_pResults->GetIndexedRuleCount(0));
    const int total = m_pResults->GetTotalIndexedRuleCount();
    if (total <= ifThen) return 0;
    auto& words = m_pContext->ReportWords();
    words[kWordIntroduction] = 0;
    words[kWordFirstRule] = ifThen;
    // Formula rules follow the if-then rules in the index. With 40 if-then rules, 55 in total and
    // a maximum of 10, the range is 40 to 50; a maximum of 100 is cut to 55. The 64-bit sum cannot
    // overflow with a very large maximum.
    const int64_t end = static_cast<int64_t>(ifThen) + words[kWordMaxDisplay];
    words[kWordRuleEnd] = static_cast<int32_t>(std::min<int64_t>(end, total));
    return 1;
}

int CQrDoc::GetRuleCount() const {
    return m_pResults ? m_pResults->GetRuleCount() : 0;
}
int CQrDoc::GetIfThenRuleCount() const {
    return m_pResults ? m_pResults->GetIfThenRuleCount() : 0;
}
int CQrDoc::GetFormulaRuleCount() const {
    return m_pResults ? m_pResults->GetFormulaRuleCount() : 0;
}
int CQrDoc::GetDeviationCount() const {
    return m_pResults ? m_pResults->GetDeviationsSummary().GetSize() : 0;
}
