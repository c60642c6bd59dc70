// Large texts: room in one piece, backed by transparent huge pages where the kernel gives them.
//
// The advice covers only the whole pages inside the string's own block, so no other
// allocation's memory is touched by it; the kernel applies it when each page is first written,
// which is why the room is advised before the old content is copied into it.

#include "platform/large_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qm::platform {

namespace {

void AdviseLargePages(void* data, std::size_t bytes)
{
    static const std::uintptr_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::uintptr_t>(size) : std::uintptr_t(4096);
    }();
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Either kind of string: the room is taken and advised before the content is copied in.
template <typename Text>
void ReserveLarge(Text& text, std::size_t bytes)
{
    if (bytes <= text.capacity())
        return;
    if (bytes < kLargeTextBytes) {
        text.reserve(bytes);
        return;
    }
    Text room;
    room.reserve(bytes);
    AdviseLargePages(room.data(), room.capacity());
    room.append(text);
    text.swap(room);
}

}

void ReserveLargeText(std::string& text, std::size_t bytes)
{
    ReserveLarge(text, bytes);
}

void ReserveLargeText(std::u8string& text, std::size_t bytes)
{
    ReserveLarge(text, bytes);
}

}
