#include "imaging/offscreen_image.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/media/image_export.h"

std::recursive_mutex image_mutex;

namespace {

std::atomic<long long> image_pixel_cap{media::default_max_pixels};

}  // namespace

long long max_image_pixels() {
    return image_pixel_cap.load();
}
void set_max_image_pixels(long long pixels) {
    image_pixel_cap.store(pixels);
}

void offscreen_image::adopt(std::unique_ptr<media::pixel_buffer> world) {
    world_ = std::move(world);
    port_ = media::graphics_port(world_.get());
    pixels_ = world_->pixels();
    row_bytes_ = world_->row_bytes();
    width_ = world_->width();
    height_ = world_->height();
    depth_ = world_->depth();
}

void offscreen_image::release() {
    std::lock_guard lock(image_mutex);
    world_.reset();
    port_ = media::graphics_port();
    pixels_ = nullptr;
    row_bytes_ = width_ = height_ = depth_ = 0;
}

void offscreen_image::swap(offscreen_image& other) noexcept {
    std::swap(world_, other.world_);
    std::swap(port_, other.port_);
    std::swap(pixels_, other.pixels_);
    std::swap(row_bytes_, other.row_bytes_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(depth_, other.depth_);
    port_.set_buffer(world_.get());
    other.port_.set_buffer(other.world_.get());
}

void offscreen_image::create_blank(point size, int depth, const rgb_color& background) {
    std::lock_guard lock(image_mutex);
    release();
    width_ = size.x;
    height_ = size.y;
    depth_ = depth;
    auto world = std::make_unique<media::pixel_buffer>();
    if (!world->create(size.x, size.y, depth)) throw std::runtime_error("can't create blank offscreen image");
    adopt(std::move(world));
    port_guard guard(*this);
    media::set_back_color(background);
    media::erase_rect(world_->bounds());
}

void offscreen_image::copy_from(const offscreen_image& other) {
    std::lock_guard lock(image_mutex);
    release();
    width_ = other.width_;
    height_ = other.height_;
    depth_ = other.depth_;
    auto world = std::make_unique<media::pixel_buffer>();
    if (!other.world_ || !world->create(other.width_, other.height_, other.depth_))
        throw std::runtime_error("can't create blank offscreen image");
    world->color_table() = other.world_->color_table();
    adopt(std::move(world));
    media::copy_pixels(*other.world_, *world_, other.world_->bounds(), world_->bounds());
}

void offscreen_image::copy_into(const offscreen_image& other, point at) {
    if (!world_ || !other.world_) return;
    media::pixel_rect to = other.world_->bounds();
    to.left += at.x, to.right += at.x, to.top += at.y, to.bottom += at.y;
    media::copy_pixels(*other.world_, *world_, other.world_->bounds(), to);
}

bool offscreen_image::decode(const std::uint8_t* data, std::size_t size, const std::string& format, int depth,
                             bool compare_argument_depth) {
    try {
        struct shape {
            bool has_world;
            int width, height, depth, row_bytes;
            bool operator==(const shape&) const = default;
        };
        auto current_shape = [this] { return shape{world_ != nullptr, width_, height_, depth_, row_bytes_}; };
        shape before;
        {
            std::lock_guard lock(image_mutex);
            before = current_shape();
        }
        media::decode_options options;
        options.depth = depth;
        options.max_pixels = max_image_pixels();
        // The picture goes into a buffer of its own first, so that a damaged one leaves this image as it
        // was. A reused buffer keeps its address: its pixels are copied over after a good decode.
        std::unique_ptr<media::pixel_buffer> fresh;
        media::pixel_buffer* staged = nullptr;
        bool reuse = false;
        auto target = [&](const media::image_info& described) -> media::pixel_buffer* {
            const int compared = compare_argument_depth ? depth : before.depth;
            reuse = before.has_world && described.depth == compared && described.width == before.width &&
                    described.height == before.height;
            if (reuse) {
                // Each decoding thread keeps one scratch buffer, so reusing an image allocates nothing.
                thread_local media::pixel_buffer scratch;
                if (scratch.width() != before.width || scratch.height() != before.height ||
                    scratch.depth() != before.depth || scratch.row_bytes() != before.row_bytes) {
                    if (!scratch.create(before.width, before.height, before.depth)) return nullptr;
                }
                staged = &scratch;
                return staged;
            }
            fresh = std::make_unique<media::pixel_buffer>();
            if (!fresh->create(described.width, described.height, described.depth)) return nullptr;
            staged = fresh.get();
            return staged;
        };
        // Decoding writes only the staged buffer, so it runs without the lock and the pipeline's threads
        // decode side by side; the lock is taken again to put the picture in place.
        if (!media::decode_image(media::format_for_name(format), data, size, options, target)) return false;
        std::lock_guard lock(image_mutex);
        if (reuse && !(current_shape() == before)) {
            // Another thread changed this image meanwhile, so the scratch picture gets a buffer of its own.
            fresh = std::make_unique<media::pixel_buffer>();
            if (!fresh->create(staged->width(), staged->height(), staged->depth())) return false;
            std::memcpy(
                fresh->pixels(), staged->pixels(),
                static_cast<std::size_t>(staged->row_bytes()) * static_cast<std::size_t>(staged->height()));
            fresh->color_table() = staged->color_table();
            reuse = false;
        }
        if (!reuse) {
            adopt(std::move(fresh));
            return true;
        }
        std::memcpy(world_->pixels(), staged->pixels(),
                    static_cast<std::size_t>(row_bytes_) * static_cast<std::size_t>(height_));
        world_->color_table() = staged->color_table();
        return true;
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
}

bool offscreen_image::load_bytes(const std::uint8_t* data, std::size_t size, const std::string& format,
                                 int depth) {
    return decode(data, size, format, depth, false);
}

bool offscreen_image::load_stream(std::istream& in, const std::string& format, int depth) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
    return decode(bytes.data(), bytes.size(), format, depth, true);
}

bool offscreen_image::export_file(const std::string& path, int* error) {
    std::lock_guard lock(image_mutex);
    if (!world_) return false;
    try {
        return media::export_image(*world_, path, error);
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
}

void offscreen_image::set_alpha(double alpha) {
    if (!world_ || depth_ != 32) return;
    const auto a = static_cast<std::uint32_t>(static_cast<int>(alpha * 255) & 255);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = world_->row(y);
        for (int x = 0; x < width_; ++x) {
            std::uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            v = (v & 0x00FFFFFFu) | (a << 24);
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
}
