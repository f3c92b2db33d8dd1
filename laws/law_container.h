// The containers that keep a run's rules, and the two sorters over their laws.
//
// A run keeps one container for the if-then rules and one for the formula rules, or a do-nothing
// container (CQrEmptyContainer) in the place of a rule kind that is switched off. The run driver calls the
// container operations in its record passes and search steps; the report writers call the printing ones.
// Laws enter only through AddLaw (the search and the run-results reader), leave through the removal of
// dropped laws, and are deleted with the container.
//
// Ownership: a container owns its laws; the analysis context is not owned.
// Threading: a container is filled and cleaned on one thread; during a record pass the run driver's
// workers call AddRecord / CheckRecord, which the derived containers make safe for their laws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/object.h"
#include "common/sort.h"
#include "laws/law.h"

class CQrConditionContext;
class CQrInputResult;
class CQrPrintInfo;

constexpr uint32_t IDS_QR_NO_VALUE_PERCENT = 61251;  // "--------"
constexpr uint32_t IDS_QR_IF_THEN_RULES = 61255;     // "IF-THEN RULES:"

class CQrContainer : public CQrObject {
    QR_DECLARE_DYNAMIC(CQrContainer)
public:
    static constexpr int kDefaultCapacity = 5'000'000;

    explicit CQrContainer(CQrInputResult* analysisContext = nullptr);
    ~CQrContainer() override;
    CQrContainer(const CQrContainer&) = delete;
    CQrContainer& operator=(const CQrContainer&) = delete;

    // Writes the container's rules section (with the rule charts where asked); 1 when it went well.
    virtual int PrintRules(CQrPrintInfo& target, int count) = 0;
    // One record of a search pass.
    virtual int AddRecord(const CQrRecordContext& record) = 0;
    // One record of the deviation pass.
    virtual int CheckRecord(const CQrRecordContext&) { return 1; }
    virtual int FinishNewRules() { return 1; }
    virtual int SearchStep(int step) = 0;
    // Removes the dropped laws; 1.
    virtual int EndSearch();
    virtual int IsSearchOpen() { return 0; }
    // After a cancel during the search, before the run is finished with the rules found so far: drops what
    // the unfinished step made and closes the search, so that the run's pruning treats the rest as it
    // treats a finished search's rules.
    virtual void CloseCancelledSearch() {}
    // The rules that CloseCancelledSearch would keep (all of them when the search is not open).
    virtual int GetFinishedRuleCount() { return GetRuleCount(); }
    virtual int PruneRules() { return 1; }
    virtual int BeginDeviationPass() { return 1; }
    virtual int NeedsValueCodes() { return 1; }
    virtual int NeedsNumbers() { return 1; }
    virtual void AddFieldDependenciesTo(CQrHiddenRulesArray&) {}
    virtual int GetRuleCount() const { return GetSize(); }
    virtual void FreeRuleIndex() {}
    virtual void BuildRuleIndex() {}
    virtual int GetIndexedRuleCount() const { return 0; }
    // Tells the user that law i of type t could not be printed: "Error print law[i] Type=t \n", one OK
    // button, carried to the interface thread when a worker asks.
    virtual void ShowPrintError(int law, int type);

    // Takes the law over. Returns its position + 1 when added; 1 when it was refused (invalid, or the
    // container full and `force` 0) and deleted; 0 for a null law or when memory ran out (the law deleted).
    int AddLaw(std::unique_ptr<CQrLaw> law, int force = 0);
    // Deletes and removes every law whose valid flag is 0; the others keep their order and rule numbers.
    int RemoveInvalidLaws();

    int GetSize() const { return static_cast<int>(m_laws.size()); }
    CQrLaw* GetLaw(int i) const { return m_laws[static_cast<size_t>(i)].get(); }
    // Exchanges the laws at two positions (the sorters; rule numbers stay with their laws).
    void SwapLaws(int i, int j) {
        std::swap(m_laws[static_cast<size_t>(i)], m_laws[static_cast<size_t>(j)]);
        ++m_layout;
    }
    // Deletes every law.
    void RemoveAllLaws();
    // Changes whenever a law leaves its position (removed, swapped or replaced); appending keeps it, so an
    // index of positions stays good while it does not change.
    uint64_t GetLayout() const { return m_layout; }

    int stepNumber = 1;                 // the derived containers count their search steps in it
    CQrInputResult* context = nullptr;  // not owned
    int searchOff = 0;                  // 1 when the formula container cannot build its work tables
    int capacity = kDefaultCapacity;    // the most laws the container accepts

protected:
    std::vector<std::unique_ptr<CQrLaw>> m_laws;
    size_t m_growBy = 256;
    uint64_t m_layout = 0;  // see GetLayout; bumped by every change other than an append
};

class CQrLawContainer : public CQrContainer {
    QR_DECLARE_DYNAMIC(CQrLawContainer)
public:
    explicit CQrLawContainer(CQrInputResult* analysisContext);
    ~CQrLawContainer() override;

    int PrintRules(CQrPrintInfo&, int) override { return 1; }
    virtual double GetResultPercent() { return -1.0; }
    virtual int PrintFieldStatistics(CQrPrintInfo& target) = 0;
    // The rules section's title while it is pending (which the call ends); an empty text otherwise.
    virtual std::string GetSectionTitle() { return {}; }

    // The lent progress dialog's answer; true without a dialog.
    bool IsNotCancelled() const;
    // Sort all laws: by CompareTo, or by accuracy level with the 1e-7 dead band.
    void SortByType();
    void SortByAccLevel();

    int titlePending = 0;  // set when a rules section begins; GetSectionTitle clears it

protected:
    // For the derived containers' GetSectionTitle: the string-table text `id` when the title is pending,
    // clearing the flag; an empty text otherwise.
    std::string TakeSectionTitle(uint32_t id);
    // The statistics of the categorical fields that head the if-then rules section: the rule counter 0, an
    // empty heading, then per categorical field of the list its name and most frequent value (width 20,
    // left) and three percentages (width 11, right): that value's share of all records, of the records
    // with a value ("--------" when there are none) and the empty records' share; then a flush. Returns 1.
    static int PrintValueFieldStatistics(CQrPrintInfo& target, const CQrConditionContext& fields);
};

// The container of a rule kind that is switched off: every search operation answers at once.
class CQrEmptyContainer : public CQrLawContainer {
    QR_DECLARE_DYNAMIC(CQrEmptyContainer)
public:
    explicit CQrEmptyContainer(CQrInputResult* analysisContext = nullptr)
        : CQrLawContainer(analysisContext) {}
    ~CQrEmptyContainer() override;

    int PrintRules(CQrPrintInfo&, int) override { return 1; }
    int AddRecord(const CQrRecordContext&) override { return 1; }
    int CheckRecord(const CQrRecordContext&) override { return 1; }
    int FinishNewRules() override { return 1; }
    int SearchStep(int) override { return 1; }
    int EndSearch() override { return 1; }
    int PruneRules() override { return 1; }
    int BeginDeviationPass() override { return 1; }
    int GetRuleCount() const override { return 0; }
    int PrintFieldStatistics(CQrPrintInfo&) override { return 1; }
};

// ---- sorters --------------------------------------------------------------------------------------------

// Orders a container's laws by exchanging law pointers; the subclasses differ only in Compare.
class CQrLawSorter : public COrvSort {
public:
    explicit CQrLawSorter(CQrContainer& container) : COrvSort(container.GetSize()), m_container(container) {}
    void Swap(int i, int j) override { m_container.SwapLaws(i, j); }

protected:
    CQrContainer& m_container;
};

// Law i's CompareTo applied to law j.
class CQrTypeLawSort : public CQrLawSorter {
public:
    using CQrLawSorter::CQrLawSorter;
    int Compare(int i, int j) override;
};

// -1, 0 or 1 as law i's accuracy level minus law j's lies below, within or above the 1e-7 band.
class CQrAccLevelLawSort : public CQrLawSorter {
public:
    using CQrLawSorter::CQrLawSorter;
    int Compare(int i, int j) override;
};
