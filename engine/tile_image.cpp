#include "engine/tile_image.h"

#include <utility>

#include "imaging/offscreen_image.h"

tile_image::tile_image(tile_address address, encoded_file file) : address(std::move(address)) {
    if (file) data = std::move(file);
}

tile_image::tile_image(tile_address address, decoded_image image) : address(std::move(address)) {
    if (image) data = std::move(image);
}

bool tile_image::image_info(int& rows, int& row_bytes, std::uint8_t*& base) const {
    const decoded_image* image = decoded();
    if (!image || !(*image)->pixels()) return false;
    rows = (*image)->height();
    row_bytes = (*image)->row_bytes();
    base = (*image)->pixels();
    return true;
}

bool tile_image::has_rows(int depth, int texels) const {
    const decoded_image* image = decoded();
    if (!image || !(*image)->pixels()) return false;
    const offscreen_image& pixels = **image;
    return pixels.depth() == depth && pixels.width() >= texels && pixels.row_bytes() >= texels * (depth / 8);
}

int tile_image::column_if_loaded() const {
    return has_data() ? address.column : -1;
}
