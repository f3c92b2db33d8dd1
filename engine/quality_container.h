// CQrQualityLawContainer: every if-then and single-field rule of one run, and the step-by-step search
// that finds them. The run driver feeds it the records of each search pass (AddRecord) and of the
// deviation pass (CheckRecord), lets it prune and finish its rules, and the reports read the rules through
// a two-part rule index (single-field rules, then if-then rules).
//
// Rules stand in creation order: first the single-field rules (made while the container is constructed,
// by the fields), then the if-then rules in the order of the search steps; a new rule that makes a stored
// rule redundant takes that rule's place and number.
//
// Threading: the search step, rule building, pruning, the index and the reports run on one thread. During
// a record pass the workers call AddRecord at once, each with its own record context (its own tables);
// the progress calls are safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/count_tables.h"
#include "engine/quality_law.h"
#include "laws/law_container.h"
#include "model/condition.h"
#include "model/conjunction_store.h"

class CQrFieldContext;
class CQrHiddenRulesArray;
class CQrLoopHelpers;
class CQrNullPercentDialog;
class CQrPrintInfo;
class CQrValueDependencyTable;

// What the container reads of the run besides the analysis settings of the field context: the compare
// mode of the application, the report settings and the lent progress dialog.
struct CQrIfThenSettings {
    int compareMode = 0;  // 0 not offered, 1 idle, 2..4 a comparison is calculating (no conjunctions)
    int ruleMode = 0;     // the rules choice: 0 all rules, 1 only rules with deviations, 2 only without
    int sortOption = 0;   // rule index order: 0 error probability, 1 probability, 2 cases; other: none
    int firstRule = 0;    // first position printed
    int maxRules = -1;    // most rules printed; negative: all
    int markDeleted = 0;  // wrap rules whose valid flag is 0 in the colour codes
    int ruleGraphs = 0;   // the report settings ask for a chart after each rule
    // The value-dependency table of the outstanding-rule search: while that search runs (its flag word is
    // set), or while only outstanding rules are displayed, the index lists only the outstanding if-then
    // rules; none: every rule passes.
    CQrValueDependencyTable* valueDependencies = nullptr;
    bool outstandingOnly = false;  // the display option "only outstanding rules" (needs the table)
    CQrNullPercentDialog* progress = nullptr;
    CQrHiddenRulesLookup* hiddenRules = nullptr;  // the display filter of the rule index; none: all shown
};

class CQrQualityLawContainer : public CQrLawContainer {
    QR_DECLARE_DYNAMIC(CQrQualityLawContainer)
public:
    static constexpr uint64_t kCellsPerStep = 4000000;
    static constexpr double kDeviationPassLevel = 0.6;

    // Builds the single-field rules of every used field (a field is used when it may be in an If part or a
    // Then part and is not excluded) and sets the first field pair.
    CQrQualityLawContainer(CQrFieldContext& context, CQrIfThenSettings settings = {});
    ~CQrQualityLawContainer() override;
    CQrQualityLawContainer(const CQrQualityLawContainer&) = delete;
    CQrQualityLawContainer& operator=(const CQrQualityLawContainer&) = delete;

    // ---- the law array (every law here is an if-then or single-field rule)
    // ---------------------------------
    CQrQualityLaw* GetRule(int i) const { return static_cast<CQrQualityLaw*>(GetLaw(i)); }
    // Puts the law at position i in place of the rule there (which is deleted) and gives it the number i.
    void ReplaceLaw(int i, std::unique_ptr<CQrQualityLaw> law);

    // ---- the search ------------------------------------------------------------------------------------
    // Search pass, one record: the step's progress, then the tables of the record context's range.
    int AddRecord(const CQrRecordContext& record) override;
    // The step's progress for the record of a search pass; 0 when the user cancelled.
    int NoteRecordProgress(const CQrRecordContext& record) const;
    // Deviation pass, one record: every rule from the first new rule on.
    int CheckRecord(const CQrRecordContext& record) override;
    // The first rule the deviation pass checks: the rules made since the last FinishNewRules.
    int GetFirstNewRule() const { return m_nFirstNewRule; }
    // Builds the rules of the last pass's tables, then makes the tables of the next step.
    int SearchStep(int iteration) override;
    int IsSearchOpen() override { return m_bSearchOpen; }
    // Completes the rules made since the last call.
    int FinishNewRules() override;
    // Drops invalid rules, releases the conjunction store and the rule index and the fields' rule numbers.
    int EndSearch() override;
    // Redundant rules (and, with rule mode 2, if-then rules with deviation entries) lose their valid flag.
    int PruneRules() override;
    // Whether the next record pass must read the numbers: while rules wait for FinishNewRules.
    int NeedsNumbers() override;
    // Number of rules whose valid flag is 1.
    int GetValidRuleCount() const;
    // -1 while a step span is set, else the number of tables of the step.
    double GetResultPercent() override;
    // The field dependencies of every rule that is not single-field (with rule mode 1 only of rules with
    // deviation entries).
    void AddFieldDependenciesTo(CQrHiddenRulesArray& table) override;
    // Registers the value dependencies of the same rules as AddFieldDependenciesTo (every if-then rule;
    // with rule mode 1 only those with deviation entries).
    void AddValueDependenciesTo(CQrValueDependencyTable& table);
    // "IF-THEN RULES:" while the section title is pending.
    std::string GetSectionTitle() override { return TakeSectionTitle(IDS_QR_IF_THEN_RULES); }
    // The value statistics of the categorical fields.
    int PrintFieldStatistics(CQrPrintInfo& target) override;

    // -2 when the rule is redundant (its valid flag cleared), the index of a stored rule that it made
    // redundant (that rule's valid flag cleared), or -1.
    int DropRedundantRule(CQrQualityLaw& rule);
    // Clears the weaker rule's valid flag when the stronger one covers it.
    static void DropSubsumedRule(CQrQualityLaw& stronger, CQrQualityLaw& other);
    // When the check of a new rule shares out its comparisons among threads: from this many rules sharing a
    // condition with it that may decide (a frequent Then value may hold tens of thousands of rules, each
    // compared with every new rule of its value), each thread taking `chunk` rules at a time. Tests make
    // it small.
    struct SharedWalkSizes {
        size_t parallelFrom = 16384;
        size_t chunk = 2048;
        bool everyRule = false;  // compare with every rule sharing a condition, whatever the keys say
    };
    void SetSharedWalkSizes(SharedWalkSizes sizes) { m_sharedWalk = sizes; }
    // What the redundancy check reads of a rule without reaching the rule itself: the field of its Then
    // condition and, when that condition is a plain value or interval (equal to another condition of its
    // field or unrelated to it), its value code. A rule compared with every other rule (a single-field
    // rule, a Then part that is not a single condition) has the field -1; a Then part that may
    // include or lie within other conditions of its field has the code -1. With them, the fields of its If
    // part as bits (field f sets bit f mod 64).
    // When every part of the If part is a plain value or interval (plainIf), the parts' (field, value code)
    // pairs as bits too (ifParts): such a part includes another only when the two are the same condition,
    // so one If part includes the other only when its parts are among the other's.
    // An if-and-only-if rule (iff) also reads backwards, as "If <its Then part> Then <its If part>": the
    // back members are that reading's key (back field -1 when its If part is not a single condition).
    struct RuleKey {
        int32_t field = -1;
        int32_t code = -1;
        uint64_t ifFields = 0;
        uint64_t ifParts = 0;
        bool plainIf = false;
        bool iff = false;
        int32_t backField = -1;
        int32_t backCode = -1;
        uint64_t backIfFields = 0;
        uint64_t backIfParts = 0;
        bool backPlainIf = false;

        bool operator==(const RuleKey&) const = default;
        // The keys of the forward and the backward reading, each as a rule read one way.
        RuleKey Forward() const { return {field, code, ifFields, ifParts, plainIf}; }
        RuleKey Backward() const { return {backField, backCode, backIfFields, backIfParts, backPlainIf}; }
    };
    static RuleKey KeyOf(const CQrQualityLaw& rule);
    // Whether the comparison of two rules with these keys can find one of them more general than the
    // other: one of them is compared with every rule (field -1), or both Then conditions lie on one field
    // and may be the same condition or include one another, and the fields of one If part may all be
    // fields of the other (a condition includes another only on its own field), and, between two plain
    // If parts, the parts of one may all be parts of the other. Otherwise the comparison answers 0.
    static bool MayDecide(const RuleKey& a, const RuleKey& b);
    // Whether the stronger rule covers the other one (DropSubsumedRule would clear its valid flag).
    static bool Subsumes(const CQrQualityLaw& stronger, const CQrQualityLaw& other);
    // Clears the valid flag of every if-then rule that only narrows one of the rules at the given positions
    // (a rule there makes it redundant: the same Then part under a narrower If part, ...), whatever the
    // probabilities: what removed the wider rule (a formula law that explains it) explains the narrower
    // ones as well, and they would otherwise be listed without it. Gives every rule its number again.
    void DropNarrowingsOf(const std::vector<int>& positions);

    // ---- the rule index and the report -------------------------------------------------------------------
    void BuildRuleIndex() override;
    void FreeRuleIndex() override;
    int GetIndexedRuleCount() const override;
    // The rule at an index position: single-field part first, then the if-then part; null outside.
    CQrQualityLaw* GetRuleOfPosition(int position) const;
    // The rules part of the report: "UNCONDITIONAL RULES", then "IF-THEN RULES:", each rule an item;
    // a negative limit prints all. 0 when a rule text came back empty or the target failed.
    int PrintRules(CQrPrintInfo& target, int limit) override;

    // ---- members read by the tables and the fields ------------------------------------------------------
    CQrFieldContext& GetContext() const { return m_context; }
    const CQrIfThenSettings& GetSettings() const { return m_settings; }
    CQrIfThenSettings& GetSettings() { return m_settings; }
    CQrMltCndArr* GetConjunctionStore() const { return m_pStore.get(); }
    const CQrMltCndArrPtr& GetConjunctionStorePtr() const { return m_pStore; }
    CQrTablesArray& GetTables() { return m_tables; }
    const CQrTablesArray& GetTables() const { return m_tables; }
    const CQrConditionPtr& GetRootCondition() const { return m_root; }
    // The used flag of a field (1 takes part); a single-field rule that leaves too few other records
    // clears it.
    int GetFieldFlag(int field) const;
    void ClearFieldFlag(int field);
    int GetConjunctionsPerStep() const { return m_nConjunctionsPerStep; }
    double GetStepStart() const { return m_dStepStart; }
    double GetStepSpan() const { return m_dStepSpan; }
    // Sets the lent progress dialog; false when the user cancelled. Percent 0 only polls.
    bool SetPercent(int percent) const;

private:
    // MayDecide of two keys each read one way (their iff flags are not read).
    static bool MayDecideOneWay(const RuleKey& a, const RuleKey& b);
    // One step of the search: the next field pairs, else the next range of conjunctions.
    void SearchFieldPairs();
    // The field at a position when it is used and has conditions, else null.
    CQrField* UsedFieldWithConditions(int position) const;
    int NextUsedField(int after) const;
    void AdvancePair();
    // Brings m_ruleKeys up to the rules in the container.
    void SyncRuleKeys();
    // The rule-number list of a condition, its entries grouped by the key of the rule they name (see
    // m_listIndex), brought up to the list's end; null when the condition has no list.
    struct ListIndex;
    ListIndex* SyncListIndex(const CQrConditionPtr& condition);
    // Forgets the grouped lists (the rule numbers were released or moved).
    void ResetListIndex();
    // The walk over the rules that share a condition with `rule` and whose comparison with it may clear a
    // valid flag (its candidates), each once, in the order the rules sharing its conditions are walked:
    // the rules of its Then condition, then those of each part of its If condition, each list in its own
    // order. PrepareWalk finds the lists and their groups to read and answers how many entries they hold
    // (an upper bound of the candidates); WalkCandidates then calls `visit` with each candidate number
    // until it answers true, and answers whether it did.
    size_t PrepareWalk(const CQrQualityLaw& rule);
    template <class Visit>
    bool WalkCandidates(Visit visit);
    // The number of the first candidate whose comparison with the rule clears a valid flag, or -1; many
    // candidates are compared on several threads.
    int FindFirstDecisiveRule(const CQrQualityLaw& rule);
    // Releases the rule-number lists of every field's conditions (and of the root condition).
    void ReleaseRuleNumbers();
    // Every rule its number again.
    void RenumberRules();

    CQrFieldContext& m_context;
    CQrIfThenSettings m_settings;
    int m_bSearchOpen = 1;
    int m_nFirstField = -1;
    int m_nSecondField = -1;
    int m_nConjunctionField = -1;
    int m_nStorePosition = 0;
    int m_nConjunctionsPerStep = 100;
    int m_nFirstNewRule = 0;
    CQrMltCndArrPtr m_pStore;
    CQrTablesArray m_tables;
    CQrConditionPtr m_root;
    std::vector<int32_t> m_indexPart1;
    std::vector<int32_t> m_indexPart2;
    int m_nSingleFieldRules = 0;
    bool m_bIndexBuilt = false;
    double m_dStepSpan = 0;
    double m_dStepStart = 0;
    std::vector<uint8_t> m_fieldFlags;
    // The walks over the rules that share a condition with a rule (DropRedundantRule, DropNarrowingsOf):
    // per rule number, the last walk that reached it, so that a rule sharing several conditions with the
    // walk's rule is compared once.
    std::vector<uint32_t> m_reachedInWalk;
    uint32_t m_nWalk = 0;
    SharedWalkSizes m_sharedWalk;
    // The threads that share out the comparisons and the new rules' statistics (made on first use) and
    // the walk's gathered rules.
    std::unique_ptr<CQrLoopHelpers> m_walkHelpers;
    std::vector<uint32_t> m_walkRules;
    // Per rule number, the key of the rule there, as of the container's layout m_keysLayout.
    std::vector<RuleKey> m_ruleKeys;
    uint64_t m_keysLayout = 0;
    // The conditions' rule-number lists grouped by key, so that the check of a new rule reads only the
    // entries of rules that may decide, in the lists' own order. A list holds the numbers its rules were
    // given, also of rules that another rule has since replaced: an entry is grouped by the key of the
    // rule at its number when first read, and again under the new key when a replacement changes it.
    // A grouped entry: its place in the list, the rule number there and the If fields of that rule's key
    // when it was grouped (0 in the group of any rule, which every walk reads whole), so that a walk
    // passes over the rules whose If fields cannot decide without reaching their keys.
    struct GroupEntry {
        uint32_t position = 0;
        uint32_t rule = 0;
        uint64_t ifFields = 0;
    };
    struct ListIndex {
        CQrConditionPtr condition;
        const std::vector<uint32_t>* list = nullptr;
        size_t synced = 0;                                            // entries grouped so far
        std::unordered_map<uint64_t, std::vector<GroupEntry>> byKey;  // key -> entries, ascending
    };
    std::unordered_map<const CQrCondition*, ListIndex> m_listIndex;
    // Per rule number, the grouped entries that name it: (condition, position in its list).
    std::vector<std::vector<std::pair<const CQrCondition*, uint32_t>>> m_entriesOf;
    // Per rule number, 1 once a replacement changed its key: its grouped entries may carry If fields of
    // the key before, and a walk reads its present key.
    std::vector<char> m_keyChanged;
    // The prepared walk: per list, its entries or groups of positions (a span of m_walkGroups).
    struct WalkList {
        const std::vector<uint32_t>* list = nullptr;
        bool whole = false;  // every entry, not groups
        size_t firstGroup = 0;
        size_t groups = 0;
    };
    std::vector<WalkList> m_walkLists;
    std::vector<const std::vector<GroupEntry>*> m_walkGroups;
    std::vector<std::pair<const GroupEntry*, const GroupEntry*>> m_walkCursors;
    RuleKey m_walkKey;
};
