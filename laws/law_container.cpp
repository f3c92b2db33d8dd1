/*
 * Keeps a run's laws in one owning array and supplies the shared steps around it: adding,
 * dropping, sorting and printing the field statistics. Laws enter through AddLaw, which numbers
 * them by position; clearing a law's valid flag only marks it, and RemoveInvalidLaws deletes it
 * later. Removal and the sorters' swaps can move laws, so both raise the layout counter, which
 * tells holders of positions that these are out of date.
 */
#include "laws/law_container.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/columnstring.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/progress.h"
#include "common/stringtable.h"
#include "common/tolerance.h"
#include "input/input_result.h"
#include "model/condition_context.h"
#include "model/field.h"
#include "model/printinfo.h"

QR_IMPLEMENT_DYNAMIC(CQrContainer, CQrObject)
QR_IMPLEMENT_DYNAMIC(CQrLawContainer, CQrContainer)
QR_IMPLEMENT_DYNAMIC(CQrEmptyContainer, CQrLawContainer)

// ---- CQrContainer ---------------------------------------------------------------------------------------

CQrContainer::CQrContainer(CQrInputResult* analysisContext) : context(analysisContext) {}

CQrContainer::~CQrContainer() = default;

int CQrContainer::EndSearch() {
    return RemoveInvalidLaws();
}

void CQrContainer::ShowPrintError(int law, int type) {
    QrMessageBox("Error print law[" + std::to_string(law) + "] Type=" + std::to_string(type) + " \n", MB_OK);
}

int CQrContainer::AddLaw(std::unique_ptr<CQrLaw> law, int force) {
    if (!law) return 0;
    if ((!force && GetSize() >= capacity) || !law->valid) return 1;  // the law is deleted on return
    try {
        // Grow by at least a quarter of the size, so long runs of additions stay linear.
        m_growBy = std::max(m_growBy, m_laws.size() / 4);
        // Reserving before the push means a failed allocation leaves the array unchanged. A full
        // array of 2,000 laws asks for room for 2,500.
        if (m_laws.size() == m_laws.capacity()) m_laws.reserve(m_laws.size() + m_growBy);
        // Taken before the push, when the size is still the new law's index.
        const int position = GetSize();
        m_laws.push_back(std::move(law));
        m_laws.back()->SetRuleNumber(position);
        return position + 1;
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const CMemoryException&) {
        return 0;
    }
}

int CQrContainer::RemoveInvalidLaws() {
    std::erase_if(m_laws, [](const std::unique_ptr<CQrLaw>& law) { return !law->valid; });
    m_laws.shrink_to_fit();
    // Raised even when no law was dropped, so an index of positions must be rebuilt after every
    // clean-up.
    ++m_layout;
    return 1;
}

void CQrContainer::RemoveAllLaws() {
    m_laws.clear();
    ++m_layout;
}

// ---- CQrLawContainer ------------------------------------------------------------------------------------

CQrLawContainer::CQrLawContainer(CQrInputResult* analysisContext) : CQrContainer(analysisContext) {}

CQrLawContainer::~CQrLawContainer() = default;

CQrEmptyContainer::~CQrEmptyContainer() = default;

bool CQrLawContainer::IsNotCancelled() const {
    CQrNullPercentDialog* progress = context ? context->GetProgressDialog() : nullptr;
    return progress ? progress->IsNotCancelled() : true;
}

void CQrLawContainer::SortByType() {
    // The sorter fixes its item count when constructed, so no law may be added or removed until
    // Sort returns.
    CQrTypeLawSort sorter(*this);
    sorter.Sort();
}

void CQrLawContainer::SortByAccLevel() {
    CQrAccLevelLawSort sorter(*this);
    sorter.Sort();
}

std::string CQrLawContainer::TakeSectionTitle(uint32_t id) {
    if (!titlePending) return {};
    // Cleared before the text is loaded, so a second call for the same section gets an empty
    // title.
    titlePending = 0;
    return QrLoadString(id);
}

int CQrLawContainer::PrintValueFieldStatistics(CQrPrintInfo& target, const CQrConditionContext& fields) {
    target.SetItemCounter(0);
    target.BeginHeading();
    target.EndHeading();
    const uint32_t records = fields.GetRecordCount();
    auto appendLeft = [&](const std::string& text) {
        CColumnString column;
        column.m_nWidth = 20;
        column.m_bRightAlign = false;
        column.AppendAligned(text);
        target.AppendCString(column.GetText());
    };
    // The factor 100.0 makes the arithmetic floating point; an empty whole gives 0 instead of a
    // division by zero.
    auto percentOf = [](uint32_t part, uint32_t whole) { return whole ? part * 100.0 / whole : 0.0; };
    for (int i = 0; i < fields.GetFieldCount(); ++i) {
        const auto* field = dynamic_cast<const CQrQualityField*>(fields.GetFieldAt(i));
        if (!field || !(field->GetKind() & 1)) continue;
        // A negative code, which cannot index a value, falls back to code 0, the code counted as
        // empty below.
        const int best = std::max(field->GetMostFrequentCode(), 0);
        const uint32_t bestCount = field->GetValueRecordCount(best);
        const uint32_t empty = field->GetValueRecordCount(0);
        // Guards the unsigned subtraction against wrapping. With 1,000 records, 200 of them empty
        // and 400 holding the best value, the row shows 40, 50 and 20 percent.
        const uint32_t withValue = records > empty ? records - empty : 0;

        target.SetPrecision(2).SetFieldWidth(20).SetAlignment(0);
        appendLeft(field->GetDisplayName());
        appendLeft(field->GetValueLabel(best, 16));
        target.SetFieldWidth(11).SetAlignment(1);
        target.AppendDouble(percentOf(bestCount, records));
        if (withValue)
            target.AppendDouble(percentOf(bestCount, withValue));
        else
            target.AppendResourceString(IDS_QR_NO_VALUE_PERCENT);
        target.AppendDouble(percentOf(empty, records));
        target.AppendBreak(1);
    }
    target.Flush();
    return 1;
}

// ---- sorters --------------------------------------------------------------------------------------------

int CQrTypeLawSort::Compare(int i, int j) {
    return m_container.GetLaw(i)->CompareTo(*m_container.GetLaw(j));
}

int CQrAccLevelLawSort::Compare(int i, int j) {
    // The difference goes through CompareToZero because a plain conversion to int would turn 0.95
    // - 0.97 into 0, a tie.
    return CompareToZero(m_container.GetLaw(i)->accLevel - m_container.GetLaw(j)->accLevel);
}
