// Tables for the Compare Rules tests: generated from value rules over four category columns and one
// number column. Tables of the same rule set (any seed) have alike rules; the other rule set maps the same
// If values to other Then values.
#pragma once

#include <sstream>
#include <string>

#include "tools/tablegen/tablegen.h"

namespace qrtest {

inline std::string CompareTableText(uint64_t seed, uint32_t records, bool otherRules) {
    qrgen::TableDescription table;
    table.seed = seed;
    table.records = records;
    table.Add("g: category p q r s")
        .Add("h: category u v w")
        .Add("k: category e f t")
        .Add("m: category x y")
        .Add("n: number 1..50");
    if (!otherRules) {
        table.Add("if g = p then h = u").Add("if g = q then h = v").Add("if g = r then h = w");
        table.Add("if h = u then k = e").Add("if h = v then k = f").Add("if k = t then m = x");
    } else {
        table.Add("if g = p then h = w").Add("if g = q then h = u").Add("if g = r then h = v");
        table.Add("if h = u then k = t").Add("if h = w then k = f").Add("if k = e then m = y");
    }
    std::ostringstream csv;
    qrgen::GenerateTable(table, csv);
    return csv.str();
}

}  // namespace qrtest
