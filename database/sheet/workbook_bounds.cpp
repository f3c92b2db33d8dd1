#include "database/sheet/workbook_bounds.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "common/sysservices.h"

namespace qrsheet {

namespace {

// What the cells may take for each byte of the file: past 256 times (and 64 MB) the file is a bomb that
// names one text from many cells, lists one sheet many times or packs empty cells.
constexpr uint64_t kKeptPerFileByte = 256;

}  // namespace

uint64_t RoomInMemory() {
    uint64_t room = GetAvailablePhysicalMemory();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        uint64_t used = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) used = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
        const uint64_t heldFree = mallinfo2().fordblks;
        used = used > heldFree ? used - heldFree : 0;
        room = std::min<uint64_t>(room, limit.rlim_cur > used ? limit.rlim_cur - used : 0);
    }
    return room;
}

std::string WorkbookMegabytes(uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

WorkbookBounds::WorkbookBounds(size_t fileSize) {
    const uint64_t explained = (uint64_t{64} << 20) + kKeptPerFileByte * static_cast<uint64_t>(fileSize);
    const uint64_t room = std::max<uint64_t>(RoomInMemory() / 2, 1);
    m_limitedByRoom = room < explained;
    m_limit = m_left = std::min(explained, room);
}

std::string WorkbookBounds::KeepMessage() const {
    return "its cells take more than " + WorkbookMegabytes(m_limit) +
           (m_limitedByRoom ? ", half the memory this process has room for"
                            : " (64 MB and 256 times its own size), more than a workbook of its size holds");
}

}  // namespace qrsheet
