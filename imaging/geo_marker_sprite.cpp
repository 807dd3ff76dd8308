/*
 * Shows a city's label at its projected position on the globe and hides it again after a timeout.
 * set_place looks the city up, draws the label and starts the timer, whose callback is reset.
 * animate moves the label each frame while it projects into the view. reset and clear empty the
 * marker, so the same code can be shown again.
 */
#include "imaging/geo_marker_sprite.h"

#include "imaging/control_colours.h"
#include "imaging/icon_depth.h"
#include "imaging/place_services.h"

geo_marker_sprite::geo_marker_sprite(sprite_world* world) : sprite(world) {
    timer_.set_callback(
        std::make_unique<member_callback<geo_marker_sprite>>(this, &geo_marker_sprite::reset));
}

geo_marker_sprite::~geo_marker_sprite() {
    // Stopped here so the callback, which holds this marker, does not run once it is gone.
    timer_.stop();
}

void geo_marker_sprite::set_place(const std::string& code) {
    if (code == place_) return;
    place_ = code;
    std::string text;
    double latitude = 0, longitude = 0;
    // An unknown code is still kept in place_, so asking for it again returns early and the marker
    // stays hidden.
    if (!places().city_label(code, "", text, latitude, longitude)) {
        clear_frames();
        set_animated(false);
        set_visible(false);
        return;
    }
    latitude_ = latitude;
    longitude_ = longitude;
    set_text(text, text_style(1, 10, text_yellow, anchor_left | anchor_right), true);
    align(anchor_left | anchor_right | anchor_top, {0, 0});
    set_animated(true);
    animate();
    // The callback stops the timer, so the marker goes after the first run of it.
    timer_.start(5.0, 5.0);
}

void geo_marker_sprite::animate() {
    int x = 0, y = 0;
    double depth = 0;
    if (view().latlon_to_screen(longitude_, latitude_, 1.0, x, y, depth) && icon_in_view({x, y})) {
        set_position({x, y});
        set_visible(true);
        // The map icons' rule, one layer nearer: a marker is never drawn behind the icons around it, nor
        // behind the icon of its own city, which has the same depth.
        set_layer(layer_for_depth(depth) - 1);
    } else if (visible()) {
        // The marker is hidden only when it was shown, so an off-view marker is not set invisible
        // again each frame.
        set_visible(false);
    }
}

void geo_marker_sprite::reset() {
    timer_.stop();
    clear();
}

void geo_marker_sprite::clear() {
    place_.clear();
    clear_frames();
    set_animated(false);
    set_visible(false);
}
