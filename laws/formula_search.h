// The formula search over sample records: exact two-field lines and hyperbolas through the sample rows,
// and three-field identities found value by value in one sample row.
//
// For a sample row every numeric value that takes part, its percentage transforms, and the products and
// sums of pairs of values are gathered into one table sorted by value (the pairs), and every single value
// (the targets) is tried as the result y of a sum, difference, product or quotient of two pairs, each
// search a two-pointer scan over the sorted values. A relation found is checked against the search's
// rules, mapped to one canonical variant and field order of the three-field laws, and handed to the
// caller (CQrCombinationSearch::CreateCandidateLaw), which makes the law, verifies it on all sample rows
// and keeps it. The search itself makes no law: the formula container (laws/formula_container.h) does.
//
// Threading: one search object per thread; it reads the fields' facts copied into it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/progress.h"
#include "laws/field_combination.h"
#include "laws/multi_law.h"

class CQrBuildTable;

// Runs work(item) for every item in [0, items) on up to `workers` threads (the calling thread alone when
// one suffices); each thread claims the next item in turn, so the items' results must be kept per item and
// merged in item order by the caller. Returns when every item is done; the first exception a thread threw
// is thrown again afterwards (the other threads finish their current item and stop claiming).
void QrForEachOnWorkers(int workers, int items, const std::function<void(int item)>& work);

// Relation codes of a combination entry, made of the three-field laws' term-flag bits (QrTermFlags).
enum QrRelationCode : int {
    QrRelationValue = 0,                                                  // the value v of one field
    QrRelationOnePlusPercent = TermSingle | TermOnePlus,                  // 1 + v * 0.01
    QrRelationOneMinusPercent = TermSingle | TermOneMinus,                // 1 - v * 0.01
    QrRelationProduct = TermProduct,                                      // the product of two fields
    QrRelationSum = TermSum,                                              // the sum of two fields
    QrRelationOnePlusValue = TermSingle | TermOnePlus | TermNoPercent,    // 1 + v
    QrRelationOneMinusValue = TermSingle | TermOneMinus | TermNoPercent,  // 1 - v
};

// The value class of a combination: the numeric subtype of a field (1 Number, 2 Quantity, 3 Money); two
// classes combine to 9 when both are Money, else to the larger.
constexpr int kQrMoneyClass = 3;
int QrCombineValueClasses(int a, int b);

// The search kinds: 0-3 AAA MAA AAM MAM, 5-8 SAS MSS ASM MSM, 10-13 AMA MMA AMM MMM, 15-18 ADA MDA ADM MDM,
// 20 AD2, 21 ASD2, 22 MD2, 23 MSD2, 24 MS, 25 MDA1, 26 SqrtMD, 27 2MAA, 28 MM, 29 SqrMM, 30 SqrtM, 31 SD2.
// The law type code of a kind; 0 for the kinds that make no law (4, 9, 14, 19 and any other).
uint16_t QrCombinationLawType(int kind);
constexpr int kQrRejectedCombination = 100;

// The most candidate pairs the searches of one sample row may offer, each value of the row getting an equal
// share. A table of many fields of small whole numbers makes every value of a row out of millions of
// combinations of others (a hundred fields of the digits 0 to 9: millions a value; 64 fields of 0 to 16: at
// most about 100,000; tables of measurements: a few hundred); a value past its share stops the search
// (LimitReached) instead of testing them for hours.
constexpr uint64_t kQrRowCandidateLimit = 25000000;

// Facts of a combination entry (laws/field_combination.h).
inline bool QrIsTransformed(const CQrCombPair& e) {
    return (e.termFlags & (TermOnePlus | TermOneMinus)) != 0;
}
inline bool QrIsProduct(const CQrCombPair& e) {
    return (e.termFlags & QrRelationProduct) != 0;
}
inline bool QrIsTwoField(const CQrCombPair& e) {
    return (e.termFlags & (QrRelationProduct | QrRelationSum)) != 0;
}
inline bool QrContains(const CQrCombPair& e, int field) {
    return e.firstField == field || e.secondField == field;
}

// What the search knows of each field of the field list (copied in once per search step).
struct CQrSearchField {
    int position = -1;        // position among a record's numbers (-1: not numeric)
    int mark = 0;             // 0 not searched, 1 searched, 2 searched with a constant law
    int subtype = 1;          // numeric subtype
    double tolerance = 1e-6;  // comparison tolerance of the field (Money 1e-4)
    double spread = 0;        // |mean| + standard deviation of its statistics block
    bool ifUse = false;       // may appear as an operand (bit 0 of the If-use word)
    bool thenUse = false;     // may be a result (Then-use word not 0)
    bool used = false;        // takes part in the run
};

// A relation in canonical form: the kind and the law's fields y = f(x1, x2, x3, x4) (-1 absent, the
// "Dummy" position), with the relation codes of its two terms.
struct CQrCombination {
    int kind = kQrRejectedCombination;
    int y = -1;
    int x1 = -1, x2 = -1, x3 = -1, x4 = -1;
    int code1 = 0, code2 = 0;

    uint16_t LawType() const { return QrCombinationLawType(kind); }
    // The term flags of the law: a transformed entry gives 3 or 5 (one-plus, one-minus) with its
    // no-percent bit; else 1 for a one-field term, 0 for a two-field term.
    int FirstTermFlags() const { return TermFlags(code1, x2); }
    int SecondTermFlags() const { return TermFlags(code2, x4); }
    static int TermFlags(int code, int secondField);
};

// An exact line y = slope * x + intercept or hyperbola y = factor / x through the sample rows (fields are
// field-list indexes; the factor is not rounded). `approximate`: the law holds within the tolerance, not
// exactly, and its coefficients are a least-squares fit over the sample rows it fits
// (laws/formula_near_lines.h).
struct CQrSampleLine {
    bool hyperbola = false;
    bool approximate = false;
    int y = -1;
    int x = -1;
    double slope = 0;
    double intercept = 0;
    double factor = 0;
};

// Finds the exact lines and hyperbolas of the sample table: for every searched field y from the second of
// the list on and every searched field x before it (both with a value other than 0 and 1 in some row),
// through consecutive rows. With `near`, a pair of fields without an exact line or hyperbola is searched for
// one that holds within the tolerance (QrFindNearSampleLine). `found` makes the law; its 0 ends the search
// with 0. keepGoing (when given) is asked every few hundred row pairs; its false ends the search with 0.
// 1 otherwise. The result fields are searched on up to `workers` threads at once (keepGoing is then asked
// on them); `found` is called on the calling thread, in the same order for any number of workers.
struct CQrNearFitLimits;
int QrFindSampleLines(const CQrBuildTable& table, const std::vector<CQrSearchField>& fields,
                      const std::function<int(const CQrSampleLine&)>& found,
                      const CQrNearFitLimits* near = nullptr, const std::function<bool()>& keepGoing = {},
                      int workers = 1);

// The three-field search of one sample row. Derive and implement CreateCandidateLaw.
class CQrCombinationSearch {
public:
    // fields: one entry per field of the list; percent: the rule-kind option "PercB".
    CQrCombinationSearch(std::vector<CQrSearchField> fields, bool percent);
    virtual ~CQrCombinationSearch();

    // Builds the pairs and targets of a sample row (numbers by position) and sorts the pairs; false when
    // cancelled or when an entry could not be stored.
    bool BuildRow(const double* row);
    // Tries every target as the result of the four searches; 0 on a cancel or a failed candidate.
    int FitCombinations();
    // The same for the targets [first, end) only (FitCombinations is all of them). Each target is the
    // value of one field, so the searches of different targets share nothing but the row's tables.
    int FitTargets(int first, int end);
    // The most candidates the searches of one target offer (a row's share of kQrRowCandidateLimit unless
    // set); past it the target's search stops, FitTargets answers 0 and LimitReached answers true.
    void SetTargetCandidateLimit(uint64_t limit) { m_targetCandidateLimit = limit; }
    bool LimitReached() const { return m_overLimit; }
    // Reads the row and the tables that `built` made with BuildRow instead of its own, so that searches
    // on several threads share one row's tables (`built` must outlive the use and not change meanwhile).
    void UseRowOf(const CQrCombinationSearch& built);

    // Maps a found relation to its canonical variant and field order (kind kQrRejectedCombination when it
    // is rejected). y is the result field; the first entry holds a and b, the second c and d.
    CQrCombination Canonicalize(int kind, int y, const CQrCombPair& first, const CQrCombPair& second) const;
    // The search's final acceptance of a candidate pair in the current row.
    bool AcceptCombination(int kind, const CQrCombPair& p, const CQrCombPair& q) const;
    // Whether a field's values suit the transform of `entry` when combined with `other`.
    bool TransformPlausible(int field, const CQrCombPair& entry, const CQrCombPair& other) const;

    const CQrCombinationTable& Pairs() const { return *m_rowPairs; }
    const CQrCombinationTable& Targets() const { return *m_rowTargets; }
    const std::vector<CQrSearchField>& Fields() const { return m_fields; }

protected:
    // A candidate of the search `kind` (before canonicalisation) with result field y; answers 0 to stop.
    virtual int CreateCandidateLaw(int kind, int y, const CQrCombPair& p, const CQrCombPair& q) = 0;
    // The lent progress dialog's answer; false stops the search. The scans ask it every thousand steps.
    virtual bool IsNotCancelled() { return true; }
    // The current row's value of a field (0 for a field without a position).
    double RowValue(int field) const;

private:
    int SearchSums(int y, double d);
    int SearchDifferences(int y, double d);
    int SearchProducts(int y, double d);
    int SearchQuotients(int y, double d);
    // The rules shared by every search for a candidate pair, then CreateCandidateLaw; 1 to go on.
    int Offer(int base, int y, const CQrCombPair& p, const CQrCombPair& q);
    // A step of a scan: IsNotCancelled, asked every thousand calls.
    bool KeepScanning() { return m_poll.KeepGoing(); }

    std::vector<CQrSearchField> m_fields;
    bool m_percent;
    CQrCombinationTable m_pairs;
    CQrCombinationTable m_targets;
    // The tables the searches read: this search's own, or those of the search given to UseRowOf.
    const CQrCombinationTable* m_rowPairs = &m_pairs;
    const CQrCombinationTable* m_rowTargets = &m_targets;
    const double* m_row = nullptr;
    CQrCancelPoll m_poll{[this] { return IsNotCancelled(); }};
    uint64_t m_targetCandidateLimit = kQrRowCandidateLimit;
    uint64_t m_targetCandidates = 0;
    bool m_overLimit = false;
};
