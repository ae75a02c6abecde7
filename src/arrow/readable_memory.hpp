#pragma once
// Whether a range of addresses is memory this process can read: the one check of a producer's
// buffer whose size the Arrow C Data Interface does not carry.
#include <cstdint>

namespace brisk::arrow {

// Whether the bytes [first, last) from the start of a producer's buffer at `buffer` can be
// read. The page a buffer starts on is taken as readable unless the buffer starts the page
// (a producer's buffer starts where it says, after its first byte or what it follows), so
// bytes on that page need no probe. False when the range wraps the address space or holds a
// page that cannot be read. One system call per 1024 pages,
// however many values the range holds: it costs nothing per value. A system that refuses the
// probe falls back to asking whether every page is mapped; one that refuses both gives true.
bool readable_memory(const void* buffer, uint64_t first, uint64_t last);

}  // namespace brisk::arrow
