// Moving report text into and out of the styled-text model.
//
// COrvRichEditStream moves a pane's content between a file and the model, as plain text or RTF: StreamIn
// reads the whole file through ReadBlock and loads it; StreamOut writes the model through WriteBlock.
// Report writers derive from it and replace the two block operations. An exception inside a block
// operation ends the stream with error 1 and never passes on.
//
// COrvRichEditFastPrint streams a long report text into the model in chunks while the print job's
// progress box stays responsive: one waiting event is pumped per chunk, and a cancel jumps ahead so that
// only the text's last two characters follow (they close an RTF text, so the document stays well formed).
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/richtext_model.h"

class CWin32File;
class CQrNullPercentDialog;

// Stream formats.
enum : uint32_t {
    SF_TEXT = 1,
    SF_RTF = 2,
};

class COrvRichEditStream {
public:
    // Over a given file (not owned).
    explicit COrvRichEditStream(CWin32File* file);
    // Opens the file by name (access and disposition as CWin32File::Open takes them) and owns it.
    COrvRichEditStream(const std::string& name, uint32_t access, uint32_t disposition);
    virtual ~COrvRichEditStream();
    COrvRichEditStream(const COrvRichEditStream&) = delete;
    COrvRichEditStream& operator=(const COrvRichEditStream&) = delete;

    // Writes the model as RTF (SF_RTF) or its plain text; answers the error: 0, or 1 when a block failed.
    virtual int StreamOut(const ReportText& text, uint32_t format);
    // Reads everything ReadBlock delivers and loads it as RTF or plain text; answers the error.
    virtual int StreamIn(ReportText& text, uint32_t format);

    // One block to the file; answers the bytes written.
    virtual size_t WriteBlock(const char* buffer, size_t size);
    // One block from the file; answers the bytes read (0 at the end).
    virtual size_t ReadBlock(char* buffer, size_t size);

    // Hands data to WriteBlock block by block; answers 1 when a block was not written whole (the stream
    // stops there) or a block operation threw, else 0.
    int WriteAll(const std::string& data);

protected:
    CWin32File* m_file = nullptr;

private:
    std::unique_ptr<CWin32File> m_owned;
};

class COrvRichEditFastPrint {
public:
    // Asks the print job whether to go on (false: cancelled).
    using ContinueStep = std::function<bool()>;

    COrvRichEditFastPrint(const char* text, size_t length, ContinueStep continueStep = {});
    // The same with the print job's progress box (ContinueStep of the box; none: never cancelled).
    COrvRichEditFastPrint(const char* text, size_t length, CQrNullPercentDialog* progress);
    virtual ~COrvRichEditFastPrint() = default;

    // Streams the whole text in and loads it (RTF or plain) into the model.
    virtual int StreamIn(ReportText& text, uint32_t format);

    // One chunk of at most size bytes into buffer; answers the count (0 at the end). On a cancel with more
    // than size characters left the text jumps ahead to its last two characters. Runs one waiting event of
    // the program's message pump per chunk.
    size_t ReadChunk(char* buffer, size_t size);

    // The chunk size the stream asks for.
    static constexpr size_t kChunkSize = 4096;
    // A step value of 100 for texts under 100,000 characters, else 0.
    int GetStepValue() const { return m_step; }
    int GetChunksRead() const { return m_chunks; }

private:
    const char* m_next;
    long long m_left;
    long long m_total;
    int m_step;
    ContinueStep m_continue;
    int m_chunks = 0;
};

// Loads a text as RTF or plain into the model.
void QrLoadStreamedText(ReportText& text, const std::string& data, uint32_t format);
