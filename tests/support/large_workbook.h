// A genuine workbook of 4,000,000 cells (400,000 records of 10 columns: numbers and short texts), made once
// for the test program in its temporary folder: the reader's and the driver's tests of what a process held
// to 1.5 GB of address space reads.
#pragma once

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace qrtest {

inline const std::filesystem::path& LargeGenuineWorkbook() {
    static const qrtest::ScratchDir dir;
    static const std::filesystem::path path = [] {
        const std::filesystem::path book = dir / "large.xlsx";
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(book.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
        static const char* const kTexts[] = {"Oslo", "Bergen", "Molde", "Kiel", "Ulm", "Bonn", "AB", "CDE"};
        for (lxw_col_t c = 0; c < 10; ++c)
            worksheet_write_string(ws, 0, c, ("F" + std::to_string(c)).c_str(), nullptr);
        uint32_t seed = 7;
        for (lxw_row_t r = 1; r <= 400000; ++r)
            for (lxw_col_t c = 0; c < 10; ++c) {
                seed = seed * 1103515245u + 12345u;
                if (c % 3 == 0)
                    worksheet_write_string(ws, r, c, kTexts[(seed >> 16) % 8], nullptr);
                else
                    worksheet_write_number(ws, r, c, ((seed >> 8) % 100000) / 100.0, nullptr);
            }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return book;
    }();
    return path;
}

}  // namespace qrtest
