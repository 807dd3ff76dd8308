#include "imaging/linked_image.h"

#include "imaging/sprite.h"
#include "store/links.h"

void request_linked_image(image_sprite& target, const std::string& link) {
    // A missing link would otherwise send the bare image folder's address as a picture request.
    if (get_link(link).empty()) return;
    target.request_image(image_url(link), "");
}
