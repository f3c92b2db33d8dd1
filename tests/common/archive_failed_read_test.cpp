// An object whose reading fails is destroyed together with every object it had read: a later reference in
// the document to any of them is refused, never handed out as a dangling pointer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"

namespace {

class CFailedReadLeaf : public CQrObject {
    QR_DECLARE_SERIAL(CFailedReadLeaf)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << value;
            return;
        }
        ar >> value;
        if (value == kDamaged) ar.ThrowArchiveException(CArchiveException::genericException);
    }
    static constexpr uint32_t kDamaged = 0xDEAD;
    uint32_t value = 0;
};
QR_IMPLEMENT_SERIAL(CFailedReadLeaf, CQrObject, 1)

// Owns the leaves it reads.
class CFailedReadList : public CQrObject {
    QR_DECLARE_SERIAL(CFailedReadList)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(leaves.size());
            for (const auto& leaf : leaves) ar << leaf.get();
            return;
        }
        const uint64_t n = ar.ReadCount();
        for (uint64_t i = 0; i < n; ++i)
            leaves.emplace_back(
                static_cast<CFailedReadLeaf*>(ar.ReadObject(QR_RUNTIME_CLASS(CFailedReadLeaf))));
    }
    std::vector<std::unique_ptr<CFailedReadLeaf>> leaves;
};
QR_IMPLEMENT_SERIAL(CFailedReadList, CQrObject, 1)

TEST(ArchiveFailedRead, ObjectsReadByAFailedObjectCannotBeReferredToLater) {
    // A list whose second leaf is damaged, then a reference to its first leaf (map indexes: 1 the list's
    // class, 2 the list, 3 the leaf's class, 4 the first leaf, 5 the second).
    CFailedReadList list;
    list.leaves.push_back(std::make_unique<CFailedReadLeaf>());
    list.leaves.push_back(std::make_unique<CFailedReadLeaf>());
    list.leaves[1]->value = CFailedReadLeaf::kDamaged;
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        ar << &list;
        ar << list.leaves[0].get();
        ar.Close();
    }
    const std::vector<uint8_t>& bytes = stream.GetData();
    ASSERT_EQ(bytes[bytes.size() - 2], 4);

    CMemoryArchiveStream in(bytes);
    CArchive ar(in, CArchive::load);
    EXPECT_THROW(ar.ReadObject(nullptr), CArchiveException);
    // The reader goes on (as a document's own piece does after a damaged part), and meets the reference.
    try {
        ar.ReadObject(QR_RUNTIME_CLASS(CFailedReadLeaf));
        FAIL() << "a destroyed leaf was handed out";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}

TEST(ArchiveFailedRead, AnOwnedReadRefusesAnObjectReadBefore) {
    CFailedReadLeaf leaf;
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        ar << &leaf << &leaf << static_cast<const CObject*>(nullptr);
        ar.Close();
    }
    CMemoryArchiveStream in(stream.GetData());
    CArchive ar(in, CArchive::load);
    std::unique_ptr<CObject> first(ar.ReadOwnedObject(QR_RUNTIME_CLASS(CFailedReadLeaf)));
    ASSERT_NE(first, nullptr);
    try {
        ar.ReadOwnedObject(QR_RUNTIME_CLASS(CFailedReadLeaf));
        FAIL() << "one object handed to two owners";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
    // A stored null is still read as null.
    EXPECT_EQ(ar.ReadOwnedObject(QR_RUNTIME_CLASS(CFailedReadLeaf)), nullptr);
}

}  // namespace
