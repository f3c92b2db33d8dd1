#include "laws/formula_pruning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/columnstring.h"
#include "common/stringtable.h"
#include "common/tolerance.h"
#include "input/input_result.h"
#include "laws/law_container.h"
#include "laws/law_types.h"
#include "laws/multi_law.h"
#include "laws/rule_pillars.h"
#include "laws/two_field_laws.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"

namespace {

using Laws = std::vector<CQrPrunedLaw>;

bool Among(const CQrField* f, std::initializer_list<const CQrField*> set) {
    return std::find(set.begin(), set.end(), f) != set.end();
}

// Every field of L's five positions occurs among W's five positions.
bool AllFieldsOccur(const CQrPrunedLaw& l, const CQrPrunedLaw& w) {
    for (const CQrField* f : {l.y, l.x1, l.x2, l.x3, l.x4})
        if (!Among(f, {w.y, w.x1, w.x2, w.x3, w.x4})) return false;
    return true;
}

bool BothSingle(const CQrPrunedLaw& law) {
    return law.FirstSingle() && law.SecondSingle();
}

// L goes when W is more accurate (strictly), else W.
void DropUnlessMoreAccurate(const CQrPrunedLaw& l, const CQrPrunedLaw& w) {
    (w.accLevel > l.accLevel ? l : w).Drop();
}

// L goes when W is at least as accurate, else W.
void DropUnlessAtLeastAsAccurate(const CQrPrunedLaw& l, const CQrPrunedLaw& w) {
    (w.accLevel >= l.accLevel ? l : w).Drop();
}

// The laws of each type that hold a field in one of their positions, and those whose result field it is,
// by position. A rule's backward scan only visits the laws that can satisfy it: every rule asks for a law
// of given types that holds one of a few fields of L (or has a given result field), so the scan runs over
// those lists, merged with the last position first, instead of over every law before L. The candidates are
// met in the order of the full scan.
class LawFieldIndex {
public:
    explicit LawFieldIndex(const Laws& laws) {
        for (size_t k = 0; k < laws.size(); ++k) {
            const CQrPrunedLaw& w = laws[k];
            const CQrField* fields[5] = {w.y, w.x1, w.x2, w.x3, w.x4};
            for (int n = 0; n < 5; ++n) {
                if (fields[n] == nullptr || std::find(fields, fields + n, fields[n]) != fields + n) continue;
                m_holding[{w.type, fields[n]}].push_back(k);
            }
            if (w.y != nullptr) m_results[{w.type, w.y}].push_back(k);
        }
    }

    // Laws of `type` before the scanned law that hold one of the fields (`result`: whose result field is
    // one of them); a null field ends the list.
    struct Group {
        uint16_t type;
        std::array<const CQrField*, 5> fields;
        bool result = false;
    };
    // The candidate positions before `before` of the groups, last first, each once.
    void Collect(size_t before, std::initializer_list<Group> groups, std::vector<size_t>& out) const {
        out.clear();
        for (const Group& group : groups) {
            for (const CQrField* field : group.fields) {
                if (field == nullptr) break;
                const std::vector<size_t>& list = List(group.result, group.type, field);
                out.insert(out.end(), list.begin(), std::lower_bound(list.begin(), list.end(), before));
            }
        }
        std::sort(out.begin(), out.end(), std::greater<size_t>());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    // The positions of the laws of `type` whose result field is `field`, first to last.
    const std::vector<size_t>& WithResult(uint16_t type, const CQrField* field) const {
        return List(true, type, field);
    }

private:
    using Key = std::pair<uint16_t, const CQrField*>;
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<const void*>()(key.second) * 131u + key.first;
        }
    };
    using Map = std::unordered_map<Key, std::vector<size_t>, KeyHash>;

    const std::vector<size_t>& List(bool result, uint16_t type, const CQrField* field) const {
        static const std::vector<size_t> kNone;
        const Map& map = result ? m_results : m_holding;
        const auto found = map.find({type, field});
        return found == map.end() ? kNone : found->second;
    }

    Map m_holding;
    Map m_results;
};

// The valid constant laws on L's result and argument fields found in the scan order given; the exception
// shares e1 and e2 of both, or false when one of them is missing.
template <typename Next>
bool FindConstantShares(const Laws& laws, const CQrPrunedLaw& l, size_t from, Next next, double& e1,
                        double& e2) {
    bool haveResult = false, haveArgument = false;
    for (size_t k = from; next(k) && !(haveResult && haveArgument);) {
        const CQrPrunedLaw& c = laws[k];
        if (c.type != QrLawConstant || !c.IsValid() || !c.SameCondition(l)) continue;
        if (!haveResult && c.y == l.y) {
            haveResult = true;
            e1 = 1 - c.accLevel;
        }
        if (!haveArgument && c.y == l.x1) {
            haveArgument = true;
            e2 = 1 - c.accLevel;
        }
    }
    return haveResult && haveArgument;
}

void HyperbolaRule(const Laws& laws, size_t i) {
    const CQrPrunedLaw& l = laws[i];
    double e1 = 0, e2 = 0;
    // Forward over the laws that follow while their type code is at most 34.
    const auto next = [&](size_t& k) { return ++k < laws.size() && laws[k].type <= QrLawConstant; };
    if (FindConstantShares(laws, l, i, next, e1, e2) && e1 * e2 <= 1 - l.accLevel) l.Drop();
}

void LinearRule(const Laws& laws, const LawFieldIndex& index, size_t i, std::vector<size_t>& candidates) {
    const CQrPrunedLaw& l = laws[i];
    if (l.accLevel > 0.99) return;
    double e1 = 0, e2 = 0;
    index.Collect(i, {{QrLawConstant, {l.y, l.x1}, true}}, candidates);
    size_t next = 0;
    const auto previous = [&](size_t& k) {
        if (next == candidates.size()) return false;
        k = candidates[next++];
        return true;
    };
    if (FindConstantShares(laws, l, i, previous, e1, e2) && e1 * e2 < 1 - l.accLevel) l.Drop();
}

void ParabolaRule(const Laws& laws, const LawFieldIndex& index, size_t i, std::vector<size_t>& candidates) {
    const CQrPrunedLaw& l = laws[i];
    index.Collect(i, {{QrLawLinear, {l.y}, true}}, candidates);
    for (const size_t k : candidates) {
        if (!l.IsValid()) break;
        const CQrPrunedLaw& p = laws[k];
        if (p.type != QrLawLinear || !p.IsValid() || !p.SameCondition(l) || p.y != l.y || p.x1 != l.x1)
            continue;
        DropUnlessAtLeastAsAccurate(l, p);
    }
}

// SAS, ASM and MDM.
bool SasAsmMdmRule(const CQrPrunedLaw& l, const CQrPrunedLaw& w) {
    if (w.type == l.type && AllFieldsOccur(l, w)) {
        DropUnlessMoreAccurate(l, w);
        return true;
    }
    if (l.type == QrLawMultiMDM && w.type == QrLawMultiAMA && BothSingle(w) && w.y == l.y &&
        !l.SecondSingle() && Among(l.x3, {w.x1, w.x3}) && Among(l.x4, {w.x1, w.x3})) {
        DropUnlessAtLeastAsAccurate(l, w);
        return true;
    }
    if (w.IsIdentityLine() && Among(w.y, {l.y, l.x1, l.x2, l.x3, l.x4}) &&
        Among(w.x1, {l.y, l.x1, l.x2, l.x3, l.x4})) {
        DropUnlessAtLeastAsAccurate(l, w);
        return true;
    }
    return false;
}

bool AmaRule(const CQrPrunedLaw& l, const CQrPrunedLaw& w) {
    if (w.type == QrLawMultiAMA) {
        if (BothSingle(l) && BothSingle(w) && w.y != l.y && Among(w.y, {l.x1, l.x3}) &&
            Among(w.x1, {l.x1, l.x3, l.y}) && Among(w.x3, {l.x1, l.x3, l.y})) {
            DropUnlessMoreAccurate(l, w);
            return true;
        }
        if (w.flags1 == l.flags1 && w.flags2 == l.flags2 && w.FirstSingle() && !w.SecondSingle() &&
            l.FirstSingle() && !l.SecondSingle() && w.x3 == l.x3 && l.y == w.x4 && l.x4 == w.y) {
            DropUnlessMoreAccurate(l, w);
            return true;
        }
    }
    if (w.type == QrLawMultiASM && BothSingle(l) && w.y == l.y && !w.SecondSingle() &&
        Among(w.x3, {l.x1, l.x3}) && Among(w.x4, {l.x1, l.x3})) {
        DropUnlessMoreAccurate(l, w);
        return true;
    }
    if (w.IsIdentityLine() && BothSingle(l) && Among(w.y, {l.x1, l.x3, l.y}) &&
        Among(w.x1, {l.x1, l.x3, l.y})) {
        DropUnlessAtLeastAsAccurate(l, w);
        return true;
    }
    return false;
}

bool FlagsZeroOne(const CQrPrunedLaw& law) {
    return law.flags1 == 0 && law.flags2 == 1;
}

// Of H's x1, x2, x3 the two that remain when the first position holding s is taken out.
void OtherTwo(const CQrPrunedLaw& h, const CQrField* s, const CQrField*& u, const CQrField*& v) {
    const CQrField* three[3] = {h.x1, h.x2, h.x3};
    int taken = 0;
    while (taken < 3 && three[taken] != s) ++taken;
    const CQrField* rest[2] = {nullptr, nullptr};
    int n = 0;
    for (int k = 0; k < 3; ++k)
        if (k != taken && n < 2) rest[n++] = three[k];
    u = rest[0];
    v = rest[1];
}

// A valid AMA law with both terms single before position `before`, under L's condition, with result z
// and the two fields u and v (in either order), whose accuracy is at least `level`.
bool HasAmaFurtherBack(const Laws& laws, const LawFieldIndex& index, size_t before, const CQrPrunedLaw& l,
                       const CQrField* z, const CQrField* u, const CQrField* v, double level) {
    const std::vector<size_t>& list = index.WithResult(QrLawMultiAMA, z);
    for (auto k = std::lower_bound(list.begin(), list.end(), before); k != list.begin();) {
        const CQrPrunedLaw& x = laws[*--k];
        if (!x.IsValid() || !BothSingle(x) || !x.SameCondition(l)) continue;
        if (((x.x1 == u && x.x3 == v) || (x.x1 == v && x.x3 == u)) && x.accLevel >= level) return true;
    }
    return false;
}

bool MmaRule(const Laws& laws, const LawFieldIndex& index, size_t i, size_t k) {
    const CQrPrunedLaw& l = laws[i];
    const CQrPrunedLaw& w = laws[k];
    if (w.type == QrLawMultiAMA && !l.FirstSingle() && BothSingle(w) && w.y == l.y) {
        if (Among(w.x1, {l.x1, l.x2, l.x3}) && Among(w.x3, {l.x1, l.x2, l.x3})) {
            DropUnlessMoreAccurate(l, w);
            return true;
        }
        if (FlagsZeroOne(l)) {
            // E's field s among L's three, its other field a not: y = s * a * t explained through a = u * v.
            const CQrField* s = nullptr;
            const CQrField* a = nullptr;
            if (Among(w.x1, {l.x1, l.x2, l.x3}) && !Among(w.x3, {l.x1, l.x2, l.x3})) {
                s = w.x1;
                a = w.x3;
            } else if (Among(w.x3, {l.x1, l.x2, l.x3}) && !Among(w.x1, {l.x1, l.x2, l.x3})) {
                s = w.x3;
                a = w.x1;
            }
            if (s != nullptr) {
                const CQrField *u = nullptr, *v = nullptr;
                OtherTwo(l, s, u, v);
                if (HasAmaFurtherBack(laws, index, k, l, a, u, v, l.accLevel)) {
                    DropUnlessAtLeastAsAccurate(l, w);
                    return true;
                }
            }
        }
        return false;
    }
    if (w.type == QrLawMultiMMA && w.y == l.y && !l.FirstSingle() && l.SecondSingle() && !w.FirstSingle() &&
        w.SecondSingle()) {
        if (w.flags1 == l.flags1 && w.flags2 == l.flags2 && w.x3 == l.x3) {
            if (Among(w.x1, {l.x1, l.x2}) || Among(w.x2, {l.x1, l.x2})) {
                DropUnlessMoreAccurate(l, w);
                return true;
            }
            return false;
        }
        const CQrPrunedLaw* h = FlagsZeroOne(l) ? &l : FlagsZeroOne(w) ? &w : nullptr;
        if (h == nullptr) return false;
        const CQrPrunedLaw& g = h == &l ? w : l;
        const CQrField* s = nullptr;
        const CQrField* z = nullptr;
        if (Among(g.x1, {h->x1, h->x2, h->x3})) {
            s = g.x1;
            z = g.x2;
        } else if (Among(g.x2, {h->x1, h->x2, h->x3})) {
            s = g.x2;
            z = g.x1;
        }
        if (s == nullptr) return false;
        const CQrField *u = nullptr, *v = nullptr;
        OtherTwo(*h, s, u, v);
        if (HasAmaFurtherBack(laws, index, k, l, z, u, v, h->accLevel)) {
            DropUnlessMoreAccurate(l, w);
            return true;
        }
        return false;
    }
    if (w.type == QrLawMultiMDA && AllFieldsOccur(l, w)) {
        DropUnlessMoreAccurate(l, w);
        return true;
    }
    return false;
}

bool MdaRule(const CQrPrunedLaw& l, const CQrPrunedLaw& w) {
    if (w.IsIdentityLine() && Among(w.y, {l.x1, l.y, l.x2}) && Among(w.x1, {l.x1, l.y, l.x2})) {
        DropUnlessAtLeastAsAccurate(l, w);
        return true;
    }
    if ((w.type == QrLawMultiMMA || w.type == QrLawMultiMDA) && AllFieldsOccur(l, w)) {
        DropUnlessMoreAccurate(l, w);
        return true;
    }
    return false;
}

bool SqrtMdRule(const CQrPrunedLaw& l, const CQrPrunedLaw& w) {
    if (w.type == QrLawMultiAMA && BothSingle(w) && w.y == l.y && !l.FirstSingle() && l.SecondSingle() &&
        Among(w.x1, {l.x2, l.x3}) && Among(w.x3, {l.x2, l.x3})) {
        DropUnlessAtLeastAsAccurate(l, w);
        return true;
    }
    return false;
}

// Scans backward from L over the candidates of the groups, applying `rule` to each earlier law of the same
// condition until L is dropped.
template <typename Rule>
void ScanBackward(const Laws& laws, const LawFieldIndex& index, size_t i,
                  std::initializer_list<LawFieldIndex::Group> groups, std::vector<size_t>& candidates,
                  Rule rule) {
    const CQrPrunedLaw& l = laws[i];
    index.Collect(i, groups, candidates);
    for (const size_t k : candidates) {
        if (!l.IsValid()) break;
        if (laws[k].SameCondition(l)) rule(k);
    }
}

}  // namespace

bool CQrPrunedLaw::IsIdentityLine() const {
    return type == QrLawLinear && slope == 1 && intercept == 0;
}

void QrApplyDominanceRules(const Laws& laws) {
    const LawFieldIndex index(laws);
    std::vector<size_t> candidates;
    for (size_t i = laws.size(); i-- > 0;) {
        const CQrPrunedLaw& l = laws[i];
        if (!l.IsValid()) continue;
        // Every law a rule may compare with holds one of a few fields of L or has one as its result: an
        // identity line has its result among L's fields, an AMA law of the same fields its result among L's
        // x1 and x3 (or, against a two-field second term, its result is L's x4).
        const std::array<const CQrField*, 5> all = {l.y, l.x1, l.x2, l.x3, l.x4};
        const CQrField* secondTermSecond = l.FirstSingle() && !l.SecondSingle() ? l.x4 : nullptr;
        switch (l.type) {
            case QrLawHyperb:
                HyperbolaRule(laws, i);
                break;
            case QrLawLinear:
                LinearRule(laws, index, i, candidates);
                break;
            case QrLawParabola:
                ParabolaRule(laws, index, i, candidates);
                break;
            case QrLawMultiSAS:
            case QrLawMultiASM:
            case QrLawMultiMDM:
                ScanBackward(laws, index, i,
                             {{l.type, {l.y}}, {QrLawMultiAMA, {l.y}, true}, {QrLawLinear, all, true}},
                             candidates, [&](size_t k) { SasAsmMdmRule(l, laws[k]); });
                break;
            case QrLawMultiAMA:
                ScanBackward(laws, index, i,
                             {{QrLawMultiAMA, {l.x1, l.x3, secondTermSecond}, true},
                              {QrLawMultiASM, {l.y}, true},
                              {QrLawLinear, {l.x1, l.x3, l.y}, true}},
                             candidates, [&](size_t k) { AmaRule(l, laws[k]); });
                break;
            case QrLawMultiMMA:
                ScanBackward(
                    laws, index, i,
                    {{QrLawMultiAMA, {l.y}, true}, {QrLawMultiMMA, {l.y}, true}, {QrLawMultiMDA, {l.y}}},
                    candidates, [&](size_t k) { MmaRule(laws, index, i, k); });
                break;
            case QrLawMultiMDA:
                ScanBackward(
                    laws, index, i,
                    {{QrLawLinear, {l.x1, l.y, l.x2}, true}, {QrLawMultiMMA, {l.y}}, {QrLawMultiMDA, {l.y}}},
                    candidates, [&](size_t k) { MdaRule(l, laws[k]); });
                break;
            case QrLawMultiAD2:
            case QrLawMultiSqrtM:
                if (!BothSingle(l)) break;
                ScanBackward(laws, index, i, {{QrLawLinear, {l.x1, l.x3, l.y}, true}}, candidates,
                             [&](size_t k) {
                                 const CQrPrunedLaw& w = laws[k];
                                 if (w.IsIdentityLine() && Among(w.y, {l.x1, l.x3, l.y}) &&
                                     Among(w.x1, {l.x1, l.x3, l.y}))
                                     l.Drop();
                             });
                break;
            case QrLawMultiSqrtMD:
                ScanBackward(laws, index, i, {{QrLawMultiAMA, {l.y}, true}}, candidates,
                             [&](size_t k) { SqrtMdRule(l, laws[k]); });
                break;
            default:
                break;
        }
    }
}

namespace {

// The explained field pairs of a set of laws, gathered once: the value of each field's first constant law,
// and the unordered pairs joined by a line with slope exactly 1 or intercept exactly 0.
class ExplainedPairs {
public:
    explicit ExplainedPairs(const Laws& laws) {
        for (const CQrPrunedLaw& law : laws) {
            if (law.type == QrLawConstant) m_constants.emplace(law.y, law.constant);  // the first one stays
            if (law.type == QrLawLinear && (law.slope == 1 || law.intercept == 0))
                m_lines.insert(Pair(law.y, law.x1));
        }
    }
    bool IsExplained(const CQrField* f, const CQrField* g) const {
        const auto cf = m_constants.find(f);
        const auto cg = m_constants.find(g);
        if (cf != m_constants.end() && cg != m_constants.end() && std::fabs(cf->second - cg->second) <= 1e-7)
            return true;
        return m_lines.count(Pair(f, g)) != 0;
    }

private:
    using FieldPair = std::pair<const CQrField*, const CQrField*>;
    struct PairHash {
        size_t operator()(const FieldPair& p) const {
            return std::hash<const void*>()(p.first) * 31u + std::hash<const void*>()(p.second);
        }
    };
    static FieldPair Pair(const CQrField* a, const CQrField* b) {
        return std::less<const CQrField*>()(a, b) ? FieldPair(a, b) : FieldPair(b, a);
    }

    std::unordered_map<const CQrField*, double> m_constants;
    std::unordered_set<FieldPair, PairHash> m_lines;
};

}  // namespace

bool QrIsExplainedPair(const Laws& laws, const CQrField* f, const CQrField* g) {
    return ExplainedPairs(laws).IsExplained(f, g);
}

void QrDropExplainedThreeFieldLaws(const Laws& laws) {
    const ExplainedPairs pairs(laws);
    const auto isDate = [](const CQrField* f) { return f != nullptr && f->IsDate(); };
    for (size_t i = laws.size(); i-- > 0;) {
        const CQrPrunedLaw& l = laws[i];
        if (l.type == QrLawMultiSAS && !l.FirstSingle()) {
            if (pairs.IsExplained(l.x1, l.x3) || pairs.IsExplained(l.x2, l.x3)) l.Drop();
        } else if (l.type == QrLawMultiMDA) {
            if (!l.FirstSingle() && l.SecondSingle() &&
                (pairs.IsExplained(l.x1, l.x3) || pairs.IsExplained(l.x2, l.x3)))
                l.Drop();
            if (!l.FirstSingle() && (isDate(l.x1) || isDate(l.x2) || isDate(l.x3) || isDate(l.y))) l.Drop();
            if (!l.SecondSingle() && isDate(l.x4)) l.Drop();
        }
    }
}

void QrSortRuleIndex(std::vector<uint32_t>& index, int sortChoice,
                     const std::function<double(uint32_t)>& accuracy,
                     const std::function<uint32_t(uint32_t)>& cases) {
    if (index.size() < 2 || sortChoice < 0 || sortChoice > 2) return;
    // Whether position a belongs before position b (strictly higher key).
    const auto before = [&](uint32_t a, uint32_t b) {
        if (sortChoice == 2) return cases(a) > cases(b);
        return accuracy(a) - accuracy(b) > 1e-7;
    };
    if (index.size() > 100) {
        for (const size_t gap : {47u, 23u, 11u, 5u, 2u, 1u}) {
            for (size_t i = gap; i < index.size(); ++i) {
                const uint32_t moving = index[i];
                size_t j = i;
                for (; j >= gap && before(moving, index[j - gap]); j -= gap) index[j] = index[j - gap];
                index[j] = moving;
            }
        }
        return;
    }
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (size_t i = 1; i < index.size(); ++i) {
            if (before(index[i], index[i - 1])) {
                std::swap(index[i], index[i - 1]);
                exchanged = true;
            }
        }
    }
}

CQrRuleWindow QrComputeRuleWindow(int64_t printed, int64_t first, int64_t end, int64_t cap, int64_t length) {
    CQrRuleWindow window;
    const int64_t done = printed != 0 ? printed - first : 0;
    const int64_t skip = printed < first ? first - printed : 0;
    int64_t last = length;
    if (end >= 0 && end - printed <= last) last = end - printed;
    // A negative cap ("all rules") limits nothing.
    if (cap >= 0 && cap - done <= last) last = cap - done;
    if (skip >= last) return window;
    int64_t start = skip;
    if (done == 0) {
        window.setCount = true;
        if (skip == 0) {
            const int64_t back = cap >= 0 ? first - (cap - length) : -1;
            // A start that would fall below the first law is the first law, the end unchanged.
            if (back >= 0) {
                start = back;
                last = static_cast<uint64_t>(last + start) < static_cast<uint64_t>(length) ? last + start
                                                                                           : length;
            }
        }
    }
    window.write = true;
    window.start = start;
    window.last = last;
    return window;
}

// ---- the formula container's pruning and report steps
// ------------------------------------------------------

CQrPrunedLaw QrDescribeForPruning(CQrQuantityLaw& law) {
    CQrPrunedLaw d;
    d.valid = &law.valid;
    d.type = law.GetType();
    d.accLevel = law.accLevel;
    d.conditionField = law.conditionField;
    d.conditionValue = law.conditionValue;
    d.y = law.resultField;
    d.x1 = law.argumentField;
    switch (d.type) {
        case QrLawConstant:
            d.constant = static_cast<CQrConstantLaw&>(law).constantValue;
            break;
        case QrLawLinear:
        case QrLawParabola:
            d.slope = static_cast<CQrLinearLaw&>(law).slope;
            d.intercept = static_cast<CQrLinearLaw&>(law).intercept;
            break;
        default:
            if (QrIsMultiLawType(d.type)) {
                const auto& multi = static_cast<CQrMultiLaw&>(law);
                d.x2 = multi.GetSecondField();
                d.x3 = multi.GetThirdField();
                d.x4 = multi.GetFourthField();
                d.flags1 = static_cast<uint16_t>(multi.GetFirstTermFlags());
                d.flags2 = static_cast<uint16_t>(multi.GetSecondTermFlags());
            }
            break;
    }
    return d;
}

namespace {

CQrQuantityLaw& FormulaLaw(const CQrContainer& container, int i) {
    return *static_cast<CQrQuantityLaw*>(container.GetLaw(i));
}

std::vector<CQrPrunedLaw> DescribeAll(const CQrContainer& container) {
    std::vector<CQrPrunedLaw> laws;
    laws.reserve(static_cast<size_t>(container.GetSize()));
    for (int i = 0; i < container.GetSize(); ++i)
        laws.push_back(QrDescribeForPruning(FormulaLaw(container, i)));
    return laws;
}

}  // namespace

int QrPruneFormulaRules(CQrLawContainer& container, int firstNewLaw, uint32_t minCases,
                        double accuracyLevel) {
    // The new laws end their counting pass; a law that fitted no more records than one value of its result
    // field would have goes at once.
    for (int i = std::max(firstNewLaw, 0); i < container.GetSize(); ++i) {
        CQrQuantityLaw& law = FormulaLaw(container, i);
        if (law.EndPass(2) == 0) return 0;
        if (QrPredictsNoBetterThanConstant(law)) law.valid = 0;
    }

    // Weak laws go; a hyperbola over a field that took one value gives way to a constant law on it. The
    // constant laws added here are looked at in their turn: made in this pass, they have no cases yet and
    // go with the weak laws, so such a hyperbola leaves nothing behind.
    for (int i = 0; i < container.GetSize(); ++i) {
        CQrQuantityLaw& law = FormulaLaw(container, i);
        // A formula kept over all records after it was found under several conditions keeps the accuracy
        // it has there.
        const bool belowLevel = !law.countsEveryRecord && CompareToZero(law.accLevel - accuracyLevel) < 0;
        if (law.valid != 0 && (law.caseCount < minCases || belowLevel)) {
            law.valid = 0;
            continue;
        }
        if (law.GetType() != QrLawHyperb) continue;
        std::unique_ptr<CQrQuantityLaw> constant = static_cast<CQrHyperbLaw&>(law).ReduceToConstant();
        if (constant == nullptr) continue;
        if (container.AddLaw(std::move(constant)) < 1) return 0;
        FormulaLaw(container, i).valid = 0;
    }
    container.RemoveInvalidLaws();
    container.SortByType();

    // Of two neighbours that are the same law the later one goes.
    for (int i = container.GetSize() - 1; i > 0; --i) {
        CQrQuantityLaw& law = FormulaLaw(container, i);
        const CQrQuantityLaw& previous = FormulaLaw(container, i - 1);
        if (law.GetType() <= 32 || previous.GetType() <= 32) break;
        if (law.IsSameLaw(previous)) law.valid = 0;
    }
    container.RemoveInvalidLaws();

    QrApplyDominanceRules(DescribeAll(container));
    container.RemoveInvalidLaws();
    QrDropExplainedThreeFieldLaws(DescribeAll(container));
    container.RemoveInvalidLaws();
    return 1;
}

int QrApplyRulesChoice(CQrContainer& container, int rulesChoice) {
    for (int i = 0; i < container.GetSize(); ++i) {
        CQrLaw& law = *container.GetLaw(i);
        if (law.valid == 0) continue;
        if (rulesChoice == 1 && law.GetExceptionCount() < 1) law.valid = 0;
        if (rulesChoice == 2 && law.GetExceptionCount() >= 1) law.valid = 0;
    }
    return 1;
}

std::vector<int> QrDropRulesExplainedByFormulas(
    const CQrContainer& formulas, CQrContainer& ifThenRules,
    const std::function<bool(CQrLaw&, const CQrFormulaFieldSet&)>& explains,
    const std::function<void(CQrLaw&, std::vector<std::pair<int32_t, int32_t>>&)>& pinnedConditions) {
    // Many formula laws share their fields and condition (a line under many conditions): each field set
    // is offered once, in the order of its first law. The sets of the laws under a condition are kept by
    // that condition, so a rule meets only those whose condition its If part pins.
    std::set<std::tuple<std::vector<uint16_t>, int32_t, int32_t>> seen;
    std::vector<CQrFormulaFieldSet> overAll;
    std::map<std::pair<int32_t, int32_t>, std::vector<CQrFormulaFieldSet>> byCondition;
    // A formula kept over all records in place of its copies under conditions holds under every condition
    // but those it leaves to other formulas: under each it explains what a copy there would.
    struct Merged {
        CQrFormulaFieldSet set;
        const std::vector<std::pair<int32_t, int32_t>>* left;
    };
    std::vector<Merged> merged;
    for (int i = 0; i < formulas.GetSize(); ++i) {
        const CQrQuantityLaw& law = FormulaLaw(formulas, i);
        if (law.valid == 0) continue;
        if (law.countsEveryRecord && law.conditionField == -1) {
            Merged entry{{}, law.leftConditions.get()};
            law.GetFieldIndexes(entry.set.columns);
            if (!entry.set.columns.empty()) merged.push_back(std::move(entry));
        }
        // A law under a condition on its own result field holds because the condition bounds the result:
        // it relates nothing and explains no rule.
        if (law.conditionField != -1 && law.conditionField == QrLawFieldColumn(law.resultField)) continue;
        CQrFormulaFieldSet set;
        law.GetFieldIndexes(set.columns);
        if (set.columns.empty()) continue;
        set.conditionField = law.conditionField;
        set.conditionValue = law.conditionField == -1 ? 0 : law.conditionValue;
        std::vector<uint16_t> key = set.columns;
        std::sort(key.begin(), key.end());
        key.erase(std::unique(key.begin(), key.end()), key.end());
        if (!seen.emplace(std::move(key), set.conditionField, set.conditionValue).second) continue;
        if (set.conditionField == -1)
            overAll.push_back(std::move(set));
        else
            byCondition[{set.conditionField, set.conditionValue}].push_back(std::move(set));
    }
    std::vector<int> dropped;
    std::vector<std::pair<int32_t, int32_t>> pinned;
    for (int k = 0; k < ifThenRules.GetSize(); ++k) {
        CQrLaw& rule = *ifThenRules.GetLaw(k);
        if (rule.valid == 0) continue;
        bool explained = false;
        for (const CQrFormulaFieldSet& set : overAll)
            if ((explained = explains(rule, set))) break;
        if (!explained && (!byCondition.empty() || !merged.empty())) {
            pinned.clear();
            pinnedConditions(rule, pinned);
            for (const auto& condition : pinned) {
                const auto found = byCondition.find(condition);
                if (found != byCondition.end())
                    for (const CQrFormulaFieldSet& set : found->second)
                        if ((explained = explains(rule, set))) break;
                for (size_t m = 0; !explained && m < merged.size(); ++m) {
                    const auto* left = merged[m].left;
                    if (left && std::find(left->begin(), left->end(), condition) != left->end()) continue;
                    CQrFormulaFieldSet set = merged[m].set;
                    set.conditionField = condition.first;
                    set.conditionValue = condition.second;
                    explained = explains(rule, set);
                }
                if (explained) break;
            }
        }
        if (!explained) continue;
        rule.valid = 0;
        dropped.push_back(k);
    }
    return dropped;
}

// ---- the rule index ---------------------------------------------------------------------------------------

void CQrFormulaRuleIndex::Make(const CQrContainer& container, uint32_t first, uint32_t end, int rulesChoice,
                               bool outstandingSearch, CQrHiddenRulesLookup& filter, int sortChoice) {
    m_positions.clear();
    m_positions.reserve(end);  // a memory failure leaves by the memory exception
    m_bBuilt = true;
    if (!outstandingSearch) {
        for (uint32_t i = first; i < end && i < static_cast<uint32_t>(container.GetSize()); ++i) {
            CQrLaw& law = *container.GetLaw(static_cast<int>(i));
            if (rulesChoice == 1 && law.GetExceptionCount() < 1) continue;
            if (law.MatchesFieldFilter(filter)) m_positions.push_back(i);
        }
    }
    QrSortRuleIndex(
        m_positions, sortChoice, [&](uint32_t i) { return container.GetLaw(static_cast<int>(i))->accLevel; },
        [&](uint32_t i) { return container.GetLaw(static_cast<int>(i))->caseCount; });
}

void CQrFormulaRuleIndex::Build(const CQrContainer& container) {
    if (m_bBuilt) return;
    auto* context = dynamic_cast<CQr2InputResult*>(container.context);
    if (context == nullptr) {
        // Without the report settings: every law in container order.
        m_positions.clear();
        for (int i = 0; i < container.GetSize(); ++i) m_positions.push_back(static_cast<uint32_t>(i));
        m_bBuilt = true;
        return;
    }
    Make(container, 0, static_cast<uint32_t>(container.GetSize()), context->DeviationReport().rulesChoice,
         context->HiddenValues().m_nFlags != 0, context->HiddenRules(), context->ReportWords()[kWordSort]);
}

void CQrFormulaRuleIndex::Free() {
    std::vector<uint32_t>().swap(m_positions);
    m_bBuilt = false;
}

// ---- the formula rules section ----------------------------------------------------------------------------

std::string QrFormulaSectionTitle(CQrLawContainer& container) {
    if (container.titlePending == 0) return {};
    container.titlePending = 0;
    return QrLoadString(IDS_QR_FORMULA_RULES);
}

int QrPrintFormulaRules(CQrLawContainer& container, CQrFormulaRuleIndex& index, CQrPrintInfo& target,
                        int cap) {
    auto* context = dynamic_cast<CQr2InputResult*>(container.context);
    const int64_t first = context ? context->ReportWords()[kWordFirstRule] : 0;
    const int64_t end = context ? context->ReportWords()[kWordRuleEnd] : -1;
    const bool charts = context != nullptr && context->ReportWords()[kWordCharts] != 0;
    const int64_t printed = target.GetItemCounter();
    index.Build(container);
    const CQrRuleWindow window = QrComputeRuleWindow(printed, first, end, cap, index.GetLength());
    if (!window.write) return 1;
    if (window.setCount) target.SetItemCounter(static_cast<int32_t>(first));

    container.titlePending = 1;
    const std::string title = container.GetSectionTitle();
    if (!title.empty()) {
        target.BeginHeading();
        target.AppendBreak(1);
        target.AppendBreak(1);
        target.AppendText(title);
        target.AppendBreak(1);
        target.EndHeading();
    }
    for (int64_t i = window.start; i < window.last; ++i) {
        if (target.IsFailed()) return 0;
        CQrLaw* law = container.GetLaw(static_cast<int>(index.GetPosition(static_cast<uint32_t>(i))));
        target.BeginItem(law);
        law->PrintRule(target);
        const uint16_t type = law->GetType();
        if (charts && type >= QrLawHyperb && type <= QrLawParabola) {
            target.AppendBreak(1);
            target.AppendBreak(1);
            target.FlushBlock();
            CZhRulePillarsInfo chart(context, law);
            if (QrPrintRuleGraph(target, chart, law) == 0) return 1;
            if (i + 1 < window.last) {
                target.AppendBreak(1);
                target.FlushBlock();
            }
        }
        target.EndItem();
        target.FlushBlock();
    }
    return 1;
}

int QrPrintFormulaFieldStatistics(CQrPrintInfo& target, const CQrConditionContext& context,
                                  int numericCount) {
    target.SetItemCounter(0);
    if (numericCount == 0) return 1;
    target.BeginHeading();
    target.EndHeading();
    const uint32_t records = context.GetRecordCount();
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const auto* field = dynamic_cast<const CQrQuantityField*>(context.GetFieldAt(i));
        if (field == nullptr || field->GetStorePosition() < 0) continue;
        target.SetPrecision(2).SetFieldWidth(20).SetAlignment(0);
        CColumnString name;
        name.m_nWidth = 20;
        name.m_bRightAlign = false;
        name.AppendAligned(field->GetDisplayName());
        target.AppendCString(name.GetText());
        target.SetFieldWidth(12).SetAlignment(1);
        target.AppendDouble(field->StatisticsOfRecords().m_dMean);
        target.AppendDouble(field->StatisticsOfRecords().m_dDeviation);
        target.AppendDouble(field->StatisticsOfValues().m_dMean);
        target.AppendDouble(field->StatisticsOfValues().m_dDeviation);
        const uint32_t empty = records > field->GetNonEmptyCount() ? records - field->GetNonEmptyCount() : 0;
        target.AppendDouble(records ? empty * 100.0 / records : 0.0);
        target.AppendBreak(1);
    }
    target.Flush();
    return 1;
}
