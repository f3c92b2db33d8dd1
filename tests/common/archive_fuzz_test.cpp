// Damaged documents: truncated and garbled archives must raise the archive exception, never crash, hang or
// allocate without bound.
#include "common/archive.h"
#include "common/doublearray.h"
#include "common/exceptions.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

// Every object a damaged read hands out, so that each run can free what it made (a garbled file may refer to
// one object twice or to an object from inside itself, so nodes do not own what they read).
std::set<CObject*> g_live;

// Carries one field of each stored form under test: a string, a count of child objects, a typed
// object, a short-or-long value and a run of doubles, so that damage can land in any of them. A
// node puts itself in g_live when made and takes itself out when destroyed.
class CFuzzNode : public CQrObject {
    QR_DECLARE_SERIAL(CFuzzNode)
public:
    CFuzzNode() { g_live.insert(this); }
    ~CFuzzNode() override { g_live.erase(this); }

    // Loading takes the fields in the order in which storing wrote them. Objects are entered in
    // g_live as soon as they are read, so a throw further down still leaves them where
    // FreeEverything finds them.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << name;
            WriteArchiveCount(ar, static_cast<uint32_t>(children.size()));
            for (CObject* child : children)
                ar << child;
            ar << values;
            WriteArchiveShortOrLong(ar, flags);
            ar.WriteCount(weights.size());
            for (double weight : weights)
                ar << weight;
            return;
        }
        ar >> name;
        const uint32_t count = ReadArchiveCount(ar);
        ar.CheckCount(count, 2);   // every child takes at least its tag
        for (uint32_t i = 0; i < count; ++i) {
            CObject* child = ar.ReadObject(QR_RUNTIME_CLASS(CFuzzNode));
            g_live.insert(child);
            children.push_back(child);
        }
        values = static_cast<CDoubleArray*>(ar.ReadObject(QR_RUNTIME_CLASS(CDoubleArray)));
        // The array does not register itself as a node does, so it is entered here. An array
        // shared by two nodes is entered once, since g_live is a set.
        g_live.insert(values);
        flags = ReadArchiveShortOrLong(ar);
        const uint64_t weightCount = ar.ReadCount();
        // A garbled count must be refused here, before resize would ask for memory that the
        // remaining bytes could never fill.
        ar.CheckCount(weightCount, sizeof(double));
        weights.resize(weightCount);
        for (double& weight : weights)
            ar >> weight;
    }

    std::string name;
    std::vector<CObject*> children;
    CDoubleArray* values = nullptr;
    uint32_t flags = 0;
    std::vector<double> weights;
};
// The schema 3 is neither 32 nor 64, so flags take two bytes in the document.
QR_IMPLEMENT_SERIAL(CFuzzNode, CQrObject, 3)

void FreeEverything() {
    // Works from a copy, because deleting a node runs its destructor, which erases from g_live and
    // would invalidate an iterator over it.
    const std::vector<CObject*> objects(g_live.begin(), g_live.end());
    g_live.clear();
    for (CObject* object : objects)
        delete object;
    g_live.clear();
}

// Builds a document with shared references: leaf is stored in full inside a, and b and root then
// refer to it by index. The array that b and root share is stored in full inside b, since root
// writes its children before its own values.
std::vector<uint8_t> ValidDocument() {
    std::vector<std::unique_ptr<CObject>> owned;
    auto node = [&](std::string name) {
        auto* p = new CFuzzNode;
        // The vector owns this node, so it must not stay in the set that FreeEverything deletes
        // from.
        g_live.erase(p);
        p->name = std::move(name);
        owned.emplace_back(p);
        return p;
    };
    auto array = [&](std::initializer_list<double> values) {
        auto* p = new CDoubleArray;
        for (double v : values)
            p->Add(v);
        owned.emplace_back(p);
        return p;
    };
    CFuzzNode* root = node("root \xCE\xA9");
    CFuzzNode* a = node("a");
    // 300 characters are too many for a one-byte length, so this name is stored with the longer
    // prefix.
    CFuzzNode* b = node(std::string(300, 'b'));
    CFuzzNode* leaf = node("leaf");
    a->children = {leaf};
    b->children = {leaf, a};
    root->children = {a, b, leaf};
    root->values = array({1.5, -2.0, 1e300});
    a->values = array({});
    b->values = root->values;
    root->flags = 0x1234;
    root->weights = {0.25, 0.5};
    leaf->weights = {7.0};

    CMemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    ar << uint16_t{20} << root << static_cast<CObject*>(nullptr);
    ar.Close();
    return stream.GetData();
}

// Reads the document; true when it read whole, false for the archive exception. Anything else fails the test.
bool ReadDocument(const std::vector<uint8_t>& bytes) {
    CArchiveDocument doc;
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load, &doc);
    bool whole = false;
    try {
        uint16_t format;
        ar >> format;
        // Bit 0x40 of the format chooses the count width: the valid 20 (0x14) gives 32, while a
        // garbled 0x54 gives 64.
        ar.m_nObjectSchema = format & 0x40 ? 64 : 32;
        g_live.insert(ar.ReadObject(QR_RUNTIME_CLASS(CFuzzNode)));
        g_live.insert(ar.ReadObject(nullptr));
        g_live.erase(nullptr);
        whole = true;
    } catch (const CArchiveException&) {
    }
    // Repeated for the path where an exception skipped the erase above: a node may have entered a
    // null child or null values before the throw.
    g_live.erase(nullptr);
    FreeEverything();
    return whole;
}

TEST(ArchiveFuzzTest, TheValidDocumentReadsBack) {
    const std::vector<uint8_t> bytes = ValidDocument();
    CMemoryArchiveStream stream(bytes);
    CArchiveDocument doc;
    CArchive ar(stream, CArchive::load, &doc);
    uint16_t format;
    ar >> format;
    ar.m_nObjectSchema = 32;
    auto* root = static_cast<CFuzzNode*>(ar.ReadObject(QR_RUNTIME_CLASS(CFuzzNode)));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "root \xCE\xA9");
    ASSERT_EQ(root->children.size(), 3u);
    auto* b = static_cast<CFuzzNode*>(root->children[1]);
    EXPECT_EQ(b->values, root->values);
    EXPECT_EQ(b->children[0], root->children[2]);
    EXPECT_EQ(root->values->GetAt(2), 1e300);
    EXPECT_EQ(root->weights, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    g_live.insert(root);
    g_live.insert(root->values);
    for (CObject* child : root->children) {
        auto* node = static_cast<CFuzzNode*>(child);
        // The leaf has no values, so this enters a null, which delete ignores.
        g_live.insert(node->values);
    }
    FreeEverything();
}

TEST(ArchiveFuzzTest, EveryTruncationThrowsTheArchiveException) {
    const std::vector<uint8_t> bytes = ValidDocument();
    // The whole document must read first, or the loop would pass with a document that never reads.
    // Its last two bytes are the null object's tag, so even the shortest cut is noticed.
    ASSERT_TRUE(ReadDocument(bytes));
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(ReadDocument(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length))) << length;
}

TEST(ArchiveFuzzTest, GarbledDocumentsNeverCrash) {
    const std::vector<uint8_t> original = ValidDocument();
    // The fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    std::mt19937 random(2026);
    const uint8_t special[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    int whole = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes = original;
        const int edits = 1 + static_cast<int>(random() % 4);
        // Deletions may shorten the document, and an empty one would make the modulo below divide
        // by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;
            case 1: bytes[at] = special[random() % 6]; break;
            case 2: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 3: bytes.insert(bytes.begin() + at, special[random() % 6]); break;
            default: bytes.erase(bytes.begin() + at); break;
            }
        }
        whole += ReadDocument(bytes) ? 1 : 0;
    }
    EXPECT_LT(whole, 20000);   // most garbled documents are refused
    EXPECT_TRUE(g_live.empty());
}

}  // namespace
