#include "laws/formula_pruning.h"

#include <algorithm>
#include <cmath>

#include "laws/law_types.h"
#include "model/field.h"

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

void LinearRule(const Laws& laws, size_t i) {
    const CQrPrunedLaw& l = laws[i];
    if (l.accLevel > 0.99) return;
    double e1 = 0, e2 = 0;
    const auto previous = [](size_t& k) { return k-- > 0; };
    if (FindConstantShares(laws, l, i, previous, e1, e2) && e1 * e2 < 1 - l.accLevel) l.Drop();
}

void ParabolaRule(const Laws& laws, size_t i) {
    const CQrPrunedLaw& l = laws[i];
    for (size_t k = i; k-- > 0 && l.IsValid();) {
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
bool HasAmaFurtherBack(const Laws& laws, size_t before, const CQrPrunedLaw& l, const CQrField* z,
                       const CQrField* u, const CQrField* v, double level) {
    for (size_t k = before; k-- > 0;) {
        const CQrPrunedLaw& x = laws[k];
        if (x.type != QrLawMultiAMA || !x.IsValid() || !BothSingle(x) || !x.SameCondition(l) || x.y != z)
            continue;
        if (((x.x1 == u && x.x3 == v) || (x.x1 == v && x.x3 == u)) && x.accLevel >= level) return true;
    }
    return false;
}

bool MmaRule(const Laws& laws, size_t i, size_t k) {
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
                if (HasAmaFurtherBack(laws, k, l, a, u, v, l.accLevel)) {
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
        if (HasAmaFurtherBack(laws, k, l, z, u, v, h->accLevel)) {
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

// Scans backward from L, applying `rule` to each earlier law of the same condition until L is dropped.
template <typename Rule>
void ScanBackward(const Laws& laws, size_t i, Rule rule) {
    const CQrPrunedLaw& l = laws[i];
    for (size_t k = i; k-- > 0 && l.IsValid();) {
        if (!laws[k].SameCondition(l)) continue;
        rule(k);
    }
}

}  // namespace

bool CQrPrunedLaw::IsIdentityLine() const {
    return type == QrLawLinear && slope == 1 && intercept == 0;
}

void QrApplyDominanceRules(const Laws& laws) {
    for (size_t i = laws.size(); i-- > 0;) {
        const CQrPrunedLaw& l = laws[i];
        if (!l.IsValid()) continue;
        switch (l.type) {
            case QrLawHyperb:
                HyperbolaRule(laws, i);
                break;
            case QrLawLinear:
                LinearRule(laws, i);
                break;
            case QrLawParabola:
                ParabolaRule(laws, i);
                break;
            case QrLawMultiSAS:
            case QrLawMultiASM:
            case QrLawMultiMDM:
                ScanBackward(laws, i, [&](size_t k) { SasAsmMdmRule(l, laws[k]); });
                break;
            case QrLawMultiAMA:
                ScanBackward(laws, i, [&](size_t k) { AmaRule(l, laws[k]); });
                break;
            case QrLawMultiMMA:
                ScanBackward(laws, i, [&](size_t k) { MmaRule(laws, i, k); });
                break;
            case QrLawMultiMDA:
                ScanBackward(laws, i, [&](size_t k) { MdaRule(l, laws[k]); });
                break;
            case QrLawMultiAD2:
            case QrLawMultiSqrtM:
                if (!BothSingle(l)) break;
                ScanBackward(laws, i, [&](size_t k) {
                    const CQrPrunedLaw& w = laws[k];
                    if (w.IsIdentityLine() && Among(w.y, {l.x1, l.x3, l.y}) && Among(w.x1, {l.x1, l.x3, l.y}))
                        l.Drop();
                });
                break;
            case QrLawMultiSqrtMD:
                ScanBackward(laws, i, [&](size_t k) { SqrtMdRule(l, laws[k]); });
                break;
            default:
                break;
        }
    }
}

bool QrIsExplainedPair(const Laws& laws, const CQrField* f, const CQrField* g) {
    const CQrPrunedLaw* cf = nullptr;
    const CQrPrunedLaw* cg = nullptr;
    for (const CQrPrunedLaw& c : laws) {
        if (c.type != QrLawConstant) continue;
        if (cf == nullptr && c.y == f) cf = &c;
        if (cg == nullptr && c.y == g) cg = &c;
    }
    if (cf != nullptr && cg != nullptr && std::fabs(cf->constant - cg->constant) <= 1e-7) return true;
    for (const CQrPrunedLaw& line : laws) {
        if (line.type != QrLawLinear) continue;
        const bool between = (line.y == f && line.x1 == g) || (line.y == g && line.x1 == f);
        if (between && (line.slope == 1 || line.intercept == 0)) return true;
    }
    return false;
}

void QrDropExplainedThreeFieldLaws(const Laws& laws) {
    const auto isDate = [](const CQrField* f) { return f != nullptr && f->IsDate(); };
    for (size_t i = laws.size(); i-- > 0;) {
        const CQrPrunedLaw& l = laws[i];
        if (l.type == QrLawMultiSAS && !l.FirstSingle()) {
            if (QrIsExplainedPair(laws, l.x1, l.x3) || QrIsExplainedPair(laws, l.x2, l.x3)) l.Drop();
        } else if (l.type == QrLawMultiMDA) {
            if (!l.FirstSingle() && l.SecondSingle() &&
                (QrIsExplainedPair(laws, l.x1, l.x3) || QrIsExplainedPair(laws, l.x2, l.x3)))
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
