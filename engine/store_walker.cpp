#include "engine/store_walker.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/exceptions.h"
#include "common/memmapbuffer.h"
#include "common/win32file.h"
#include "input/tmpfile.h"

CQrStoreWalker::CQrStoreWalker(CQrTmpFile* const* stores) {
    for (int s = 0; s < kStores; ++s) {
        CQrTmpFile* store = stores ? stores[s] : nullptr;
        if (!store || store->GetRecordWidth() == 0) continue;
        View& view = m_views[s];
        view.store = store;
        view.width = store->GetRecordWidth();
        view.sectionSize = store->GetSectionSize();
    }
}

CQrStoreWalker::~CQrStoreWalker() {
    for (View& view : m_views) Unmap(view);
}

void CQrStoreWalker::Unmap(View& view) {
    if (view.mapped) ::munmap(view.mapped, view.mappedLength);
    view.mapped = nullptr;
    view.mappedLength = 0;
    view.base = nullptr;
    view.length = 0;
    view.section = -1;
}

const uint8_t* CQrStoreWalker::Row(int s, uint32_t record) {
    View& view = m_views[s];
    if (!view.store) return nullptr;
    const uint64_t offset = static_cast<uint64_t>(record) * view.width;
    const uint64_t section = view.sectionSize ? offset / view.sectionSize : 0;
    if (static_cast<int64_t>(section) != view.section) MapSection(view, section);
    const uint64_t at = offset - section * view.sectionSize;
    if (at + view.width > view.length) throw CMemoryException();
    return view.base + at;
}

void CQrStoreWalker::MapSection(View& view, uint64_t section) {
    Unmap(view);
    const CMemMapBuffer* buffer = section < view.store->GetSectionCount()
                                      ? view.store->GetSectionBuffer(static_cast<uint32_t>(section))
                                      : nullptr;
    if (!buffer) throw CMemoryException();
    if (buffer->IsInMemory()) {
        view.base = buffer->Data();
        view.length = buffer->Size();
    } else {
        const std::string& name = buffer->FileName();
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) ThrowLastFileError(name);
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            ThrowFileError(error, name);
        }
        // The section's bytes are those of its buffer; a mapping stops at the file's end.
        const uint64_t length = std::min<uint64_t>(buffer->Size(), static_cast<uint64_t>(info.st_size));
        void* p = length ? ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0) : nullptr;
        const int error = errno;
        ::close(fd);
        if (p == MAP_FAILED) {
            if (error == ENOMEM) throw CMemoryException();
            ThrowFileError(error, name);
        }
        view.mapped = p;
        view.mappedLength = length;
        view.base = static_cast<const uint8_t*>(p);
        view.length = length;
    }
    view.section = static_cast<int64_t>(section);
}
