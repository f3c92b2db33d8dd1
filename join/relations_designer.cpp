/*
 * Keeps an editable list of joins as table and field positions and works out the geometry for
 * showing and picking them. BuildFrom copies the model's joins into the list, edits change only
 * the list, and ApplyTo puts the result back in the model. Beside each entry lies a segment at the
 * same position, so both vectors must grow and shrink together. A line passes from row anchors
 * through QrConnectorPath and QrConnectorAround to QrMiddleSegment, whose result QrHitJoin tests.
 */
#include "join/relations_designer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

bool SamePair(const CRelationsIndex& a, const CRelationsIndex& b) {
    return a.m_nPrimaryTable == b.m_nPrimaryTable && a.m_nPrimaryField == b.m_nPrimaryField &&
           a.m_nRelatedTable == b.m_nRelatedTable && a.m_nRelatedField == b.m_nRelatedField;
}

CRelationsIndex Reversed(const CRelationsIndex& e) {
    return CRelationsIndex(e.m_nRelatedTable, e.m_nRelatedField, e.m_nPrimaryTable, e.m_nPrimaryField);
}

// kStub serves twice: as the length of the level run out of a window, and as the clearance between
// a detour lane and the windows it passes.
constexpr int kMargin = 15;
constexpr int kStub = 8;
constexpr int kHitTolerance = 10;

}  // namespace

// Segments start blank, because lines computed for the earlier entries say nothing about the new
// ones.
void CRelationsIndexList::BuildFrom(const CSqlRelatedTableList& model) {
    m_entries = model.BuildIndex();
    m_segments.assign(m_entries.size(), QrJoinSegment{});
}

// Entries are bare positions, so they mean the same joins only while the model keeps the table and
// field order they were made from.
void CRelationsIndexList::ApplyTo(CSqlRelatedTableList& model) const {
    model.ApplyIndex(m_entries);
}

// Direction is ignored: 0.2 to 1.0 is found when the list holds 1.0 to 0.2.
bool CRelationsIndexList::Contains(const CRelationsIndex& e) const {
    const CRelationsIndex back = Reversed(e);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const CRelationsIndex& x) { return SamePair(x, e) || SamePair(x, back); });
}

bool CRelationsIndexList::JoinsTables(int table1, int table2) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const CRelationsIndex& x) {
        return (x.m_nPrimaryTable == table1 && x.m_nRelatedTable == table2) ||
               (x.m_nPrimaryTable == table2 && x.m_nRelatedTable == table1);
    });
}

bool CRelationsIndexList::AddByNames(const CSqlRelatedTableList& model, const std::string& primaryTable,
                                     const std::string& primaryField, const std::string& relatedTable,
                                     const std::string& relatedField) {
    // A name that is not found yields the default entry, -1 throughout, and the validity test
    // stands between that and the list.
    const CRelationsIndex e =
        QrRelationsIndexFromNames(model, primaryTable, primaryField, relatedTable, relatedField);
    if (!model.IsValidIndex(e)) return false;
    Add(e);
    return true;
}

void CRelationsIndexList::Add(const CRelationsIndex& e) {
    m_entries.push_back(e);
    m_segments.emplace_back();
}

// The index must be in range; later entries move down by one, so a remembered selection has to be
// adjusted (QrSelectionAfterDelete).
void CRelationsIndexList::RemoveAt(int i) {
    m_entries.erase(m_entries.begin() + i);
    m_segments.erase(m_segments.begin() + i);
}

// The old segment traced the replaced join, so it is reset along with the entry.
void CRelationsIndexList::ReplaceAt(int i, const CRelationsIndex& e) {
    m_entries[static_cast<size_t>(i)] = e;
    m_segments[static_cast<size_t>(i)] = QrJoinSegment{};
}

void CRelationsIndexList::Clear() {
    m_entries.clear();
    m_segments.clear();
}

// All four names must resolve; one miss gives the default entry rather than a half-filled one.
CRelationsIndex QrRelationsIndexFromNames(const CSqlRelatedTableList& model, const std::string& primaryTable,
                                          const std::string& primaryField, const std::string& relatedTable,
                                          const std::string& relatedField) {
    const int pt = model.FindTableIndex(primaryTable);
    const int rt = model.FindTableIndex(relatedTable);
    if (pt < 0 || rt < 0) return {};
    const int pf = model.GetTable(pt)->FindFieldIndex(primaryField);
    const int rf = model.GetTable(rt)->FindFieldIndex(relatedField);
    if (pf < 0 || rf < 0) return {};
    return CRelationsIndex(pt, pf, rt, rf);
}

std::string QrJoinText(const CSqlRelatedTableList& model, const CRelationsIndex& e) {
    if (!model.IsValidIndex(e)) return {};
    const CSqlRelatedTable* pt = model.GetTable(e.m_nPrimaryTable);
    const CSqlRelatedTable* rt = model.GetTable(e.m_nRelatedTable);
    return pt->GetName() + "." + pt->GetField(e.m_nPrimaryField)->m_strName + " --> " + rt->GetName() + "." +
           rt->GetField(e.m_nRelatedField)->m_strName;
}

// Each row takes 16 and 16 more are added, so 5 rows give 96 plus createdHeight. Growth stops at
// 20 rows, where the formula itself reaches 336; width stops at 135, reached by a text 92 wide.
QrSize QrTableWindowSize(int widestText, int fieldCount, int createdHeight) {
    const int rows = std::max(0, fieldCount);
    const int height = rows >= 20 ? 336 : 16 * rows + 16;
    return {std::min(widestText + 43, 135), height + createdHeight};
}

// Images come in pairs, the even one plain and the next one for a key: type 4 gives 2, or 3 as a
// key. Types not listed return 8 directly, since that image has no key partner.
int QrFieldRowImage(int sqlType, bool key) {
    int image = 8;
    switch (sqlType) {
        case 1:
        case 12:
            image = 0;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case -6:
            image = 2;
            break;
        case 9:
        case 10:
        case 11:
            image = 6;
            break;
        case -7:
        case -3:
        case -2:
            image = 4;
            break;
        default:
            return 8;
    }
    return key ? image + 1 : image;
}

// Fills rows from the left, lowest windows first. positions[k] belongs to table order[k], not to
// table k.
void QrArrangeTables(const std::vector<QrSize>& sizes, int clientWidth, std::vector<int>& order,
                     std::vector<QrPoint>& positions) {
    order.resize(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps windows of equal height in model order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return sizes[static_cast<size_t>(a)].height < sizes[static_cast<size_t>(b)].height;
    });
    positions.clear();
    int x = 0;
    int y = kMargin;
    int rowHeight = 0;
    for (const int i : order) {
        const QrSize& s = sizes[static_cast<size_t>(i)];
        // The comparison is strict: with clientWidth 300 and two windows 135 wide, the second
        // needs 135 + 150 + 15 = 300 and starts a new row. A window wider than the client area
        // still gets a place, at the left margin.
        if (s.width + x + kMargin < clientWidth) {
            x += kMargin;
        } else {
            y += rowHeight + kMargin;
            rowHeight = 0;
            x = kMargin;
        }
        positions.push_back({x, y});
        x += s.width;
        rowHeight = std::max(rowHeight, s.height);
    }
}

QrRowAnchor QrRowAnchorOf(int rowTop, int rowLeft, int clientHeight, int windowWidth) {
    QrRowAnchor a;
    // The middle of a 16-high row, held within the client area so that the line of a row scrolled
    // out of sight ends at the edge: with clientHeight 200, rowTop 240 gives 192 and rowTop -40
    // gives 0.
    a.y = std::max(0, std::min(rowTop + 8, clientHeight - 8));
    a.left = rowLeft - 5;
    a.right = windowWidth - 5;
    return a;
}

QrConnector QrConnectorPath(const QrRowAnchor& primary, const QrRowAnchor& related) {
    QrConnector c;
    // The line leaves the side facing the other window. With primary.right 130 and related.left
    // 200, the stubs end at 138 and 192. Equal left edges take the other branch.
    if (primary.left < related.left) {
        c.start = {primary.right, primary.y};
        c.stub1 = {primary.right + kStub, primary.y};
        c.stub2 = {related.left - kStub, related.y};
        c.end = {related.left, related.y};
    } else {
        c.start = {primary.left, primary.y};
        c.stub1 = {primary.left - kStub, primary.y};
        c.stub2 = {related.right + kStub, related.y};
        c.end = {related.right, related.y};
    }
    return c;
}

// Touching an edge counts as crossing, and a segment of no length is tested as a point.
bool QrSegmentCrossesRect(QrPoint a, QrPoint b, const QrRect& rect) {
    // Liang-Barsky: the part of the segment's parameter range [0, 1] inside each of the four edges.
    double low = 0.0, high = 1.0;
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(a.x) - rect.left, static_cast<double>(rect.right) - a.x,
                         static_cast<double>(a.y) - rect.top, static_cast<double>(rect.bottom) - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the division is impossible, and the segment is either wholly
        // outside it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // Negative p means the segment enters across this edge, positive that it leaves; once
        // entry comes after exit, nothing lies inside.
        if (p[i] < 0.0) {
            low = std::max(low, t);
        } else {
            high = std::min(high, t);
        }
        if (low > high) return false;
    }
    return true;
}

QrConnector QrConnectorAround(QrConnector c, const std::vector<QrRect>& others) {
    c.lane.reset();
    const bool crosses = std::any_of(others.begin(), others.end(), [&](const QrRect& r) {
        return QrSegmentCrossesRect(c.stub1, c.stub2, r);
    });
    if (!crosses) return c;
    // Every window between the stubs stays clear of the lane, not only the one crossed.
    const int fromX = std::min(c.stub1.x, c.stub2.x), toX = std::max(c.stub1.x, c.stub2.x);
    int top = std::min(c.stub1.y, c.stub2.y), bottom = std::max(c.stub1.y, c.stub2.y);
    for (const QrRect& r : others) {
        if (r.right < fromX || r.left > toX) continue;
        top = std::min(top, r.top);
        bottom = std::max(bottom, r.bottom);
    }
    // The lane runs above unless that would be negative. A top of 40 gives 32; a top of 5 would
    // give -3, so a bottom of 120 gives 128 instead.
    c.lane = top - kStub >= 0 ? top - kStub : bottom + kStub;
    return c;
}

// Only this middle stretch can be hit; the stubs, and the uprights leading to a lane, are left
// out.
QrJoinSegment QrMiddleSegment(const QrConnector& c) {
    if (c.lane) return {c.stub1.x, *c.lane, c.stub2.x, *c.lane, true};
    return {c.stub1.x, c.stub1.y, c.stub2.x, c.stub2.y, true};
}

// The tolerance is vertical, not perpendicular: on a line from (0,0) to (100,100), x 50 hits up to
// y 60. An upright line would divide by zero, so there the tolerance applies to x instead.
bool QrSegmentHit(const QrJoinSegment& s, int x, int y) {
    const double dx = static_cast<double>(s.x2) - s.x1;
    if (std::fabs(dx) > 1e-9) {
        if (x < std::min(s.x1, s.x2) || x > std::max(s.x1, s.x2)) return false;
        const double atX = s.y1 + (static_cast<double>(s.y2) - s.y1) * (x - s.x1) / dx;
        return std::fabs(atX - y) <= kHitTolerance;
    }
    return std::abs(x - s.x1) <= kHitTolerance && y >= std::min(s.y1, s.y2) && y <= std::max(s.y1, s.y2);
}

// Where lines overlap, the join earliest in the list wins.
int QrHitJoin(const CRelationsIndexList& index, int x, int y) {
    for (int i = 0; i < index.GetSize(); ++i)
        if (index.Segment(i).drawn && QrSegmentHit(index.Segment(i), x, y)) return i;
    return -1;
}

// Selects the join that moved into the gap, else the new last one: removing 2 of 0..2 gives 1, and
// removing the only join gives -1.
int QrSelectionAfterDelete(int removed, int newSize) {
    if (removed < newSize) return removed;
    return newSize > 0 ? newSize - 1 : -1;
}

bool QrCanDrop(const CSqlRelatedTableList& model, const CRelationsIndexList& index, int sourceTable,
               int sourceRow, int targetTable, int targetRow) {
    if (sourceTable == targetTable || sourceRow < 0 || targetRow < 0) return false;
    const CRelationsIndex e(sourceTable, sourceRow, targetTable, targetRow);
    // Must precede the GetField calls below, which index without a range check.
    if (!model.IsValidIndex(e)) return false;  // the empty last row, or no such table
    if (index.Contains(e)) return false;
    const CSqlRelatedField& source = *model.GetTable(sourceTable)->GetField(sourceRow);
    const CSqlRelatedField& target = *model.GetTable(targetTable)->GetField(targetRow);
    return model.CanJoin(source, target, false);
}

// One list for the whole process, handed out by reference, so changes outlast the caller; nothing
// here locks it.
std::vector<QrTablePosition>& QrRememberedTablePositions() {
    static std::vector<QrTablePosition> positions;
    return positions;
}

// Order does not matter. Equal counts make the one-way search sufficient, provided the names are
// distinct.
bool QrPositionsMatch(const std::vector<QrTablePosition>& positions, const std::vector<std::string>& names) {
    if (positions.size() != names.size()) return false;
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) {
        return std::any_of(positions.begin(), positions.end(),
                           [&](const QrTablePosition& p) { return p.name == n; });
    });
}
