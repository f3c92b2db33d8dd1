#include "input/piece_spill.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "common/exceptions.h"
#include "common/memmapbuffer.h"
#include "common/win32file.h"

CQrPieceSpill::CQrPieceSpill(size_t pieces, uint64_t memoryBytes, uint64_t fileBytes, size_t writers)
    : m_pieces(pieces),
      m_files(std::max<size_t>(writers, 1)),
      m_memoryLimit(memoryBytes),
      m_fileLimit(fileBytes) {}

CQrPieceSpill::~CQrPieceSpill() {
    for (const CFile& file : m_files)
        if (file.fd >= 0) ::close(file.fd);
}

bool CQrPieceSpill::UsesFile() const {
    return std::any_of(m_files.begin(), m_files.end(), [](const CFile& file) { return file.fd >= 0; });
}

bool CQrPieceSpill::OpenFile(CFile& file) {
    if (file.fd >= 0) return true;
    if (file.failed) return false;
    // The temporary folders in the order the stores use; the file is removed at once and only its
    // descriptor is kept.
    CMemMapOptions options;
    options.prefix = "orp";
    for (int counter = 0; counter <= 2;) {
        try {
            const std::string name = options.MakeTempFileName(counter, {});
            if (name.empty()) break;
            const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            ::unlink(name.c_str());
            if (fd < 0) continue;
            file.fd = fd;
            return true;
        } catch (...) {
            // The next folder of the order: a spill that cannot be made is no error of the reading.
        }
    }
    file.failed = true;
    return false;
}

bool CQrPieceSpill::Put(size_t piece, std::string& bytes, size_t writer) {
    if (piece >= m_pieces.size() || writer >= m_files.size()) return false;
    CPiece& p = m_pieces[piece];
    const uint64_t size = bytes.size();
    if (m_memoryUsed.fetch_add(size) + size <= m_memoryLimit) {
        p.memory = std::move(bytes);
        p.memory.shrink_to_fit();  // the writer may have made more room than the bytes took
        bytes.clear();
        p.size = size;
        p.state = 1;
        return true;
    }
    m_memoryUsed -= size;
    if (m_fileUsed.fetch_add(size) + size > m_fileLimit) {
        m_fileUsed -= size;
        return false;
    }
    CFile& file = m_files[writer];
    if (!OpenFile(file)) {
        m_fileUsed -= size;
        return false;
    }
    try {
        WriteFileAt(file.fd, file.used, bytes.data(), bytes.size());
    } catch (const CFileException&) {
        // A full disk: this piece and the ones after it are worked out again when they are needed.
        m_fileUsed = m_fileLimit;
        return false;
    }
    p.file = writer;
    p.offset = file.used;
    p.size = size;
    p.state = 2;
    file.used += size;
    return true;
}

bool CQrPieceSpill::Get(size_t piece, std::string& buffer, std::string_view& bytes) const {
    if (piece >= m_pieces.size()) return false;
    const CPiece& p = m_pieces[piece];
    const int state = p.state;
    if (state == 1) {
        bytes = p.memory;
        return true;
    }
    if (state != 2) return false;
    buffer.resize(p.size);
    try {
        if (ReadFileAt(m_files[p.file].fd, p.offset, buffer.data(), buffer.size()) != p.size) return false;
    } catch (const CFileException&) {
        return false;
    }
    bytes = buffer;
    return true;
}

void CQrPieceSpill::Release(size_t first, size_t count) {
    struct CRange {
        size_t file;
        uint64_t start, end;
        bool operator<(const CRange& o) const { return file != o.file ? file < o.file : start < o.start; }
    };
    std::vector<CRange> ranges;  // the files' bytes of the pieces
    for (size_t piece = first; piece < first + count && piece < m_pieces.size(); ++piece) {
        CPiece& p = m_pieces[piece];
        const int state = p.state.exchange(0);
        if (state == 1) {
            m_memoryUsed -= p.size;
            std::string().swap(p.memory);
        } else if (state == 2 && p.size > 0) {
            ranges.push_back({p.file, p.offset, p.offset + p.size});
        }
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 0; i < ranges.size();) {
        const CRange& r = ranges[i];
        uint64_t end = r.end;
        for (++i; i < ranges.size() && ranges[i].file == r.file && ranges[i].start == end; ++i)
            end = ranges[i].end;
        // A file keeps its length; the blocks the range covers whole go back to the file system. A file
        // system that cannot do this keeps them until the file goes.
        (void)::fallocate(m_files[r.file].fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                          static_cast<off_t>(r.start), static_cast<off_t>(end - r.start));
    }
}
