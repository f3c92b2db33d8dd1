// Fuzz target: decoding, detecting and splitting the records of a text data file, in every encoding.
//
// The first four bytes make the definition; the rest is the file.
//   byte 0: bits 0-1 encoding (OEM, ANSI, UTF-16 LE, UTF-8), bit 2 delimited, bit 3 consecutive delimiters
//           as one, bit 4 complete parse, bits 5-6 qualifier (none, ", ', U+00E9), bit 7 field-name record
//   byte 1: bits 0-2 the "other" delimiter, bits 3-4 special string and replacement, bit 5 ignore prefix
//           "#", bit 6 decimal comma, bit 7 a sample parse
//   byte 2: bit 1 the workers of every pool - 1 (bit 0 unused); the rest, with byte 3, the kinds given to
//           the detected columns
// The file is indexed, detected (widths, ignore prefix, field-name record, parse), and every record is
// read raw, for display and split into its checked values; every data record must give one value per
// imported column. The text reader then reads the file with that definition through both reading passes.
#include <cstdint>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/run_settings.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/fuzz_support.h"
#include "input/ascii_settings.h"
#include "input/text_reader.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"
#include "tests/input/fake_target.h"

namespace {

constexpr char32_t kOtherDelimiters[8] = {U'|', U';', U'\t', U' ', U'\x00A7', U'\x2022', U'"', U'\0'};
constexpr uint32_t kMaxRecords = 2000;

// The most imported columns read through the reader: each field of a pass sets up its value hash tables
// (some 200 KB), which a wide input would spend its time clearing.
constexpr uint32_t kMaxReaderColumns = 32;

// The text reader with the definition the detection made: opened (the headless definition dialog
// accepts), both reading passes into a test target, and the browser's texts of a few records.
void ReadThroughReader(const std::string& path, const C_ASCII_File_Settings& definition, unsigned workers) {
    if (definition.m_nImported > kMaxReaderColumns) return;
    CHeadlessTextReaderUi ui;
    CQrASCII_File reader(path, &definition, 0x7FFF, 0, &ui);
    reader.SetWorkerCount(workers);
    reader.SetProcessorCount(workers);
    qrtest::FakeTarget target;
    if (qrfuzz::ReadBothPasses(reader, target, kMaxRecords) < 0) return;
    std::vector<std::string> texts;
    for (uint32_t r = 1; r <= 3; ++r) {
        reader.GetRecordFieldTexts(texts, target, r, true);
        reader.GetRecordTexts(texts, target, r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qrfuzz::CScratchFile file(".txt");
    qrfuzz::CFuzzInput input(data, size);
    const uint8_t b0 = input.Take(), b1 = input.Take(), b2 = input.Take(), b3 = input.Take();
    const std::string& path = file.Write(input.Rest(), input.RestSize());

    C_ASCII_File_Settings s;
    s.m_nEncoding = b0 & 3;
    s.SetDelimited(b0 & 4);
    s.SetConsecutiveAsOne(b0 & 8);
    s.m_bCompleteParse = (b0 & 16) ? 1 : 0;
    static constexpr char32_t kQualifiers[4] = {0, U'"', U'\'', U'\x00E9'};
    s.m_cQualifier = kQualifiers[(b0 >> 5) & 3];
    s.m_strDelimiters[0] = U',';
    if (kOtherDelimiters[b1 & 7] != 0) s.m_strDelimiters[4] = kOtherDelimiters[b1 & 7];
    switch ((b1 >> 3) & 3) {
        case 1:
            s.m_strSpecial = "ab", s.m_strReplacement = "a";
            break;
        case 2:
            s.m_strSpecial = "\xC3\xA9", s.m_strReplacement = "e";
            break;
        case 3:
            s.m_strSpecial = "N/A", s.m_strReplacement = "";
            break;
        default:
            break;
    }
    if (b1 & 32) s.m_strIgnorePrefix = "#";

    CTextRegional regional;
    if (b1 & 64) regional = {U',', U'.', U'.'};
    // Every pool of the input runs with one or two workers: starting a machine's worth of threads for each
    // input of a few hundred bytes made the target many times slower, and two workers reach every path
    // that shares work.
    const unsigned workers = 1 + ((b2 >> 1) & 1);
    QrRunSettings run;
    run.workers = workers;
    const CQrRunSettingsScope scope(run);

    try {
        CTextRecordEngine engine(s);
        engine.SetRegional(regional);
        engine.SetProcessorCount(workers);
        engine.OpenFile(path);
        qrfuzz::Require(engine.GetPhysicalRecordCount() <= input.RestSize() + 10);
        engine.SetSampleLimit(b1 & 128);
        engine.ApplyIgnorePrefix();
        if (b0 & 128) engine.SetFieldNameRecord(true);
        if (s.IsDelimited()) engine.ComputeColumnWidths();
        engine.Parse();
        engine.SetRecordLimit(-1);
        if (s.GetFieldCount() == 0) s.AddField(0, 3, kAsciiNumeric, "x");
        uint32_t kinds = static_cast<uint32_t>(b2 >> 2) | static_cast<uint32_t>(b3) << 6;
        for (size_t c = 0; c < s.GetFieldCount(); ++c) {
            s.GetField(c).m_nKind = static_cast<uint8_t>(kinds % 6);
            kinds = kinds / 6 + static_cast<uint32_t>(c) * 7;
        }
        s.CountImportedFields();

        std::u32string text;
        const uint32_t physical = std::min(engine.GetPhysicalRecordCount(), kMaxRecords);
        for (uint32_t p = 0; p < physical; ++p) {
            engine.GetRecord(p, text, CTextRecordEngine::kRaw);
            engine.GetRecord(p, text, CTextRecordEngine::kDisplay);
        }
        const uint32_t records = std::min(engine.GetDataRecordCount(), kMaxRecords);
        for (uint32_t r = 0; r < records; ++r) {
            const std::vector<std::string>* values = engine.GetRecordFields(r);
            qrfuzz::Require(values != nullptr && values->size() == s.m_nImported);
        }
    } catch (const CException&) {
        // File errors and refused files are the program's own exceptions.
        return 0;
    }
    try {
        ReadThroughReader(path, s, workers);
    } catch (const CException&) {
    }
    return 0;
}
