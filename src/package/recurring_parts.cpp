#include "package/recurring_parts.hpp"

#include <pthread.h>

#include <array>
#include <functional>
#include <mutex>
#include <string>

namespace brisk::package {

namespace {

// Enough for the workbook-level parts of a few kinds of workbook written over and over.
constexpr size_t kKeptParts = 64;

struct KeptPart {
    size_t hash = 0;
    std::string part;
    std::string compressed;
    uint32_t crc = 0;
};

std::mutex kept_mutex;
std::array<KeptPart, kKeptParts> kept;  // guarded by kept_mutex
size_t next_slot = 0;

// Held across fork, so that a child never inherits the lock taken by a thread it lacks.
void lock_kept() { kept_mutex.lock(); }
void unlock_kept() { kept_mutex.unlock(); }

std::unique_lock<std::mutex> lock_for_use() {
    static const bool fork_handlers = pthread_atfork(lock_kept, unlock_kept, unlock_kept) == 0;
    (void)fork_handlers;  // without them only a fork in the middle of a lookup would hang
    return std::unique_lock(kept_mutex);
}

// The slot that keeps `part`, or none; under kept_mutex.
const KeptPart* kept_slot(size_t hash, std::string_view part) {
    for (const KeptPart& slot : kept)
        if (slot.hash == hash && slot.part == part && !slot.compressed.empty()) return &slot;
    return nullptr;
}

}  // namespace

std::optional<CompressedPart> find_recurring_part(std::string_view part) {
    if (part.size() > kRecurringPartLimit) return std::nullopt;
    const size_t hash = std::hash<std::string_view>{}(part);
    auto lock = lock_for_use();
    const KeptPart* slot = kept_slot(hash, part);
    if (!slot) return std::nullopt;
    CompressedPart found;
    found.data.append(slot->compressed);
    found.crc = slot->crc;
    return found;
}

void keep_recurring_part(std::string_view part, std::string_view compressed, uint32_t crc) {
    if (part.size() > kRecurringPartLimit) return;
    const size_t hash = std::hash<std::string_view>{}(part);
    auto lock = lock_for_use();
    if (kept_slot(hash, part)) return;  // another write kept it first
    KeptPart& slot = kept[next_slot];
    next_slot = (next_slot + 1) % kKeptParts;
    slot.hash = hash;
    slot.part.assign(part);
    slot.compressed.assign(compressed);
    slot.crc = crc;
}

}  // namespace brisk::package
