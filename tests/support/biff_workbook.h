// A BIFF8 workbook (.xls) built byte by byte: records, cells, formulas with their stored results, and the
// compound file that holds the workbook stream, so tests can give the readers records no writer at hand
// makes (python3-xlwt stores no formula results).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qrtest {

inline std::string Le16Bytes(unsigned value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string Le32Bytes(uint32_t value) {
    return Le16Bytes(value & 0xFFFF) + Le16Bytes(value >> 16);
}

inline std::string BiffRecord(unsigned type, const std::string& body) {
    return Le16Bytes(type) + Le16Bytes(static_cast<unsigned>(body.size())) + body;
}

// A STRING (or SST) text: character count, flags 0, Latin-1 characters.
inline std::string BiffText(const std::string& latin1) {
    return Le16Bytes(static_cast<unsigned>(latin1.size())) + std::string(1, '\0') + latin1;
}

inline std::string BiffCell(unsigned row, unsigned column, unsigned xf) {
    return Le16Bytes(row) + Le16Bytes(column) + Le16Bytes(xf);
}

// A FORMULA record whose result bytes are `result` (8 bytes) and whose formula is the constant 1.
inline std::string BiffFormula(unsigned row, unsigned column, const std::string& result, unsigned xf = 0) {
    return BiffRecord(0x0006, BiffCell(row, column, xf) + result + Le16Bytes(0) + Le32Bytes(0) +
                                  Le16Bytes(3) + std::string("\x1E\x01\x00", 3));
}

inline std::string FormulaNumber(double value) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// A result that is no number: byte 0 its kind (0 text, 1 truth value, 2 error, 3 empty), byte 2 its value.
inline std::string FormulaSpecial(unsigned kind, unsigned value = 0) {
    return std::string{static_cast<char>(kind), 0, static_cast<char>(value), 0, 0, 0, '\xFF', '\xFF'};
}

// The header of a compound file of sectors of 512 bytes: `fatSectors` sectors of the allocation table
// (named in the header's list), the directory from sector `directory`, no mini stream's table.
inline std::string CompoundHeader(uint32_t fatSectors, uint32_t directory, const std::vector<uint32_t>& fat) {
    std::string header = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0') +
                         Le16Bytes(0x3E) + Le16Bytes(3) + Le16Bytes(0xFFFE) + Le16Bytes(9) + Le16Bytes(6) +
                         std::string(6, '\0') + Le32Bytes(0) + Le32Bytes(fatSectors) + Le32Bytes(directory) +
                         Le32Bytes(0) + Le32Bytes(4096) + Le32Bytes(0xFFFFFFFE) + Le32Bytes(0) +
                         Le32Bytes(0xFFFFFFFE) + Le32Bytes(0);
    for (size_t i = 0; i < 109; ++i) header += Le32Bytes(i < fat.size() ? fat[i] : 0xFFFFFFFF);
    return header;
}

// A directory entry: name, type (5 the root, 2 a stream), first child, first sector and size.
inline std::string CompoundEntry(const std::u16string& name, int type, uint32_t child, uint32_t start,
                                 uint32_t size) {
    std::string e;
    for (char16_t c : name) e += Le16Bytes(c);
    e.resize(64, '\0');
    e += Le16Bytes(static_cast<unsigned>(2 * name.size() + 2)) + std::string{static_cast<char>(type), 1} +
         Le32Bytes(0xFFFFFFFF) + Le32Bytes(0xFFFFFFFF) + Le32Bytes(child) + std::string(36, '\0') +
         Le32Bytes(start) + Le32Bytes(size) + Le32Bytes(0);
    return e;
}

// A compound file holding `stream` as its "Workbook" stream, in sectors of 512 bytes (at least 4096 bytes,
// so it lies outside the mini stream): the allocation table first (one sector for up to 126 sectors of
// stream, up to 109 of them), then the directory, then the stream.
inline std::string CompoundFile(const std::string& stream) {
    const size_t sectors = (stream.size() + 511) / 512;
    uint32_t tables = 1;
    while (tables * 128 < tables + 1 + sectors) ++tables;
    std::vector<uint32_t> tableSectors;
    std::string fat;
    for (uint32_t t = 0; t < tables; ++t) {
        tableSectors.push_back(t);
        fat += Le32Bytes(0xFFFFFFFD);
    }
    fat += Le32Bytes(0xFFFFFFFE);
    for (size_t s = 0; s < sectors; ++s)
        fat += Le32Bytes(s + 1 < sectors ? static_cast<uint32_t>(tables + 2 + s) : 0xFFFFFFFE);
    fat.resize(size_t{tables} * 512, '\xFF');
    std::string directory =
        CompoundEntry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0) +
        CompoundEntry(u"Workbook", 2, 0xFFFFFFFF, tables + 1, static_cast<uint32_t>(stream.size()));
    directory.resize(512, '\0');
    std::string body = stream;
    body.resize(sectors * 512, '\0');
    return CompoundHeader(tables, tables, tableSectors) + fat + directory + body;
}

// A BIFF8 workbook of one sheet "S" whose cell records are `cells` (rows 0 to `rows` - 1, columns A and
// B); the strings of the LABELSST cells are `shared`. Cell format 1 shows dates (built-in format 14).
// A shared string that goes on in a CONTINUE record after the table: `strings` more strings whose bytes
// are `inTable` at the end of the SST record and `continued`, the CONTINUE record's body.
struct SharedTail {
    unsigned strings = 0;
    std::string inTable, continued;
};

inline std::string BiffWorkbook(const std::vector<std::string>& shared, const std::string& cells,
                                unsigned rows, const SharedTail& tail = {}) {
    const auto bof = [](unsigned kind) {
        return BiffRecord(0x0809, Le16Bytes(0x0600) + Le16Bytes(kind) + Le16Bytes(0x0DBB) +
                                      Le16Bytes(0x07CC) + Le32Bytes(0) + Le32Bytes(6));
    };
    const auto xf = [](unsigned format) {
        return BiffRecord(0x00E0,
                          Le16Bytes(0) + Le16Bytes(format) + Le16Bytes(0xFFF5) + std::string(14, '\0'));
    };
    const auto count = static_cast<uint32_t>(shared.size() + tail.strings);
    std::string sst = Le32Bytes(count) + Le32Bytes(count);
    for (const std::string& text : shared) sst += BiffText(text);
    sst += tail.inTable;
    // Unknown records (which readers pass over) make the stream long enough for the file's big sectors.
    std::string globals = bof(0x0005) + BiffRecord(0x0042, Le16Bytes(1200)) +
                          BiffRecord(0x0022, Le16Bytes(0)) + xf(0) + xf(14) + BiffRecord(0x00FC, sst) +
                          (tail.strings > 0 ? BiffRecord(0x003C, tail.continued) : "");
    for (int i = 0; i < 5; ++i) globals += BiffRecord(0x0150, std::string(1000, '\0'));
    const std::string sheetName = std::string(1, 1) + std::string(1, '\0') + "S";
    const size_t sheetAt = globals.size() + 4 + 6 + sheetName.size() + 4;
    globals += BiffRecord(0x0085, Le32Bytes(static_cast<uint32_t>(sheetAt)) + Le16Bytes(0) + sheetName) +
               BiffRecord(0x000A, "");
    const std::string sheet =
        bof(0x0010) +
        BiffRecord(0x0200, Le32Bytes(0) + Le32Bytes(rows) + Le16Bytes(0) + Le16Bytes(2) + Le16Bytes(0)) +
        cells + BiffRecord(0x000A, "");
    return CompoundFile(globals + sheet);
}

inline std::string LabelCell(unsigned row, unsigned column, uint32_t index) {
    return BiffRecord(0x00FD, BiffCell(row, column, 0) + Le32Bytes(index));
}

// A workbook (BIFF8, or BIFF5 with `biff5`) of one sheet of `rows` rows of `columns` numbers (MULRK) that
// the list of sheets names `listings` times, each time by the name "S", or by "S1", "S2", ... with
// `distinct`.
inline std::string BiffListedSheet(unsigned listings, bool distinct, unsigned rows, unsigned columns,
                                   bool biff5 = false) {
    const auto bof = [&](unsigned kind) {
        return BiffRecord(0x0809, Le16Bytes(biff5 ? 0x0500 : 0x0600) + Le16Bytes(kind) + Le16Bytes(0x0DBB) +
                                      Le16Bytes(0x07CC) + (biff5 ? "" : Le32Bytes(0) + Le32Bytes(6)));
    };
    std::string sheet = bof(0x0010);
    for (unsigned r = 0; r < rows; ++r) {
        std::string body = Le16Bytes(r) + Le16Bytes(0);
        for (unsigned c = 0; c < columns; ++c) body += Le16Bytes(0) + Le32Bytes((r * columns + c) << 2 | 2);
        sheet += BiffRecord(0x00BD, body + Le16Bytes(columns - 1));
    }
    sheet += BiffRecord(0x000A, "");
    const std::string globals = bof(0x0005) + BiffRecord(0x0042, Le16Bytes(biff5 ? 1252 : 1200));
    const auto listing = [&](uint32_t at, unsigned i) {
        std::string name = distinct ? "S" + std::to_string(i + 1) : "S";
        return BiffRecord(0x0085, Le32Bytes(at) + Le16Bytes(0) +
                                      std::string(1, static_cast<char>(name.size())) +
                                      (biff5 ? "" : std::string(1, '\0')) + name);
    };
    size_t listed = 0;
    for (unsigned i = 0; i < listings; ++i) listed += listing(0, i).size();
    const auto at = static_cast<uint32_t>(globals.size() + listed + 4);
    std::string list;
    for (unsigned i = 0; i < listings; ++i) list += listing(at, i);
    return CompoundFile(globals + list + BiffRecord(0x000A, "") + sheet);
}

// A workbook whose one shared text of `chars` characters (two bytes each, in CONTINUE records after the
// shared-string table) is named by `cells` LABELSST cells, 200 to a row.
inline std::string BiffSharedTextNamedOften(unsigned cells, unsigned chars) {
    std::string text;
    for (unsigned i = 0; i < chars; ++i) text += Le16Bytes(0xE9);
    const std::string head = Le32Bytes(cells) + Le32Bytes(1) + Le16Bytes(chars) + std::string(1, 1);
    const size_t first = std::min(text.size(), (8224 - head.size()) / 2 * 2);
    std::string records = BiffRecord(0x00FC, head + text.substr(0, first));
    for (size_t at = first; at < text.size(); at += 8222)
        records += BiffRecord(0x003C, std::string(1, 1) + text.substr(at, 8222));
    std::string sheetCells;
    for (unsigned i = 0; i < cells; ++i)
        sheetCells += BiffRecord(0x00FD, BiffCell(i / 200, i % 200, 0) + Le32Bytes(0));
    const auto bof = [](unsigned kind) {
        return BiffRecord(0x0809, Le16Bytes(0x0600) + Le16Bytes(kind) + Le16Bytes(0x0DBB) +
                                      Le16Bytes(0x07CC) + Le32Bytes(0) + Le32Bytes(6));
    };
    const std::string globals = bof(0x0005) + BiffRecord(0x0042, Le16Bytes(1200)) + records;
    const std::string name = std::string(1, 1) + std::string(1, '\0') + "S";
    const auto at = static_cast<uint32_t>(globals.size() + 4 + 6 + name.size() + 4);
    return CompoundFile(globals + BiffRecord(0x0085, Le32Bytes(at) + Le16Bytes(0) + name) +
                        BiffRecord(0x000A, "") + bof(0x0010) + sheetCells + BiffRecord(0x000A, ""));
}

// A compound file of `bytes` bytes whose directory sector (1) is its own successor in the allocation table
// (sector 0), holding four root entries whose chain is that sector too; the rest zeros.
inline std::string CompoundDirectoryLoop(size_t bytes) {
    std::string fat = Le32Bytes(0xFFFFFFFD) + Le32Bytes(1);
    fat.resize(512, '\0');
    std::string directory;
    for (int i = 0; i < 4; ++i) directory += CompoundEntry(u"Root Entry", 5, 0xFFFFFFFF, 1, 512);
    std::string file = CompoundHeader(1, 1, {0}) + fat + directory;
    file.resize(bytes, '\0');
    return file;
}

// A compound file of `bytes` bytes whose directory holds `entries` root entries, each naming a root chain
// over the rest of the file.
inline std::string CompoundRootEntries(size_t bytes, unsigned entries) {
    const size_t sectors = bytes / 512 - 1;
    uint32_t tables = 1;
    while (tables * 128 < sectors) ++tables;
    const auto directorySectors = static_cast<uint32_t>((size_t{entries} * 128 + 511) / 512);
    std::vector<uint32_t> tableSectors;
    std::string fat;
    for (uint32_t t = 0; t < tables; ++t) {
        tableSectors.push_back(t);
        fat += Le32Bytes(0xFFFFFFFD);
    }
    for (uint32_t s = 0; s < directorySectors; ++s)
        fat += Le32Bytes(s + 1 < directorySectors ? tables + s + 1 : 0xFFFFFFFE);
    const uint32_t root = tables + directorySectors;
    const auto rootSectors = static_cast<uint32_t>(sectors - root);
    for (uint32_t s = 0; s < rootSectors; ++s)
        fat += Le32Bytes(s + 1 < rootSectors ? root + s + 1 : 0xFFFFFFFE);
    fat.resize(size_t{tables} * 512, '\xFF');
    std::string directory;
    for (unsigned i = 0; i < entries; ++i)
        directory += CompoundEntry(u"Root Entry", 5, 0xFFFFFFFF, root, rootSectors * 64);
    directory.resize(size_t{directorySectors} * 512, '\0');
    std::string file = CompoundHeader(tables, tables, tableSectors) + fat + directory;
    file.resize(bytes, '\0');
    return file;
}

}  // namespace qrtest
