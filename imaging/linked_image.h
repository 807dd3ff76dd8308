// Pictures named by the links table: the image address of a link id, requested through an image sprite.
#pragma once

#include <string>

class image_sprite;

// Requests the picture of the link (its address under the image prefix, cached under that address);
// nothing when the links table does not name it.
void request_linked_image(image_sprite& target, const std::string& link);
