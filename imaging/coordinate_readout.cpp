/*
 * Formats the cursor's latitude and longitude and shows them as a framed text sprite near the
 * view's top-right corner. set_position stores the values, redraws the picture and only then
 * places it, so placement uses the new picture's size. A view resize only places it again.
 */
#include "imaging/coordinate_readout.h"

#include <cmath>
#include <ios>

#include <boost/format.hpp>

#include "imaging/control_colours.h"
#include "imaging/panel.h"
#include "platform/media/graphics_port.h"
#include "store/ui_text.h"

std::string coordinate_text(double longitude, double latitude) {
    const std::string east_west = ui_text(longitude < 0 ? "dir:w" : "dir:e");
    const std::string north_south = ui_text(latitude < 0 ? "dir:s" : "dir:n");
    // Latitude is printed first although it is the second argument. Both values go in as absolute
    // numbers, with the sign turned into a direction text, so latitude -12.5 prints as 12.50
    // followed by the south text.
    return (boost::format("%1$.2d %2%, %3$.2d %4%") % boost::io::group(std::fixed, std::fabs(latitude)) %
            north_south % boost::io::group(std::fixed, std::fabs(longitude)) % east_west)
        .str();
}

coordinate_readout::coordinate_readout(sprite_world* world) : sprite(world) {
    // Lower layers are drawn in front, and map icons use 1000 and up, so the read-out stays above
    // them.
    set_layer(100);
}

void coordinate_readout::set_position(double longitude, double latitude) {
    longitude_ = longitude;
    latitude_ = latitude;
    const std::string text = coordinate_text(longitude, latitude);
    text_style style(1, 9, text_black, anchor_left | anchor_right);
    std::unique_ptr<offscreen_image> picture = style.new_canvas(text, 16, {4, 1});
    {
        std::lock_guard lock(image_mutex);
        port_guard guard(*picture);
        const media::pixel_rect all = picture->pixmap()->bounds();
        media::set_back_color(key_white);
        media::erase_rect(all);
        media::set_fore_color(text_black);
        media::pen_size(1, 1);
        // The one-pixel frame is drawn on the erased canvas before the text, so the text is never
        // covered by it.
        media::frame_rect(all);
        style.draw(text, picture->size(), {0, 0});
    }
    set_image(std::move(picture));
    place();
}

void coordinate_readout::place() {
    // Two pixels in from the right and top edges; for example, a 100-wide read-out in a 640-wide
    // view starts at x 538.
    const point corner(view_size.x - size().x - 2, 2);
    // The user may drop the tool bar into the corner: the read-out then stands beside it, still readable.
    sprite::set_position(world() ? place_clear_of(corner, size(), world()->keep_clear_area(), view_size)
                                 : corner);
}

void coordinate_readout::view_resized(point, point) {
    place();
}
