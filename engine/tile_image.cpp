/*
 * Builds pixel records for decoded tiles and the tile_image constructors and geometry queries.
 * Constructors store only non-null handles, so a null file or image leaves the variant empty and
 * has_data false. image_info and has_rows read only the decoded alternative and fail on an encoded
 * file.
 */
#include "engine/tile_image.h"

#include <utility>

#include "imaging/offscreen_image.h"

std::shared_ptr<tile_pixels> tile_pixels::of_image(std::shared_ptr<offscreen_image> image) {
    auto pixels = std::make_shared<tile_pixels>();
    // A null image leaves base null and every size zero, which image_info and has_rows then report
    // as no image.
    if (image) {
        pixels->base = image->pixels();
        pixels->width = image->width();
        pixels->height = image->height();
        pixels->row_bytes = image->row_bytes();
        pixels->depth = image->depth();
    }
    pixels->image = std::move(image);
    return pixels;
}

tile_image::tile_image(tile_address in_address, encoded_file file) : address(std::move(in_address)) {
    if (file) data = std::move(file);
}

tile_image::tile_image(tile_address in_address, decoded_image image) : address(std::move(in_address)) {
    if (image) data = std::move(image);
}

bool tile_image::image_info(int& rows, int& row_bytes, std::uint8_t*& base) const {
    const decoded_image* image = decoded();
    if (!image || !*image || !(*image)->base) return false;
    rows = (*image)->height;
    row_bytes = (*image)->row_bytes;
    base = (*image)->base;
    return true;
}

bool tile_image::has_rows(int depth, int texels) const {
    const decoded_image* image = decoded();
    if (!image || !*image || !(*image)->base) return false;
    const tile_pixels& pixels = **image;
    // Example: depth 16 and 2048 texels need a width of at least 2048 and row_bytes of at least
    // 4096.
    return pixels.depth == depth && pixels.width >= texels && pixels.row_bytes >= texels * (depth / 8);
}

int tile_image::column_if_loaded() const {
    return has_data() ? address.column : -1;
}
