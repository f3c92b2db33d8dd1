// The chooser's logic without windows: the source tree filled on demand, its rebuild flags, the list's
// columns and lines (owner split, filter, field captions, ticks) and what Open and GetSelectedTables give.
#include "join/source_chooser.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "join/related_tables.h"

namespace {

// An entry over fixed sources; it counts what it is asked.
class FakeEntry : public COrvSQLSourcesInput {
public:
    // The field lists run parallel to the names: tableFields[i] belongs to tables[i], and
    // queryFields[i] to queries[i]. The getters index them without a check, so a test that opens a
    // table or query must fill both; one that stops at the table level may leave the fields out.
    struct Source {
        std::vector<std::string> tables, queries;
        std::vector<COrvSQLInputFieldDescriptionArray> tableFields, queryFields;
    };
    explicit FakeEntry(std::vector<std::string> names) : COrvSQLSourcesInput(std::move(names)) {}

    // The call is recorded before the hook runs and before the refusal, so a failed or nested
    // question still appears in the log. Looking up a source that the test has not set creates an
    // empty one, with no tables and no queries.
    std::vector<std::string> GetTables(int s) override {
        calls.push_back("tables " + std::to_string(s));
        if (whileAsked) whileAsked();
        if (s == refusing) throw std::runtime_error("refused");
        return sources[s].tables;
    }
    std::vector<std::string> GetQueries(int s) override {
        calls.push_back("queries " + std::to_string(s));
        return sources[s].queries;
    }
    COrvSQLInputFieldDescriptionArray GetTableFields(int s, int t) override {
        calls.push_back("table fields " + std::to_string(s) + " " + std::to_string(t));
        return sources[s].tableFields[static_cast<size_t>(t)];
    }
    COrvSQLInputFieldDescriptionArray GetQueryFields(int s, int q) override {
        calls.push_back("query fields " + std::to_string(s) + " " + std::to_string(q));
        return sources[s].queryFields[static_cast<size_t>(q)];
    }
    // The fields come from source 0 whatever name is passed, so this fits only tests with one
    // source. Every field gets type 1 regardless of its kind, and a table name that is not found
    // gives a table without fields.
    std::unique_ptr<CSqlRelatedTableList> CreateRelatedTableList(const std::string& source,
                                                                 const std::vector<std::string>& tables,
                                                                 const std::string& connect) override {
        auto list = std::make_unique<CSqlRelatedTableList>(source);
        list->m_strConnect = connect;
        const Source& s = sources[0];
        for (const std::string& name : tables) {
            auto* table = list->AddTable(std::make_unique<CSqlRelatedTable>(name));
            for (size_t t = 0; t < s.tables.size(); ++t)
                if (s.tables[t] == name)
                    for (const auto& f : s.tableFields[t]) table->AddField(f.name, 1);
        }
        return list;
    }
    // Both parts are empty unless a test sets them; the owner and catalog tests use " :: [" and
    // "]".
    void FormatQualifiedName(std::string& prefix, std::string& suffix) const override {
        prefix = qualifierPrefix;
        suffix = qualifierSuffix;
    }
    std::string GetConnectString(const std::string& name) const override { return "DSN=" + name; }

    std::map<int, Source> sources;
    std::vector<std::string> calls;
    // Sources are numbered from 0, so -1 lets every one of them answer.
    int refusing = -1;                  // the source whose tables cannot be read
    std::function<void()> whileAsked;  // runs while the tables are asked (as events under a login prompt)
    std::string qualifierPrefix, qualifierSuffix;
};

// A tree view that records its items as paths of captions.
class RecordingItems : public CQrTreeItems {
public:
    // The parent is a position in the items vector, or -1 for a top-level item. Deleted items stay
    // in the vector with a flag, because erasing one would shift the positions that the handles of
    // later items stand for.
    struct Item {
        std::string caption;
        int parent;
        int image, selectedImage;
        bool expanded = false;
        bool deleted = false;
    };
    // Handles start again from the first after this. A node that kept an old handle over a rebuild
    // could then point at another node's item, which ExpectViewMirrorsTree detects by caption and
    // parent.
    void DeleteAllItems() override { items.clear(); }
    void* InsertItem(void* parent, const COrvTreeCtrlNode& node) override {
        items.push_back(
            {node.m_strCaption, parent ? Index(parent) : -1, node.m_nImage, node.m_nSelectedImage});
        // The handle is the position plus one, so the first item does not get a null handle, which
        // InsertItem reads as "no parent". Index takes the one off again and gives -1 for null.
        return reinterpret_cast<void*>(static_cast<intptr_t>(items.size()));
    }
    // Only the item itself is flagged. Its children vanish from Live as well, because Walk does
    // not go down into a deleted item.
    void DeleteItem(void* item) override { items[static_cast<size_t>(Index(item))].deleted = true; }
    void ExpandItem(void* item) override { items[static_cast<size_t>(Index(item))].expanded = true; }
    static int Index(void* item) { return static_cast<int>(reinterpret_cast<intptr_t>(item)) - 1; }
    // The captions of the items not deleted, in tree order.
    std::vector<std::string> Live() const {
        std::vector<std::string> out;
        Walk(-1, out);
        return out;
    }
    // Lists each item before its children, and siblings in the order of insertion. The cost grows
    // with the square of the number of items, which is fine for the few a test makes.
    void Walk(int parent, std::vector<std::string>& out) const {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].parent != parent || items[i].deleted) continue;
            out.push_back(items[i].caption);
            Walk(static_cast<int>(i), out);
        }
    }
    std::vector<Item> items;
};

// Every node has a live item with its caption under its parent's item, and the view shows nothing else.
void ExpectViewMirrorsTree(const CQrSourceTree& tree, const RecordingItems& view) {
    std::vector<std::string> nodes;
    // A lambda cannot call itself by name, so the recursion goes through std::function. The lambda
    // returns void as ASSERT_TRUE needs; a failed assertion ends only the visit of that node, and
    // the walk goes on with its siblings.
    std::function<void(const COrvTreeCtrlNode&, int)> walk = [&](const COrvTreeCtrlNode& node, int parent) {
        const int at = RecordingItems::Index(node.m_treeItem);
        ASSERT_TRUE(at >= 0 && at < static_cast<int>(view.items.size())) << node.m_strCaption << " has no item";
        const RecordingItems::Item& item = view.items[static_cast<size_t>(at)];
        EXPECT_FALSE(item.deleted) << node.m_strCaption;
        EXPECT_EQ(item.caption, node.m_strCaption);
        EXPECT_EQ(item.parent, parent) << node.m_strCaption;
        nodes.push_back(node.m_strCaption);
        for (const auto& child : node.Children()) walk(*child, at);
    };
    walk(*tree.Root(), -1);
    // The walk finds nodes without a proper item; comparing the whole list also finds leftover
    // items that belong to no node.
    EXPECT_EQ(view.Live(), nodes);
}

// The default kind, 1, is the one shown as "Number" in captions and in the type column.
COrvSQLInputFieldDescriptionArray Fields(const std::vector<std::string>& names, int kind = 1) {
    COrvSQLInputFieldDescriptionArray out;
    for (const std::string& n : names) out.push_back({n, kind});
    return out;
}

TEST(SourceTree, RootCaptionKindTextsAndImages) {
    FakeEntry entry({"one"});
    entry.sources[0].tables = {"T"};
    entry.sources[0].tableFields = {{{"a", 7}, {"b", -1}, {"c", 2}, {"d", 3}, {"e", 1}, {"f", 0}}};
    CQrSourceTree tree(entry);
    EXPECT_EQ(tree.Root()->m_strCaption, "Data Sources");
    EXPECT_EQ(entry.m_strRootCaption, "Data Sources");
    RecordingItems view;
    tree.Rebuild(view, QrTreeRebuildAll);
    // The table's caption is "T", so finding it by "t" shows that the search ignores case.
    COrvTreeCtrlNode* table = tree.FindNode("t");
    ASSERT_NE(table, nullptr);
    const std::vector<std::pair<std::string, int>> expected = {{"a(Memo)", 14},    {"b(Boolean)", 10},
                                                               {"c(Quality)", 12}, {"d(Date)", 13},
                                                               {"e(Number)", 11},  {"f(Boolean)", 10}};
    ASSERT_EQ(table->Children().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table->Children()[i]->m_strCaption, expected[i].first);
        EXPECT_EQ(table->Children()[i]->m_nImage, expected[i].second);
        EXPECT_EQ(table->Children()[i]->m_nSelectedImage, expected[i].second);
    }
    // The call starts at a field, two levels down, and climbs to the source that the field belongs
    // to.
    EXPECT_EQ(CQrSourceTree::FindDataSourceCaption(table->FirstChild()), "one");

    FakeEntry titled({"x"});
    titled.m_strRootCaption = "MS Access Data Sources";
    EXPECT_EQ(CQrSourceTree(titled).Root()->m_strCaption, "MS Access Data Sources");
}

TEST(SourceTree, ChildrenAreAskedOnlyWhenANodeOpensOrExpandAll) {
    FakeEntry entry({"s0", "s1"});
    for (int s = 0; s < 2; ++s) {
        entry.sources[s].tables = {"A", "B"};
        entry.sources[s].queries = {"Q"};
        entry.sources[s].tableFields = {Fields({"x"}), Fields({"y", "z"})};
        entry.sources[s].queryFields = {Fields({"q"})};
    }
    CQrSourceTree tree(entry);
    RecordingItems view;
    // A closed rebuild shows the sources without asking the entry anything. Each gets a "..."
    // child, so it has something to open before its tables are known.
    tree.Rebuild(view, QrTreeRebuildClosed);
    EXPECT_TRUE(entry.calls.empty());
    EXPECT_EQ(view.Live(), (std::vector<std::string>{"Data Sources", "s0", "...", "s1", "..."}));
    EXPECT_TRUE(view.items[0].expanded);
    EXPECT_FALSE(view.items[1].expanded);
    for (const auto& source : tree.Root()->Children()) {
        ASSERT_TRUE(source->FirstChild()->IsPlaceholder());
        EXPECT_EQ(source->FirstChild()->m_nData, INT32_MIN);
    }

    // Opening one source reads its tables and queries only; each gets a placeholder.
    COrvTreeCtrlNode* s1 = tree.Root()->Children()[1].get();
    COrvTreeCtrlNode* first = tree.EnsureChildren(view, s1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_strCaption, "A");
    EXPECT_EQ(entry.calls, (std::vector<std::string>{"tables 1", "queries 1"}));
    EXPECT_EQ(view.Live(), (std::vector<std::string>{"Data Sources", "s0", "...", "s1", "A", "...", "B",
                                                     "...", "Q", "..."}));
    // A node that is already filled returns the same first child, and the count of calls shows
    // that the entry is not asked again.
    EXPECT_EQ(tree.EnsureChildren(view, s1), first);
    EXPECT_EQ(entry.calls.size(), 2u);

    entry.calls.clear();
    tree.Rebuild(view, QrTreeRebuildAll);
    // There is no "tables 1" or "queries 1" here: s1 was opened above and keeps its nodes, so only
    // its fields are still missing. s0 was never opened and is read from the start.
    EXPECT_EQ(entry.calls,
              (std::vector<std::string>{"tables 0", "queries 0", "table fields 0 0", "table fields 0 1",
                                        "query fields 0 0", "table fields 1 0", "table fields 1 1",
                                        "query fields 1 0"}));
    for (const RecordingItems::Item& item : view.items) EXPECT_NE(item.caption, "...");
}

TEST(SourceTree, ASourceWithoutTablesHasNoChildrenOnceOpened) {
    FakeEntry entry({"empty"});
    CQrSourceTree tree(entry);
    RecordingItems view;
    tree.Rebuild(view, QrTreeRebuildClosed);
    COrvTreeCtrlNode* source = tree.Root()->FirstChild();
    // The entry has no tables or queries for this source, so filling it removes the placeholder
    // and puts nothing in its place. Null tells the caller that there is no first child.
    EXPECT_EQ(tree.EnsureChildren(view, source), nullptr);
    EXPECT_FALSE(source->HasChildren());
    EXPECT_EQ(view.Live(), (std::vector<std::string>{"Data Sources", "empty"}));
}

// Nodes made in one slot of storage: a node made after another was deleted takes its address, as the
// allocator may give it.
class SlotNode : public COrvTreeCtrlNode {
public:
    using COrvTreeCtrlNode::COrvTreeCtrlNode;
    // Throwing while the slot is in use makes the test fail if a second slot node is made before
    // the first is gone. The size check guards the raw storage, which is only as large as the base
    // class; SlotNode fits because its own members are static.
    static void* operator new(size_t size) {
        if (used || size > sizeof(slot)) throw std::bad_alloc();
        used = true;
        return slot;
    }
    // Nodes are deleted through a pointer to the base class, so this operator is reached only if
    // the base has a virtual destructor.
    static void operator delete(void*) { used = false; }

private:
    alignas(COrvTreeCtrlNode) static inline unsigned char slot[sizeof(COrvTreeCtrlNode)];
    static inline bool used = false;
};

// A source whose placeholder and first table are slot nodes.
class SlotSource : public COrvTreeCtrlNode {
public:
    SlotSource() : COrvTreeCtrlNode("slots", QrImageDataSource, QrImageDataSourceSelected, 4) {
        AppendChild(std::make_unique<SlotNode>("...", 0, 0, kQrPlaceholderData));
    }
    int GetNodeKind() const override { return QrNodeDataSource; }
    // Does nothing without the fill flag or once the placeholder is gone, so repeated calls do not
    // fill the node twice. The children must be deleted before "T" is made, because "T" needs the
    // slot that the placeholder occupies. "U" is an ordinary node, as there is only one slot.
    void OnExpand(int flags) override {
        if (!(flags & QrTreeFillAll) || !FirstChildIsPlaceholder()) return;
        DeleteChildren();
        AppendChild(std::make_unique<SlotNode>("T", QrImageTable, QrImageTableSelected, 4));
        AppendChild(std::make_unique<COrvTreeCtrlNode>("U", QrImageTable, QrImageTableSelected, 4));
    }
};

TEST(SourceTree, AFilledNodeIsShownEvenWhenItsFirstChildTakesThePlaceholdersStorage) {
    FakeEntry entry(std::vector<std::string>{});
    CQrSourceTree tree(entry);
    COrvTreeCtrlNode* source = tree.Root()->AppendChild(std::make_unique<SlotSource>());
    RecordingItems view;
    tree.Rebuild(view, QrTreeRebuildClosed);
    // The pointer is kept only for its address; the node behind it is destroyed by the fill and
    // must not be read through it. Code that noticed a fill by comparing first-child pointers
    // would see no change here and leave the view with the old item.
    const COrvTreeCtrlNode* placeholder = source->FirstChild();
    COrvTreeCtrlNode* first = tree.EnsureChildren(view, source);
    ASSERT_EQ(first, placeholder);  // the same address, a new node
    EXPECT_EQ(first->m_strCaption, "T");
    EXPECT_EQ(view.Live(), (std::vector<std::string>{"Data Sources", "slots", "T", "U"}));
    ExpectViewMirrorsTree(tree, view);
}

// "Expand All" over a source that refuses: the failure is passed on, the sources after it are not asked,
// and every node still has its item (none keeps the handle of an item the rebuild deleted).
TEST(SourceTree, ARebuildWhoseEntryFailsStillShowsEveryNode) {
    FakeEntry entry({"s0", "s1", "s2"});
    for (int s = 0; s < 3; ++s) {
        entry.sources[s].tables = {"A"};
        entry.sources[s].tableFields = {Fields({"x"})};
    }
    // The middle source refuses, so the test sees one filled before the failure, the failing one
    // and one that was never reached.
    entry.refusing = 1;
    CQrSourceTree tree(entry);
    RecordingItems view;
    tree.Rebuild(view, QrTreeRebuildClosed);
    EXPECT_THROW(tree.Rebuild(view, QrTreeRebuildAll), std::runtime_error);
    // "tables 1" is in the log because the fake records a call before it throws. s1 keeps its
    // placeholder below, so the node still counts as not filled.
    EXPECT_EQ(entry.calls, (std::vector<std::string>{"tables 0", "queries 0", "table fields 0 0", "tables 1"}));
    EXPECT_EQ(view.Live(), (std::vector<std::string>{"Data Sources", "s0", "A", "x(Number)", "s1", "...", "s2", "..."}));
    ExpectViewMirrorsTree(tree, view);
    // The source after the failure opens later as any other.
    EXPECT_EQ(tree.EnsureChildren(view, tree.Root()->Children()[2].get())->m_strCaption, "A");
    ExpectViewMirrorsTree(tree, view);
}

// Events handled while the entry is asked (a login prompt runs its own event loop) open the same node
// again: it is filled once, and its items are those of its nodes.
TEST(SourceTree, ANodeOpenedAgainWhileItsEntryIsAskedIsFilledOnce) {
    FakeEntry entry({"s0"});
    entry.sources[0].tables = {"A"};
    entry.sources[0].queries = {"Q"};
    CQrSourceTree tree(entry);
    RecordingItems view;
    tree.Rebuild(view, QrTreeRebuildClosed);
    COrvTreeCtrlNode* source = tree.Root()->FirstChild();
    COrvTreeCtrlNode* during = nullptr;
    bool opened = false;
    // The flag is set before the nested call. If that call asked the entry again, this hook would
    // run again, and without the flag it would recurse without end.
    entry.whileAsked = [&] {
        if (opened) return;
        opened = true;
        during = tree.EnsureChildren(view, source);
    };
    ASSERT_EQ(tree.EnsureChildren(view, source)->m_strCaption, "A");
    ASSERT_NE(during, nullptr);
    EXPECT_TRUE(during->IsPlaceholder());  // not filled inside the fill
    // One pair of calls for two openings: the inner one left the work to the fill that was already
    // running.
    EXPECT_EQ(entry.calls, (std::vector<std::string>{"tables 0", "queries 0"}));
    EXPECT_EQ(view.Live(), (std::vector<std::string>{"Data Sources", "s0", "A", "...", "Q", "..."}));
    ExpectViewMirrorsTree(tree, view);
}

// The entry of note's example: one source with tables carrying owners, and fields of Orders.
struct OwnerFixture {
    // The model is built over the entry, so the entry is declared first and destroyed last. The
    // unique_ptr delays building the model until the constructor has set the qualifier and the
    // tables.
    FakeEntry entry{{"Sales"}};
    RecordingItems view;
    std::unique_ptr<CQrChooserModel> model;
    OwnerFixture() {
        entry.qualifierPrefix = " :: [";
        entry.qualifierSuffix = "]";
        entry.sources[0].tables = {"Orders :: [dbo]", "Customers :: [dbo]"};
        entry.sources[0].tableFields = {Fields({"Id", "Price(EUR)", "Qty"}), Fields({"Name"}, 2)};
        model = std::make_unique<CQrChooserModel>(entry);
        // Only the source and its placeholder exist after this; its tables are read when a test
        // shows the source node.
        model->Tree().Rebuild(view, QrTreeRebuildClosed);
    }
    COrvTreeCtrlNode* Source() { return model->Tree().Root()->FirstChild(); }
};

// The text between " :: [" and "]" goes into the second column, so "Orders :: [dbo]" is listed as
// "Orders" and "dbo". Open gives back the full name, which is how the entry knows the table.
TEST(ChooserList, OwnersSplitIntoTheirColumnAndOpenJoinsThemBack) {
    OwnerFixture f;
    CQrChooserModel& m = *f.model;
    m.ShowNode(f.view, f.model->Tree().Root());
    EXPECT_EQ(m.ListMode(), QrNodeDataSource);
    EXPECT_EQ(m.FindLabelId(), IDS_QR_FIND_DATA_SOURCE);
    EXPECT_FALSE(m.MultipleSelection());
    EXPECT_FALSE(m.Open({0}));  // data sources listed: no valid choice

    m.ShowNode(f.view, f.Source());
    EXPECT_EQ(m.ListMode(), QrNodeTable);
    EXPECT_EQ(m.LookInText(), "Sales");
    ASSERT_EQ(m.Columns().size(), 2u);
    EXPECT_EQ(m.Columns()[0].title, "Table/Query Name");
    EXPECT_EQ(m.Columns()[1].title, "Schema/Owner");
    EXPECT_EQ(m.Columns()[1].width, 75);
    ASSERT_EQ(m.Lines().size(), 2u);
    EXPECT_EQ(m.Lines()[0].text0, "Orders");
    EXPECT_EQ(m.Lines()[0].text1, "dbo");
    // At the table level an empty selection is no choice. At the field level it is one, as a later
    // test shows: there the table whose fields are listed is taken.
    EXPECT_FALSE(m.Open({}));
    ASSERT_TRUE(m.Open({0}));
    EXPECT_EQ(m.m_chosenTables, std::vector<std::string>{"Orders :: [dbo]"});
    EXPECT_EQ(m.m_strChosenSource, "Sales");
    EXPECT_EQ(m.m_strChosenConnect, "DSN=Sales");

    m.SetMaxTables(1);
    EXPECT_FALSE(m.Open({0, 1}));
    // A refused Open also clears the choice made by the successful call before it, so no earlier
    // table remains selected.
    EXPECT_TRUE(m.m_chosenTables.empty());

    // The filter keeps the lines containing its text, without regard to case.
    m.SetFilter("ord");
    ASSERT_EQ(m.Lines().size(), 1u);
    EXPECT_EQ(m.Lines()[0].text0, "Orders");
    m.SetFilter("");
    EXPECT_EQ(m.Lines().size(), 2u);
}

TEST(ChooserList, UntickedFieldsAreExcludedFromTheJoinModel) {
    OwnerFixture f;
    CQrChooserModel& m = *f.model;
    m.ShowNode(f.view, f.Source());
    COrvTreeCtrlNode* orders = f.Source()->FirstChild();
    m.ShowNode(f.view, orders);
    EXPECT_EQ(m.ListMode(), QrNodeField);
    EXPECT_EQ(m.FindLabelId(), IDS_QR_FIND_FIELD);
    ASSERT_EQ(m.Columns().size(), 2u);
    EXPECT_EQ(m.Columns()[0].title, "Field Name");
    EXPECT_EQ(m.Columns()[0].width, 125);
    EXPECT_EQ(m.Columns()[1].title, "Field Type");
    EXPECT_EQ(m.Columns()[1].width, 75);
    ASSERT_EQ(m.Lines().size(), 3u);
    // The field's own name holds parentheses, so only the last pair in the caption
    // "Price(EUR)(Number)" may be read as the type.
    EXPECT_EQ(m.Lines()[1].text0, "Price(EUR)");
    EXPECT_EQ(m.Lines()[1].text1, "Number");
    EXPECT_TRUE(m.Lines()[1].checked);

    // Unticking one of three selected fields unticks all three; ticking one that is not selected only it.
    EXPECT_EQ(m.SetIncluded(1, false, {0, 1, 2}), (std::vector<int>{1, 0, 2}));
    for (const QrChooserLine& line : m.Lines()) {
        EXPECT_FALSE(line.checked);
        EXPECT_EQ(line.text1, "Excluded");
    }
    EXPECT_EQ(m.SetIncluded(0, true, {2}), std::vector<int>{0});
    EXPECT_EQ(m.Lines()[0].text1, "Number");
    // After this Id and Qty are ticked and Price(EUR) is still excluded, which gives the two
    // fields expected in the join model below.
    EXPECT_EQ(m.SetIncluded(2, true, {2}), std::vector<int>{2});

    // Going up selects the table whose fields were listed.
    COrvTreeCtrlNode* up = m.LevelTarget(-1, {});
    EXPECT_EQ(up, f.Source());

    ASSERT_TRUE(m.Open({}));
    EXPECT_EQ(m.m_chosenTables, std::vector<std::string>{"Orders :: [dbo]"});
    std::unique_ptr<CSqlRelatedTableList> list = m.GetSelectedTables();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetTableCount(), 1);
    const CSqlRelatedTable* table = list->GetTable(0);
    ASSERT_EQ(table->GetFieldCount(), 2);
    EXPECT_EQ(table->GetField(0)->m_strName, "Id");
    EXPECT_EQ(table->GetField(1)->m_strName, "Qty");
    // The marker is set because a field was left out; with every field ticked it stays empty, as
    // the next test checks.
    EXPECT_EQ(list->m_strExcludedMarker, ";;");

    m.ShowNode(f.view, up);
    EXPECT_EQ(m.SelectLine(), 0);
}

TEST(ChooserList, EveryFieldTickedLeavesTheModelWhole) {
    OwnerFixture f;
    CQrChooserModel& m = *f.model;
    m.ShowNode(f.view, f.Source());
    // No field list was shown and nothing was unticked, so all three fields of Orders must reach
    // the model.
    ASSERT_TRUE(m.Open({0}));
    std::unique_ptr<CSqlRelatedTableList> list = m.GetSelectedTables();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetTable(0)->GetFieldCount(), 3);
    EXPECT_TRUE(list->m_strExcludedMarker.empty());
}

TEST(ChooserList, DataSourceColumnsFollowTheQualifier) {
    struct Case {
        std::string caption;
        std::vector<std::string> titles;
        std::string text0, text1;
    };
    // The caption is split at the first " :: [" and loses its closing "]". In the third case the
    // rest, "b :: [c", still holds a qualifier, so it stays in one column and that column's title
    // names both parts in the same form.
    const std::vector<Case> cases = {
        {"plain", {"Data Source"}, "plain", ""},
        {"cat :: [src]", {"Catalog", "Data Source"}, "cat", "src"},
        {"a :: [b :: [c]", {"Schema/Owner", "Catalog :: [Data Source"}, "a", "b :: [c"},
    };
    for (const Case& c : cases) {
        FakeEntry entry({c.caption});
        entry.qualifierPrefix = " :: [";
        entry.qualifierSuffix = "]";
        CQrChooserModel m(entry);
        RecordingItems view;
        m.Tree().Rebuild(view, QrTreeRebuildClosed);
        m.ShowNode(view, m.Tree().Root());
        std::vector<std::string> titles;
        for (const QrChooserColumn& col : m.Columns()) titles.push_back(col.title);
        EXPECT_EQ(titles, c.titles) << c.caption;
        ASSERT_EQ(m.Lines().size(), 1u);
        EXPECT_EQ(m.Lines()[0].text0, c.text0) << c.caption;
        EXPECT_EQ(m.Lines()[0].text1, c.text1) << c.caption;
    }
}

TEST(ChooserList, FieldCaptionsSplitAtTheLastParenthesis) {
    const std::vector<std::vector<std::string>> cases = {
        {"Price(EUR)(Number)", "Price(EUR)", "Number"},
        {"a(Date)", "a", "Date"},
        {"noparen", "noparen", ""},
    };
    for (const auto& c : cases) {
        std::string name, type;
        // Name and type are results written by the call. A caption without a parenthesis is all
        // name, and its type is empty.
        QrSplitFieldCaption(c[0], name, type);
        EXPECT_EQ(name, c[1]);
        EXPECT_EQ(type, c[2]);
    }
}

}  // namespace
