// Owned byte blocks for encoded images, archives of frames and sprite pixels: the one place that
// allocates, sizes and frees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// A raw block handed over by an importer or exporter.
using media_block = std::vector<std::uint8_t>;

// Guards the block allocator calls of every media_handle.
std::mutex& handle_mutex();

class media_handle {
  public:
    media_handle() = default;
    // Throws std::runtime_error "can't allocate enough memory" when the block can't be had.
    explicit media_handle(std::size_t size) { allocate(size); }
    ~media_handle() { dispose(); }
    media_handle(const media_handle&) = delete;
    media_handle& operator=(const media_handle&) = delete;
    media_handle(media_handle&& other) noexcept : block_(std::move(other.block_)) { other.block_.reset(); }
    media_handle& operator=(media_handle&& other) noexcept {
        if (this != &other) {
            block_ = std::move(other.block_);
            other.block_.reset();
        }
        return *this;
    }

    // Frees any block first; on failure ("can't allocate enough memory") the object is left empty.
    void allocate(std::size_t size);
    void dispose();
    // Blocks never move while owned, so there is nothing to pin.
    void lock() {}
    bool is_null() const { return !block_; }
    std::size_t size() const { return block_ ? block_->size() : 0; }
    std::uint8_t* data() { return block_ ? block_->data() : nullptr; }
    const std::uint8_t* data() const { return block_ ? block_->data() : nullptr; }

    // Allocates size bytes (0: the whole stream, measured by seeking) and reads them from the stream; a
    // stream that ends early leaves the rest zero, and its state tells the caller.
    void read_stream(std::istream& in, std::size_t size = 0);
    void write_to(std::ostream& out) const;
    // Copies length bytes from offset when they lie inside the block; otherwise copies nothing and
    // returns false.
    bool read(void* destination, std::size_t offset, std::size_t length) const;
    // Owns the block without copying it.
    void take(media_block&& block);
    // Owns a copy of the block; a null block leaves the object empty.
    void copy_from(const media_block* block);

  private:
    std::optional<media_block> block_;
};
