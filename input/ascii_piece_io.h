// The byte-level reader and writer of the text-file definition's document piece: little-endian integers
// and the document file's string format (length ladder 1 / FF + 2 / FF FF FF + 4 bytes, the FF FE FF tag
// for UTF-16 strings; untagged strings are Windows-1252).
//
// A small stand-in until the definition is written through the program's document archive; the byte
// layout is the archive's. One object per piece, one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAsciiPieceWriter {
public:
    void WriteByte(uint8_t v) { m_bytes.push_back(v); }
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);
    // A UTF-8 text in the document's string format: untagged Windows-1252 when every character has a
    // Windows-1252 byte, else the UTF-16 tagged form.
    void WriteString(const std::string& utf8);
    // Raw Windows-1252 bytes as an untagged string (texts that are made of code-page bytes already).
    void WriteByteString(const std::string& bytes);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void WriteLength(uint64_t n);
    std::vector<uint8_t> m_bytes;
};

// Reads a piece; every read past the end throws CArchiveException (endOfFile).
class CAsciiPieceReader {
public:
    CAsciiPieceReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit CAsciiPieceReader(const std::vector<uint8_t>& bytes) : CAsciiPieceReader(bytes.data(), bytes.size()) {}

    uint8_t ReadByte();
    uint16_t ReadU16();
    uint32_t ReadU32();
    // A string in the document's format, as UTF-8.
    std::string ReadString();
    // Checks that count entries of entrySize bytes can still follow, before anything is allocated for them.
    void CheckCount(uint64_t count, size_t entrySize) const;

    size_t Remaining() const { return m_size - m_pos; }
    size_t Position() const { return m_pos; }

private:
    void Need(size_t n) const;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
