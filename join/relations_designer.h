// The relations designer's logic without windows: the designer's own list of joins (positions into the join
// model, with the connector segment last drawn for each), the size of a table window, the rows' images, the
// arrangement of the table windows, the connector's path, the click test on connectors, the selection after
// a delete and the drop test of a dragged field. The designer (inputui/ui/relations_designer_wx.h) wires
// window events to these.
//
// Threading: interface thread only (the join model is edited there).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/canvas.h"
#include "join/related_tables.h"

// The middle segment of a join's connector as last drawn, in designer client coordinates.
struct QrJoinSegment {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool drawn = false;
    friend bool operator==(const QrJoinSegment&, const QrJoinSegment&) = default;
};

// The designer's joins: positions into the model (primary table, field, related table, field) with the
// segment each was drawn with. Drawn joins live here until ApplyTo writes them into the model's partners.
class CRelationsIndexList {
public:
    // Every join of the model in its order (tables, fields, partners); segments cleared.
    void BuildFrom(const CSqlRelatedTableList& model);
    // Replaces the model's joins by the entries.
    void ApplyTo(CSqlRelatedTableList& model) const;
    // Whether the field pair is joined in either direction.
    bool Contains(const CRelationsIndex& e) const;
    // Whether any entry joins the two tables (in either direction).
    bool JoinsTables(int table1, int table2) const;
    // Appends a join found by the four names; false (nothing added) when a name is not in the model.
    bool AddByNames(const CSqlRelatedTableList& model, const std::string& primaryTable,
                    const std::string& primaryField, const std::string& relatedTable,
                    const std::string& relatedField);
    void Add(const CRelationsIndex& e);
    void RemoveAt(int i);
    void ReplaceAt(int i, const CRelationsIndex& e);
    void Clear();

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    const CRelationsIndex& GetAt(int i) const { return m_entries[static_cast<size_t>(i)]; }
    QrJoinSegment& Segment(int i) { return m_segments[static_cast<size_t>(i)]; }
    const QrJoinSegment& Segment(int i) const { return m_segments[static_cast<size_t>(i)]; }

private:
    std::vector<CRelationsIndex> m_entries;
    std::vector<QrJoinSegment> m_segments;
};

// The entry built from the four names; all -1 when a name is not in the model.
CRelationsIndex QrRelationsIndexFromNames(const CSqlRelatedTableList& model, const std::string& primaryTable,
                                          const std::string& primaryField, const std::string& relatedTable,
                                          const std::string& relatedField);
// "T.f --> T2.g", the Text View's line of a join; empty for an entry outside the model.
std::string QrJoinText(const CSqlRelatedTableList& model, const CRelationsIndex& e);

// Table-window size: width min(widest field text + 43, 135); height 16 per field + 16 (the height of 20
// fields from 20 on, the rows then scroll), plus the window's height right after it was created.
QrSize QrTableWindowSize(int widestText, int fieldCount, int createdHeight = 1);

// The row image of a field by its SQL type and key flag; 11 for the empty last row.
int QrFieldRowImage(int sqlType, bool key);
constexpr int kQrEmptyRowImage = 11;

// Places table windows in rows within the client width (margins 15) after a stable sort by height, lowest
// first. `order` receives the windows' positions in the sorted order, `positions` the top-left corner of
// each window in that order.
void QrArrangeTables(const std::vector<QrSize>& sizes, int clientWidth, std::vector<int>& order,
                     std::vector<QrPoint>& positions);

// Where a connector meets a table window: the row's y (row top + 8, kept within 0 .. client height - 8),
// 5 pixels left of the row's left edge, and 5 pixels inside the window's right edge; window coordinates.
struct QrRowAnchor {
    int left = 0, right = 0, y = 0;
};
QrRowAnchor QrRowAnchorOf(int rowTop, int rowLeft, int clientHeight, int windowWidth);

// The connector from the primary field's anchor to the related field's anchor (designer coordinates): the
// start, the two outer stub ends (8 pixels out; the middle segment between them) and the end.
// A connector routed around other tables has a lane: from the first stub it runs up (or down) to the
// lane, along it, and back to the second stub.
struct QrConnector {
    QrPoint start, stub1, stub2, end;
    std::optional<int> lane;
};
QrConnector QrConnectorPath(const QrRowAnchor& primary, const QrRowAnchor& related);

// The connector kept clear of the other tables' windows (designer coordinates): when its middle segment
// would pass under one of them, it goes around them all on a lane 8 pixels above the highest window
// between its stubs, or below the lowest when there is no room above (the lane below 0).
QrConnector QrConnectorAround(QrConnector connector, const std::vector<QrRect>& otherTables);

// The segment of the connector that a click selects: its lane when it has one, else its middle segment.
QrJoinSegment QrMiddleSegment(const QrConnector& connector);

// Whether the segment from a to b passes through the rectangle (its inside or its border).
bool QrSegmentCrossesRect(QrPoint a, QrPoint b, const QrRect& rect);

// Whether a click hits the segment: within its x extent and 10 pixels of its y there, or, for a vertical
// segment, 10 pixels of its x and within its y extent.
bool QrSegmentHit(const QrJoinSegment& s, int x, int y);
// The first join whose drawn segment the click hits; -1 when none.
int QrHitJoin(const CRelationsIndexList& index, int x, int y);
// The selection after the join at `removed` was deleted from a list now `newSize` long: the join now at
// that position, else the one before it, else none (-1).
int QrSelectionAfterDelete(int removed, int newSize);

// Whether a field dragged from the source row of one table may be dropped on the target row of another:
// not the same table, not a row outside the fields (the empty last row included), not a pair the designer
// already holds in either direction, and what the model's CanJoin allows (source field as candidate, target
// as primary, no name test) on its current partner lists.
bool QrCanDrop(const CSqlRelatedTableList& model, const CRelationsIndexList& index, int sourceTable,
               int sourceRow, int targetTable, int targetRow);

// Where the user left the table windows, by table name, in designer client coordinates: one store for the
// whole program run, shared by every designer.
struct QrTablePosition {
    std::string name;
    int left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<QrTablePosition>& QrRememberedTablePositions();
// Whether the remembered positions fit the tables: as many entries as names and an entry for every name.
bool QrPositionsMatch(const std::vector<QrTablePosition>& positions, const std::vector<std::string>& names);
