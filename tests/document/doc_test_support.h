// What the document tests share: a scratch folder with a small comma-separated table, a document bound to
// it with an in-memory profile, and a recording message sink for the boxes and beeps the document shows.
//
// The table (tests/engine/results_run_support.h): categorical A and B with two strong if-then rules,
// numeric X and Y with Y = 2 X + 3 but for a few records, a categorical City and a numeric Age.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "input/file_readers.h"
#include "input/input_services.h"
#include "tests/engine/results_run_support.h"
#include "tests/support/csv_table.h"
#include "tests/support/test_support.h"

namespace qrtest {

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DocFixture : public ::testing::Test {
protected:
    // The documents work with the fixture's own services: the file readers and the headless text reader
    // interface.
    DocFixture() : m_sinkScope(sink) {
        QrRegisterFileReaders(services);
        QrInputServices::Of(services).textReaderUi.Set(&m_ui);
    }

    // A new document over the profile.
    std::unique_ptr<CQrDoc> NewDoc() { return std::make_unique<CQrDoc>(services, &profile); }

    // Writes `text` as a table file and binds the document's context to it (the input window's source
    // choice); false when the source cannot be opened.
    bool BindTable(CQrDoc& doc, const std::string& text, const std::string& name = "sales.txt") {
        const std::string path = (scratch / name).string();
        std::ofstream(path) << text;
        CQr2InputResult& context = doc.GetContext();
        if (!OpenCsvTable(path, context)) return false;
        context.Thresholds().minCases = 20;
        return true;
    }

    // A document bound to the results table that has run its calculation.
    std::unique_ptr<CQrDoc> CalculatedDoc() {
        auto doc = NewDoc();
        EXPECT_TRUE(BindTable(*doc, ResultsTableText()));
        EXPECT_EQ(doc->Calculate(), 1);
        EXPECT_TRUE(doc->HasResults());
        return doc;
    }

    // The numeric fields of the document's list (their statistics close the file).
    static size_t StatisticsBytes(CQrDoc& doc) {
        size_t n = 0;
        for (int i = 0; i < doc.GetContext().GetFieldCount(); ++i) {
            const int kind = doc.GetContext().GetFieldAt(i)->GetKind();
            if (kind == QrKindNumeric || kind == QrKindDateNumber) ++n;
        }
        return 32 * n;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : sink.Boxes()) texts.push_back(m.text);
        return texts;
    }

    ScratchDir scratch;
    CMemoryProfile profile;
    RecordingMessageSink sink;
    QrServices services;

private:
    ScopedMessageSink m_sinkScope;
    FieldNameDetectingUi m_ui;
};

}  // namespace qrtest
