// CQrPieceSpill: numbered pieces of bytes that one pass writes and a later pass reads back, kept in memory
// when they are few, otherwise in a temporary file of the run's folder that is removed as soon as it is
// opened (so that nothing of it is left, however the process ends). The text reader keeps the split values
// of its values pass in one, so that the codes pass takes them instead of splitting every record again.
//
// Keeping a piece is never required: a piece the spill cannot keep (its file could not be made, the disk is
// full, the bytes reach the limit given) is simply not there when it is asked for, and the caller works it
// out again. Nothing here reports an error to the user.
//
// Threading: Put, Get and Release may run on several threads at once for different pieces (Put for
// different writers); Put of a piece happens before any Get of it, and Release after the last (the passes
// are ordered). Construction and destruction belong to one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQrPieceSpill {
public:
    // Room for `pieces` pieces. Bytes up to `memoryBytes` in all are kept in memory; beyond that the pieces
    // go to files, which take at most `fileBytes` in all: one for each of `writers` writers (made at the
    // first piece of the writer that needs it), so that writers on several threads do not wait for each
    // other's writes to one file.
    CQrPieceSpill(size_t pieces, uint64_t memoryBytes, uint64_t fileBytes, size_t writers = 1);
    ~CQrPieceSpill();
    CQrPieceSpill(const CQrPieceSpill&) = delete;
    CQrPieceSpill& operator=(const CQrPieceSpill&) = delete;

    size_t GetPieceCount() const { return m_pieces.size(); }
    // Keeps `bytes` as piece `piece` (taking them over when they stay in memory; `bytes` is then empty),
    // for writer `writer` (0 .. writers - 1; one thread at a time per writer). False when the piece could
    // not be kept.
    bool Put(size_t piece, std::string& bytes, size_t writer = 0);
    // The bytes of piece `piece` as `bytes`: the kept bytes themselves when they are in memory, else read
    // into `buffer`. False when the piece was not kept (or cannot be read back).
    bool Get(size_t piece, std::string& buffer, std::string_view& bytes) const;
    // Gives up pieces [first, first + count) (their memory, or their room in the file) once they are no
    // longer needed, so that a pass that takes the pieces one after the other does not hold them all to
    // its end. Pieces that lie next to each other in the file give their room back in one go.
    void Release(size_t first, size_t count = 1);
    // Whether the spill went to a file (for the tests).
    bool UsesFile() const;

private:
    struct CPiece {
        std::atomic<int> state{0};  // 0 not kept, 1 in memory, 2 in a file
        std::string memory;
        size_t file = 0;  // the writer whose file holds it
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    // A writer's file, made at its first piece; its bytes are written by that writer alone.
    struct CFile {
        int fd = -1;
        bool failed = false;
        uint64_t used = 0;
    };
    // Makes the file once; false when it cannot be made.
    static bool OpenFile(CFile& file);

    std::vector<CPiece> m_pieces;
    std::vector<CFile> m_files;
    uint64_t m_memoryLimit;
    uint64_t m_fileLimit;
    std::atomic<uint64_t> m_memoryUsed{0};
    std::atomic<uint64_t> m_fileUsed{0};  // of all files
};
