// The definitions of a table generator's table of 18 mixed fields: ten categories with five if-then
// relations and a misspelt one, four numbers, three formulas over all records and one that holds only
// where c1 is a. Used by the formula tests and the process benchmark.
#pragma once

#include <string>
#include <vector>

namespace qrtest {

inline std::vector<std::string> MixedTableDefinitions() {
    return {"c1: category a*3 b c d",
            "c2: category paris berlin madrid rome vienna",
            "c3: category u v w",
            "c4: category k1 k2 k3 k4 k5 k6",
            "c5: category yes no",
            "c6: category r1 r2 r3 r4 r5 r6 r7 r8 r9 r10",
            "c7: category e f g",
            "c8: category h*2 i j k",
            "c9: category s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 s14 s15 s16 s17 s18 s19 s20",
            "c10: category lo mid hi",
            "if c1 = a then c4 = k1",
            "if c2 = paris then c5 = yes",
            "if c3 = u then c7 = e",
            "if c8 = h then c10 = lo",
            "if c6 = r1 then c9 = s1",
            "misspell c2",
            "x1: number 1..1000",
            "x2: number 0..100 decimals 2",
            "x3: number 1..50",
            "x4: number 1..1000",
            "f1 = 2 * x1 + 3",
            "f2 = x1 + x4",
            "f3 = x2 * x3 decimals 2",
            "f4 = 3 * x4 - 7 if c1 = a"};
}

}  // namespace qrtest
