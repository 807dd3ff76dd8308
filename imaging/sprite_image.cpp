/*
 * Builds sprite frames in three ways: from handles whose description is already known, from
 * encoded bytes whose description is read under the image mutex, or from an offscreen whose pixels
 * stand for the data. The compositor's pixels come from the source offscreen or from a single lazy
 * decode of the stored bytes. Frame lists map indices and clock ticks to frames.
 */
#include "imaging/sprite_image.h"

#include <algorithm>
#include <cstring>

void copy_handle(const media_handle& from, media_handle& to) {
    // A null source leaves the target disposed rather than allocated empty.
    if (from.is_null()) {
        to.dispose();
        return;
    }
    to.allocate(from.size());
    if (from.size() > 0) std::memcpy(to.data(), from.data(), from.size());
}

sprite_image::sprite_image(const media_handle& data, const media_handle& description) {
    copy_handle(data, data_);
    copy_handle(description, description_);
    image_description d;
    if (read_description(description_, d)) size_ = {d.width, d.height};
}

sprite_image::sprite_image(const media_handle& data, const std::string& format) {
    std::lock_guard lock(image_mutex);
    media_handle described;
    image_description d;
    // On failure the size stays (0, 0) and neither handle is filled, which gives an empty frame.
    if (!read_image_description(data, format, described) || !read_description(described, d)) return;
    size_ = {d.width, d.height};
    description_ = std::move(described);
    copy_handle(data, data_);
}

sprite_image::sprite_image(std::unique_ptr<offscreen_image> source) : source_(std::move(source)) {
    if (!source_) return;
    std::lock_guard lock(image_mutex);
    size_ = source_->size();
    write_description(description_, {four_cc("raw "), size_.x, size_.y, source_->depth()});
}

const std::uint8_t* sprite_image::data_address() const {
    return source_ ? source_->pixels() : data_.data();
}

std::size_t sprite_image::data_size() const {
    // A frame made from an offscreen reports no byte count, even though its address points at the
    // offscreen's pixels.
    return source_ ? 0 : data_.size();
}

std::unique_ptr<offscreen_image> sprite_image::to_offscreen(int depth) {
    auto image = std::make_unique<offscreen_image>();
    image->load_frame(data_, *this, depth);
    return image;
}

void sprite_image::draw_into(offscreen_image& image) {
    image.load_frame(data_, *this, 0);
}

const media::pixel_buffer* sprite_image::pixels() {
    if (source_) return source_->pixmap();
    // The decode runs at most once; a failed decode leaves decoded_ null and is never retried.
    if (!decode_tried_) {
        decode_tried_ = true;
        image_description d;
        if (read_description(description_, d)) {
            auto image = std::make_unique<offscreen_image>();
            // Encoded frames are drawn at the view's depth; raw frames keep theirs, and with it their alpha.
            // The frame's own description stays as it is.
            const std::uint32_t type = importer_type_for_codec(d.codec);
            const bool ok = type == four_cc("raw ") ? load_raw_frame(*image, data_, d, 0)
                                                    : image->load_bytes(data_.data(), data_.size(),
                                                                        format_for_importer(type), 16);
            if (ok) decoded_ = std::move(image);
        }
    }
    return decoded_ ? decoded_->pixmap() : nullptr;
}

std::shared_ptr<sprite_image> frame_list::frame(int index) const {
    if (frames_.empty()) return nullptr;
    // Out-of-range indices are clamped: with three frames, index 5 gives frame 2 and index -1
    // gives frame 0.
    return frames_[static_cast<std::size_t>(std::clamp(index, 0, count() - 1))];
}

int frame_list::frame_at_time(std::int64_t ticks) const {
    if (frames_.empty()) return 0;
    // With period 10 and four frames, tick 125 gives 125 / 10 = 12, and 12 % 4 = frame 0.
    return static_cast<int>((ticks / period_) % count());
}

void frame_list::set_period(int ticks) {
    if (ticks > 0) period_ = ticks;
}
