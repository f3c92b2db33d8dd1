// The chooser's logic without windows (see source_chooser.h).
#include "join/source_chooser.h"

#include <algorithm>
#include <cwctype>
#include <exception>

#include "common/stringtable.h"
#include "common/utf8.h"
#include "join/related_tables.h"

namespace {

// Upper case for the filter: every character the C library knows a capital of.
std::string Upper(const std::string& text) {
    std::u32string wide = Utf8ToU32(text);
    // One character is turned into one character, so a letter whose capital takes two, such as the
    // German sharp s, is not expanded.
    for (char32_t& c : wide) c = static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
    return U32ToUtf8(wide);
}

// Counts without overlap: "a.b.c" holds "." twice. An empty part must be turned away first,
// because the search would then find it at the same place again and never end.
size_t CountOf(const std::string& text, const std::string& part) {
    if (part.empty()) return 0;
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The lengths in bytes are compared first, so the upper case copies are made only for names of
    // equal size.
    return a.size() == b.size() && Upper(a) == Upper(b);
}

// Tests the node before its children and takes the first match. The caller passes `upper` already
// in upper case, which saves folding it again at each node.
COrvTreeCtrlNode* FindDepthFirst(COrvTreeCtrlNode* node, const std::string& upper) {
    if (!node) return nullptr;
    if (Upper(node->m_strCaption) == upper) return node;
    for (const auto& child : node->Children())
        if (COrvTreeCtrlNode* found = FindDepthFirst(child.get(), upper)) return found;
    return nullptr;
}

}  // namespace

// ---- the entry
// ---------------------------------------------------------------------------------------------

COrvSQLSourcesInput::COrvSQLSourcesInput(const char* const* names, int count) {
    // Null and empty names are dropped, so a source's index is its place among the names kept:
    // from "A", "", "B" the source "B" gets index 1.
    for (int i = 0; i < count; ++i)
        if (names[i] && *names[i]) m_sourceNames.emplace_back(names[i]);
}

std::string COrvSQLSourcesInput::GetSourceName(int index) const {
    if (index < 0 || index >= static_cast<int>(m_sourceNames.size())) return {};
    return m_sourceNames[static_cast<size_t>(index)];
}

// ---- nodes
// -------------------------------------------------------------------------------------------------

COrvTreeCtrlNode::COrvTreeCtrlNode(std::string caption, int image, int selectedImage, int32_t data)
    : m_strCaption(std::move(caption)),
      m_nImage(image),
      m_nSelectedImage(selectedImage < 0 ? image : selectedImage),
      m_nData(data) {}

// The parent takes ownership and the returned pointer is only a loan, good until the parent
// deletes its children. The parent link set here is what FindDataSourceNode climbs.
COrvTreeCtrlNode* COrvTreeCtrlNode::AppendChild(std::unique_ptr<COrvTreeCtrlNode> child) {
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

// Stands for children not fetched yet. It lets the node be opened in the view, and its presence is
// what tells OnExpand that the entry still has to be asked.
void COrvTreeCtrlNode::AppendPlaceholder() {
    AppendChild(std::make_unique<COrvTreeCtrlNode>("...", 0, 0, kQrPlaceholderData));
}

CQrOdbcDataSourceNode::CQrOdbcDataSourceNode(COrvSQLSourcesInput& entry, int source)
    : COrvTreeCtrlNode(entry.GetSourceName(source), QrImageDataSource, QrImageDataSourceSelected, 4),
      m_entry(entry),
      m_nSource(source) {}

// Without a fill flag, or once the placeholder is gone, nothing happens, so a filled node keeps
// its children and pointers to them stay good.
void CQrOdbcDataSourceNode::OnExpand(int flags) {
    if (!(flags & QrTreeFillAll) || !FirstChildIsPlaceholder()) return;
    // The entry is asked first: when it throws, the node keeps its placeholder and may be opened again.
    const std::vector<std::string> tables = m_entry.GetTables(m_nSource);
    const std::vector<std::string> queries = m_entry.GetQueries(m_nSource);
    DeleteChildren();
    // The index given to each node is its place in the entry's own list, not among the children.
    // With three tables, the first query is child 3 but has index 0, and GetQueryFields is later
    // called with that 0.
    for (size_t i = 0; i < tables.size(); ++i)
        AppendChild(std::make_unique<CQrODBCTableNode>(m_entry, m_nSource, static_cast<int>(i), tables[i]))
            ->AppendPlaceholder();
    for (size_t i = 0; i < queries.size(); ++i)
        AppendChild(std::make_unique<CQrODBCQueryNode>(m_entry, m_nSource, static_cast<int>(i), queries[i]))
            ->AppendPlaceholder();
}

// The image for the selected state must directly follow the normal one in the image list.
CQrODBCTableQueryNode::CQrODBCTableQueryNode(COrvSQLSourcesInput& entry, int source, int index,
                                             std::string caption, int image)
    : COrvTreeCtrlNode(std::move(caption), image, image + 1, 4),
      m_entry(entry),
      m_nSource(source),
      m_nIndex(index) {}

void CQrODBCTableQueryNode::OnExpand(int flags) {
    if ((flags & QrTreeFillAll) && FirstChildIsPlaceholder()) FillChildren();
}

void CQrODBCTableQueryNode::AppendFields(const COrvSQLInputFieldDescriptionArray& fields) {
    DeleteChildren();
    for (const COrvSQLInputFieldDescription& field : fields) {
        // The clamped kind keeps the image number within the run of field images. Field nodes get
        // no placeholder, as there is nothing below them to fetch.
        const int image = QrImageFieldFirst + QrClampFieldKind(field.kind);
        AppendChild(std::make_unique<COrvTreeCtrlNode>(QrFieldNodeCaption(field), image, image, 0));
    }
}

void CQrODBCTableNode::FillChildren() {
    // The fields are fetched before AppendFields is entered and deletes the placeholder. If the
    // entry throws, the node is unchanged and can be opened again.
    AppendFields(m_entry.GetTableFields(m_nSource, m_nIndex));
}

void CQrODBCQueryNode::FillChildren() {
    AppendFields(m_entry.GetQueryFields(m_nSource, m_nIndex));
}

// A kind below the range counts as QrColumnYesNo and one above it as QrColumnOther, so image
// numbers and string ids computed from it stay in range.
int QrClampFieldKind(int32_t kind) {
    return std::clamp<int32_t>(kind, QrColumnYesNo, QrColumnOther);
}

std::string QrFieldKindText(int32_t kind) {
    // Needs the kind strings to have consecutive ids in the order of the kinds.
    return QrLoadString(IDS_QR_KIND_BOOLEAN + static_cast<uint32_t>(QrClampFieldKind(kind)));
}

std::string QrFieldNodeCaption(const COrvSQLInputFieldDescription& field) {
    // The field node keeps its type nowhere but in this caption; QrSplitFieldCaption takes it
    // apart again, so the two must change together.
    return field.name + "(" + QrFieldKindText(field.kind) + ")";
}

void QrSplitFieldCaption(const std::string& caption, std::string& name, std::string& type) {
    // The last parenthesis is the one that counts, so a name may hold its own: "Price(net)(Text)"
    // gives "Price(net)" and "Text". This needs kind texts without an opening parenthesis.
    const size_t open = caption.rfind('(');
    if (open == std::string::npos) {
        name = caption;
        type.clear();
        return;
    }
    name = caption.substr(0, open);
    type = caption.substr(open + 1);
    if (!type.empty() && type.back() == ')') type.pop_back();
}

// ---- the tree
// ----------------------------------------------------------------------------------------------

CQrSourceTree::CQrSourceTree(COrvSQLSourcesInput& entry) : m_entry(entry) {
    RebuildNodes();
}

// Deletes the whole old tree, so node pointers taken earlier must not be used afterwards. No
// source is asked for its tables here; each gets a placeholder instead.
void CQrSourceTree::RebuildNodes() {
    m_root.reset();
    // A caption set by the entry wins; the default is written back into the entry.
    if (m_entry.m_strRootCaption.empty()) m_entry.m_strRootCaption = QrLoadString(IDS_QR_DATA_SOURCES_ROOT);
    m_root = std::make_unique<COrvTreeCtrlNode>(m_entry.m_strRootCaption, QrImageRoot, QrImageRootOpen, 2);
    for (int i = 0; i < m_entry.GetSourceCount(); ++i)
        m_root->AppendChild(std::make_unique<CQrOdbcDataSourceNode>(m_entry, i))->AppendPlaceholder();
}

int CQrSourceTree::Rebuild(CQrTreeItems& view, int flags) {
    // Clears the flag on every way out, the rethrow below included. While it is set,
    // EnsureChildren fills nothing, so view events handled during the rebuild cannot change nodes
    // being inserted.
    struct Rebuilding {
        bool& flag;
        explicit Rebuilding(bool& f) : flag(f) { flag = true; }
        ~Rebuilding() { flag = false; }
    } rebuilding(m_bRebuilding);
    view.DeleteAllItems();
    if (!m_root) return 0;
    // The old item handles went with DeleteAllItems. Clearing them also makes EnsureChildren leave
    // a node alone until it has its new item.
    ForgetItems(*m_root);
    m_root->m_treeItem = view.InsertItem(nullptr, *m_root);
    // A node whose entry fails keeps its placeholder; the rest of the tree is still inserted, and the
    // failure is passed on once every node has its item.
    std::exception_ptr failure;
    InsertChildren(view, m_root->m_treeItem, *m_root, flags, failure);
    // Runs after all insertions, so the items to expand already have their children's items below
    // them.
    ExpansionPass(view, *m_root, flags);
    if (failure) std::rethrow_exception(failure);
    return 1;
}

void CQrSourceTree::ForgetItems(COrvTreeCtrlNode& node) {
    node.m_treeItem = nullptr;
    for (const auto& child : node.Children()) ForgetItems(*child);
}

void CQrSourceTree::InsertChildren(CQrTreeItems& view, void* parentItem, COrvTreeCtrlNode& node, int flags,
                                   std::exception_ptr& failure) {
    // After a failure the entry is asked no more (another source would ask for its login again): the nodes
    // left are inserted as they stand.
    if (!failure) {
        try {
            node.OnExpand(flags);
        } catch (...) {
            // Kept as an exception_ptr so that the caller gets the entry's own exception type when
            // it is thrown again.
            failure = std::current_exception();
        }
    }
    // All children of a node get their items before the descent into the first of them, as each
    // child's item is the parent for the next level.
    for (const auto& child : node.Children()) child->m_treeItem = view.InsertItem(parentItem, *child);
    if (!(flags & QrTreeInsertSubtree)) return;
    // With QrTreeFillFirstLevelOnly, only the node of the outermost call may be filled. The fill
    // bits are taken off for the levels below, which go in with their placeholders.
    const int below = (flags & QrTreeFillFirstLevelOnly) ? (flags & ~QrTreeFillAll) : flags;
    for (const auto& child : node.Children()) InsertChildren(view, child->m_treeItem, *child, below, failure);
}

// Expands the items only: every node was filled (and its children inserted) by InsertChildren, and a node
// filled here would have children without items.
void CQrSourceTree::ExpansionPass(CQrTreeItems& view, COrvTreeCtrlNode& node, int flags) {
    // The root is made with data 2 and so opens whenever expanding is asked for; sources, tables
    // and queries carry 4 and open only when a fill flag is given too.
    if ((flags & QrTreeExpand) && ((node.m_nData & 0x2) || (flags & QrTreeFillAll)) && node.HasChildren())
        view.ExpandItem(node.m_treeItem);
    if (!(flags & QrTreeInsertSubtree)) return;
    for (const auto& child : node.Children()) ExpansionPass(view, *child, flags);
}

// Returns the node's first child after filling it if need be. The result is null for a node
// without children, and may still be the placeholder when filling was not possible.
COrvTreeCtrlNode* CQrSourceTree::EnsureChildren(CQrTreeItems& view, COrvTreeCtrlNode* node) {
    if (!node) return nullptr;
    COrvTreeCtrlNode* first = node->FirstChild();
    // A node is filled once, and not while another fill or a rebuild runs (events handled while the entry
    // is asked, under a login prompt, must not fill a node twice or replace nodes being inserted), nor
    // before it has an item of its own to insert its children under.
    if (!first || !first->IsPlaceholder() || m_bRebuilding || !node->m_treeItem) return first;
    struct Rebuilding {
        bool& flag;
        explicit Rebuilding(bool& f) : flag(f) { flag = true; }
        ~Rebuilding() { flag = false; }
    } rebuilding(m_bRebuilding);
    // The entry is asked before the placeholder's item goes, so a failure leaves the node as it was.
    void* placeholderItem = first->m_treeItem;
    // Filling deletes the placeholder node, so `first` must not be used from here on; its item
    // handle was saved above for that reason.
    node->OnExpand(QrTreeFillOneLevel);
    // Whether the node was filled is told by its first child, never by that child's address: the new
    // first child may be made in the storage of the placeholder just deleted.
    if (node->FirstChildIsPlaceholder()) return node->FirstChild();
    if (placeholderItem) view.DeleteItem(placeholderItem);
    std::exception_ptr failure;
    // The node's second OnExpand does nothing, since its placeholder is gone; the call is there to
    // insert the items of the new children.
    InsertChildren(view, node->m_treeItem, *node, QrTreeFillOneLevel, failure);
    if (failure) std::rethrow_exception(failure);
    return node->FirstChild();
}

// Ignores case and searches the nodes that exist now: tables of a source not opened yet are not
// found. Of equal captions the first in depth-first order wins.
COrvTreeCtrlNode* CQrSourceTree::FindNode(const std::string& text) const {
    return FindDepthFirst(m_root.get(), Upper(text));
}

// The node itself counts as well as its ancestors. Null comes back when the walk runs past the
// root, or for a null start.
COrvTreeCtrlNode* CQrSourceTree::FindDataSourceNode(COrvTreeCtrlNode* node) {
    for (; node; node = node->Parent())
        if (node->GetNodeKind() == QrNodeDataSource) return node;
    return nullptr;
}

std::string CQrSourceTree::FindDataSourceCaption(const COrvTreeCtrlNode* node) {
    // The const_cast only lets the two functions share one walk; nothing is changed through it.
    const COrvTreeCtrlNode* found = FindDataSourceNode(const_cast<COrvTreeCtrlNode*>(node));
    return found ? found->m_strCaption : std::string();
}

// ---- the list
// ----------------------------------------------------------------------------------------------

CQrChooserModel::CQrChooserModel(COrvSQLSourcesInput& entry) : m_entry(entry), m_tree(entry) {
    // The prefix and suffix are read once. FillLines uses them to split a caption into two
    // columns, and JoinedName to put it together again.
    m_entry.FormatQualifiedName(m_strPrefix, m_strSuffix);
}

void CQrChooserModel::ShowNode(CQrTreeItems& view, COrvTreeCtrlNode* node) {
    if (!node) return;
    // Comes before any member is changed: if the entry throws, the list still shows the node it
    // showed before.
    COrvTreeCtrlNode* first = m_tree.EnsureChildren(view, node);
    m_pListed = node;
    // The kind of the first child decides for the whole list; -1 means there is nothing to list.
    m_nListMode = first ? first->GetNodeKind() : -1;
    const std::string& caption = node->m_strCaption;
    if (caption.empty())
        m_strLookIn = m_strInitialLookIn;
    else if (QrUtf8Length(caption) == 1)
        m_strLookIn.clear();
    else
        m_strLookIn = caption;
    m_strFilter.clear();
    // The lines are filled with the name remembered from the fields listed before (their table is
    // selected), then the name follows the new listing.
    Refill();
    // Going into table "Orders" stores "Orders" here. When its source is listed next, Refill above
    // marks the line with that caption in m_nSelectLine, and this line then clears the name.
    m_strSelectName = m_nListMode == QrNodeField ? m_strLookIn : std::string();
}

// m_pListed and the lines hold bare pointers into the tree; after this the list refers to no node.
void CQrChooserModel::ClearList() {
    m_pListed = nullptr;
    m_nListMode = -1;
    m_strLookIn.clear();
    m_lines.clear();
    m_columns.clear();
}

void CQrChooserModel::SetFilter(const std::string& text) {
    // Folded once here, while FillLines folds each caption. Check marks outlast the refill because
    // they are kept in the nodes.
    m_strFilter = Upper(text);
    Refill();
}

void CQrChooserModel::Refill() {
    SetColumns();
    FillLines();
}

uint32_t CQrChooserModel::FindLabelId() const {
    switch (m_nListMode) {
        case QrNodeDataSource:
            return IDS_QR_FIND_DATA_SOURCE;
        case QrNodeField:
            return IDS_QR_FIND_FIELD;
        default:
            return IDS_QR_FIND_TABLE_QUERY;
    }
}

void CQrChooserModel::SetColumns() {
    m_columns.clear();
    if (!m_pListed || m_nListMode < 0) return;
    const COrvTreeCtrlNode* first = m_pListed->FirstChild();
    const std::string firstCaption = first ? first->m_strCaption : std::string();
    // Only the first child's caption is examined, and the columns chosen from it serve all lines.
    const bool qualified = !m_strPrefix.empty() && firstCaption.find(m_strPrefix) != std::string::npos;
    switch (m_nListMode) {
        case QrNodeDataSource:
            // With "." as prefix, "Sales" gives one column, "Sales.Main" gives catalog and data
            // source, and "a.b.c", with two prefixes, gives the owner column and a joint one.
            if (!qualified) {
                m_columns.push_back({QrLoadString(IDS_QR_COL_DATA_SOURCE), 160});
            } else if (CountOf(firstCaption, m_strPrefix) == 1) {
                m_columns.push_back({QrLoadString(IDS_QR_COL_CATALOG), 125});
                m_columns.push_back({QrLoadString(IDS_QR_COL_DATA_SOURCE), 75});
            } else {
                m_columns.push_back({QrLoadString(IDS_QR_COL_SCHEMA_OWNER), 125});
                m_columns.push_back(
                    {QrLoadString(IDS_QR_COL_CATALOG) + m_strPrefix + QrLoadString(IDS_QR_COL_DATA_SOURCE),
                     75});
            }
            break;
        case QrNodeField:
            m_columns.push_back({QrLoadString(IDS_QR_COL_FIELD_NAME), 125});
            m_columns.push_back({QrLoadString(IDS_QR_COL_FIELD_TYPE), 75});
            break;
        default:
            m_columns.push_back({QrLoadString(IDS_QR_COL_TABLE_QUERY), 160});
            if (qualified) m_columns.push_back({QrLoadString(IDS_QR_COL_SCHEMA_OWNER), 75});
            break;
    }
}

void CQrChooserModel::FillLines() {
    m_lines.clear();
    m_nSelectLine = -1;
    if (!m_pListed || m_nListMode < 0) return;
    for (const auto& child : m_pListed->Children()) {
        // A node whose fill failed still has its placeholder and therefore shows no lines.
        if (child->IsPlaceholder()) continue;
        const std::string& caption = child->m_strCaption;
        // The whole caption is searched, so for fields the filter also matches the type text in
        // parentheses, even where the column shows the excluded text.
        if (!m_strFilter.empty() && Upper(caption).find(m_strFilter) == std::string::npos) continue;
        QrChooserLine line;
        line.node = child.get();
        line.image = child->m_nImage;
        if (child->GetNodeKind() == QrNodeField && m_nListMode == QrNodeField) {
            QrSplitFieldCaption(caption, line.text0, line.text1);
            line.checkable = true;
            line.checked = child->m_nIncluded != 0;
            if (!line.checked) line.text1 = QrLoadString(IDS_QR_EXCLUDED);
        } else {
            // Splits at the first prefix. With prefix " (" and suffix ")", "Orders (dbo)" becomes
            // "Orders" and "dbo"; with "." and no suffix, "a.b.c" becomes "a" and "b.c".
            const size_t at = m_strPrefix.empty() ? std::string::npos : caption.find(m_strPrefix);
            if (at == std::string::npos) {
                line.text0 = caption;
            } else {
                line.text0 = caption.substr(0, at);
                std::string owner = caption.substr(at + m_strPrefix.size());
                // The suffix is cut only if the text really ends with it. The length test must
                // come first, as the unsigned subtraction after it would otherwise wrap around.
                if (!m_strSuffix.empty() && owner.size() >= m_strSuffix.size() &&
                    owner.compare(owner.size() - m_strSuffix.size(), m_strSuffix.size(), m_strSuffix) == 0)
                    owner.resize(owner.size() - m_strSuffix.size());
                line.text1 = owner;
            }
        }
        // The size before the push is the number of the line being added, so m_nSelectLine counts
        // shown lines, not children. The first match is kept.
        if (m_nSelectLine < 0 && !m_strSelectName.empty() && m_nListMode != QrNodeField &&
            caption == m_strSelectName)
            m_nSelectLine = static_cast<int>(m_lines.size());
        m_lines.push_back(std::move(line));
    }
}

// Changes line and node together: the node's m_nIncluded lasts beyond this listing and is what
// GetSelectedTables reads. The type text is taken from the caption again, because the excluded
// text had replaced it.
void CQrChooserModel::ApplyIncluded(QrChooserLine& line, bool included) {
    line.checked = included;
    line.node->m_nIncluded = included ? 1 : 0;
    std::string name;
    QrSplitFieldCaption(line.node->m_strCaption, name, line.text1);
    if (!included) line.text1 = QrLoadString(IDS_QR_EXCLUDED);
}

std::vector<int> CQrChooserModel::SetIncluded(int line, bool included, const std::vector<int>& selected) {
    std::vector<int> changed;
    const int kind = m_pListed ? m_pListed->GetNodeKind() : -1;
    if (m_nListMode != QrNodeField || (kind != QrNodeTable && kind != QrNodeQuery)) return changed;
    if (line < 0 || line >= static_cast<int>(m_lines.size()) || !m_lines[static_cast<size_t>(line)].checkable)
        return changed;
    const auto apply = [&](int i) {
        QrChooserLine& l = m_lines[static_cast<size_t>(i)];
        // A line already in the wanted state is not reported, so a position that occurs twice in
        // `selected` appears once in the result.
        if (l.checked == included && (l.node->m_nIncluded != 0) == included) return;
        ApplyIncluded(l, included);
        changed.push_back(i);
    };
    apply(line);
    if (std::find(selected.begin(), selected.end(), line) != selected.end())
        for (int i : selected)
            if (i != line && i >= 0 && i < static_cast<int>(m_lines.size())) apply(i);
    return changed;
}

// Reverses the split made in FillLines, so "Orders" and "dbo" become the full name again. A line
// without a second part is returned as it is.
std::string CQrChooserModel::JoinedName(const QrChooserLine& line) const {
    if (line.text1.empty()) return line.text0;
    return line.text0 + m_strPrefix + line.text1 + m_strSuffix;
}

bool CQrChooserModel::Open(const std::vector<int>& selected) {
    // Cleared before any test, so a refused call leaves nothing of an earlier choice behind.
    m_strChosenSource.clear();
    m_strChosenConnect.clear();
    m_chosenTables.clear();
    m_pChosenSourceNode = nullptr;
    if (!m_pListed) return false;
    COrvTreeCtrlNode* source = nullptr;
    const int listedKind = m_pListed->GetNodeKind();
    // While fields are listed, the listed table or query itself is the choice, under its full
    // caption, and `selected` is ignored.
    if (m_nListMode == QrNodeField) {
        if (listedKind != QrNodeTable && listedKind != QrNodeQuery) return false;
        source = CQrSourceTree::FindDataSourceNode(m_pListed);
        if (!source) return false;
        m_chosenTables.push_back(m_pListed->m_strCaption);
    } else if ((m_nListMode == QrNodeTable || m_nListMode == QrNodeQuery) && !selected.empty()) {
        // A limit of 0 or less means no limit. All selected positions count towards it, even those
        // outside the list that the loop below skips.
        if (m_nMaxTables > 0 && static_cast<int>(selected.size()) > m_nMaxTables) return false;
        for (int i : selected)
            if (i >= 0 && i < static_cast<int>(m_lines.size()))
                m_chosenTables.push_back(JoinedName(m_lines[static_cast<size_t>(i)]));
        source = CQrSourceTree::FindDataSourceNode(m_pListed);
        if (m_chosenTables.empty() || !source) {
            m_chosenTables.clear();
            return false;
        }
    } else {
        return false;
    }
    m_pChosenSourceNode = source;
    m_strChosenSource = source->m_strCaption;
    m_strChosenConnect = m_entry.GetConnectString(m_strChosenSource);
    return true;
}

// A field list leads to its data source, whatever is focused. Otherwise the focused line decides,
// or the selected one when nothing has the focus and exactly one line is selected.
COrvTreeCtrlNode* CQrChooserModel::LevelTarget(int focused, const std::vector<int>& selected) const {
    if (!m_pListed) return nullptr;
    if (m_nListMode == QrNodeField) return CQrSourceTree::FindDataSourceNode(m_pListed);
    int line = focused;
    if (line < 0 && selected.size() == 1) line = selected.front();
    if (line < 0 || line >= static_cast<int>(m_lines.size())) return nullptr;
    COrvTreeCtrlNode* node = m_lines[static_cast<size_t>(line)].node;
    return node->GetNodeKind() == QrNodeField ? nullptr : node;
}

// Works on what the last successful Open stored, so Open must come first. The entry makes the
// list, and the fields the user unchecked are then taken out of it.
std::unique_ptr<CSqlRelatedTableList> CQrChooserModel::GetSelectedTables() {
    std::unique_ptr<CSqlRelatedTableList> list =
        m_entry.CreateRelatedTableList(m_strChosenSource, m_chosenTables, m_strChosenConnect);
    if (!list || !m_pChosenSourceNode) return list;
    for (int t = 0; t < list->GetTableCount(); ++t) {
        CSqlRelatedTable* table = list->GetTable(t);
        const COrvTreeCtrlNode* tableNode = nullptr;
        // Exact and case-blind matches are tested together, so the first child that fits either
        // way is taken.
        for (const auto& child : m_pChosenSourceNode->Children()) {
            const int kind = child->GetNodeKind();
            if ((kind == QrNodeTable || kind == QrNodeQuery) &&
                (child->m_strCaption == table->GetName() ||
                 EqualNoCase(child->m_strCaption, table->GetName()))) {
                tableNode = child.get();
                break;
            }
        }
        // A table with no matching node keeps all its fields.
        if (!tableNode) continue;
        for (const auto& field : tableNode->Children()) {
            // A placeholder means this table's fields were never fetched, so none can have been
            // unchecked.
            if (field->IsPlaceholder()) break;
            if (field->m_nIncluded) continue;
            std::string name, type;
            QrSplitFieldCaption(field->m_strCaption, name, type);
            if (CSqlRelatedField* f = table->FindField(name)) {
                list->RemoveField(f);
                // Set only when a field was really removed; a list from which nothing was taken
                // keeps its marker as it was.
                list->m_strExcludedMarker = ";;";
            }
        }
    }
    return list;
}
