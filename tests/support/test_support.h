// Helpers shared by the tests: where the test material lies, and scratch folders that clean up after
// themselves. Test-thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qrtest {

// The folder of shared test material beside the checkout (real Access databases, benchmark tables).
std::filesystem::path SharedDir();

// A file in the shared folder, or an empty path when it is absent (see QR_SHARED_FILE_OR_SKIP).
std::filesystem::path SharedFile(const std::string& relative);

// tests/ in the source tree (small sample files sit next to the tests that use them).
std::filesystem::path TestsDir();

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Every row a query of the SQLite database `file` gives, each column as text (NULL as `null`); a query
// that cannot be prepared is a test failure, and so is a database that cannot be opened (else no rows).
std::vector<std::vector<std::string>> SqliteRows(const std::filesystem::path& file, const std::string& sql,
                                                 const std::string& null = "");
// The first column of every row, as SqliteRows gives it, except that a database that cannot be opened
// gives no rows without a failure.
std::vector<std::string> SqliteColumn(const std::filesystem::path& file, const std::string& sql);
// What a shell command writes to its standard output (empty when it cannot be started).
std::string Shell(const std::string& command);
// A shell command's standard output and exit status (-1 when it cannot be started or did not exit).
struct ShellResult {
    int status = -1;
    std::string output;
};
ShellResult ShellRun(const std::string& command);
// The cells of a workbook's first sheet as another program reads them (python3's openpyxl): by reference
// ("E2"), the kind openpyxl (Debian's, under /usr/bin/python3) gives the value ("int", "float", "str",
// "datetime", "bool"), a blank, the value as Python prints it, and " [format]" when the cell's number format
// is not General. Empty cells are left out; a workbook that openpyxl cannot read is a test failure.
std::map<std::string, std::string> WorkbookCellsByOpenpyxl(const std::filesystem::path& book);
// The text with every run of blanks, tabs, line and page ends made one blank and none at either end (what
// a PDF's text extraction and a pane's text have in common).
std::string Words(const std::string& text);

// Makes the checksum block that ends a document with results agree with the document's bytes again, as a
// sender who changes a document on purpose would (nothing when the bytes end without one).
void ResealDocument(std::string& bytes);

// A fresh empty folder under the temporary folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A fresh empty folder that $TMPDIR points at while the object lives (the earlier value, or its absence,
// comes back when it goes), so that the temporary files a test makes can be counted.
class TempFolderOverride {
public:
    TempFolderOverride();
    ~TempFolderOverride();
    TempFolderOverride(const TempFolderOverride&) = delete;
    TempFolderOverride& operator=(const TempFolderOverride&) = delete;

    const std::filesystem::path& path() const { return m_dir.path(); }
    // How many files in the folder and its subfolders (the run's folder of the temporary files) have names
    // that start with `prefix`.
    size_t CountFilesStartingWith(const std::string& prefix) const;

private:
    ScratchDir m_dir;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

// Sets LC_ALL for the life of the object (empty: leaves it); the earlier value, or its absence, comes back
// when it goes.
class LocaleScope {
public:
    explicit LocaleScope(const std::string& name);
    ~LocaleScope();
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    bool m_set = false, m_had = false;
    std::string m_old;
};

}  // namespace qrtest

// Declares `var` as the shared file `relative`, or skips the calling test with a clear message when the
// shared folder or the file is absent.
#define QR_SHARED_FILE_OR_SKIP(var, relative)                                                         \
    const std::filesystem::path var = qrtest::SharedFile(relative);                                   \
    if (var.empty())                                                                                  \
    GTEST_SKIP() << "shared test material not found: " << (qrtest::SharedDir() / (relative)).string() \
                 << " (../shared is absent)"
