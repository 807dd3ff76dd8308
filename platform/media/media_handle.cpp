/*
 * Implements media_handle, which owns at most one byte block. Creating or replacing the block
 * takes the shared handle_mutex, and so does freeing it when one is held. Every call that installs
 * a new block disposes the old one first.
 */
#include "platform/media/media_handle.h"

#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

std::mutex& handle_mutex() {
    // A function-local static is built once, on first use, even when several threads call at the
    // same time.
    static std::mutex mutex;
    return mutex;
}

void media_handle::allocate(std::size_t size) {
    dispose();
    try {
        std::lock_guard<std::mutex> guard(handle_mutex());
        // Value-initialised, so a new block starts as all zero bytes.
        block_.emplace(size);
    } catch (const std::bad_alloc&) {
        block_.reset();
        throw std::runtime_error("can't allocate enough memory");
    } catch (const std::length_error&) {
        block_.reset();
        throw std::runtime_error("can't allocate enough memory");
    }
}

void media_handle::dispose() {
    // An empty handle returns without taking the lock.
    if (!block_) return;
    std::lock_guard<std::mutex> guard(handle_mutex());
    block_.reset();
}

void media_handle::read_stream(std::istream& in, std::size_t size) {
    if (size == 0) {
        in.seekg(0, std::ios::end);
        const std::streamoff end = in.tellg();
        in.seekg(0, std::ios::beg);
        if (end < 0 || !in) {
            // A stream that can't be measured is read to its end instead.
            in.clear();
            // The read runs until end of stream, with no size known in advance.
            media_block all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            take(std::move(all));
            return;
        }
        size = static_cast<std::size_t>(end);
    }
    allocate(size);
    // A short read leaves the remaining bytes zero from allocate.
    if (size > 0) in.read(reinterpret_cast<char*>(block_->data()), static_cast<std::streamsize>(size));
}

void media_handle::write_to(std::ostream& out) const {
    if (size() > 0) out.write(reinterpret_cast<const char*>(data()), static_cast<std::streamsize>(size()));
}

bool media_handle::read(void* destination, std::size_t offset, std::size_t length) const {
    const std::size_t have = size();
    // Written as a subtraction so offset + length cannot overflow: with have 10 and offset 8, a
    // length of 3 is refused because 3 > 2.
    if (offset > have || length > have - offset) return false;
    if (length > 0) std::memcpy(destination, data() + offset, length);
    return true;
}

void media_handle::take(media_block&& block) {
    dispose();
    std::lock_guard<std::mutex> guard(handle_mutex());
    block_.emplace(std::move(block));
}

void media_handle::copy_from(const media_block* block) {
    // The old block is dropped before the null check, so a null block leaves the handle empty.
    dispose();
    if (!block) return;
    allocate(block->size());
    if (!block->empty()) std::memcpy(block_->data(), block->data(), block->size());
}
