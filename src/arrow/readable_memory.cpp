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

bool readable_memory(const void* begin, uint64_t size) {
    if (size == 0) return true;
    const auto first = reinterpret_cast<uintptr_t>(begin);
    uintptr_t last = 0;
    if (__builtin_add_overflow(first, size - 1, &last)) return false;
    if (std::optional<bool> readable = pages_readable(first, last)) return *readable;
    return pages_mapped(first, last);
}

}  // namespace brisk::arrow
