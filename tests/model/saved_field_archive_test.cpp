// A damaged list of saved field definitions that names one definition twice is refused: the list owns its
// definitions and must never own one twice.
#include <gtest/gtest.h>

#include <string>

#include "common/exceptions.h"
#include "model/saved_field.h"
#include "tests/model/field_test_util.h"

using namespace fieldtest;

TEST(SavedFieldsDamage, ADefinitionNamedTwiceIsRefused) {
    const std::string className = "CQrSavedField";
    const Bytes definition =
        Concat({Str("A"), Str("A"), Le16(1), Le16(1), Le16(0), Le16(0), Le16(0), Le16(1), Le16(1)});
    // Two entries: a new definition (map index 1 its class, 2 the object), then a reference to index 2.
    const Bytes bytes = Concat({Le16(2), Le16(0xFFFF), Le16(7), Le16(static_cast<uint16_t>(className.size())),
                                Bytes(className.begin(), className.end()), definition, Le16(2)});
    CQrSavedFieldsList list;
    try {
        Load(bytes, [&](CArchive& ar) { list.Serialize(ar); });
        FAIL() << "the list took one definition twice";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}
