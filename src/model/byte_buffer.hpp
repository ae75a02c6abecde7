/*
 * A growable byte buffer over malloc and realloc, filled either by append and push_back or by
 * prepare followed by commit. Growth at least doubles the capacity, with a floor of 64 bytes, so
 * repeated appends cost amortized constant time. Copies are forbidden; a move hands over the
 * storage and leaves the source empty, and the destructor frees it. clear keeps the capacity for
 * reuse.
 */
#pragma once
// The one growable byte buffer every part writer appends to. It never zero-fills the
// memory it grows into, so reserving a large worksheet costs nothing until it is written.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace brisk {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(std::string_view text) { append(text); }
    ~ByteBuffer() { std::free(data_); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }

    void reserve(size_t capacity) {
        if (capacity <= capacity_) return;
        // On failure realloc leaves data_ allocated and unchanged, so the throw leaves the buffer
        // as it was.
        void* grown = std::realloc(data_, capacity);
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }

    // Room for `count` more bytes; the caller writes them and then calls commit.
    char* prepare(size_t count) {
        // Compared as a difference so that size_ plus count cannot overflow here; size_ never
        // exceeds capacity_.
        if (capacity_ - size_ < count) grow(count);
        return data_ + size_;
    }
    void commit(size_t count) { size_ += count; }

    void append(const char* bytes, size_t count) {
        if (count == 0) return;
        // prepare may move data_, so its pointer is used at once.
        std::memcpy(prepare(count), bytes, count);
        size_ += count;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void push_back(char c) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = c;
    }
    ByteBuffer& operator<<(std::string_view text) {
        append(text);
        return *this;
    }

    const char* data() const { return data_; }
    char* data() { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_ ? data_ : "", size_}; }
    void clear() { size_ = 0; }

private:
    void grow(size_t extra) {
        size_t wanted = size_ + extra;
        size_t doubled = capacity_ * 2;
        // Example: size 100, capacity 100, extra 10 gives max(200, 110) = 200; an empty buffer
        // asking for 10 gets 64.
        reserve(doubled > wanted ? doubled : (wanted < 64 ? 64 : wanted));
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace brisk
