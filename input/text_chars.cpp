#include "input/text_chars.h"

#include <iconv.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/windows1252.h"

namespace qrtext {

void AppendUtf8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf8AsU32(std::u32string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        }
        int need;
        char32_t c;
        char32_t minimum;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, c = b & 0x1F, minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F, minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, c = b & 0x07, minimum = 0x10000;
        } else {
            out.push_back(kReplacementChar);
            ++p;
            continue;
        }
        const unsigned char* q = p + 1;
        int got = 0;
        while (got < need && q < end && (*q & 0xC0) == 0x80) {
            c = (c << 6) | (*q & 0x3F);
            ++q;
            ++got;
        }
        if (got < need || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(kReplacementChar);
            p = q;  // the lead byte and the continuation bytes that followed it
            continue;
        }
        out.push_back(c);
        p = q;
    }
}

std::u32string Utf8ToU32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    AppendUtf8AsU32(out, text);
    return out;
}

std::string U32ToUtf8(const char32_t* begin, const char32_t* end) {
    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    for (const char32_t* p = begin; p < end; ++p) AppendUtf8(out, *p);
    return out;
}

std::string U32ToUtf8(std::u32string_view text) {
    return U32ToUtf8(text.data(), text.data() + text.size());
}

CSingleByteCodePage::CSingleByteCodePage(const char* iconvName) {
    for (int b = 0; b < 128; ++b) m_toUnicode[b] = static_cast<char32_t>(b);
    for (int b = 128; b < 256; ++b) m_toUnicode[b] = kReplacementChar;
    iconv_t cd = iconv_open("UTF-32LE", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inp = &in;
        size_t inLeft = 1;
        char* outp = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 4) {
            m_toUnicode[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
        }
    }
    iconv_close(cd);
}

int CSingleByteCodePage::Encode(char32_t c) const {
    if (c < 0x80) return static_cast<int>(c);
    for (int b = 128; b < 256; ++b)
        if (m_toUnicode[b] == c) return b;
    return -1;
}

CSingleByteCodePage::CSingleByteCodePage(char32_t (*decode)(uint8_t)) {
    for (int b = 0; b < 256; ++b) m_toUnicode[b] = decode(static_cast<uint8_t>(b));
}

// The program's Windows-1252 (common/windows1252.h): its five undefined bytes stand for the control
// characters of the same number, as in documents.
const CSingleByteCodePage& Windows1252() {
    static const CSingleByteCodePage table(&::Windows1252ToCodePoint);
    return table;
}

namespace {
std::mutex g_oemMutex;
std::string g_oemName = "CP437";
const CSingleByteCodePage* g_oemTable = nullptr;
// Tables stay alive for the program's life once handed out, so a later switch cannot free one that a
// reader still uses.
std::vector<std::unique_ptr<const CSingleByteCodePage>> g_oemTables;
}  // namespace

void SetOemCodePageName(const char* iconvName) {
    std::lock_guard lock(g_oemMutex);
    g_oemName = iconvName;
    g_oemTable = nullptr;
}

const CSingleByteCodePage& OemCodePage() {
    std::lock_guard lock(g_oemMutex);
    if (!g_oemTable) {
        g_oemTables.push_back(std::make_unique<const CSingleByteCodePage>(g_oemName.c_str()));
        g_oemTable = g_oemTables.back().get();
    }
    return *g_oemTable;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    return ::Windows1252ToUtf8(bytes);
}

std::string TrimSpaces(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::u32string TrimSpaces(std::u32string_view text) {
    size_t b = text.find_first_not_of(U' ');
    if (b == std::u32string_view::npos) return {};
    size_t e = text.find_last_not_of(U' ');
    return std::u32string(text.substr(b, e - b + 1));
}

}  // namespace qrtext
