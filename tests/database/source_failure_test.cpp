/*
 * Throws failures of several kinds and checks what QrReportSourceFailure does with them: whether
 * it claims the failure, and which message box it shows. A table pairs a throwing function and a
 * source name with the expected answer and text; Report throws, reports and hands back the
 * recorded boxes. Claiming and showing are separate: a cancelled login is claimed without a box,
 * while a runtime_error or a CArchiveException is not claimed and shows none either.
 */
#include "database/source_failure.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/message_sink.h"
#include "database/odbc/odbc_database.h"
#include "database/sheet/xlsx_sheet.h"

namespace {

// Throws `failure` and reports it from the catch block; the answer, and the texts of the boxes shown.
bool Report(const std::function<void()>& failure, const std::string& name, std::vector<std::string>& boxes) {
    RecordingMessageSink sink;
    // The sink is declared first so that it outlives the scope that directs messages to it.
    ScopedMessageSink scoped{sink};
    bool reported = false;
    try {
        failure();
    } catch (...) {
        // Only the name is passed, so the exception has to be picked up as the one being handled;
        // the call belongs inside this catch block.
        reported = QrReportSourceFailure(name);
    }
    for (const RecordedMessage& box : sink.Boxes()) boxes.push_back(box.text);
    return reported;
}

TEST(SourceFailure, EachKindShowsItsBoxAndOthersAreLeftToTheCaller) {
    const CDBException database("[unixODBC] no such table", 1, "42S02");
    struct Case {
        const char* what;
        std::function<void()> failure;
        // For a file failure this name wins over the exception's own path: "/b.csv" is shown
        // instead of "/a.csv", while an empty name falls back to "/a.csv".
        std::string name;
        bool reported;
        std::string box;  // empty: no box
    };
    const Case cases[] = {
        {"cancelled login", [] { throw CUserCanceledDatabase{"no"}; }, "DSN=x", true, ""},
        {"file, named by the caller", [] { throw CFileException(CFileException::fileNotFound, 2, "/a.csv"); },
         "/b.csv", true,
         CODBCError::FileErrorText(CODBCError::KindFromFileCause(CFileException::fileNotFound), "/b.csv")},
        {"file, named by itself", [] { throw CFileException(CFileException::fileNotFound, 2, "/a.csv"); }, "",
         true,
         CODBCError::FileErrorText(CODBCError::KindFromFileCause(CFileException::fileNotFound), "/a.csv")},
        {"memory", [] { throw CMemoryException(); }, "t", true, CODBCError::MemoryErrorText()},
        {"allocation", [] { throw std::bad_alloc(); }, "t", true, CODBCError::MemoryErrorText()},
        {"database", [&] { throw database; }, "t", true, "ODBC Error\r\n[unixODBC] no such table"},
        // A workbook's own failure names the workbook: no database heading above it.
        {"workbook", [] { throw qrsheet::SheetError("The workbook /a.xls cannot be read: it is damaged."); },
         "/a.xls", true, "The workbook /a.xls cannot be read: it is damaged."},
        {"other exception", [] { throw std::runtime_error("x"); }, "t", false, ""},
        {"archive", [] { throw CArchiveException(CArchiveException::badIndex); }, "t", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> boxes;
        EXPECT_EQ(Report(c.failure, c.name, boxes), c.reported) << c.what;
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.what;
        } else {
            // Ends the test before boxes[0] could be read from an empty list.
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0], c.box) << c.what;
        }
    }
}

}  // namespace
