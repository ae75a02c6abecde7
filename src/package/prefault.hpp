#pragma once
// Fresh memory is mapped page by page, one fault at each first touch; before a large write
// into it, one request that maps the whole range costs less.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace brisk::package {

// Maps the pages that hold [data, data + size), allocated memory of ours, for writing; what
// they already hold is kept. Where the system cannot, they are simply mapped on first touch.
inline void prefault_for_writing(char* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t page = 4096;
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size + page - 1) & ~(page - 1);
    if (size > 2 * page)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace brisk::package
