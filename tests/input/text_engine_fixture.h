// A text file in a scratch folder, its definition and the record engine over them, for the tests of the
// engine's splitting and column detection (regional settings: decimal ".", thousands ",", dates "/").
#pragma once

#include <memory>
#include <string>

#include "input/ascii_settings.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"
#include "tests/input/input_test_util.h"
#include "tests/support/test_support.h"

namespace qrtest {

struct TextEngineFixture {
    ScratchDir dir;
    C_ASCII_File_Settings settings;
    CHeadlessTextReaderUi ui;
    std::unique_ptr<CTextRecordEngine> engine;

    // Writes `bytes` as the file and opens a new engine over it with the definition as it stands.
    void OpenEngine(const std::string& bytes) {
        WriteBytes(dir / "data.txt", bytes);
        engine = std::make_unique<CTextRecordEngine>(settings, &ui);
        engine->SetRegional({U'.', U',', U'/'});
        engine->OpenFile((dir / "data.txt").string());
    }
};

}  // namespace qrtest
