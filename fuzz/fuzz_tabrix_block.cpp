// Fuzz target: the table server's block readers on arbitrary bytes.
//
// The bytes fill the 16384-byte block (zeros after them). Every request decoder must stay inside the block
// and answer texts that lie in it; a values text must split, when it splits at all, into exactly the
// values asked for; and any values joined again must fit the block and split back unchanged apart from
// the separator bytes that the join replaces.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "database/tabrix/tabrix_protocol.h"
#include "fuzz/fuzz_support.h"

using namespace tabrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<uint8_t, kBlockSize> bytes{};
    std::copy_n(data, std::min(size, kBlockSize), bytes.begin());
    const ConstBlock block(bytes.data(), kBlockSize);

    if (const auto open = DecodeOpenSource(block))
        qrfuzz::Require(open->database.size() + open->source.size() + 14 <= kBlockSize);
    if (const auto path = DecodePrepareOutput(block)) qrfuzz::Require(path->size() + 9 <= kBlockSize);
    if (const auto values = DecodeAppendOutputRecord(block)) {
        size_t total = 0;
        for (const std::string& v : *values) total += v.size() + 1;
        qrfuzz::Require(total <= kBlockSize);
    }
    if (const auto piece = DecodeQueryPiece(block))
        qrfuzz::Require(16 + 4 * piece->name.size() + piece->piece.size() + 1 <= kBlockSize);
    if (const auto piece = DecodeOutputTextPiece(block))
        qrfuzz::Require(16 + piece->piece.size() + 1 <= kBlockSize);

    const std::string text = ReadText(block, 4);
    const size_t count = size > 0 ? data[0] % 16 + 1 : 1;
    const auto values = SplitValues(text, count);
    if (!values) return 0;
    qrfuzz::Require(values->size() == count);
    const std::string joined = JoinValues(*values);
    qrfuzz::Require(joined.size() + 1 <= kMaxValuesText);
    const auto again = SplitValues(joined, count);
    qrfuzz::Require(again.has_value() && again->size() == count);
    size_t total = count + 2;
    for (const std::string& v : *values) total += v.size();
    if (total > kMaxValuesText) return 0;  // cut to fit: compared by the unit tests
    for (size_t i = 0; i < count; ++i) {
        std::string expected = (*values)[i];
        std::replace(expected.begin(), expected.end(), kValueSeparator, ' ');
        qrfuzz::Require((*again)[i] == expected);
    }
    return 0;
}
