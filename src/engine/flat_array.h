// A growable array of plain values for lists of a million entries. A large one lives in its own
// mapping, which grows by moving its pages (mremap) instead of copying them into new memory: a
// list that doubles twenty times while a walk fills it touches each page once, not twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

namespace dopplix {

template <class T>
class FlatArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    FlatArray() = default;
    ~FlatArray() { release(); }
    FlatArray(FlatArray&& other) noexcept { take(other); }
    FlatArray& operator=(FlatArray&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    FlatArray(const FlatArray& other) { append(other.data_, other.size_); }
    FlatArray& operator=(const FlatArray& other) {
        if (this != &other) {
            clear();
            append(other.data_, other.size_);
        }
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& back() { return data_[size_ - 1]; }

    void push_back(const T& value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
    }
    // `values` may lie in the array itself.
    void append(const T* values, std::size_t count) {
        if (count == 0) return;
        if (capacity_ - size_ < count) {
            const auto at = reinterpret_cast<std::uintptr_t>(values);
            const auto begin = reinterpret_cast<std::uintptr_t>(data_);
            const bool inside = data_ && at >= begin && at < begin + size_ * sizeof(T);
            grow(size_ + count);
            if (inside) values = data_ + (at - begin) / sizeof(T);
        }
        std::memcpy(static_cast<void*>(data_ + size_), values, count * sizeof(T));
        size_ += count;
    }
    void assign(std::size_t count, const T& value) {
        clear();
        reserve(count);
        for (std::size_t i = 0; i < count; ++i) data_[i] = value;
        size_ = count;
    }
    // Room for `count` more values, left unset for the caller to fill (a read straight into the
    // array); returns the first of them.
    T* extend(std::size_t count) {
        if (capacity_ - size_ < count) grow(size_ + count);
        T* first = data_ + size_;
        size_ += count;
        return first;
    }
    // Shrinking only: entries past `count` are dropped.
    void resize(std::size_t count) {
        if (count < size_) size_ = count;
    }
    void reserve(std::size_t count) {
        if (count > capacity_) reallocate(count);
    }
    void clear() { size_ = 0; }
    void shrink_to_fit() {
        if (size_ == 0) {
            release();
        } else if (size_ < capacity_) {
            reallocate(size_);
        }
    }

private:
    // At this size and above an array gets a mapping of its own.
    static constexpr std::size_t kMappedBytes = 256 * 1024;

    static std::size_t pageRounded(std::size_t bytes) {
        constexpr std::size_t page = 4096;
        return (bytes + page - 1) / page * page;
    }
    bool mapped() const { return capacity_ * sizeof(T) >= kMappedBytes; }

    void grow(std::size_t needed) {
        std::size_t next = capacity_ < 16 ? 16 : capacity_ * 2;
        if (next < needed) next = needed;
        reallocate(next);
    }

    void reallocate(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T) / 2) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        const bool wasMapped = data_ && mapped();
        void* fresh = nullptr;
        if (bytes >= kMappedBytes) {
            if (wasMapped) {
                fresh = ::mremap(data_, pageRounded(capacity_ * sizeof(T)), pageRounded(bytes), MREMAP_MAYMOVE);
            } else {
                fresh = ::mmap(nullptr, pageRounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (fresh != MAP_FAILED && size_ > 0) std::memcpy(fresh, static_cast<void*>(data_), size_ * sizeof(T));
                if (fresh != MAP_FAILED) std::free(data_);
            }
            if (fresh == MAP_FAILED) throw std::bad_alloc();
        } else {
            fresh = std::malloc(bytes);
            if (!fresh) throw std::bad_alloc();
            if (size_ > 0) std::memcpy(fresh, static_cast<void*>(data_), size_ * sizeof(T));
            if (wasMapped) {
                ::munmap(data_, pageRounded(capacity_ * sizeof(T)));
            } else {
                std::free(data_);
            }
        }
        data_ = static_cast<T*>(fresh);
        capacity_ = count;
    }

    void release() {
        if (data_) {
            if (mapped()) {
                ::munmap(data_, pageRounded(capacity_ * sizeof(T)));
            } else {
                std::free(data_);
            }
        }
        data_ = nullptr;
        size_ = capacity_ = 0;
    }
    void take(FlatArray& other) {
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace dopplix
