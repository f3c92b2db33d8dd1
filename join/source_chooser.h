// The logic of the "Open Data" chooser, without windows: the abstract data-source entry that every database
// kind implements (its sources, their tables and queries, the fields of each, the join model of a choice),
// the node tree of the chooser's source tree whose children are asked from the entry only when a node is
// first opened, and the chooser's list model (columns and lines of the listed node, the find filter, the
// owner split, ticked and excluded fields, what Open chooses and the join model of the choice).
//
// The windows (inputui/ui/open_data_dlg.h) mirror this model: the tree view implements CQrTreeItems, the
// list control shows CQrChooserModel's columns and lines.
//
// Threading: the interface thread. Exceptions of the entry (database errors, a cancelled login) pass to
// the caller of the operation that caused a fill.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class CSqlRelatedTableList;

// The kind of a column as the chooser shows it.
enum QrSourceColumnKind : int32_t {
    QrColumnYesNo = 0,
    QrColumnNumber = 1,
    QrColumnText = 2,
    QrColumnDate = 3,
    QrColumnOther = 4,
};

struct COrvSQLInputFieldDescription {
    std::string name;
    int32_t kind = QrColumnOther;
};
using COrvSQLInputFieldDescriptionArray = std::vector<COrvSQLInputFieldDescription>;

// String ids of the chooser.
constexpr uint32_t IDS_QR_KIND_BOOLEAN = 61450;  // "Boolean" .. 61454 "Memo"
constexpr uint32_t IDS_QR_DATA_SOURCES_ROOT = 61455;
constexpr uint32_t IDS_QR_COL_DATA_SOURCE = 65054;
constexpr uint32_t IDS_QR_COL_FIELD_NAME = 65055;
constexpr uint32_t IDS_QR_COL_TABLE_QUERY = 65056;
constexpr uint32_t IDS_QR_COL_SCHEMA_OWNER = 65057;
constexpr uint32_t IDS_QR_COL_FIELD_TYPE = 65058;
constexpr uint32_t IDS_QR_FIND_DATA_SOURCE = 65059;
constexpr uint32_t IDS_QR_FIND_FIELD = 65060;
constexpr uint32_t IDS_QR_FIND_TABLE_QUERY = 65061;
constexpr uint32_t IDS_QR_EXCLUDED = 65062;
constexpr uint32_t IDS_QR_COL_CATALOG = 65063;
constexpr uint32_t IDS_QR_TABLE_GONE = 65190;  // "The table or query \"%s\" is no longer in the data source."

// The abstract data-source entry of the chooser.
class COrvSQLSourcesInput {
public:
    COrvSQLSourcesInput() = default;
    explicit COrvSQLSourcesInput(std::vector<std::string> names) : m_sourceNames(std::move(names)) {}
    // From C strings; empty ones are skipped.
    COrvSQLSourcesInput(const char* const* names, int count);
    virtual ~COrvSQLSourcesInput() = default;
    COrvSQLSourcesInput(const COrvSQLSourcesInput&) = delete;
    COrvSQLSourcesInput& operator=(const COrvSQLSourcesInput&) = delete;

    // The name at the index; empty out of range.
    std::string GetSourceName(int index) const;

    virtual int GetSourceCount() const { return static_cast<int>(m_sourceNames.size()); }
    virtual std::string GetConnectString(const std::string& name) const { return name; }
    // The source to preselect; -1 for none.
    virtual int GetCurrentSource() const { return -1; }
    virtual std::vector<std::string> GetTables(int source) = 0;
    virtual std::vector<std::string> GetQueries(int source) = 0;
    virtual COrvSQLInputFieldDescriptionArray GetTableFields(int source, int table) = 0;
    virtual COrvSQLInputFieldDescriptionArray GetQueryFields(int source, int query) = 0;
    virtual void RefreshSources() {}
    // The entry's data-source management (its own window); true when the sources may have changed.
    virtual bool ManageDataSources() { return false; }
    // A new join model of the named tables of the source; null when none can be made.
    virtual std::unique_ptr<CSqlRelatedTableList> CreateRelatedTableList(
        const std::string& source, const std::vector<std::string>& tables, const std::string& connect) = 0;
    // The marks around a table's owner in a displayed table name; unchanged when the entry has none.
    virtual void FormatQualifiedName(std::string& /*prefix*/, std::string& /*suffix*/) const {}

    std::vector<std::string> m_sourceNames;
    std::string m_strDialogTitle;  // empty: the dialog keeps "Open Data"
    std::string m_strRootCaption;  // empty: "Data Sources"
};

// ---- the node tree ----------------------------------------------------------------------------------------

// Node kinds (the kind of the listed lines follows them).
enum QrChooserNodeKind : int {
    QrNodeField = 0,  // also the root and placeholders
    QrNodeQuery = 1,
    QrNodeTable = 2,
    QrNodeDataSource = 3,
};

// Rebuild flags of the tree.
enum : int {
    QrTreeInsertSubtree = 0x1,
    QrTreeExpand = 0x2,
    QrTreeFillAll = 0x4,
    QrTreeFillFirstLevelOnly = 0x8,
    QrTreeRebuildClosed = 3,  // root open, data sources closed
    QrTreeRebuildAll = 7,     // "Expand All"
    QrTreeFillOneLevel = 13,  // a node opened
};

// Image indices of the chooser icons (16 x 16, in this order).
enum : int {
    QrImageRoot = 0,
    QrImageRootOpen = 1,
    QrImageDataSource = 2,
    QrImageDataSourceSelected = 3,
    QrImageQuery = 4,
    QrImageQuerySelected = 5,
    QrImageTable = 6,
    QrImageTableSelected = 7,
    QrImageFolder = 8,
    QrImageFolderOpen = 9,
    QrImageFieldFirst = 10,  // + the field's kind (0 to 4)
    QrImageCount = 15,
};

constexpr int32_t kQrPlaceholderData = INT32_MIN;

class COrvTreeCtrlNode {
public:
    COrvTreeCtrlNode(std::string caption, int image, int selectedImage, int32_t data);
    virtual ~COrvTreeCtrlNode() = default;
    COrvTreeCtrlNode(const COrvTreeCtrlNode&) = delete;
    COrvTreeCtrlNode& operator=(const COrvTreeCtrlNode&) = delete;

    bool HasChildren() const { return !m_children.empty(); }
    virtual int GetNodeKind() const { return QrNodeField; }
    // Fills the children when asked (flag 0x4) and the first child is a placeholder.
    virtual void OnExpand(int /*flags*/) {}

    COrvTreeCtrlNode* FirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    const std::vector<std::unique_ptr<COrvTreeCtrlNode>>& Children() const { return m_children; }
    COrvTreeCtrlNode* Parent() const { return m_parent; }
    bool IsPlaceholder() const { return m_nData < 0; }
    bool FirstChildIsPlaceholder() const { return FirstChild() && FirstChild()->IsPlaceholder(); }
    COrvTreeCtrlNode* AppendChild(std::unique_ptr<COrvTreeCtrlNode> child);
    void AppendPlaceholder();
    void DeleteChildren() { m_children.clear(); }

    std::string m_strCaption;
    int m_nImage;
    int m_nSelectedImage;
    int32_t m_nData;
    void* m_treeItem = nullptr;  // the view's item, once inserted
    int32_t m_nIncluded = 1;     // field nodes: 1 included, 0 excluded by the user

private:
    COrvTreeCtrlNode* m_parent = nullptr;
    std::vector<std::unique_ptr<COrvTreeCtrlNode>> m_children;
};

class CQrOdbcDataSourceNode : public COrvTreeCtrlNode {
public:
    CQrOdbcDataSourceNode(COrvSQLSourcesInput& entry, int source);
    int GetNodeKind() const override { return QrNodeDataSource; }
    void OnExpand(int flags) override;
    int SourceIndex() const { return m_nSource; }

private:
    COrvSQLSourcesInput& m_entry;
    int m_nSource;
};

class CQrODBCTableQueryNode : public COrvTreeCtrlNode {
public:
    CQrODBCTableQueryNode(COrvSQLSourcesInput& entry, int source, int index, std::string caption, int image);
    void OnExpand(int flags) override;
    virtual void FillChildren() = 0;

protected:
    void AppendFields(const COrvSQLInputFieldDescriptionArray& fields);
    COrvSQLSourcesInput& m_entry;
    int m_nSource;
    int m_nIndex;
};

class CQrODBCTableNode : public CQrODBCTableQueryNode {
public:
    CQrODBCTableNode(COrvSQLSourcesInput& entry, int source, int index, std::string caption)
        : CQrODBCTableQueryNode(entry, source, index, std::move(caption), QrImageTable) {}
    int GetNodeKind() const override { return QrNodeTable; }
    void FillChildren() override;
};

class CQrODBCQueryNode : public CQrODBCTableQueryNode {
public:
    CQrODBCQueryNode(COrvSQLSourcesInput& entry, int source, int index, std::string caption)
        : CQrODBCTableQueryNode(entry, source, index, std::move(caption), QrImageQuery) {}
    int GetNodeKind() const override { return QrNodeQuery; }
    void FillChildren() override;
};

// The kind text of a field ("Boolean", "Number", "Quality", "Date", "Memo"), the kind clamped to 0..4.
std::string QrFieldKindText(int32_t kind);
int QrClampFieldKind(int32_t kind);
// A field node's caption: the name directly followed by "(", the kind text and ")".
std::string QrFieldNodeCaption(const COrvSQLInputFieldDescription& field);
// The parts of a field node's caption split at the last "(": the name, and the kind text between that "("
// and the final ")".
void QrSplitFieldCaption(const std::string& caption, std::string& name, std::string& type);

// What the node tree asks of the tree view that shows it.
class CQrTreeItems {
public:
    virtual ~CQrTreeItems() = default;
    virtual void DeleteAllItems() = 0;
    // Appends an item for the node under the parent item (null: the root item); returns its handle.
    virtual void* InsertItem(void* parentItem, const COrvTreeCtrlNode& node) = 0;
    virtual void DeleteItem(void* item) = 0;
    virtual void ExpandItem(void* item) = 0;
};

// The source tree's logic: the node tree of an entry and its mirror in a view.
class CQrSourceTree {
public:
    explicit CQrSourceTree(COrvSQLSourcesInput& entry);

    // The root and one closed data-source node per source of the entry (the old tree is deleted).
    void RebuildNodes();
    // Recreates the view's items from the nodes; 0 without a root.
    int Rebuild(CQrTreeItems& view, int flags);
    // The node's first child, its children made (and inserted one level deep) when it holds a placeholder;
    // while another fill or a rebuild runs, the node is left as it is.
    COrvTreeCtrlNode* EnsureChildren(CQrTreeItems& view, COrvTreeCtrlNode* node);
    // The first node, depth first, whose caption equals the text without regard to case.
    COrvTreeCtrlNode* FindNode(const std::string& text) const;
    // The caption of the nearest data-source node at or above the node; empty when none.
    static std::string FindDataSourceCaption(const COrvTreeCtrlNode* node);
    static COrvTreeCtrlNode* FindDataSourceNode(COrvTreeCtrlNode* node);

    // The view's items are gone (deleted by the view itself): no node keeps the handle of one.
    void ForgetItems() {
        if (m_root) ForgetItems(*m_root);
    }

    COrvTreeCtrlNode* Root() const { return m_root.get(); }
    // A rebuild or a fill runs: the view's selection and expansion events are the tree's own.
    bool IsRebuilding() const { return m_bRebuilding; }
    COrvSQLSourcesInput& Entry() const { return m_entry; }

private:
    // Inserts the node's children (filled as the flags ask) under its item; a failure of the entry is kept
    // in `failure` and the insertion goes on without asking the entry again.
    void InsertChildren(CQrTreeItems& view, void* parentItem, COrvTreeCtrlNode& node, int flags,
                        std::exception_ptr& failure);
    void ExpansionPass(CQrTreeItems& view, COrvTreeCtrlNode& node, int flags);
    static void ForgetItems(COrvTreeCtrlNode& node);

    COrvSQLSourcesInput& m_entry;
    std::unique_ptr<COrvTreeCtrlNode> m_root;
    bool m_bRebuilding = false;
};

// ---- the chooser's list
// ------------------------------------------------------------------------------------

struct QrChooserColumn {
    std::string title;
    int width = 160;
};

struct QrChooserLine {
    COrvTreeCtrlNode* node = nullptr;
    std::string text0;  // the name
    std::string text1;  // the owner, or a field's type text ("Excluded" when unticked)
    int image = 0;
    bool checkable = false;  // a field line
    bool checked = false;
};

// The chooser's state without windows: the listed node, its lines and the choice Open makes.
class CQrChooserModel {
public:
    explicit CQrChooserModel(COrvSQLSourcesInput& entry);

    CQrSourceTree& Tree() { return m_tree; }
    COrvSQLSourcesInput& Entry() { return m_entry; }
    const std::string& QualifierPrefix() const { return m_strPrefix; }
    const std::string& QualifierSuffix() const { return m_strSuffix; }

    // Lists the node's children (made when needed): the list mode follows its first child (-1 without
    // children), the filter is cleared, the "Look in" text follows the node.
    void ShowNode(CQrTreeItems& view, COrvTreeCtrlNode* node);
    // Takes the find edit's text as the filter and refills the lines.
    void SetFilter(const std::string& text);
    void Refill();
    // The list is cleared without a listed node (after a refresh).
    void ClearList();

    // 3 data sources, 2 tables, 1 queries, 0 fields, -1 nothing.
    int ListMode() const { return m_nListMode; }
    COrvTreeCtrlNode* ListedNode() const { return m_pListed; }
    const std::string& LookInText() const { return m_strLookIn; }
    void SetInitialLookIn(std::string text) { m_strInitialLookIn = std::move(text); }
    // The find label's string id (65059 / 65060 / 65061); it follows the listed kind.
    uint32_t FindLabelId() const;
    const std::vector<QrChooserColumn>& Columns() const { return m_columns; }
    const std::vector<QrChooserLine>& Lines() const { return m_lines; }
    // The line to select (a table or query whose fields were listed last); -1 when none.
    int SelectLine() const { return m_nSelectLine; }
    bool MultipleSelection() const { return m_nListMode != QrNodeDataSource; }

    // A field line ticked or unticked: its node follows and, when that line is one of the selected lines,
    // every other selected field line too. Returns the lines that changed.
    std::vector<int> SetIncluded(int line, bool included, const std::vector<int>& selected);

    // Open: true with the choice made (fields of a table or query listed, or selected table and query
    // lines); false when there is no valid choice (the dialog beeps and stays).
    bool Open(const std::vector<int>& selected);
    // At most this many tables may be chosen at once (0: any number).
    void SetMaxTables(int count) { m_nMaxTables = count; }
    // The node to list for "Tables/Queries" and "Fields": from fields up to their data source, else down
    // into the focused line (or the single selected line); null when there is none.
    COrvTreeCtrlNode* LevelTarget(int focused, const std::vector<int>& selected) const;

    // The join model of the choice with the unticked fields removed (and the ";;" mark set); null when the
    // entry made none.
    std::unique_ptr<CSqlRelatedTableList> GetSelectedTables();

    std::string m_strChosenSource;
    std::string m_strChosenConnect;
    std::vector<std::string> m_chosenTables;
    COrvTreeCtrlNode* m_pChosenSourceNode = nullptr;
    bool m_bExpandAll = false;

private:
    void SetColumns();
    void FillLines();
    std::string JoinedName(const QrChooserLine& line) const;
    void ApplyIncluded(QrChooserLine& line, bool included);

    COrvSQLSourcesInput& m_entry;
    CQrSourceTree m_tree;
    std::string m_strPrefix;
    std::string m_strSuffix;
    COrvTreeCtrlNode* m_pListed = nullptr;
    int m_nListMode = -1;
    std::string m_strFilter;  // upper case
    std::string m_strSelectName;
    std::string m_strLookIn;
    std::string m_strInitialLookIn;
    std::vector<QrChooserColumn> m_columns;
    std::vector<QrChooserLine> m_lines;
    int m_nMaxTables = 0;
    int m_nSelectLine = -1;
};
