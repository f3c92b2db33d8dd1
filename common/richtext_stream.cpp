/*
 * Moves report text between byte blocks and the styled-text model. Both StreamIn methods gather
 * all blocks in one string before QrLoadStreamedText parses it, so a block border can fall
 * anywhere, even inside an RTF control word. In the other direction StreamOut builds the full
 * string first and WriteAll cuts it into blocks.
 */
#include "common/richtext_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/message_pump.h"
#include "common/progress.h"
#include "common/richtext_rtf.h"
#include "common/win32file.h"

void QrLoadStreamedText(ReportText& text, const std::string& data, uint32_t format) {
    if (format & SF_RTF) {
        text.Load(RtfSubsetReader::Parse(data));
    } else {
        // Plain text: line ends become the model's "\n".
        std::string plain;
        plain.reserve(data.size());
        for (size_t i = 0; i < data.size(); ++i) {
            // The CR of a CR LF pair is skipped because the LF is copied on the next turn; a lone
            // CR becomes an LF itself. So "a\r\nb\rc" gives "a\nb\nc".
            if (data[i] == '\r') {
                if (i + 1 < data.size() && data[i + 1] == '\n') continue;
                plain += '\n';
                continue;
            }
            plain += data[i];
        }
        text.SetText(std::move(plain));
    }
}

// ---- COrvRichEditStream ----

COrvRichEditStream::COrvRichEditStream(CWin32File* file) : m_file(file) {}

COrvRichEditStream::COrvRichEditStream(const std::string& name, uint32_t access, uint32_t disposition)
    : m_owned(std::make_unique<CWin32File>()) {
    m_owned->Open(name, access, disposition);
    m_file = m_owned.get();
}

// Defined here because the header only declares CWin32File, and deleting m_owned needs the
// complete type.
COrvRichEditStream::~COrvRichEditStream() = default;

size_t COrvRichEditStream::WriteBlock(const char* buffer, size_t size) {
    return static_cast<size_t>(m_file->Write(buffer, size));
}

size_t COrvRichEditStream::ReadBlock(char* buffer, size_t size) {
    return static_cast<size_t>(m_file->Read(buffer, size));
}

int COrvRichEditStream::StreamOut(const ReportText& text, uint32_t format) {
    return WriteAll((format & SF_RTF) ? RtfWriter::Write(text) : text.GetText());
}

int COrvRichEditStream::WriteAll(const std::string& data) {
    try {
        size_t done = 0;
        while (done < data.size()) {
            // Blocks hold at most 65536 bytes: 150000 bytes go out as 65536, 65536 and 18928.
            // After a short write the blocks already written stay in the target.
            const size_t n = std::min<size_t>(data.size() - done, 0x10000);
            if (WriteBlock(data.data() + done, n) != n) return 1;
            done += n;
        }
    } catch (...) {
        return 1;
    }
    return 0;
}

int COrvRichEditStream::StreamIn(ReportText& text, uint32_t format) {
    std::string data;
    std::vector<char> buffer(0x10000);
    try {
        for (;;) {
            const size_t n = ReadBlock(buffer.data(), buffer.size());
            if (n == 0) break;
            data.append(buffer.data(), n);
        }
    } catch (...) {
        // The stream ends with what was read so far.
        QrLoadStreamedText(text, data, format);
        return 1;
    }
    QrLoadStreamedText(text, data, format);
    return 0;
}

// ---- COrvRichEditFastPrint ----

COrvRichEditFastPrint::COrvRichEditFastPrint(const char* text, size_t length, ContinueStep continueStep)
    : m_next(text),
      m_left(static_cast<long long>(length)),
      m_total(static_cast<long long>(length)),
      m_step(length < 100000 ? 100 : 0),
      m_continue(std::move(continueStep)) {}

// Without a progress box the step function is empty, so ReadChunk neither asks about a cancel nor
// pumps events. The lambda keeps the bare pointer, so the box must live as long as chunks are
// read.
COrvRichEditFastPrint::COrvRichEditFastPrint(const char* text, size_t length, CQrNullPercentDialog* progress)
    : COrvRichEditFastPrint(
          text, length,
          progress ? ContinueStep([progress] { return progress->ContinueStep(); }) : ContinueStep()) {}

size_t COrvRichEditFastPrint::ReadChunk(char* buffer, size_t size) {
    if (size == 0 || m_left <= 0) return 0;
    try {
        if (m_continue) {
            // With 10000 characters left and a size of 4096, a cancel moves m_next on by 9998 and
            // this call delivers the last two. A rest that fits into the buffer is delivered whole
            // in spite of the cancel.
            if (!m_continue() && m_left > static_cast<long long>(size) && m_left > 2) {
                m_next += m_left - 2;
                m_left = 2;
            }
            GetMessagePump().PumpOne();
        }
    } catch (...) {
        // The stream ends here.
        m_left = 0;
        return 0;
    }
    const size_t n = static_cast<size_t>(std::min<long long>(static_cast<long long>(size), m_left));
    if (n) std::memcpy(buffer, m_next, n);
    m_next += n;
    m_left -= static_cast<long long>(n);
    if (n) ++m_chunks;
    return n;
}

int COrvRichEditFastPrint::StreamIn(ReportText& text, uint32_t format) {
    std::string data;
    data.reserve(static_cast<size_t>(m_total));
    char buffer[kChunkSize];
    for (;;) {
        const size_t n = ReadChunk(buffer, sizeof buffer);
        if (n == 0) break;
        data.append(buffer, n);
    }
    QrLoadStreamedText(text, data, format);
    return 0;
}
