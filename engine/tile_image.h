// A tile on its way from the file cache through the pipeline into a tile set: its address and a shared handle
// to its encoded file or decoded image (16-bit texels, big-endian 1-5-5-5 with the city mark on top).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "engine/level_sector.h"
#include "engine/tile_address.h"

class offscreen_image;

// A decoded image and where its pixels lie; `image` keeps them alive and is what the overlay stage draws
// into (the geometry fields are copied from it by of_image).
struct tile_pixels {
    std::shared_ptr<offscreen_image> image;
    std::uint8_t* base = nullptr;  // first byte of the top row
    int width = 0;
    int height = 0;
    int row_bytes = 0;  // bytes from one row to the next
    int depth = 0;      // bits per pixel

    static std::shared_ptr<tile_pixels> of_image(std::shared_ptr<offscreen_image> image);
};

struct tile_image {
    using encoded_file = std::shared_ptr<const std::string>;
    using decoded_image = std::shared_ptr<const tile_pixels>;

    tile_address address;
    // Empty: no image. Copies share the file or the image.
    std::variant<std::monostate, encoded_file, decoded_image> data;

    tile_image() = default;
    tile_image(tile_address address, encoded_file file);
    tile_image(tile_address address, decoded_image image);

    bool has_data() const { return data.index() != 0; }
    const encoded_file* encoded() const { return std::get_if<encoded_file>(&data); }
    const decoded_image* decoded() const { return std::get_if<decoded_image>(&data); }

    // Row count, bytes from one row to the next and the first pixel of the decoded image; false, writing
    // nothing, when there is none.
    bool image_info(int& rows, int& row_bytes, std::uint8_t*& base) const;
    // True when the decoded image has `depth` bits per pixel and rows of at least `texels` pixels, so that
    // a node may read that many from each row.
    bool has_rows(int depth, int texels) const;
    // The column of the address, or -1 without an image.
    int column_if_loaded() const;
};
