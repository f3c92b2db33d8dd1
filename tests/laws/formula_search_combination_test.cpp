// The three-field search of one sample row and the exact lines of the sample table: which relations a row
// yields, how they are mapped to the canonical variants, and which are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "laws/formula_sample.h"
#include "laws/formula_search.h"

namespace {

// A search over fields at positions 0..n-1 (all Number, searched) that keeps the canonical form of every
// candidate it is offered.
class RecordingSearch : public CQrCombinationSearch {
public:
    explicit RecordingSearch(std::vector<CQrSearchField> fields, bool percent = false)
        : CQrCombinationSearch(std::move(fields), percent) {}

    std::vector<CQrCombination> found;

    bool Has(uint16_t type, int y, int x1, int x2, int x3, int x4 = -1) const {
        for (const CQrCombination& c : found)
            if (c.LawType() == type && c.y == y && c.x1 == x1 && c.x2 == x2 && c.x3 == x3 && c.x4 == x4)
                return true;
        return false;
    }
    bool HasResult(int y) const {
        for (const CQrCombination& c : found)
            if (c.y == y) return true;
        return false;
    }
    std::string List() const {
        std::string s;
        for (const CQrCombination& c : found)
            s += std::to_string(c.LawType()) + ":" + std::to_string(c.y) + "=" + std::to_string(c.x1) + "," +
                 std::to_string(c.x2) + "," + std::to_string(c.x3) + "," + std::to_string(c.x4) + " ";
        return s;
    }

protected:
    int CreateCandidateLaw(int kind, int y, const CQrCombPair& p, const CQrCombPair& q) override {
        const CQrCombination c = Canonicalize(kind, y, p, q);
        if (c.kind != kQrRejectedCombination) found.push_back(c);
        return 1;
    }
};

std::vector<CQrSearchField> Fields(int n, int subtype = 1) {
    std::vector<CQrSearchField> fields(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        CQrSearchField& f = fields[static_cast<size_t>(i)];
        f.position = i;
        f.mark = 1;
        f.subtype = subtype;
        f.tolerance = subtype == 3 ? 1e-4 : 1e-6;
        f.spread = 50;
        f.ifUse = f.thenUse = f.used = true;
    }
    return fields;
}

RecordingSearch Search(const std::vector<double>& row, bool percent = false) {
    RecordingSearch search(Fields(static_cast<int>(row.size())), percent);
    EXPECT_TRUE(search.BuildRow(row.data()));
    EXPECT_EQ(search.FitCombinations(), 1);
    return search;
}

TEST(FormulaCombinationSearch, ValueClassesAndLawTypes) {
    EXPECT_EQ(QrCombineValueClasses(3, 3), 9);
    EXPECT_EQ(QrCombineValueClasses(1, 3), 3);
    EXPECT_EQ(QrCombineValueClasses(2, 1), 2);
    const std::vector<std::pair<int, uint16_t>> kinds = {
        {0, 86},   {3, 89},   {5, 90},   {8, 93},   {10, 94},  {13, 97},  {15, 98},
        {18, 101}, {20, 102}, {25, 107}, {26, 109}, {27, 110}, {30, 108}, {31, 113}};
    for (auto [kind, type] : kinds) EXPECT_EQ(QrCombinationLawType(kind), type) << kind;
    for (int kind : {4, 9, 14, 19, 32, 100, -1}) EXPECT_EQ(QrCombinationLawType(kind), 0) << kind;
}

TEST(FormulaCombinationSearch, SumsNeedComparableOperandsOtherThanOne) {
    // a = 3, b = 4, y = 7: y = b + a (the sorted positions, larger first).
    EXPECT_TRUE(Search({3, 4, 7}).Has(86, 2, 1, -1, 0));
    // a = 1: refused, as is an operand below a hundredth of the other.
    EXPECT_FALSE(Search({1, 4, 5}).HasResult(2));
    EXPECT_FALSE(Search({0.03, 4, 4.03}).HasResult(2));
    EXPECT_TRUE(Search({0.05, 4, 4.05}).Has(86, 2, 1, -1, 0));
}

TEST(FormulaCombinationSearch, CanonicalFormsOfFoundRelations) {
    struct Case {
        const char* what;
        std::vector<double> row;  // fields 0..n-1
        uint16_t type;
        int y, x1, x2, x3, x4;
    };
    const Case cases[] = {
        // y = 2a + b: AAA with a twice -> 2MAA y = 2 * a + b.
        {"2MAA", {3, 5, 11}, 110, 2, 0, -1, 1, -1},
        // y = a * b + c (a * b > c) -> MAA.
        {"MAA", {6, 7, 5, 47}, 87, 3, 0, 1, 2, -1},
        // y = a * b + c with c the larger: found as AAM, swapped into MAA.
        {"AAM", {2, 3, 50, 56}, 87, 3, 0, 1, 2, -1},
        // y = a + b - y - d -> ASD2 x1 = a, x2 = d, x3 = b.
        {"ASD2", {20, 9, 5, 12}, 103, 3, 0, 2, 1, -1},
        // y = a * b - y * c -> MDA1 y = a * b / (c + 1).
        {"MDA1", {6, 9, 5, 9}, 107, 3, 0, 1, 2, -1},
        // y = a * b + a * c -> AMA y = a * (b + c).
        {"MAM->AMA", {3, 5, 7, 36}, 94, 3, 0, -1, 1, 2},
        // y = a * b * c -> MMA on the sorted positions.
        {"MMA", {2, 3, 5, 30}, 95, 3, 2, 0, 1, -1},
        // y = a * a * c -> MM.
        {"MM", {3, 5, 45}, 111, 2, 0, -1, 1, -1},
        // y = a * b / c -> MDA.
        {"MDA", {6, 10, 4, 15}, 99, 3, 0, 1, 2, -1},
        // y * y = a * b -> SqrtM.
        {"SqrtM", {4, 9, 6}, 108, 2, 0, -1, 1, -1},
        // Negative results pair entries of opposite signs: y = a * b with a < 0, y = a * b / c with c < 0.
        {"AMA negative", {-3, 5, -15}, 94, 2, 1, -1, 0, -1},
        {"MDA negative", {6, 10, -4, -15}, 99, 3, 0, 1, 2, -1},
        // Two-field second terms: y = a + b - c * d and y = (a + b) / (c * d).
        {"ASM", {50, 40, 3, 5, 75}, 92, 4, 0, 1, 2, 3},
        {"ADM", {50, 40, 3, 5, 6}, 100, 4, 0, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingSearch s = Search(c.row);
        EXPECT_TRUE(s.Has(c.type, c.y, c.x1, c.x2, c.x3, c.x4)) << s.List();
    }
}

TEST(FormulaCombinationSearch, APercentageSurchargeIsAProductWithATransformedTerm) {
    // y = a * (1 + c / 100): a price of 250 with 16 % on top.
    const RecordingSearch s = Search({250, 16, 290}, true);
    bool found = false;
    for (const CQrCombination& c : s.found)
        if (c.LawType() == 94 && c.y == 2 && c.x1 == 1 && c.x3 == 0 && c.x2 < 0 && c.x4 < 0)
            found = c.FirstTermFlags() == 3 && c.SecondTermFlags() == 1;
    EXPECT_TRUE(found) << s.List();
    // Without the option no transform exists to explain it.
    const RecordingSearch plain = Search({250, 16, 290}, false);
    EXPECT_FALSE(plain.HasResult(2)) << plain.List();
}

TEST(FormulaCombinationSearch, RejectedForms) {
    // y = a + a alone (no third field) is rejected.
    EXPECT_FALSE(Search({3, 6}).HasResult(1));
    // Four fields with y + c = a + b and no value shared: each could be the result as SAS; only the one
    // whose result has the smallest position of the four is kept (field 0 = a + b - c... as 0 = 1 + 2 - 3).
    const RecordingSearch s = Search({4, 9, 10, 15});  // 4 + 15 = 9 + 10
    std::vector<int> results;
    for (const CQrCombination& c : s.found)
        if (c.LawType() == 90) results.push_back(c.y);
    EXPECT_FALSE(results.empty()) << s.List();
    for (int y : results) EXPECT_EQ(y, 0) << s.List();
    // Targets of exactly 1 or -1 are never tried as a difference or quotient.
    EXPECT_FALSE(Search({5, 4, 1}).HasResult(2));
}

TEST(FormulaCombinationSearch, PercentTransforms) {
    std::vector<CQrSearchField> fields = Fields(2);
    fields[1].spread = 0.3;
    RecordingSearch search(fields, true);
    const std::vector<double> row = {16, 0.2};
    ASSERT_TRUE(search.BuildRow(row.data()));
    auto has = [&](double value, int code, int field) {
        for (const CQrCombPair& e : search.Pairs().pairs)
            if (std::fabs(e.value - value) < 1e-12 && e.termFlags == code && e.firstField == field)
                return true;
        return false;
    };
    EXPECT_TRUE(has(1.16, 3, 0));
    EXPECT_TRUE(has(0.84, 5, 0));
    EXPECT_FALSE(has(17, 35, 0));  // |mean| + sd of 50 is no fraction
    EXPECT_TRUE(has(1.2, 35, 1));
    EXPECT_TRUE(has(0.8, 37, 1));
    // Without the option, or for a Money field, no transforms.
    RecordingSearch plain(Fields(2), false);
    ASSERT_TRUE(plain.BuildRow(row.data()));
    RecordingSearch money(Fields(2, 3), true);
    ASSERT_TRUE(money.BuildRow(row.data()));
    for (const RecordingSearch* s : {&plain, &money})
        for (const CQrCombPair& e : s->Pairs().pairs) EXPECT_FALSE(QrIsTransformed(e));
    // A value of 100 makes 1 - v * 0.01 zero: no entry.
    RecordingSearch hundred(Fields(1), true);
    const double v = 100;
    ASSERT_TRUE(hundred.BuildRow(&v));
    for (const CQrCombPair& e : hundred.Pairs().pairs) EXPECT_NE(e.termFlags, 5);
    // Pairs: two of each single value, the product, the sum; sorted descending.
    RecordingSearch three(Fields(3), false);
    const std::vector<double> r3 = {2, -3, 4};
    ASSERT_TRUE(three.BuildRow(r3.data()));
    const CQrCombinationTable& pairs = three.Pairs();
    EXPECT_EQ(three.Targets().pairCount, 3);
    ASSERT_EQ(pairs.pairCount, 6 + 3 + 3);
    for (int i = 1; i < pairs.pairCount; ++i) EXPECT_GE(pairs.GetPair(i - 1).value, pairs.GetPair(i).value);
    EXPECT_EQ(pairs.leadingCount, 7);
}

TEST(FormulaCombinationSearch, CanonicalizationTable) {
    RecordingSearch s(Fields(8));
    const std::vector<double> row(8, 5.0);
    ASSERT_TRUE(s.BuildRow(row.data()));
    auto single = [](int f) { return CQrCombPair{5, f, -1, 0, 1}; };
    auto sum = [](int a, int b) { return CQrCombPair{10, a, b, 16, 1}; };
    auto product = [](int a, int b) { return CQrCombPair{25, a, b, 8, 1}; };
    struct Case {
        const char* what;
        int kind, y;
        CQrCombPair first, second;
        int outKind, x1, x2, x3, x4;
    };
    const Case cases[] = {
        {"AAA sorted", 0, 7, sum(1, 4), sum(2, 3), 0, 4, 2, 3, 1},
        {"AAA s3=s4", 0, 7, sum(5, 1), sum(1, 6), 27, 1, 5, 6, -1},
        {"AAA all equal", 0, 7, sum(2, 2), sum(2, 2), 27, 2, 2, 2, -1},
        {"SAS y=c, d absent", 5, 0, sum(1, 2), single(0), 20, 1, -1, 2, -1},
        {"SAS y=d, b present", 5, 0, sum(1, 2), sum(3, 0), 21, 1, 3, 2, -1},
        {"SAS result not smallest", 5, 3, sum(1, 2), single(0), kQrRejectedCombination, -1, -1, -1, -1},
        {"MSS y=c, d present", 6, 0, product(1, 2), sum(0, 3), 23, 1, 2, 3, -1},
        {"MSS y=d", 6, 0, product(1, 2), sum(3, 0), 23, 1, 2, 3, -1},
        {"MSM a=d", 8, 0, product(1, 2), product(3, 1), 24, 1, -1, 2, 3},
        {"MSM b=c", 8, 0, product(1, 2), product(2, 4), 24, 2, -1, 1, 4},
        {"MAM keeps larger first", 3, 0, product(1, 2), product(3, 4), 3, 3, 4, 1, 2},
        {"AMA swap when a > c", 10, 0, sum(5, 6), sum(1, 2), 10, 1, 2, 5, 6},
        {"AMA singles larger first", 10, 0, single(2), single(5), 10, 5, -1, 2, -1},
        {"AMM -> MMA", 12, 0, sum(1, 2), product(3, 4), 11, 3, 4, 1, 2},
        {"MMM s2=s3", 13, 0, product(4, 2), product(2, 1), 29, 2, 1, 4, -1},
        {"MDM y=c", 18, 0, product(1, 2), product(0, 3), 26, 1, 2, 3, -1},
        {"MDA with sum denominator kept", 16, 0, product(1, 2), sum(3, 4), 16, 1, 2, 3, 4},
        {"ADA never changed", 15, 0, sum(4, 2), single(1), 15, 4, 2, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CQrCombination r = s.Canonicalize(c.kind, c.y, c.first, c.second);
        EXPECT_EQ(r.kind, c.outKind);
        if (r.kind == kQrRejectedCombination) continue;
        EXPECT_EQ(r.x1, c.x1);
        EXPECT_EQ(r.x2, c.x2);
        EXPECT_EQ(r.x3, c.x3);
        EXPECT_EQ(r.x4, c.x4);
    }
    // Term flags: a one-plus percent entry gives 3, without percent 35; plain terms 1 or 0.
    CQrCombination c;
    c.code1 = QrRelationOnePlusPercent;
    c.code2 = QrRelationOneMinusValue;
    c.x4 = 3;
    EXPECT_EQ(c.FirstTermFlags(), 3);
    EXPECT_EQ(c.SecondTermFlags(), 37);
    c.code1 = 0;
    c.code2 = 8;
    EXPECT_EQ(c.FirstTermFlags(), 1);
    EXPECT_EQ(c.SecondTermFlags(), 0);
}

// ---- exact lines --------------------------------------------------------------------------------------

std::vector<CQrSampleLine> Lines(CQrBuildTable& table, const std::vector<CQrSearchField>& fields) {
    std::vector<CQrSampleLine> lines;
    EXPECT_EQ(QrFindSampleLines(table, fields,
                                [&](const CQrSampleLine& l) {
                                    lines.push_back(l);
                                    return 1;
                                }),
              1);
    return lines;
}

// A table of 15 rows (record count 14: window 0, every other offered record becomes a row).
void Fill(CQrBuildTable& table, const std::vector<std::vector<double>>& rows) {
    for (const auto& row : rows) {
        std::vector<uint8_t> codes;
        int score = 0;
        for (double v : row) {
            uint8_t code = std::fabs(v) > 1e-7 ? 1 : 0;
            if (code && std::fabs(v - 1) > 1e-7) code |= 0x10;
            score += code > 15;
            codes.push_back(code);
        }
        table.coverageTarget = static_cast<int>(row.size());
        table.AddRow(row.data(), score, codes.data());
        table.AddRow(row.data(), score, codes.data());  // closes the window
    }
}

TEST(FormulaSampleLines, ALineNeedsMoreThanSevenMatchingRows) {
    for (int onLine : {8, 7}) {
        SCOPED_TRACE(onLine);
        CQrBuildTable table(2, 14);
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < 15; ++r) {
            const double x = 2 + r;
            rows.push_back({x, r < onLine ? 2 * x + 1 : 3 * x * x + 7});
        }
        Fill(table, rows);
        ASSERT_EQ(table.GetRowCount(), 15);
        const auto lines = Lines(table, Fields(2));
        size_t straight = 0;
        for (const CQrSampleLine& l : lines) {
            if (l.hyperbola) continue;
            ++straight;
            EXPECT_EQ(l.y, 1);
            EXPECT_EQ(l.x, 0);
            EXPECT_DOUBLE_EQ(l.slope, 2);
            EXPECT_DOUBLE_EQ(l.intercept, 1);
        }
        EXPECT_EQ(straight, onLine == 8 ? 1u : 0u);
    }
}

TEST(FormulaSampleLines, HyperbolasAndTheIdentityLine) {
    CQrBuildTable table(3, 14);
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < 15; ++r) {
        const double x = 2 + r;
        rows.push_back({x, 60 / x, x});  // y = 60 / x; the third field equals the first
    }
    Fill(table, rows);
    std::vector<CQrSearchField> fields = Fields(3);
    auto lines = Lines(table, fields);
    bool hyperbola = false, identity = false;
    for (const CQrSampleLine& l : lines) {
        if (l.hyperbola && l.y == 1 && l.x == 0) hyperbola = std::fabs(l.factor - 60) < 1e-9;
        if (!l.hyperbola && l.y == 2 && l.x == 0) identity = l.slope == 1 && l.intercept == 0;
    }
    EXPECT_TRUE(hyperbola);
    EXPECT_TRUE(identity);
    // The identity line is not made when either field has a constant law.
    fields[2].mark = 2;
    for (const CQrSampleLine& l : Lines(table, fields)) EXPECT_FALSE(!l.hyperbola && l.y == 2 && l.x == 0);
}

TEST(FormulaSampleLines, WorkersHandTheLinesOnInTheOrderOfOneThread) {
    // Twelve fields: lines and hyperbolas of the first, and fields of their own, so that the result fields
    // find different numbers of lines.
    const int n = 12;
    CQrBuildTable table(n, 14);
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < 15; ++r) {
        const double x = 2 + r;
        std::vector<double> row;
        for (int f = 0; f < n; ++f) {
            if (f == 0) row.push_back(x);
            else if (f % 4 == 1) row.push_back(f * x + 3);
            else if (f % 4 == 2) row.push_back(60.0 * f / x);
            else row.push_back(2 + (r * (f + 5)) % 11);
        }
        rows.push_back(row);
    }
    Fill(table, rows);
    const std::vector<CQrSearchField> fields = Fields(n);
    auto run = [&](int workers, size_t failAt, std::vector<CQrSampleLine>& lines) {
        return QrFindSampleLines(
            table, fields,
            [&](const CQrSampleLine& l) {
                if (lines.size() == failAt) return 0;
                lines.push_back(l);
                return 1;
            },
            nullptr, {}, workers);
    };
    std::vector<CQrSampleLine> one;
    ASSERT_EQ(run(1, SIZE_MAX, one), 1);
    ASSERT_GE(one.size(), 10u);
    auto same = [](const std::vector<CQrSampleLine>& a, const std::vector<CQrSampleLine>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].y != b[i].y || a[i].x != b[i].x || a[i].hyperbola != b[i].hyperbola ||
                a[i].slope != b[i].slope || a[i].intercept != b[i].intercept || a[i].factor != b[i].factor)
                return false;
        return true;
    };
    for (int workers : {2, 3, 8}) {
        SCOPED_TRACE(workers);
        std::vector<CQrSampleLine> many;
        EXPECT_EQ(run(workers, SIZE_MAX, many), 1);
        EXPECT_TRUE(same(one, many));
        // A law that cannot be made ends the search there, with the lines before it handed on.
        std::vector<CQrSampleLine> cut;
        EXPECT_EQ(run(workers, 5, cut), 0);
        EXPECT_TRUE(same(cut, std::vector<CQrSampleLine>(one.begin(), one.begin() + 5)));
    }
    // A cancel on the workers ends the search with 0.
    std::atomic<int> asked{0};
    EXPECT_EQ(QrFindSampleLines(
                  table, fields, [](const CQrSampleLine&) { return 1; }, nullptr,
                  [&] { return ++asked < 2; }, 4),
              0);
}

}  // namespace
