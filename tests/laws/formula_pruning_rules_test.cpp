/*
 * Checks the pruning rules, the sort of the rule index and the print window on hand-written input,
 * with no records and no law container. A table row (LawRow) becomes a CQrPrunedLaw in a LawList,
 * whose laws point at validity words the list owns. The pruning functions take the list's laws and
 * report through those words, which Kept() then turns into a string of '+' and '-' in row order.
 * The sort and window tests need no laws: they pass plain indices, counts and small lambdas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "laws/formula_pruning.h"
#include "laws/law_types.h"
#include "model/field_quantity.h"

namespace {

// Fields a, b, c, d, y and the "Dummy" field of absent operand positions; a date field t.
class Fields {
public:
    Fields() {
        for (const char* name : {"a", "b", "c", "d", "y", "Dummy"})
            m_fields.push_back(
                std::make_unique<CQrQuantityField>(name, static_cast<int>(m_fields.size()), 1, 0, 1, 1, 1));
        // Must come seventh: its place in m_fields and its field index 6 both match the place of
        // 't' in the lookup string of operator().
        m_fields.push_back(std::make_unique<CQrDateQuantityField>("t", 6, 0, 1, 1));
    }
    const CQrField* operator()(char name) const {
        // The place of a letter here is its index in m_fields, so 'y' gives 4, '_' the Dummy field
        // at 5 and 't' the date field at 6. A letter outside the string makes find return npos and
        // the access runs out of range, so a new field needs its letter at the same place.
        const std::string names = "abcdy_t";
        return m_fields[names.find(name)].get();
    }

private:
    std::vector<std::unique_ptr<CQrField>> m_fields;
};

// One set serves all tests, so a letter stands for the same field object in every list, and the
// pointers kept in the laws stay valid after a list is gone.
const Fields& F() {
    static const Fields fields;
    return fields;
}

// A law description; `fields` lists y then x1 (two-field laws), or y, x1, x2, x3, x4 ('_' absent).
struct LawRow {
    uint16_t type;
    double accuracy;
    std::string fields;
    // In the rows of three-field laws, 0 marks a term of two fields and 1 a single one. SAS
    // "yabc_" with flags 0, 1 has a and b in its first term and c alone in its second.
    uint16_t flags1 = kQrTermSingle;
    uint16_t flags2 = kQrTermSingle;
    double slope = 2;
    double intercept = 1;
    double constant = 0;
    int condition = -1;
    // False enters a law as already dropped, so its character in the expected string is '-' before
    // any rule has run.
    bool valid = true;
};

// Laws in type order with their valid words.
class LawList {
public:
    // The words get their full size before the loop because each law keeps a pointer to its own
    // word; growing m_valid later would leave those pointers dangling. Copying a LawList would
    // leave the copied laws pointing at the words of the original.
    explicit LawList(const std::vector<LawRow>& rows) : m_valid(rows.size()) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const LawRow& s = rows[i];
            m_valid[i] = s.valid ? 1 : 0;
            CQrPrunedLaw law;
            law.valid = &m_valid[i];
            law.type = s.type;
            law.accLevel = s.accuracy;
            law.conditionField = s.condition;
            law.conditionValue = s.condition >= 0 ? 1 : 0;
            // Positions past the end of the string become the Dummy field, so "ya" fills y and x1
            // and leaves x2, x3 and x4 absent.
            const auto at = [&](size_t k) { return F()(k < s.fields.size() ? s.fields[k] : '_'); };
            law.y = at(0);
            // A constant law has one field, which stands in both y and x1.
            law.x1 = s.type == QrLawConstant ? at(0) : at(1);
            law.x2 = at(2);
            law.x3 = at(3);
            law.x4 = at(4);
            law.flags1 = s.flags1;
            law.flags2 = s.flags2;
            law.slope = s.slope;
            law.intercept = s.intercept;
            law.constant = s.constant;
            laws.push_back(law);
        }
    }
    // One character per law: '+' kept, '-' dropped.
    std::string Kept() const {
        // Reads the words rather than the laws, so the characters follow the rows of the case even
        // if a function reorders the vector of laws.
        std::string out;
        for (const int32_t v : m_valid) out += v ? '+' : '-';
        return out;
    }

    std::vector<CQrPrunedLaw> laws;

private:
    std::vector<int32_t> m_valid;
};

struct DominanceCase {
    const char* what;
    std::vector<LawRow> laws;
    const char* kept;
};

class Dominance : public ::testing::TestWithParam<DominanceCase> {};

TEST_P(Dominance, DropsTheExplainedLaw) {
    LawList list(GetParam().laws);
    QrApplyDominanceRules(list.laws);
    EXPECT_EQ(list.Kept(), GetParam().kept) << GetParam().what;
}

constexpr uint16_t H = QrLawHyperb, C = QrLawConstant, L = QrLawLinear, P = QrLawParabola;
constexpr uint16_t SAS = QrLawMultiSAS, ASM = QrLawMultiASM, AMA = QrLawMultiAMA, MMA = QrLawMultiMMA,
                   MDA = QrLawMultiMDA, MDM = QrLawMultiMDM, AD2 = QrLawMultiAD2, SQRTMD = QrLawMultiSqrtMD;

// An identity line y = x.
LawRow Identity(const char* fields, double accuracy) {
    // Slope 1 and intercept 0 are what make the line an identity; the defaults of LawRow would
    // give y = 2x + 1.
    return {L, accuracy, fields, 1, 1, 1, 0};
}

// The products in the names multiply the shares the constants miss. With constants at 0.9 that is
// 0.1 * 0.1 = 0.01, below 1 - 0.98 = 0.02, so the line goes; at 0.5 it is 0.25 against 1 - 0.75 =
// 0.25, which drops a hyperbola (<=) but not a line (<). On equal accuracy the parabola loses to
// the line and the SAS to the identity line, while of two SAS laws the earlier one goes. Long rows
// list flags1, flags2, slope, intercept, constant, condition and valid after the fields.
INSTANTIATE_TEST_SUITE_P(
    Rules, Dominance,
    ::testing::Values(
        DominanceCase{"hyperbola between two near-constant fields: 0.5 * 0.5 <= 1 - 0.75",
                      {{H, 0.75, "ya"}, {C, 0.5, "y"}, {C, 0.5, "a"}},
                      "-++"},
        DominanceCase{"hyperbola kept when the shares are larger",
                      {{H, 0.8, "ya"}, {C, 0.5, "y"}, {C, 0.5, "a"}},
                      "+++"},
        DominanceCase{"hyperbola kept when a constant is already dropped",
                      {{H, 0.75, "ya"}, {C, 0.5, "y"}, {C, 0.5, "a", 1, 1, 2, 1, 0, -1, false}},
                      "++-"},
        DominanceCase{"hyperbola's scan stops at the first law past the constants",
                      {{H, 0.75, "ya"}, {C, 0.5, "y"}, {L, 0.9, "bc"}, {C, 0.5, "a"}},
                      "++++"},
        DominanceCase{
            "line: 0.5 * 0.5 < 1 - 0.75 fails", {{C, 0.5, "y"}, {C, 0.5, "a"}, {L, 0.75, "ya"}}, "+++"},
        DominanceCase{"line: 0.1 * 0.1 < 1 - 0.98", {{C, 0.9, "y"}, {C, 0.9, "a"}, {L, 0.98, "ya"}}, "++-"},
        DominanceCase{
            "line above 0.99 is never dropped", {{C, 0, "y"}, {C, 0, "a"}, {L, 0.995, "ya"}}, "+++"},
        DominanceCase{"line under another condition is kept",
                      {{C, 0.9, "y"}, {C, 0.9, "a"}, {L, 0.98, "ya", 1, 1, 2, 1, 0, 3}},
                      "+++"},
        DominanceCase{"parabola as accurate as the line goes", {{L, 0.97, "ya"}, {P, 0.97, "ya"}}, "+-"},
        DominanceCase{"parabola more accurate than the line stays, the line goes",
                      {{L, 0.96, "ya"}, {P, 0.97, "ya"}},
                      "-+"},
        DominanceCase{"parabola on other fields leaves the line", {{L, 0.97, "ay"}, {P, 0.97, "ya"}}, "++"},
        DominanceCase{"SAS over the fields of a more accurate identity line",
                      {Identity("ab", 0.99), {SAS, 0.98, "yabc_", 0, 1}},
                      "+-"},
        DominanceCase{"SAS as accurate as the identity line goes",
                      {Identity("ab", 0.98), {SAS, 0.98, "yabc_", 0, 1}},
                      "+-"},
        DominanceCase{
            "a less accurate identity line goes", {Identity("ab", 0.97), {SAS, 0.98, "yabc_", 0, 1}}, "-+"},
        DominanceCase{"of two SAS laws over the same fields the less accurate goes",
                      {{SAS, 0.99, "yabc_", 0, 1}, {SAS, 0.98, "ybac_", 0, 1}},
                      "+-"},
        DominanceCase{"of two equally accurate SAS laws the earlier goes",
                      {{SAS, 0.98, "yabc_", 0, 1}, {SAS, 0.98, "ybac_", 0, 1}},
                      "-+"},
        DominanceCase{"MDM explained by an AMA over its second term",
                      {{AMA, 0.98, "yc_d_"}, {MDM, 0.98, "yabcd", 0, 0}},
                      "+-"},
        DominanceCase{"AMA y = a * b under an ASM with the same result",
                      {{ASM, 0.99, "yabab", 0, 0}, {AMA, 0.98, "ya_b_"}},
                      "+-"},
        DominanceCase{"AMA with an identity line among its fields goes",
                      {Identity("ya", 0.99), {AMA, 0.98, "ya_b_"}},
                      "+-"},
        DominanceCase{"AMA y = a * (b + c) against the more accurate AMA c = a * (b + y)",
                      {{AMA, 0.99, "ca_by", 1, 0}, {AMA, 0.98, "ya_bc", 1, 0}},
                      "+-"},
        DominanceCase{"the same with other term flags keeps both",
                      {{AMA, 0.99, "ca_by", 3, 0}, {AMA, 0.98, "ya_bc", 1, 0}},
                      "++"},
        DominanceCase{"MMA y = a * b * c explained by AMA y = a * d and AMA d = b * c",
                      {{AMA, 0.99, "db_c_"}, {AMA, 0.98, "ya_d_"}, {MMA, 0.98, "yabc_", 0, 1}},
                      "++-"},
        DominanceCase{
            "MDA explained by an identity line", {Identity("ya", 0.99), {MDA, 0.98, "yabc_", 0, 1}}, "+-"},
        DominanceCase{"AD2 with an identity line goes whatever the accuracies",
                      {Identity("ya", 0.5), {AD2, 0.99, "ya_b_"}},
                      "+-"},
        DominanceCase{"SqrtMD explained by an AMA of its two other fields",
                      {{AMA, 0.98, "yb_c_"}, {SQRTMD, 0.98, "yabc_", 0, 1}},
                      "+-"}));

// Each list holds the explaining laws along with the three-field laws they are to drop.
TEST(FormulaPruning, ExplainedPairsDropThreeFieldLaws) {
    // Constants 5 on a and c explain the pair (a, c); the line b = c + 0 explains (b, c).
    LawList constants(
        {{C, 1, "a", 1, 1, 0, 0, 5}, {C, 1, "c", 1, 1, 0, 0, 5.00000005}, {SAS, 1, "yabc_", 0, 1}});
    QrDropExplainedThreeFieldLaws(constants.laws);
    // The constants differ by 5e-8 and still count as equal, so a - c vanishes from y = a + b - c.
    EXPECT_EQ(constants.Kept(), "++-");
    // A constant on a alone is not enough: no law here covers b.
    EXPECT_FALSE(QrIsExplainedPair(constants.laws, F()('a'), F()('b')));

    // The line reads c = 3 * b. With intercept 0 the ratio b / c is fixed at 1/3, so y = a * b / c
    // goes, while y = a * b / d stays because nothing ties b to d.
    LawList line({{L, 1, "cb", 1, 1, 3, 0}, {MDA, 1, "yabc_", 0, 1}, {MDA, 1, "yabd_", 0, 1}});
    QrDropExplainedThreeFieldLaws(line.laws);
    EXPECT_EQ(line.Kept(), "+-+");

    // A date field in a two-field term.
    LawList dates({{MDA, 1, "ytab_", 0, 1}, {MDA, 1, "ya_bt", 1, 0}, {MDA, 1, "ya_tb", 1, 0}});
    QrDropExplainedThreeFieldLaws(dates.laws);
    // The place of t decides: as x1 of a two-field first term or x4 of a two-field second term it
    // drops the law, as x3 it does not.
    EXPECT_EQ(dates.Kept(), "--+");
}

TEST(FormulaPruning, RuleIndexOrder) {
    // 101 entries by case count, highest first (shell sort).
    std::vector<uint32_t> index(101);
    std::iota(index.begin(), index.end(), 0u);
    // 37 and 101 share no factor, so the counts are 0 to 100, each once. The descending order is
    // therefore unique and must start with 100. The accuracy passed to the sort is the same for
    // all entries and could not produce this order.
    const auto cases = [](uint32_t i) { return (i * 37u) % 101u; };
    QrSortRuleIndex(
        index, 2, [](uint32_t) { return 1.0; }, cases);
    for (size_t i = 1; i < index.size(); ++i) EXPECT_GE(cases(index[i - 1]), cases(index[i])) << i;
    EXPECT_EQ(cases(index.front()), 100u);

    // Up to 100 entries by accuracy: equal levels (within 1e-7) keep their order.
    const std::vector<double> levels{0.9, 0.95, 0.95000005, 0.99, 0.9};
    std::vector<uint32_t> small{0, 1, 2, 3, 4};
    QrSortRuleIndex(
        small, 0, [&](uint32_t i) { return levels[i]; }, [](uint32_t) { return 0u; });
    // Entry 3 (0.99) leads. Entries 1 and 2 differ by 5e-8, so 1 stays ahead although 2 is
    // slightly higher, and 0 and 4 tie at 0.9.
    EXPECT_EQ(small, (std::vector<uint32_t>{3, 1, 2, 0, 4}));

    std::vector<uint32_t> unsorted{2, 0, 1};
    // Both lambdas grow with the index, so a descending sort by either would give 2, 1, 0 and show
    // up here.
    QrSortRuleIndex(
        unsorted, 3, [](uint32_t i) { return double(i); }, [](uint32_t i) { return i; });
    EXPECT_EQ(unsorted, (std::vector<uint32_t>{2, 0, 1}));  // no sort choice 3
}

struct WindowCase {
    const char* what;
    // An end or cap of -1 means no limit; printed counts the rules written before these laws.
    int64_t printed, first, end, cap, length;
    bool write, setCount;
    // Positions are zero-based and last is exclusive: a cap of 3 on 5 laws gives 2 to 5, the last
    // three.
    int64_t start, last;
};

class RuleWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RuleWindow, WritesTheRightLaws) {
    const WindowCase& c = GetParam();
    const CQrRuleWindow w = QrComputeRuleWindow(c.printed, c.first, c.end, c.cap, c.length);
    EXPECT_EQ(w.write, c.write) << c.what;
    // With nothing to write, the other members are not compared, so the zeros in such a row carry
    // no expectation.
    if (!c.write) return;
    EXPECT_EQ(w.setCount, c.setCount) << c.what;
    EXPECT_EQ(w.start, c.start) << c.what;
    EXPECT_EQ(w.last, c.last) << c.what;
}

// Rules already printed use up part of the window. After 4 rules a cap of 6 leaves two laws, 0 to
// 2; with 2 printed and a first rule of 5, writing starts at 5 - 2 = 3. In the rows that write,
// setCount is expected just where printed is 0.
INSTANTIATE_TEST_SUITE_P(
    Windows, RuleWindow,
    ::testing::Values(
        WindowCase{"formula rules alone, all rules", 0, 0, -1, -1, 5, true, true, 0, 5},
        WindowCase{"a cap above the laws starts at the first law", 0, 0, -1, 10, 5, true, true, 0, 5},
        WindowCase{"a cap below the laws writes the last ones", 0, 0, -1, 3, 5, true, true, 2, 5},
        WindowCase{"after 4 if-then rules, cap 6", 4, 0, -1, 6, 5, true, false, 0, 2},
        WindowCase{"after 4 if-then rules, all rules", 4, 0, -1, -1, 5, true, false, 0, 5},
        WindowCase{"the range ends at rule 2", 0, 0, 2, -1, 5, true, true, 0, 2},
        WindowCase{"the window starts past these laws", 0, 7, -1, -1, 5, false, false, 0, 0},
        WindowCase{"the window starts inside these laws", 2, 5, -1, 100, 10, true, false, 3, 10}));

}  // namespace
