// Tile images: what an empty, encoded and decoded tile reports to the row-node builders.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/tile_image.h"
#include "imaging/offscreen_image.h"

namespace {

TEST(tile_image, reports_rows_only_when_decoded) {
    // The -7 sentinels show whether image_info writes to its out-parameters at all.
    int rows = -7;
    int row_bytes = -7;
    std::uint8_t* base = nullptr;

    const tile_image empty;
    EXPECT_FALSE(empty.has_data());
    EXPECT_EQ(empty.column_if_loaded(), -1);
    EXPECT_FALSE(empty.image_info(rows, row_bytes, base));
    EXPECT_EQ(rows, -7) << "nothing is written without an image";

    const tile_address address(tile_kind::fine_base, 10, 812, 4000, 2700, 300);
    // An encoded tile has data and reports its column, but it has no rows until it is decoded.
    const tile_image encoded(address, std::make_shared<const std::string>("jpeg bytes"));
    EXPECT_TRUE(encoded.has_data());
    EXPECT_EQ(encoded.column_if_loaded(), 812);
    EXPECT_FALSE(encoded.image_info(rows, row_bytes, base));
    EXPECT_FALSE(encoded.has_rows(16, 2700));

    auto picture = std::make_shared<offscreen_image>();
    picture->create_blank({2700, 300}, 16, rgb_color{});
    // The 2700 x 300 16-bit picture gives rows = 300 plus the picture's own stride and pixel
    // pointer. has_rows holds only for exactly depth 16 and width 2700.
    const tile_image decoded(address, tile_pixels::of_image(picture));
    ASSERT_TRUE(decoded.image_info(rows, row_bytes, base));
    EXPECT_EQ(rows, 300);
    EXPECT_EQ(row_bytes, picture->row_bytes());
    EXPECT_EQ(base, picture->pixels());
    EXPECT_TRUE(decoded.has_rows(16, 2700));
    EXPECT_FALSE(decoded.has_rows(16, 2701));
    EXPECT_FALSE(decoded.has_rows(8, 2700));
    EXPECT_EQ((*decoded.decoded())->image, picture) << "the overlay stage reaches the image itself";

    tile_image copy;
    copy = decoded;
    EXPECT_EQ(copy.address, address);
    EXPECT_EQ(*copy.decoded(), *decoded.decoded()) << "copies share the image";
    // A count of 2 means the local picture plus one holder, so copying the tile added no owner of
    // the image.
    EXPECT_EQ(picture.use_count(), 2);
}

TEST(tile_image, null_handles_count_as_no_image) {
    const tile_address address(tile_kind::base, 2, 1, 3, 2700, 300);
    // Default-constructed handles of either kind give a tile without data.
    EXPECT_FALSE(tile_image(address, tile_image::encoded_file()).has_data());
    EXPECT_FALSE(tile_image(address, tile_image::decoded_image()).has_data());
    // A tile made from a null image refuses image_info.
    const tile_image blank(address, tile_pixels::of_image(nullptr));
    int rows = 0;
    int row_bytes = 0;
    std::uint8_t* base = nullptr;
    EXPECT_FALSE(blank.image_info(rows, row_bytes, base));
}

}  // namespace
