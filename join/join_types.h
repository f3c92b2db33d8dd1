// Which column types may be joined: a fixed table over the SQL type codes -7 (bit) to 12 (varchar), looked
// up with the first type as the row and the second as the column. The table is not symmetric: a column of
// unknown type (0) may be the first of a pair with most types, but no known type pairs with an unknown
// second type. The wide character types (-8, -9, -10) join as their narrow forms; any other type outside
// -7..12 joins nothing.
#pragma once

#include <cstdint>

class CSqlRelatedTypes {
public:
    static bool CanJoinTypes(int32_t first, int32_t second);
};

// The SQL type of a column category of the provider layer (0 byte array .. 9 text, 10 eight-byte whole
// number; others 0).
int16_t QrOleDbCategoryToSqlType(int category);
