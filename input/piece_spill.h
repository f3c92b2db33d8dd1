// CQrPieceSpill: numbered pieces of bytes that one pass writes and a later pass reads back, kept in memory
// when they are few, otherwise in a temporary file of the run's folder that is removed as soon as it is
// opened (so that nothing of it is left, however the process ends). The text reader keeps the split values
// of its values pass in one, so that the codes pass takes them instead of splitting every record again.
//
// Keeping a piece is never required: a piece the spill cannot keep (its file could not be made, the disk is
// full, the bytes reach the limit given) is simply not there when it is asked for, and the caller works it
// out again. Nothing here reports an error to the user.
//
// Threading: Put, Get and Release may run on several threads at once for different pieces; Put of a piece
// happens before any Get of it, and Release after the last (the passes are ordered). Construction and
// destruction belong to one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CQrPieceSpill {
public:
    // Room for `pieces` pieces. Bytes up to `memoryBytes` in all are kept in memory; beyond that a file is
    // made (at the first piece that needs it), which takes at most `fileBytes`.
    CQrPieceSpill(size_t pieces, uint64_t memoryBytes, uint64_t fileBytes);
    ~CQrPieceSpill();
    CQrPieceSpill(const CQrPieceSpill&) = delete;
    CQrPieceSpill& operator=(const CQrPieceSpill&) = delete;

    size_t GetPieceCount() const { return m_pieces.size(); }
    // Keeps `bytes` as piece `piece` (taking them over when they stay in memory; `bytes` is then empty).
    // False when the piece could not be kept.
    bool Put(size_t piece, std::string& bytes);
    // The bytes of piece `piece` as `bytes`: the kept bytes themselves when they are in memory, else read
    // into `buffer`. False when the piece was not kept (or cannot be read back).
    bool Get(size_t piece, std::string& buffer, std::string_view& bytes) const;
    // Gives up pieces [first, first + count) (their memory, or their room in the file) once they are no
    // longer needed, so that a pass that takes the pieces one after the other does not hold them all to
    // its end. Pieces that lie next to each other in the file give their room back in one go.
    void Release(size_t first, size_t count = 1);
    // Whether the spill went to a file (for the tests).
    bool UsesFile() const { return m_fd >= 0; }

private:
    struct CPiece {
        std::atomic<int> state{0};  // 0 not kept, 1 in memory, 2 in the file
        std::string memory;
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    // Makes the file once (on the first thread that needs it); false when it cannot be made.
    bool OpenFile();

    std::vector<CPiece> m_pieces;
    uint64_t m_memoryLimit;
    uint64_t m_fileLimit;
    std::atomic<uint64_t> m_memoryUsed{0};
    std::atomic<uint64_t> m_fileUsed{0};
    std::atomic<bool> m_fileFailed{false};
    std::atomic<int> m_fd{-1};
    std::mutex m_openMutex;  // the making of the file
};
