/*
 * Turns integers and strings into the bytes of a definition piece and back. The writer appends to
 * one growing byte vector, while the reader moves a position through memory it does not own, which
 * must outlive it. Both sides follow the same length ladder, so a change to one needs the matching
 * change in the other. Reads check the remaining bytes before they touch the data.
 */
#include "input/ascii_piece_io.h"

#include "common/exceptions.h"
#include "input/text_chars.h"

void CAsciiPieceWriter::WriteU16(uint16_t v) {
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void CAsciiPieceWriter::WriteU32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void CAsciiPieceWriter::WriteLength(uint64_t n) {
    if (n < 0xFF) {
        WriteByte(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        // The two-byte form ends below 0xFFFE because that value is the UTF-16 tag and 0xFFFF
        // leads to the four-byte form. So 200 is C8, 300 is FF 2C 01 and 65534 already takes seven
        // bytes.
        WriteByte(0xFF);
        WriteU16(static_cast<uint16_t>(n));
    } else {
        WriteByte(0xFF);
        WriteU16(0xFFFF);
        WriteU32(static_cast<uint32_t>(n));
    }
}

void CAsciiPieceWriter::WriteByteString(const std::string& bytes) {
    WriteLength(bytes.size());
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void CAsciiPieceWriter::WriteString(const std::string& utf8) {
    const std::u32string text = qrtext::Utf8ToU32(utf8);
    std::string narrow;
    narrow.reserve(text.size());
    bool allNarrow = true;
    for (char32_t c : text) {
        int b = qrtext::Windows1252().Encode(c);
        // One character without a Windows-1252 byte sends the whole text to the UTF-16 form.
        if (b < 0) {
            allNarrow = false;
            break;
        }
        narrow.push_back(static_cast<char>(b));
    }
    if (allNarrow) {
        WriteByteString(narrow);
        return;
    }
    std::vector<uint16_t> units;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves F600, which gives D83D and DE00. The
            // length written below counts units, so this character counts as two.
            c -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
    WriteByte(0xFF);
    WriteU16(0xFFFE);
    WriteLength(units.size());
    for (uint16_t u : units) WriteU16(u);
}

void CAsciiPieceReader::Need(size_t n) const {
    // m_pos never passes m_size, so the subtraction cannot wrap, whereas m_pos + n could.
    if (m_size - m_pos < n) throw CArchiveException(CArchiveException::endOfFile);
}

void CAsciiPieceReader::CheckCount(uint64_t count, size_t entrySize) const {
    // Dividing avoids the overflow that count * entrySize could have with a huge count.
    if (entrySize != 0 && count > Remaining() / entrySize) throw CArchiveException(CArchiveException::endOfFile);
}

uint8_t CAsciiPieceReader::ReadByte() {
    Need(1);
    return m_data[m_pos++];
}

uint16_t CAsciiPieceReader::ReadU16() {
    Need(2);
    uint16_t v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

uint32_t CAsciiPieceReader::ReadU32() {
    Need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(m_data[m_pos + i]) << (8 * i);
    m_pos += 4;
    return v;
}

std::string CAsciiPieceReader::ReadString() {
    bool unicode = false;
    uint64_t length = 0;
    for (;;) {
        uint8_t b = ReadByte();
        if (b < 0xFF) {
            length = b;
            break;
        }
        uint16_t w = ReadU16();
        if (w == 0xFFFE) {
            // The tag is followed by a length of its own, so the ladder starts again.
            unicode = true;
            continue;
        }
        if (w < 0xFFFF) {
            length = w;
            break;
        }
        length = ReadU32();
        break;
    }
    if (!unicode) {
        CheckCount(length, 1);
        std::string bytes(reinterpret_cast<const char*>(m_data + m_pos), static_cast<size_t>(length));
        m_pos += static_cast<size_t>(length);
        return qrtext::Windows1252ToUtf8(bytes);
    }
    CheckCount(length, 2);
    std::string out;
    for (uint64_t i = 0; i < length; ++i) {
        char32_t u = ReadU16();
        // Reads ahead only while another unit belongs to the string; CheckCount has already
        // covered its two bytes. A surrogate without its partner is passed on as it is.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length) {
            char32_t lo = static_cast<char32_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                m_pos += 2;
                ++i;
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            }
        }
        qrtext::AppendUtf8(out, u);
    }
    return out;
}
