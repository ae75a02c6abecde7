#include "arrow/readable_memory.hpp"

#include <errno.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace brisk::arrow {

namespace {

// Pages probed by one system call (IOV_MAX on Linux).
constexpr uintptr_t kPagesPerProbe = 1024;

uintptr_t page_size() {
    static const uintptr_t size = uintptr_t(::sysconf(_SC_PAGESIZE));
    return size;
}

// Reads one byte of every page of [first, last] through the kernel, which refuses a page that
// cannot be read where a read of our own would fault. Nothing when the system refuses the
// call itself.
std::optional<bool> pages_readable(uintptr_t first, uintptr_t last) {
    const uintptr_t page = page_size();
    char bytes[kPagesPerProbe];
    iovec local{bytes, 0};
    iovec remote[kPagesPerProbe];
    uintptr_t address = first;
    for (;;) {
        size_t count = 0;
        while (count < kPagesPerProbe) {
            remote[count++] = iovec{reinterpret_cast<void*>(address), 1};
            const uintptr_t next = (address & ~(page - 1)) + page;
            if (next == 0 || next > last) break;  // the range ends on this page
            address = next;
        }
        local.iov_len = count;
        const ssize_t read = ::process_vm_readv(::getpid(), &local, 1, remote, count, 0);
        if (read < 0 && (errno == ENOSYS || errno == EPERM)) return std::nullopt;
        if (read != ssize_t(count)) return false;
        const uintptr_t next = (address & ~(page - 1)) + page;
        if (next == 0 || next > last) return true;
        address = next;
    }
}

// Every page of [first, last] mapped, whatever its protection.
bool pages_mapped(uintptr_t first, uintptr_t last) {
    const uintptr_t page = page_size();
    unsigned char residency[kPagesPerProbe];
    for (uintptr_t start = first & ~(page - 1); start <= last;) {
        const uintptr_t pages = std::min(kPagesPerProbe, (last - start) / page + 1);
        if (::mincore(reinterpret_cast<void*>(start), pages * page, residency) != 0)
            return errno != ENOMEM;  // ENOMEM: a page is not mapped; anything else says nothing
        start += pages * page;
        if (start == 0) break;  // the top of the address space
    }
    return true;
}

}  // namespace

bool readable_memory(const void* buffer, uint64_t first, uint64_t last) {
    if (last <= first) return true;
    const auto base = reinterpret_cast<uintptr_t>(buffer);
    uintptr_t begin = 0, end = 0;
    if (__builtin_add_overflow(base, first, &begin) || __builtin_add_overflow(base, last - 1, &end))
        return false;
    // A buffer that does not start a page shares that page with its first byte or, empty,
    // with the last byte of what it follows: the page is readable, and bytes on it need no
    // probe. One that starts a page may be an empty one past the end of a mapping.
    const uintptr_t page = page_size();
    if (base % page != 0) {
        const uintptr_t own_page_end = (base & ~(page - 1)) + page;  // 0 at the top of memory
        if (own_page_end == 0 || end < own_page_end) return true;
        begin = std::max(begin, own_page_end);
    }
    if (std::optional<bool> readable = pages_readable(begin, end)) return *readable;
    return pages_mapped(begin, end);
}

}  // namespace brisk::arrow
