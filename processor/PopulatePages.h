#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

/** Asks the kernel to put in place, in one call, the pages of a fresh buffer
    that is about to be written whole. The first touch of each page of a large
    fresh allocation is a page fault, which on some machines costs more than
    the work done on the page; the saved loop's buffers run to megabytes.
    Nothing happens where the kernel cannot do it.
*/
inline void populatePages (void* begin, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t pageSize = 4096;
    const auto first = reinterpret_cast<std::uintptr_t> (begin) & ~(pageSize - 1);
    const auto end = reinterpret_cast<std::uintptr_t> (begin) + bytes;
    if (bytes >= (std::size_t { 1 } << 20))
        madvise (reinterpret_cast<void*> (first), end - first, MADV_POPULATE_WRITE);
#else
    (void) begin;
    (void) bytes;
#endif
}
