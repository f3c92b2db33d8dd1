// The bundled sample (or a table of a test's own) as the application's window tests meet it: copied into a
// test's folder, analysed by the driver, saved as staff.qnl there and opened in the application, which
// issues its reports as it opens.
#pragma once

#include <filesystem>
#include <string>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/environment.h"
#include "common/profile.h"
#include "common/services.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace qrtest {

// A table (a CSV file) analysed by the driver, saved beside it under its name with ".qnl" and opened.
// Closes every other document first. Null when the driver or the opening failed, with the reason in `error`.
inline CQrDocument* OpenAnalysedTable(const std::filesystem::path& table, std::string& error) {
    QrApp()->GetDocManager()->CloseDocuments(true);
    PumpEvents();
    QrDriverOptions options;
    options.saveDocument = std::filesystem::path(table).replace_extension(".qnl").string();
    const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
    // The driver works on its own profile; the application's is the process's again.
    QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
    if (result.exitCode != 0) {
        error = "the driver failed: " + result.error;
        return nullptr;
    }
    CQrDocument* doc = QrApp()->OpenDocumentFile(options.saveDocument);
    if (!doc) error = "the saved document did not open";
    PumpEvents(50);
    return doc;
}

// The bundled sample copied into `folder` as staff.csv and opened as OpenAnalysedTable opens it.
inline CQrDocument* OpenAnalysedSample(const std::filesystem::path& folder, std::string& error) {
    const std::filesystem::path table = folder / "staff.csv";
    std::filesystem::copy_file(TestsDir().parent_path() / "resources" / "samples" / "staff.csv", table,
                               std::filesystem::copy_options::overwrite_existing);
    return OpenAnalysedTable(table, error);
}

}  // namespace qrtest
