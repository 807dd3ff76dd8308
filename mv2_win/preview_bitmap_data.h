// The preview's picture (a PNG file carried inside the program); empty when the build had none.
#pragma once

#include <span>

std::span<const unsigned char> preview_bitmap_png();
