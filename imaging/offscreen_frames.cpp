// Decoding of memory handles and sprite frames into offscreen images.
#include <cstring>

#include "imaging/offscreen_image.h"
#include "imaging/sprite_image.h"

bool offscreen_image::load_handle(const media_handle& handle, const std::string& format, int depth) {
    return load_bytes(handle.data(), handle.size(), format, depth);
}

bool load_raw_frame(offscreen_image& image, const media_handle& data, const image_description& d, int depth) {
    std::lock_guard lock(image_mutex);
    try {
        if (d.depth != 8 && d.depth != 16 && d.depth != 24 && d.depth != 32) return false;
        media::pixel_buffer rows;
        if (!rows.create(d.width, d.height, d.depth)) return false;
        const std::size_t row_length =
            static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.depth / 8);
        if (data.size() < row_length * static_cast<std::size_t>(d.height)) return false;
        for (int y = 0; y < d.height; ++y)
            std::memcpy(rows.row(y), data.data() + row_length * static_cast<std::size_t>(y), row_length);
        offscreen_image made;
        made.create_blank({d.width, d.height}, depth == 0 ? d.depth : depth, {});
        media::copy_pixels(rows, *made.pixmap(), rows.bounds(), rows.bounds());
        image.swap(made);
        return true;
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
}

bool offscreen_image::load_frame(const media_handle& data, sprite_image& frame, int depth) {
    std::lock_guard lock(image_mutex);
    try {
        image_description d;
        if (!read_description(frame.description(), d)) return false;
        const std::uint32_t type = importer_type_for_codec(d.codec);
        if (type == four_cc("raw ")) return load_raw_frame(*this, data, d, depth);
        // A given depth becomes the frame's own, as it does for every decoder that fills a description.
        if (depth != 0) {
            d.depth = depth;
            write_description(frame.description(), d);
        }
        return load_bytes(data.data(), data.size(), format_for_importer(type), depth);
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
}
