#pragma once
// Whether a range of addresses is memory this process can read: the one check of a producer's
// buffer whose size the Arrow C Data Interface does not carry.
#include <cstdint>

namespace brisk::arrow {

// False when [begin, begin + size) wraps the address space or holds a page that cannot be
// read. One system call per 1024 pages, however many values the range holds: it costs nothing
// per value. A system that refuses the probe falls back to asking whether every page is
// mapped; one that refuses both gives true.
bool readable_memory(const void* begin, uint64_t size);

}  // namespace brisk::arrow
