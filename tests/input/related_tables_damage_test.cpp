// Damaged related-table pieces that name an owned object a second time (a table's field list, or a field of
// another table) are refused: each table owns its list and each list its fields, never one object twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "join/related_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Add(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
Bytes Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
Bytes Le32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}
Bytes Str(const std::string& s) {
    Bytes b{static_cast<uint8_t>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
Bytes NewClass(const std::string& name) {
    Bytes b = Le16(0xFFFF);
    Add(b, Le16(1));
    Add(b, Le16(static_cast<uint16_t>(name.size())));
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

int LoadCause(const Bytes& bytes) {
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    CSqlRelatedTableList list;
    try {
        list.Serialize(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

TEST(RelatedTablesDamage, AnOwnedObjectNamedASecondTimeIsRefused) {
    // Map indexes: 1 table class, 2 first table, 3 field-list class, 4 its list, 5 field class, 6 its field,
    // 7 second table; then 8 the second table's own list where it has one.
    Bytes head = Str("Src");
    Add(head, Le32(2));
    Add(head, NewClass("CSqlRelatedTable"));
    Add(head, Str("T1"));
    Add(head, NewClass("CSqlRelatedFieldList"));
    Add(head, Le32(1));
    Add(head, NewClass("CSqlRelatedField"));
    for (const Bytes& part : {Str("F"), Str("T1"), Le16(4), Le16(0)}) Add(head, part);
    Add(head, Le16(0x8001));
    Add(head, Str("T2"));

    Bytes sharedList = head;
    Add(sharedList, Le16(4));  // the first table's list again
    Add(sharedList, Le32(0));
    EXPECT_EQ(LoadCause(sharedList), CArchiveException::badIndex);

    Bytes sharedField = head;
    Add(sharedField, Le16(0x8003));  // a new list ...
    Add(sharedField, Le32(1));
    Add(sharedField, Le16(6));  // ... holding the first table's field
    Add(sharedField, Le32(0));
    EXPECT_EQ(LoadCause(sharedField), CArchiveException::badIndex);

    // The same bytes with a field of its own read whole.
    Bytes whole = head;
    Add(whole, Le16(0x8003));
    Add(whole, Le32(1));
    Add(whole, Le16(0x8005));
    for (const Bytes& part : {Str("G"), Str("T2"), Le16(4), Le16(0)}) Add(whole, part);
    Add(whole, Le32(0));
    EXPECT_EQ(LoadCause(whole), -1);
}

}  // namespace
