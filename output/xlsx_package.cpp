#include "output/xlsx_package.h"

#include <zip.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);
    }
};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A complete XML document: the declaration, a root element and its end (or a root closed in itself).
bool IsWholeXml(const std::string& text) {
    if (text.rfind("<?xml", 0) != 0) return false;
    size_t at = text.find("?>");
    while (at != std::string::npos) {
        at = text.find('<', at);
        if (at == std::string::npos || at + 1 >= text.size()) return false;
        if (text[at + 1] != '?' && text[at + 1] != '!') break;
        at = text.find('>', at);
    }
    if (at == std::string::npos) return false;
    size_t end = at + 1;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '>' &&
           text[end] != '/')
        ++end;
    const std::string root = text.substr(at + 1, end - at - 1);
    size_t last = text.find_last_not_of(" \t\r\n");
    if (root.empty() || last == std::string::npos) return false;
    const std::string body = text.substr(0, last + 1);
    if (EndsWith(body, "</" + root + ">")) return true;
    // A root closed in itself is the last tag of the document.
    return EndsWith(body, "/>") && body.find('<', at + 1) == std::string::npos;
}

// Reads entry `index` whole; false when it cannot be read or its checksum does not match.
bool ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, std::string& bytes) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    bytes.assign(size_t(size), '\0');
    zip_int64_t got = size ? zip_fread(file, bytes.data(), size) : 0;
    char extra = 0;
    // Reading past the end makes the library compare the checksum.
    const zip_int64_t more = zip_fread(file, &extra, 1);
    zip_fclose(file);
    return got == zip_int64_t(size) && more == 0;
}

// Adds a text to a running checksum (FNV-1a, the texts kept apart).
uint64_t Mix(uint64_t sum, const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) sum = (sum ^ uint8_t(text[i])) * 1099511628211ULL;
    return (sum ^ 0xFF) * 1099511628211ULL;
}

// The library's text of a number (with C numbers in force, as the export runs).
std::string Printed(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.16G", value);
    return text;
}

// The sheet's rows and cells against what the export wrote; the number texts rewritten into `out`.
bool RewriteSheet(const std::string& xml, QrXlsxWritten& written, std::string& out) {
    out.clear();
    out.reserve(xml.size() + xml.size() / 8);
    size_t rows = 0;
    for (size_t at = xml.find("<row "); at != std::string::npos; at = xml.find("<row ", at + 5)) ++rows;
    if (rows != written.rows) return false;
    size_t strings = 0;
    size_t dates = 0;
    size_t copied = 0;
    std::string exact;
    for (size_t at = xml.find("<c "); at != std::string::npos; at = xml.find("<c ", at + 3)) {
        const size_t tagEnd = xml.find('>', at);
        if (tagEnd == std::string::npos) return false;
        const std::string tag = xml.substr(at, tagEnd - at);
        if (tag.find(" t=\"") != std::string::npos) {
            ++strings;
            continue;
        }
        if (xml.compare(tagEnd, 4, "><v>") != 0) return false;
        const size_t begin = tagEnd + 4;
        const size_t end = xml.find("</v>", begin);
        if (end == std::string::npos) return false;
        if (tag.find(" s=\"") != std::string::npos) {
            ++dates;  // a date keeps the library's text
            continue;
        }
        if (!written.ReadNumber(xml.data() + begin, end - begin, exact)) return false;
        if (exact.empty()) continue;
        out.append(xml, copied, begin - copied);
        out += exact;
        copied = end;
    }
    out.append(xml, copied, std::string::npos);
    return strings == written.strings && dates == written.dates && written.AllNumbersRead();
}

}  // namespace

void QrXlsxWritten::AddNumber(double value) {
    const std::string printed = Printed(value);
    m_sum = Mix(m_sum, printed.data(), printed.size());
    if (QrXlsxNumberText(value) != printed) m_exact.emplace_back(m_numbers, value);
    ++m_numbers;
}

bool QrXlsxWritten::ReadNumber(const char* text, size_t size, std::string& exact) {
    exact.clear();
    if (m_read >= m_numbers) return false;
    m_readSum = Mix(m_readSum, text, size);
    if (m_nextExact < m_exact.size() && m_exact[m_nextExact].first == m_read) {
        const double value = m_exact[m_nextExact++].second;
        if (Printed(value) != std::string(text, size)) return false;
        exact = QrXlsxNumberText(value);
    }
    ++m_read;
    return true;
}

std::string QrXlsxNumberText(double value) {
    // A negative zero keeps its sign: "-0" reads back as the whole number 0.
    if (value == 0 && std::signbit(value)) return "-0.0";
    char text[40];
    const auto [end, failure] = std::to_chars(text, text + sizeof text, value);
    if (failure != std::errc()) return "0";
    std::string out(text, end);
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

QrXlsxCheck QrCheckXlsxPackage(const std::string& path, QrXlsxWritten& written, std::string& detail,
                               int& cause) {
    cause = 0;
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_CHECKCONS, &openError));
    if (!archive) {
        detail = "the package";
        return QrXlsxCheck::Damaged;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    bool sawSheet = false;
    bool sawTypes = false;
    std::string sheet;
    zip_uint64_t sheetIndex = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !st.name) {
            detail = "the package";
            return QrXlsxCheck::Damaged;
        }
        const std::string name = st.name;
        detail = name;
        std::string bytes;
        if (!ReadEntry(archive.get(), zip_uint64_t(i), st.size, bytes) || bytes.empty()) return QrXlsxCheck::Damaged;
        if ((EndsWith(name, ".xml") || EndsWith(name, ".rels")) && !IsWholeXml(bytes)) return QrXlsxCheck::Damaged;
        if (name == "[Content_Types].xml") sawTypes = true;
        if (name == written.sheetPart) {
            sawSheet = true;
            sheet = std::move(bytes);
            sheetIndex = zip_uint64_t(i);
        }
    }
    if (!sawTypes) {
        detail = "[Content_Types].xml";
        return QrXlsxCheck::Damaged;
    }
    detail = written.sheetPart;
    if (!sawSheet) return QrXlsxCheck::Damaged;
    std::string rewritten;
    if (!RewriteSheet(sheet, written, rewritten)) return QrXlsxCheck::Damaged;
    detail.clear();
    if (rewritten == sheet) return QrXlsxCheck::Whole;  // nothing to write again

    // The package is written anew beside itself and takes its place only when complete.
    zip_source_t* source = zip_source_buffer(archive.get(), rewritten.data(), rewritten.size(), 0);
    if (!source || zip_file_replace(archive.get(), sheetIndex, source, 0) != 0) {
        if (source) zip_source_free(source);
        detail = zip_error_strerror(zip_get_error(archive.get()));
        return QrXlsxCheck::NotSaved;
    }
    if (zip_close(archive.get()) != 0) {
        zip_error_t* error = zip_get_error(archive.get());
        cause = zip_error_code_system(error);
        detail = zip_error_strerror(error);
        return QrXlsxCheck::NotSaved;
    }
    archive.release();
    return QrXlsxCheck::Whole;
}
