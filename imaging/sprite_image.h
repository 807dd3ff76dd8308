// Sprite frames and frame lists: each frame is an image description with either the encoded bytes of a
// picture or the pixels of an offscreen image; lists are shared between the image cache and the sprites.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "imaging/image_description.h"
#include "imaging/offscreen_image.h"
#include "platform/media/media_handle.h"

class sprite_image {
  public:
    // Copies both handles (frames whose description is already known, as the GIF decoder makes them).
    sprite_image(const media_handle& data, const media_handle& description);
    // Reads the description of encoded bytes; bytes that no decoder recognises give an empty frame of
    // size (0, 0).
    sprite_image(const media_handle& data, const std::string& format);
    // Takes the offscreen; its pixels are the frame's data.
    explicit sprite_image(std::unique_ptr<offscreen_image> source);
    sprite_image(const sprite_image&) = delete;
    sprite_image& operator=(const sprite_image&) = delete;

    const std::uint8_t* data_address() const;
    std::size_t data_size() const;
    point size() const { return size_; }
    media_handle& description() { return description_; }
    const media_handle& description() const { return description_; }
    const media_handle& data() const { return data_; }
    offscreen_image* source() const { return source_.get(); }

    // A new offscreen holding the frame decoded at the depth (0: its own); empty for a frame made from an
    // offscreen.
    std::unique_ptr<offscreen_image> to_offscreen(int depth);
    void draw_into(offscreen_image& image);

    // The pixels the sprite compositor shows: the source offscreen, or the frame decoded once (null when it
    // can't be decoded).
    const media::pixel_buffer* pixels();

  private:
    media_handle description_;
    point size_;
    media_handle data_;
    std::unique_ptr<offscreen_image> source_;
    std::unique_ptr<offscreen_image> decoded_;
    bool decode_tried_ = false;
};

// Copies a handle's bytes into another handle.
void copy_handle(const media_handle& from, media_handle& to);

class frame_list {
  public:
    void add(std::shared_ptr<sprite_image> frame) { frames_.push_back(std::move(frame)); }
    int count() const { return static_cast<int>(frames_.size()); }
    // The frame at the index clamped to the list; null for an empty list.
    std::shared_ptr<sprite_image> frame(int index) const;
    // (ticks / period) % count; only for lists with at least one frame.
    int frame_at_time(std::int64_t ticks) const;
    // Clock ticks (60 a second) per frame; values below 1 are refused and keep the period.
    void set_period(int ticks);
    int period() const { return period_; }

  private:
    std::vector<std::shared_ptr<sprite_image>> frames_;
    int period_ = 10;
};

// Fills an image from a raw frame's pixel rows (depth 0: the frame's own); false when the bytes are short.
bool load_raw_frame(offscreen_image& image, const media_handle& data, const image_description& description,
                    int depth);
