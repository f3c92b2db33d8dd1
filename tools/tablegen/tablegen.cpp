/*
 * Turns one-line definitions into a random CSV table with known relations and a list of the cells
 * made to break them. ParseDefinition reads a line into a Definition; the Generator's constructor
 * compiles all definitions into columns, formulas, rules and misspellings, and its Run then makes
 * and writes one record at a time. All draws come from one SplitMix64 stream started with the
 * description's seed, so the order of the draws is part of the result: a draw added, dropped or
 * moved changes what follows it. Bad descriptions throw DescriptionError, at the latest while
 * compiling, before any output.
 */
#include "tools/tablegen/tablegen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace qrgen {

// ---- SplitMix64 ---------------------------------------------------------------------------------------

uint64_t SplitMix64::Next() {
    // The state only counts up by an odd constant, wrapping at 2^64, and so passes through all
    // 64-bit values before it repeats; the steps below mix a copy of it and leave the state alone.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The upper 53 bits of a draw, as many as a double holds exactly, are scaled by 2^-53: the result
// lies from 0 to below 1 and never reaches 1, which Draw relies on for a rate of 1.
double SplitMix64::Uniform() {
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

// Gives a number in 0..n-1 as the upper half of the 128-bit product: with n = 10, a draw of 2^63
// gives 5. For n = 0 the result is 0, so callers that index a list must see that it is not empty.
uint64_t SplitMix64::Below(uint64_t n) {
    // Multiply-shift keeps the draw to one step of the stream; the bias is below 2^-40 for n < 2^24.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * n) >> 64);
}

namespace {

// ---- reading definitions ------------------------------------------------------------------------------

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    // Splits at any run of blanks, so definitions need blanks between their words: "a = x" is
    // three words, "a=x" one.
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Accepts the text only as a whole and independently of the locale; a leading "+" or blank is
// refused. from_chars reads "inf" and "nan" too, hence the test for a finite value. `line` serves
// the message only.
double ParseNumber(const std::string& text, const std::string& line) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v))
        throw DescriptionError("not a number: \"" + text + "\" in \"" + line + "\"");
    return v;
}

bool IsName(const std::string& s) {
    // The casts are needed because isalpha and isalnum are undefined for negative char values,
    // which bytes above 127 can be.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string RequireName(const std::string& s, const std::string& line) {
    if (!IsName(s)) throw DescriptionError("not a column name: \"" + s + "\" in \"" + line + "\"");
    return s;
}

// Reads "key value" options from words[i..]; answers them in order.
std::map<std::string, double> Options(const std::vector<std::string>& w, size_t i, const std::string& line,
                                      std::initializer_list<const char*> allowed) {
    std::map<std::string, double> options;
    for (; i < w.size(); i += 2) {
        if (std::find_if(allowed.begin(), allowed.end(), [&](const char* a) { return w[i] == a; }) ==
            allowed.end())
            throw DescriptionError("unknown option \"" + w[i] + "\" in \"" + line + "\"");
        if (i + 1 >= w.size())
            throw DescriptionError("option \"" + w[i] + "\" needs a value in \"" + line + "\"");
        // An option given twice keeps its last value: "errors 0.1 errors 0.2" gives 0.2.
        options[w[i]] = ParseNumber(w[i + 1], line);
    }
    return options;
}

// Only a given rate is checked against 0..1. The fallback is returned as it is, which lets callers
// pass -1 as the mark for "no rate of its own"; the Generator puts the table's rate in its place.
double Rate(const std::map<std::string, double>& options, const char* key, double fallback,
            const std::string& line) {
    auto it = options.find(key);
    if (it == options.end()) return fallback;
    if (it->second < 0 || it->second > 1) throw DescriptionError("a rate lies in 0..1: \"" + line + "\"");
    return it->second;
}

// The "decimals" option: a whole number of 0..9; fallback when not given.
int Decimals(const std::map<std::string, double>& options, int fallback, const std::string& line) {
    auto it = options.find("decimals");
    if (it == options.end()) return fallback;
    const double dec = it->second;
    // Checked before the conversion, so that 2.5 is refused and not cut to 2.
    if (dec < 0 || dec > 9 || dec != std::floor(dec))
        throw DescriptionError("decimals lie in 0..9: \"" + line + "\"");
    return static_cast<int>(dec);
}

// `w` holds the words after the colon, beginning with the column's kind.
Definition ParseColumn(const std::string& name, const std::vector<std::string>& w, const std::string& line) {
    Definition d;
    if (w.empty()) throw DescriptionError("missing column kind in \"" + line + "\"");
    if (w[0] == "number") {
        d.kind = Definition::Number;
        d.number.name = name;
        if (w.size() < 2) throw DescriptionError("a number column needs a range min..max: \"" + line + "\"");
        // The range has to be one word, since only w[1] is searched: "-5..5" splits into -5 and 5,
        // while "-5 .. 5" is refused.
        const size_t dots = w[1].find("..");
        if (dots == std::string::npos)
            throw DescriptionError("a range is written min..max: \"" + line + "\"");
        d.number.min = ParseNumber(w[1].substr(0, dots), line);
        d.number.max = ParseNumber(w[1].substr(dots + 2), line);
        if (d.number.max < d.number.min) throw DescriptionError("empty range in \"" + line + "\"");
        auto options = Options(w, 2, line, {"decimals", "empty"});
        d.number.decimals = Decimals(options, d.number.decimals, line);
        d.number.emptyRate = Rate(options, "empty", 0, line);
    } else if (w[0] == "category") {
        d.kind = Definition::Category;
        d.category.name = name;
        bool weighted = false;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string value = w[i];
            double weight = 1;
            // The last star parts value and weight, so "a*b*2" is the value "a*b" with weight 2. A
            // star in first place belongs to the value, which would otherwise be empty.
            if (const size_t star = value.rfind('*'); star != std::string::npos && star > 0) {
                weight = ParseNumber(value.substr(star + 1), line);
                value.erase(star);
                weighted = true;
                if (weight <= 0) throw DescriptionError("a weight is above 0: \"" + line + "\"");
            }
            d.category.values.push_back(value);
            d.category.weights.push_back(weight);
        }
        // An empty weight list stands for equal chances. As soon as one value has a star the list
        // is kept and values without one count 1: "p*3 q r" gives the shares 3/5, 1/5 and 1/5.
        if (!weighted) d.category.weights.clear();
        if (d.category.values.empty())
            throw DescriptionError("a category column needs values: \"" + line + "\"");
    } else {
        throw DescriptionError("unknown column kind \"" + w[0] + "\" in \"" + line + "\"");
    }
    return d;
}

}  // namespace

// The form is told by the first word, "misspell" or "if", and failing that by whether a colon or
// an equals sign comes first. Column names are only checked for their spelling here; whether the
// columns exist is found out when the Generator compiles the whole description.
Definition ParseDefinition(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) throw DescriptionError("empty definition");
    Definition d;
    if (w[0] == "misspell") {
        if (w.size() < 2) throw DescriptionError("misspell needs a column: \"" + line + "\"");
        d.kind = Definition::Misspell;
        d.misspell.field = RequireName(w[1], line);
        d.misspell.errorRate = Rate(Options(w, 2, line, {"errors"}), "errors", -1, line);
        return d;
    }
    if (w[0] == "if") {
        // if A = x then B = y [errors r]
        if (w.size() < 8 || w[2] != "=" || w[4] != "then" || w[6] != "=")
            throw DescriptionError("a value rule reads \"if A = x then B = y\": \"" + line + "\"");
        d.kind = Definition::Value;
        d.value = {RequireName(w[1], line), w[3], RequireName(w[5], line), w[7], -1};
        const auto options = Options(w, 8, line, {"errors", "probability"});
        d.value.errorRate = Rate(options, "errors", -1, line);
        // The probability is the share of records that keep the rule, so 0.99 becomes an error
        // rate of about 0.01. It replaces "errors" when both are given.
        if (options.count("probability")) d.value.errorRate = 1 - Rate(options, "probability", 1, line);
        return d;
    }
    // "name: kind ..." or "name = expression [if A = x] [noise n] [errors r] [decimals d]".
    const size_t colon = line.find(':');
    const size_t equals = line.find('=');
    // The earlier sign decides: "g: category a=b" is a column with the value "a=b", although it
    // holds an equals sign.
    if (colon != std::string::npos && (equals == std::string::npos || colon < equals)) {
        const std::vector<std::string> head = Words(line.substr(0, colon));
        if (head.size() != 1) throw DescriptionError("a column starts with one name: \"" + line + "\"");
        return ParseColumn(RequireName(head[0], line), Words(line.substr(colon + 1)), line);
    }
    if (equals == std::string::npos) throw DescriptionError("cannot read the definition \"" + line + "\"");
    d.kind = Definition::Formula;
    const std::vector<std::string> head = Words(line.substr(0, equals));
    if (head.size() != 1) throw DescriptionError("a formula starts with one column name: \"" + line + "\"");
    d.formula.name = RequireName(head[0], line);
    std::string rest = line.substr(equals + 1);
    // The options follow the expression; the expression holds no words "if", "noise", "errors" or
    // "decimals".
    std::vector<std::string> tail = Words(rest);
    // Without an option word the whole tail is the expression, and the option reading below finds
    // nothing.
    size_t optionStart = tail.size();
    for (size_t i = 0; i < tail.size(); ++i)
        if (tail[i] == "if" || tail[i] == "noise" || tail[i] == "errors" || tail[i] == "decimals") {
            optionStart = i;
            break;
        }
    std::string expression;
    for (size_t i = 0; i < optionStart; ++i) expression += (i ? " " : "") + tail[i];
    if (expression.empty()) throw DescriptionError("a formula needs an expression: \"" + line + "\"");
    d.formula.expression = expression;
    size_t i = optionStart;
    if (i < tail.size() && tail[i] == "if") {
        // The condition takes exactly four words, "if A = x", so its value cannot hold a blank.
        if (i + 3 >= tail.size() || tail[i + 2] != "=")
            throw DescriptionError("a formula's condition reads \"if A = x\": \"" + line + "\"");
        d.formula.conditionField = RequireName(tail[i + 1], line);
        d.formula.conditionValue = tail[i + 3];
        i += 4;
    }
    // Reading goes on after the condition, and "if" is not among the allowed options; a condition
    // therefore has to stand before noise, errors and decimals.
    auto options = Options(tail, i, line, {"noise", "errors", "decimals"});
    d.formula.noise = options.count("noise") ? options["noise"] : 0;
    if (d.formula.noise < 0) throw DescriptionError("noise is not negative: \"" + line + "\"");
    d.formula.decimals = Decimals(options, d.formula.decimals, line);
    d.formula.errorRate = Rate(options, "errors", -1, line);
    return d;
}

TableDescription& TableDescription::Add(const std::string& line) {
    // The line is parsed before the list grows, so a bad definition throws and leaves the
    // description as it was.
    definitions.push_back(ParseDefinition(line));
    return *this;
}

namespace {

// ---- formulas -----------------------------------------------------------------------------------------

// A formula compiled into postfix order: numbers, column references and the four operators.
struct Op {
    enum Kind { Constant, Column, Add, Sub, Mul, Div, Neg } kind;
    // Meaningful for Constant only, as `column`, an index into the record's cells, is for Column
    // only.
    double value = 0;
    int column = -1;
};

// A recursive descent over the text: Sum calls Product, Product calls Factor, which gives "*" and
// "/" their precedence. Each appends its operator after the operands, so "x * y + 3" becomes x, y,
// Mul, 3, Add. The three constructor arguments are held by reference and must outlive the parser;
// Parse moves the result out and so serves once per object.
class ExpressionParser {
public:
    ExpressionParser(const std::string& text, const std::map<std::string, int>& columns,
                     const std::string& context)
        : m_text(text), m_columns(columns), m_context(context) {}

    std::vector<Op> Parse() {
        Sum();
        Skip();
        // Sum stops at the first text it cannot use; a rest such as the "y" of "x y" or a surplus
        // ")" is an error.
        if (m_at != m_text.size()) Fail("unexpected \"" + m_text.substr(m_at) + "\"");
        return std::move(m_ops);
    }

private:
    void Skip() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }
    bool Take(char c) {
        // Blanks are skipped even when the character then does not match, which does no harm since
        // they mean nothing between operands.
        Skip();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    [[noreturn]] void Fail(const std::string& why) {
        throw DescriptionError(why + " in the formula \"" + m_context + "\"");
    }

    void Sum() {
        Product();
        for (;;) {
            if (Take('+')) {
                Product();
                // Appended before the next operand is read, so equal operators group from the
                // left: "10 - 3 - 2" becomes 10, 3, Sub, 2, Sub and gives 5, not 9.
                m_ops.push_back({Op::Add});
            } else if (Take('-')) {
                Product();
                m_ops.push_back({Op::Sub});
            } else {
                return;
            }
        }
    }
    void Product() {
        Factor();
        for (;;) {
            if (Take('*')) {
                Factor();
                m_ops.push_back({Op::Mul});
            } else if (Take('/')) {
                Factor();
                m_ops.push_back({Op::Div});
            } else {
                return;
            }
        }
    }
    void Factor() {
        if (Take('(')) {
            Sum();
            if (!Take(')')) Fail("missing \")\"");
            return;
        }
        // The sign applies to the next factor only, before any "*" or "/", and may follow an
        // operator or another sign, as in "x - -3".
        if (Take('-')) {
            Factor();
            m_ops.push_back({Op::Neg});
            return;
        }
        Skip();
        const size_t start = m_at;
        if (m_at < m_text.size() &&
            (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.')) {
            // Collects digits and points without judging them; ParseNumber refuses "1.2.3".
            // Exponents are not read: "1e5" gives the number 1, and the rest "e5" ends in an
            // error.
            while (m_at < m_text.size() &&
                   (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.'))
                ++m_at;
            m_ops.push_back({Op::Constant, ParseNumber(m_text.substr(start, m_at - start), m_context)});
            return;
        }
        while (m_at < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
            ++m_at;
        const std::string name = m_text.substr(start, m_at - start);
        if (name.empty()) Fail("missing operand");
        auto it = m_columns.find(name);
        // The map holds just the drawn columns and the formulas compiled before this one, so a
        // formula cannot refer to itself and no circle of formulas can arise.
        if (it == m_columns.end()) Fail("unknown or later column \"" + name + "\"");
        m_ops.push_back({Op::Column, 0, it->second});
    }

    const std::string& m_text;
    const std::map<std::string, int>& m_columns;
    const std::string& m_context;
    size_t m_at = 0;
    std::vector<Op> m_ops;
};

// ---- one record ---------------------------------------------------------------------------------------

struct Cell {
    // Used by number and formula columns; it may hold a value even when `empty` is set, so `empty`
    // has to be asked first.
    double number = 0;
    bool empty = false;
    std::string text;  // category columns
};

struct Column {
    // Points into the description's definition list, which must not grow or go away while the
    // Generator is in use.
    const Definition* def = nullptr;
    bool numeric = true;
    int decimals = 0;  // number columns
    bool formula = false;
};

// With negative `decimals` the shortest digits that read back as the same double are written,
// without an exponent, otherwise exactly that many decimals. The buffer has room for the 309
// digits before the point of the largest double.
std::string FormatFixed(double v, int decimals) {
    char buffer[400];
    auto [p, ec] = decimals < 0
                       ? std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed)
                       : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string s(buffer, p);
    if (s == "-0") s = "0";
    return s;
}

// The constructor compiles and checks the description and Run writes the table, so an existing
// Generator has a valid description. Columns, rules and formulas refer to each other by index into
// m_columns and to their origin by index into the definitions.
class Generator {
public:
    explicit Generator(const TableDescription& spec) : m_spec(spec), m_random(spec.seed) { Compile(); }

    // Writes the header and the records and returns the deviations in record order. It goes on in
    // the same random stream, so a second call on one object would start where the first one
    // stopped and give other values.
    std::vector<Deviation> Run(std::ostream& csv) {
        std::vector<Deviation> deviations;
        for (size_t c = 0; c < m_columns.size(); ++c) csv << (c ? "," : "") << Name(c);
        csv << '\n';
        std::vector<Cell> cells(m_columns.size());
        std::string line;
        for (uint32_t r = 0; r < m_spec.records; ++r) {
            // Serial numbers start at 1 with the first line after the header.
            MakeRecord(cells, r + 1, deviations);
            line.clear();
            for (size_t c = 0; c < m_columns.size(); ++c) {
                if (c) line += ',';
                const Cell& cell = cells[c];
                // An empty cell leaves nothing between its commas, its separator having been
                // written already.
                if (cell.empty) continue;
                if (m_columns[c].numeric)
                    line += FormatFixed(cell.number, m_columns[c].decimals);
                else
                    line += cell.text;
            }
            line += '\n';
            csv << line;
        }
        return deviations;
    }

private:
    const std::string& Name(size_t c) const {
        const Definition& d = *m_columns[c].def;
        return d.kind == Definition::Number     ? d.number.name
               : d.kind == Definition::Category ? d.category.name
                                                : d.formula.name;
    }

    int ColumnOf(const std::string& name, const std::string& line) const {
        auto it = m_byName.find(name);
        if (it == m_byName.end())
            throw DescriptionError("unknown column \"" + name + "\" in \"" + line + "\"");
        return it->second;
    }
    // Rules, misspellings and conditions compare or change a cell's text, which only category
    // columns fill; a numeric column is therefore refused here.
    int CategoryOf(const std::string& name, const std::string& line) const {
        const int c = ColumnOf(name, line);
        if (m_columns[static_cast<size_t>(c)].numeric)
            throw DescriptionError("\"" + name + "\" is not a category column in \"" + line + "\"");
        return c;
    }

    // Works in passes: all columns first, then the formulas, then rules and misspellings. A rule
    // may thus name a column that is defined further down.
    void Compile() {
        if (m_spec.errorRate < 0 || m_spec.errorRate > 1)
            throw DescriptionError("the error rate lies in 0..1");
        for (const Definition& d : m_spec.definitions) {
            if (d.kind == Definition::Value || d.kind == Definition::Misspell) continue;
            Column col;
            col.def = &d;
            col.numeric = d.kind != Definition::Category;
            col.formula = d.kind == Definition::Formula;
            col.decimals = d.kind == Definition::Number    ? d.number.decimals
                           : d.kind == Definition::Formula ? d.formula.decimals
                                                           : -1;
            const std::string& name = d.kind == Definition::Number     ? d.number.name
                                      : d.kind == Definition::Category ? d.category.name
                                                                       : d.formula.name;
            // The index stored is the size before the column is appended, so this has to come
            // before the push_back below.
            if (!m_byName.emplace(name, static_cast<int>(m_columns.size())).second)
                throw DescriptionError("column \"" + name + "\" is defined twice");
            // ParseColumn yields either no weights or one per value; this guards definitions put
            // into the description in another way, since DrawValue uses one index for both lists.
            if (d.kind == Definition::Category && !d.category.weights.empty() &&
                d.category.weights.size() != d.category.values.size())
                throw DescriptionError("column \"" + name + "\" needs one weight per value");
            if (d.kind == Definition::Category && d.category.values.empty())
                throw DescriptionError("column \"" + name + "\" has no values");
            m_columns.push_back(col);
        }
        if (m_columns.empty()) throw DescriptionError("the table has no columns");
        // Formulas see the drawn columns and the formulas defined before them.
        std::map<std::string, int> visible;
        // Drawn columns are visible to every formula wherever they are defined, because MakeRecord
        // fills them before it computes any formula.
        for (size_t c = 0; c < m_columns.size(); ++c)
            if (!m_columns[c].formula) visible.emplace(Name(c), static_cast<int>(c));
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (!m_columns[c].formula) continue;
            const FormulaColumn& f = m_columns[c].def->formula;
            // -1 stands for a formula without a condition, which then applies to every record.
            const int condition = f.conditionField.empty() ? -1 : CategoryOf(f.conditionField, f.expression);
            m_formulas.push_back({static_cast<int>(c),
                                  ExpressionParser(f.expression, visible, f.expression).Parse(), condition,
                                  static_cast<size_t>(m_columns[c].def - m_spec.definitions.data())});
            // Entered only after its own expression is parsed, so that it becomes visible to later
            // formulas but not to itself.
            visible.emplace(f.name, static_cast<int>(c));
        }
        // Rules keep the order of their definitions and MakeRecord applies them in that order: a
        // rule sees what the earlier ones have written, so "if a = x then b = y" can set off a
        // following "if b = y then c = z".
        for (size_t i = 0; i < m_spec.definitions.size(); ++i) {
            const Definition& d = m_spec.definitions[i];
            if (d.kind == Definition::Value)
                m_rules.push_back({i, CategoryOf(d.value.ifField, "if " + d.value.ifField),
                                   CategoryOf(d.value.thenField, "then " + d.value.thenField)});
            else if (d.kind == Definition::Misspell)
                m_misspellings.push_back({i, CategoryOf(d.misspell.field, "misspell " + d.misspell.field)});
        }
    }

    // A negative rate means that the definition gave none. A given 0 is kept, which exempts a
    // relation from the table's error rate.
    double Rate(double own) const { return own < 0 ? m_spec.errorRate : own; }
    // A rate of 0 takes no number from the stream, and a rate of 1 is met by every draw because
    // Uniform stays below 1.
    bool Draw(double rate) { return rate > 0 && m_random.Uniform() < rate; }

    const std::string& DrawValue(const CategoryColumn& c) {
        if (c.weights.empty()) return c.values[m_random.Below(c.values.size())];
        double total = 0;
        for (double w : c.weights) total += w;
        // Walks through the weights laid end to end. With the weights 3, 1, 1 and a draw of 0.7, x
        // is 3.5: not below 3, it becomes 0.5, which is below 1 and picks the second value.
        double x = m_random.Uniform() * total;
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (x < c.weights[i]) return c.values[i];
            x -= c.weights[i];
        }
        // Reached only when rounding in the sum or the subtractions leaves x at or above the last
        // weight.
        return c.values.back();
    }

    // Replaces one character by another letter and tries up to eight times for a result that is
    // not itself a value of the column, as such a result would be a valid entry and no
    // misspelling. After that it appends an "x".
    std::string Misspell(const std::string& value, const CategoryColumn& column) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::string s = value.empty() ? std::string("x") : value;
            // The first character is spared unless it is the only one.
            const size_t at = s.size() > 1 ? 1 + m_random.Below(s.size() - 1) : 0;
            const char base = std::isupper(static_cast<unsigned char>(s[at])) ? 'A' : 'a';
            const int old = std::isalpha(static_cast<unsigned char>(s[at])) ? s[at] - base : 0;
            // The letter moves on by 1 to 25 places around the alphabet and so cannot stay the
            // same: "z" is 25, and 25 + 1 + 0 wraps to "a". A character that is no letter counts
            // as place 0 and becomes one of "b" to "z".
            s[at] = static_cast<char>(base + (old + 1 + static_cast<int>(m_random.Below(25))) % 26);
            if (std::find(column.values.begin(), column.values.end(), s) == column.values.end()) return s;
        }
        return value + "x";
    }

    // Fills the cells in a fixed order: drawn columns, value rules, misspellings, formulas.
    // Formulas come last and test their conditions on the final text, so a misspelled condition
    // value means that the formula does not apply to that record.
    void MakeRecord(std::vector<Cell>& cells, uint32_t serial, std::vector<Deviation>& deviations) {
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const Definition& d = *m_columns[c].def;
            Cell& cell = cells[c];
            // The cells are used again for each record. Without this reset, a formula cell left
            // empty by one record would stay empty in a later one whose condition fails, as that
            // branch sets the number only.
            cell.empty = false;
            if (d.kind == Definition::Number) {
                const NumberColumn& n = d.number;
                cell.empty = Draw(n.emptyRate);
                const double scale = std::pow(10.0, n.decimals);
                // Counts in units of the last decimal, rounding the limits inwards: 1..100 with 2
                // decimals gives 100 to 10000, that is 9901 equally likely steps. The number is
                // drawn for an empty cell as well.
                const double lo = std::ceil(n.min * scale), hi = std::floor(n.max * scale);
                const double steps = std::max(hi - lo + 1, 1.0);
                cell.number =
                    (lo + static_cast<double>(m_random.Below(static_cast<uint64_t>(steps)))) / scale;
            } else if (d.kind == Definition::Category) {
                cell.text = DrawValue(d.category);
            }
        }
        for (const Rule& rule : m_rules) {
            const ValueRule& v = m_spec.definitions[rule.definition].value;
            if (cells[static_cast<size_t>(rule.ifColumn)].text != v.ifValue) continue;
            Cell& then = cells[static_cast<size_t>(rule.thenColumn)];
            // The rule overwrites the value drawn before; the deviation below then replaces it in
            // the chosen share of the records.
            then.text = v.thenValue;
            if (Draw(Rate(v.errorRate))) {
                const CategoryColumn& c = m_columns[static_cast<size_t>(rule.thenColumn)].def->category;
                std::vector<const std::string*> others;
                for (const std::string& value : c.values)
                    if (value != v.thenValue) others.push_back(&value);
                // Picks among the column's other values, so the entry looks ordinary and is wrong
                // only together with the condition. If the column has no other value, a new one is
                // made by appending "_other".
                then.text = others.empty() ? v.thenValue + "_other" : *others[m_random.Below(others.size())];
                deviations.push_back({serial, v.thenField, rule.definition});
            }
        }
        for (const Misspelled& m : m_misspellings) {
            const Misspelling& s = m_spec.definitions[m.definition].misspell;
            if (!Draw(Rate(s.errorRate))) continue;
            Cell& cell = cells[static_cast<size_t>(m.column)];
            cell.text = Misspell(cell.text, m_columns[static_cast<size_t>(m.column)].def->category);
            deviations.push_back({serial, s.field, m.definition});
        }
        std::vector<double> stack;
        for (const Formula& f : m_formulas) {
            const FormulaColumn& def = m_columns[static_cast<size_t>(f.column)].def->formula;
            Cell& cell = cells[static_cast<size_t>(f.column)];
            if (f.condition >= 0 && cells[static_cast<size_t>(f.condition)].text != def.conditionValue) {
                // Where the condition fails, the cell gets an unrelated number from 0.00 to
                // 1000.00 in steps of 0.01; it breaks no relation and is not listed as a
                // deviation.
                cell.number = static_cast<double>(m_random.Below(100001)) / 100.0;
                continue;
            }
            // Turns false at an empty operand or a division by zero. The evaluation still runs to
            // its end, with 0 as the quotient, so that each operator finds its operands on the
            // stack.
            bool ok = true;
            stack.clear();
            for (const Op& op : f.ops) {
                if (op.kind == Op::Constant) {
                    stack.push_back(op.value);
                } else if (op.kind == Op::Column) {
                    const Cell& operand = cells[static_cast<size_t>(op.column)];
                    ok = ok && !operand.empty;
                    stack.push_back(operand.number);
                } else if (op.kind == Op::Neg) {
                    stack.back() = -stack.back();
                } else {
                    // The right operand lies on top; the left one below it is overwritten with the
                    // result through the reference. For "10 - 4", b is 4 and a goes from 10 to 6.
                    const double b = stack.back();
                    stack.pop_back();
                    double& a = stack.back();
                    if (op.kind == Op::Add) a += b;
                    if (op.kind == Op::Sub) a -= b;
                    if (op.kind == Op::Mul) a *= b;
                    if (op.kind == Op::Div) {
                        if (b == 0) ok = false;
                        a = b == 0 ? 0 : a / b;
                    }
                }
            }
            double value = stack.back();
            // An empty result passes on to later formulas that use this column. It skips noise and
            // error, so it is not listed as a deviation.
            cell.empty = !ok;
            if (!ok) continue;
            // The factor lies between 1 - noise and 1 + noise: with noise 0.01, a value of 200
            // ends up between 198 and 202.
            if (def.noise > 0) value *= 1 + def.noise * (2 * m_random.Uniform() - 1);
            // Rounded before it is stored, so that later formulas compute with the number as it is
            // written in the table; negative decimals leave the value unrounded.
            if (def.decimals >= 0) {
                const double scale = std::pow(10.0, def.decimals);
                value = std::round(value * scale) / scale;
            }
            if (Draw(Rate(def.errorRate))) {
                // The shift is 30 percent of the value but at least 5, times 0.5 to 1.5: a value
                // of 100 moves by 15 to 45, a value of 2 by 2.5 to 7.5. The lower limit keeps
                // errors at small values and at 0 visible.
                const double shift = std::max(0.3 * std::fabs(value), 5.0) * (0.5 + m_random.Uniform());
                value += m_random.Below(2) ? shift : -shift;
                // A wrong entry as a person would type it: two decimals.
                value = std::round(value * 100) / 100;
                deviations.push_back({serial, def.name, f.definition});
            }
            // Later formulas read this number, with its error if it has one. They still hold on
            // the values in the table, so only the cell changed here is listed.
            cell.number = value;
        }
    }

    struct Formula {
        int column;
        std::vector<Op> ops;
        // Index of the category column that decides whether the formula applies, or -1 for none.
        int condition;
        size_t definition = 0;
    };
    struct Rule {
        size_t definition;
        int ifColumn, thenColumn;
    };
    struct Misspelled {
        size_t definition;
        int column;
    };

    // Held by reference, as are the definitions behind the columns: the description must outlive
    // the Generator and stay unchanged.
    const TableDescription& m_spec;
    SplitMix64 m_random;
    std::vector<Column> m_columns;
    std::map<std::string, int> m_byName;
    std::vector<Formula> m_formulas;
    std::vector<Rule> m_rules;
    std::vector<Misspelled> m_misspellings;
};

}  // namespace

std::vector<Deviation> GenerateTable(const TableDescription& spec, std::ostream& csv) {
    // Throws for a bad description before anything is written to `csv`.
    Generator generator(spec);
    return generator.Run(csv);
}

std::string DeviationsCsv(const std::vector<Deviation>& deviations) {
    std::string text = "record,field\n";
    // One line per deviating cell, so a record with two wrong fields appears twice. Parsed column
    // names consist of letters, digits and underscores and need no quoting.
    for (const Deviation& d : deviations) text += std::to_string(d.record) + "," + d.field + "\n";
    return text;
}

std::vector<Deviation> WriteTableFiles(const TableDescription& spec, const std::string& csvPath,
                                       const std::string& deviationsPath) {
    Generator generator(spec);  // a bad table description fails before any file is touched
    // Declared before the stream so that it is destroyed after it: the stream still uses this
    // memory when it closes.
    std::vector<char> buffer(1 << 20);
    std::ofstream csv;
    // Has to precede open, since a file buffer may ignore a new buffer once the file is open.
    csv.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    csv.open(csvPath, std::ios::binary | std::ios::trunc);
    if (!csv) throw std::runtime_error("cannot write \"" + csvPath + "\"");
    std::vector<Deviation> deviations = generator.Run(csv);
    // A failed write leaves the stream in its failed state, so one test after the flush covers the
    // whole table, including what was still in the buffer.
    csv.flush();
    if (!csv) throw std::runtime_error("cannot write \"" + csvPath + "\"");
    // An empty path means that no list is wanted. The table is already written at this point and
    // stays if writing the list fails.
    if (!deviationsPath.empty()) {
        std::ofstream out(deviationsPath, std::ios::binary | std::ios::trunc);
        out << DeviationsCsv(deviations);
        out.flush();
        if (!out) throw std::runtime_error("cannot write \"" + deviationsPath + "\"");
    }
    return deviations;
}

}  // namespace qrgen
