// Fuzz target: the text-file definition's document piece.
//
// The input is the piece itself. A piece that loads must store and load again to the same bytes, and the
// loaded definition is then put to work as a reopened document would: its columns and skipped records
// answer their queries and it reads a small text file (laid out, split, checked), whatever its columns,
// encoding, delimiters, qualifier and replacement say; the text reader then reads it through both passes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "fuzz/fuzz_support.h"
#include "input/ascii_settings.h"
#include "input/text_reader.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"
#include "tests/input/fake_target.h"

namespace {

std::vector<uint8_t> Stored(C_ASCII_File_Settings& settings) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        settings.Serialize(ar);
        ar.Close();
    }
    return stream.GetData();
}

void Load(C_ASCII_File_Settings& settings, const std::vector<uint8_t>& bytes) {
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    settings.Serialize(ar);
}

const std::string& SampleFile() {
    static qrfuzz::CScratchFile file(".txt");
    static const std::string sample =
        "Name,Amount;When\t\"Note\"\r\n"
        "Abc,12.5;24/12/1999\t\"a, \"\"b\"\"\"\r\n"
        "D\xC3\xA9"
        "f,-1 000;31/02/2000\tx\n"
        "\n"
        ",,,\"open\n"
        "tail";
    static const std::string& path =
        file.Write(reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
    return path;
}

void PutToWork(C_ASCII_File_Settings& s) {
    s.CountImportedFields();
    (void)s.GetWidthSum();
    for (uint32_t position : {0u, 1u, 7u, 100u, 0xFFFFFFFFu}) (void)s.FindColumnAt(position);
    for (uint32_t record : {0u, 1u, 2u, 1000u}) {
        (void)s.IsSkippedRecord(record, false);
        (void)s.IsSkippedRecord(record, true);
        (void)s.FindSkipped(record);
    }
    for (size_t i = 0; i < s.GetFieldCount(); ++i) (void)s.FindField(s.GetField(i).m_strName);

    CTextRecordEngine engine(s);
    engine.SetProcessorCount(1);
    engine.OpenFile(SampleFile());
    std::u32string text;
    for (uint32_t p = 0; p < engine.GetPhysicalRecordCount(); ++p) {
        engine.GetRecord(p, text, CTextRecordEngine::kRaw);
        engine.GetRecord(p, text, CTextRecordEngine::kDisplay);
    }
    const uint32_t records = engine.GetDataRecordCount();
    for (uint32_t r = 0; r < records; ++r) {
        const std::vector<std::string>* values = engine.GetRecordFields(r);
        if (values != nullptr) qrfuzz::Require(values->size() == s.m_nImported);
    }
}

// The text reader reading the sample with the definition, as a reopened document does. The log path of a
// loaded definition is refused, so that no input makes the run write a file where it says.
void ReadThroughReader(const C_ASCII_File_Settings& definition) {
    CHeadlessTextReaderUi ui;
    ui.confirmLogAnswer = false;
    CQrASCII_File reader(SampleFile(), &definition, 0x7FFF, 0, &ui);
    qrtest::FakeTarget target;
    if (!reader.Prepare() || !reader.Open(target)) return;
    const int64_t n = reader.GetRecordCount();
    qrfuzz::Require(n >= 0);
    target.SetRecordCount(static_cast<uint32_t>(n));
    reader.ReadSelectedFields(target);
    std::vector<std::string> texts;
    for (uint32_t r = 1; r <= 3; ++r) reader.GetRecordFieldTexts(texts, target, r, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    C_ASCII_File_Settings settings;
    try {
        Load(settings, std::vector<uint8_t>(data, data + size));
    } catch (const CException&) {
        return 0;  // a damaged piece is refused with the program's own exception
    }
    const std::vector<uint8_t> once = Stored(settings);
    C_ASCII_File_Settings again;
    Load(again, once);
    qrfuzz::Require(Stored(again) == once);
    // A delimited record is laid out padded to the stored column widths, so widths of many millions of
    // characters make records of that size by design (noted in the fuzzing notes); they are not put to work.
    if (settings.GetWidthSum() + static_cast<uint64_t>(std::max(0, settings.m_nExtraWidth)) > (1u << 20))
        return 0;
    try {
        PutToWork(settings);
    } catch (const CException&) {
    }
    try {
        ReadThroughReader(again);
    } catch (const CException&) {
    }
    return 0;
}
