// Test-table generator: writes a CSV table with planted relations and the list of the records it made
// deviate from them, for tests and benchmarks of the rule search.
//
// A table is described by definitions, one per column or relation, each a line of text (see ParseDefinition)
// or a struct filled in code:
//
//   x: number 1..100                  numbers drawn uniformly (integers; "decimals 2" for two decimals,
//                                      "empty 0.05" leaves 5 % of the cells empty)
//   g: category p*3 q r               values drawn with weights (p three times as often as q and r)
//   z = x * y + 3                     a formula column: + - * / and parentheses over numbers, the number
//                                      columns and the formula columns defined before it; "if g = p" plants
//                                      it only on records where g is p (other records get a number drawn from
//                                      0..1000), "noise 0.01" multiplies every result by a factor drawn from
//                                      [0.99, 1.01], "errors 0.002" overrides the table's error rate for this
//                                      relation, "decimals 2" rounds every result to two decimals (after
//                                      the noise) and writes it with them
//   if g = p then h = u               a value rule over two category columns: on records where g is p,
//                                      h is u except on the deviating records (error rate, "errors r", or
//                                      "probability 0.9" for an error rate of 0.1)
//   misspell g                        at the error rate, a record's value of g is misspelled (one letter
//                                      changed), which makes it deviate
//
// Columns appear in the CSV in the order of the definitions that make them. Every value is drawn from one
// SplitMix64 stream seeded by the table's seed, so a seed, a record count and the definitions always give
// the same bytes, on every platform and library version (no standard distributions are used).
//
// A deviating record of a formula gets a result that is clearly off (moved by 0.5 to 1.5 times the larger
// of 30 % of the formula's value and 5, either way, then written with two decimals), beyond any formula
// tolerance and minimum deviation of the analysis; of a value rule another value of the Then column; of a
// misspelling the misspelled value. Each is listed with its serial number (record index + 1) and the column
// it concerns.
//
// Threading: no shared state; every call works on its own objects.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qrgen {

// The SplitMix64 generator: a 64-bit state stepped by a fixed constant and mixed; the same sequence
// everywhere.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    // Uniform in [0, 1) with 53 random bits.
    double Uniform();
    // Uniform in [0, n) (n > 0).
    uint64_t Below(uint64_t n);

private:
    uint64_t m_state;
};

// A definition that cannot be read or does not fit the table (unknown column, column defined twice, ...).
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NumberColumn {
    std::string name;
    double min = 0;
    double max = 100;
    int decimals = 0;
    double emptyRate = 0;
};

struct CategoryColumn {
    std::string name;
    std::vector<std::string> values;
    std::vector<double> weights;  // one per value; empty = all equal
};

struct FormulaColumn {
    std::string name;
    std::string expression;  // + - * / ( ) over column names and numbers
    std::string conditionField;
    std::string conditionValue;  // with conditionField: the formula holds only on those records
    double noise = 0;            // relative noise on every planted result
    double errorRate = -1;       // < 0: the table's rate
    int decimals = -1;           // >= 0: results are rounded to and written with this many decimals
};

struct ValueRule {
    std::string ifField, ifValue, thenField, thenValue;
    double errorRate = -1;
};

struct Misspelling {
    std::string field;
    double errorRate = -1;
};

// One definition of a table.
struct Definition {
    enum Kind { Number, Category, Formula, Value, Misspell } kind = Number;
    NumberColumn number;
    CategoryColumn category;
    FormulaColumn formula;
    ValueRule value;
    Misspelling misspell;
};

// Reads one definition line (the forms above); throws DescriptionError.
Definition ParseDefinition(const std::string& line);

struct TableDescription {
    uint64_t seed = 1;
    uint32_t records = 1000;
    double errorRate = 0;  // share of the records that deviate from each relation
    std::vector<Definition> definitions;

    // Appends ParseDefinition(line); returns *this for chaining.
    TableDescription& Add(const std::string& line);
};

// One record made to deviate: serial number (record index + 1), the column it concerns, the definition
// (index into TableDescription::definitions) whose relation it breaks.
struct Deviation {
    uint32_t record = 0;
    std::string field;
    size_t definition = 0;
    bool operator==(const Deviation&) const = default;
};

// Writes the table as CSV (a header line with the column names, "\n" line ends, "." as the decimal
// character) and answers the deviations in record order. Throws DescriptionError for a bad table description.
std::vector<Deviation> GenerateTable(const TableDescription& spec, std::ostream& csv);

// The same into files: the table at csvPath and, when deviationsPath is not empty, the deviations as CSV
// ("record,field" then one line per deviation). Throws DescriptionError, or std::runtime_error when a file
// cannot be written.
std::vector<Deviation> WriteTableFiles(const TableDescription& spec, const std::string& csvPath,
                                       const std::string& deviationsPath);

// The deviations as CSV text, as WriteTableFiles writes them.
std::string DeviationsCsv(const std::vector<Deviation>& deviations);

}  // namespace qrgen
