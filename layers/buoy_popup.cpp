/*
 * Shows one buoy's pop-up: a title strip with a close button, plus a body of wind artwork with
 * observation text, a photo and a title link. At most one pop-up exists at a time, held in
 * file-level pointers. show_popup creates it on the first call and afterwards only refills its
 * body for the new id. Its place is kept in bobs_window_pos and in the kept corner. Opening,
 * dragging and view resizes keep the strip inside the view and off the tool bar. Closing is posted
 * to the UI loop and checked against a generation count, so a stale close never ends a later
 * pop-up.
 */
#include "layers/buoy_popup.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "imaging/control_colours.h"
#include "imaging/panel.h"
#include "imaging/popup_corner.h"
#include "imaging/text_style.h"
#include "layers/point_items.h"
#include "layers/popup_front.h"
#include "layers/text_rows.h"
#include "layers/weather_values.h"
#include "platform/media/graphics_port.h"
#include "platform/ui_loop/ui_loop.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/ui_text.h"

namespace {

// The whole pop-up as its title strip and body pictures draw it.
const point popup_size{13 + 250, 110};

// Non-null exactly while a pop-up is open. close_popup deletes it and clears it together with
// buoy_popup_instance.
sprite* buoy_popup_sprite = nullptr;
buoy_popup* buoy_popup_instance = nullptr;
// The id the pop-up shows. refresh_popup refills from it, and close_popup clears it.
std::string selected_buoy_id;
// Counts pop-ups, so a close posted by one pop-up's button never closes a later one.
std::uint64_t popup_generation = 0;

// Full blue in 16-bit channels, used for the hovered link.
const rgb_color link_blue{0, 0, 0xFFFF};

// Rounds to the given decimals, e.g. fixed(3.14159f, 1) gives "3.1".
std::string fixed(float value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// Truncates toward zero: 21.9 gives "21" and -3.7 gives "-3".
std::string whole(float value) {
    return std::to_string(static_cast<int>(value));
}

std::string line(const std::string& format, std::initializer_list<std::string> args) {
    return fill_placeholders(format, std::vector<std::string>(args));
}

// Readings at or below -990 count as missing. Fahrenheit is C × 1.8 + 32, e.g. 20 gives 68.
std::string temperature_line(const char* key, float celsius, bool metric_units) {
    if (celsius <= -990) return line("%1% --", {ui_text(key)});
    const float shown = metric_units ? celsius : static_cast<float>(celsius * 1.8 + 32);
    return line("%1% %2% %3%",
                {ui_text(key), whole(shown), ui_text(metric_units ? "unit:celsius" : "unit:farenheight")});
}

// Metres per second into km/h or mph, e.g. 10 gives 35.99 km/h, shown as "36.0", or 22.37 mph.
float speed_in_units(float metres_per_second, bool metric_units) {
    return static_cast<float>(metres_per_second * (metric_units ? 3.599 : 2.2369363));
}

// Opens the link of the photo.
class url_click_listener : public sprite_listener {
  public:
    explicit url_click_listener(std::string url) : url_(std::move(url)) {}
    void on_mouse_down(point) override { open_row_page(url_); }
    // Reset on every fill, so the photo opens the page of the buoy shown.
    void set_url(std::string url) { url_ = std::move(url); }

  private:
    std::string url_;
};

class link_listener : public sprite_listener {
  public:
    explicit link_listener(link_sprite* link) : link_(link) {}
    // Redraws blue and underlined while hovered, black otherwise.
    void on_hover(bool entered) override { link_->draw(entered); }
    void on_mouse_down(point) override { open_row_page(link_->url); }

  private:
    link_sprite* link_;
};

void move_all(const std::vector<sprite*>& sprites, point by) {
    for (sprite* s : sprites)
        s->set_position(s->position() + by);
}

}  // namespace

// Lays out two columns at x 60 and x 175, with rows 14 pixels apart from y 20 to y 62 and the time
// below at y 79. Each reading has its own missing marker, and each such case shows "--". Pressure
// in hPa becomes inHg by dividing by 33.865 (1013 gives 29.91). Visibility in miles becomes km by
// multiplying by 1.609. Wave height in metres becomes feet by multiplying by 3.281.
std::vector<observation_line> buoy_observation_lines(const buoy_observation& o, bool metric_units) {
    std::vector<observation_line> lines;
    // A time of zero or less shows "--"; otherwise the UTC time is turned into local clock time.
    lines.push_back(
        {{60, 79}, o.jtime <= 0 ? "--" : format_clock_time(julian_utc_to_local(o.jtime), false, false)});

    const std::string speed_unit = ui_text(metric_units ? "unit:kmh" : "unit:mph");
    // Below 0.2 the wind shows "--" when negative and calm otherwise. Only higher speeds show a
    // speed and a compass direction.
    if (o.wspd < 0.2f)
        lines.push_back(
            {{60, 20}, line("%1% %2%", {ui_text("fcst:wind"), o.wspd < 0 ? "--" : ui_text("fcst:calm")})});
    else
        lines.push_back(
            {{60, 20},
             line("%1% %2% %3% %4%", {ui_text("fcst:wind"), fixed(speed_in_units(o.wspd, metric_units), 1),
                                      speed_unit, compass_text(static_cast<std::int16_t>(o.wd))})});
    // Gusts follow the same rule, but show "0" instead of calm.
    if (o.gst < 0.2f)
        lines.push_back({{60, 34}, line("%1% %2%", {ui_text("fcst:gust"), o.gst < 0 ? "--" : "0"})});
    else
        lines.push_back({{60, 34},
                         line("%1% %2% %3%", {ui_text("fcst:gust"),
                                              fixed(speed_in_units(o.gst, metric_units), 1), speed_unit})});
    if (o.baro < 0.2f)
        lines.push_back({{60, 48}, line("%1% %2%", {ui_text("fcst:pressure"), "--"})});
    else if (metric_units)
        lines.push_back(
            {{60, 48},
             line("%1% %2% %3%", {ui_text("fcst:pressure"), fixed(o.baro, 0), ui_text("unit:hpa")})});
    else
        lines.push_back(
            {{60, 48},
             line("%1% %2% %3%", {ui_text("fcst:pressure"), fixed(static_cast<float>(o.baro / 33.865), 2),
                                  ui_text("unit:inmm")})});
    if (o.vis <= 0)
        lines.push_back({{60, 62}, line("%1% %2%", {ui_text("fcst:visibility"), "--"})});
    else
        lines.push_back(
            {{60, 62},
             line("%1% %2% %3%", {ui_text("fcst:visibility"),
                                  fixed(metric_units ? static_cast<float>(o.vis * 1.609) : o.vis, 1),
                                  ui_text(metric_units ? "unit:km" : "unit:miles")})});
    lines.push_back({{175, 20}, temperature_line("fcst:atmp", o.atmp, metric_units)});
    lines.push_back({{175, 34}, temperature_line("fcst:dew", o.dewp, metric_units)});
    lines.push_back({{175, 48}, temperature_line("fcst:wtmp", o.wtmp, metric_units)});
    if (o.wvht <= -990)
        lines.push_back({{175, 62}, line("%1% --", {ui_text("fcst:wvht")})});
    else
        lines.push_back(
            {{175, 62},
             line("%1% %2% %3%",
                  {ui_text("fcst:wvht"), fixed(metric_units ? o.wvht : static_cast<float>(o.wvht * 3.281), 1),
                   ui_text(metric_units ? "unit:m" : "unit:ft")})});
    return lines;
}

// ---- link_sprite ----

link_sprite::link_sprite(sprite_world* world) : sprite(world) {
    // Uses the same layer number as the photo and the close button. The background and title strip
    // use 400.
    set_layer(popup_layer(popup_kind::buoy, 399));
    set_listener(new link_listener(this));
}

// The ground is erased in key_white, and key_white is then set as the key colour.
void link_sprite::draw(bool hovered) {
    text_style style(1, 9, hovered ? link_blue : text_black, 0);
    if (hovered) style.face = media::face_underline;
    std::unique_ptr<offscreen_image> image = style.new_canvas(text, 16, {2, 1});
    {
        port_guard guard(*image);
        media::set_back_color(key_white);
        media::set_fore_color(style.colour);
        media::erase_rect(image->pixmap()->bounds());
        style.draw(text, image->size(), {1, 1});
    }
    set_image(std::move(image));
    set_key_color(key_white);
}

// ---- buoy_background_sprite ----

buoy_background_sprite::buoy_background_sprite(sprite_world* world) : image_sprite(world) {
    set_layer(popup_layer(popup_kind::buoy, 400));
    set_key_color(key_green);
}

// The kept frames stay untouched. The shown image is a copy, so each observation is drawn on fresh
// artwork. on_artwork_ then lets an observation that arrived before the artwork be drawn.
void buoy_background_sprite::set_frames(std::shared_ptr<frame_list> frames) {
    clear_frames();
    kept_ = std::move(frames);
    if (auto copy = background_copy()) set_image(std::move(copy));
    if (on_artwork_) on_artwork_();
}

std::unique_ptr<offscreen_image> buoy_background_sprite::background_copy() const {
    // Null when no frame has arrived or the copy stays empty even after the frame's source is
    // copied.
    if (!kept_ || kept_->count() == 0) return nullptr;
    const auto frame = kept_->frame(0);
    std::unique_ptr<offscreen_image> copy = frame->to_offscreen(0);
    if (copy->empty() && frame->source()) copy->copy_from(*frame->source());
    if (copy->empty()) return nullptr;
    return copy;
}

// ---- buoy_popup_body ----

buoy_popup_body::buoy_popup_body(sprite_world* world, point at)
    : background(new buoy_background_sprite(world)),
      photo(new image_sprite(world)),
      title_link(new link_sprite(world)) {
    background->set_position(at);
    // Artwork that arrives after fill redraws the last observation on it.
    background->on_artwork([this] {
        if (observation_) draw_observation(*observation_);
    });
    background->request_image(image_url("buoy_wind"), "");
    photo->set_layer(popup_layer(popup_kind::buoy, 399));
    photo->set_listener(new url_click_listener(""));
    // The photo sits 16 pixels below the body's top, under the title link at 1.
    photo->set_position(at + point(3, 16));
    title_link->set_position(at + point(3, 1));
}

// The parts are deleted in the reverse of their construction order.
buoy_popup_body::~buoy_popup_body() {
    delete title_link;
    delete photo;
    delete background;
}

void buoy_popup_body::fill(const std::string& id) {
    buoy_id = id;
    // Kept when the buoy has no row or no image, and restored after a database error.
    std::string photo_name = "no_image.jpg";
    const std::string photo_folder = image_prefix() + "buoys/";
    std::string title, link;
    try {
        db::statement s(db::get_connection());
        s.prepare("select title, image from buoys where id=?", id);
        std::string image;
        if (s.fetch(std::tie(title, image))) {
            // A link is built only when the buoy's row exists, so an unknown id leaves the title
            // and the link empty.
            link = get_link("buoy_link") + id;
            if (!image.empty()) photo_name = image;
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
        title.clear();
        link.clear();
        photo_name = "no_image.jpg";
    }
    title_link->text = utf8_to_cp1252(title);
    title_link->url = link;
    title_link->draw(false);
    // The old photo is discarded before the new one is requested.
    photo->dispose_qt_sprite();
    photo->request_image(photo_folder + photo_name, "");
    // The photo's listener is the url_click_listener set in the constructor.
    static_cast<url_click_listener*>(photo->listener())->set_url(link);

    buoy_observation o;
    try {
        db::statement s(db::get_connection());
        s.prepare("select jtime, wd, wspd, gst, wvht, baro, atmp, wtmp, dewp, vis from buoy_obs where id=?",
                  id);
        s.fetch(std::tie(o.jtime, o.wd, o.wspd, o.gst, o.wvht, o.baro, o.atmp, o.wtmp, o.dewp, o.vis));
    } catch (const db::db_error& e) {
        // The lines already shown stay, and artwork still to come shows none of another buoy's.
        report_error(e.what());
        // Without this, artwork still to come would draw the previous buoy's observation.
        observation_.reset();
        return;
    }
    draw_observation(o);
}

void buoy_popup_body::draw_observation(const buoy_observation& o) {
    // Stored before the artwork check, so artwork that arrives later can draw it.
    observation_ = o;
    std::unique_ptr<offscreen_image> base = background->background_copy();
    if (!base) return;
    const text_style style(1, 8, text_black, anchor_left);
    const std::vector<observation_line> lines = buoy_observation_lines(o, metric);
    // Each line has the room up to the next column or the artwork's edge: a line longer than its nominal
    // 60 pixels shows whole where nothing follows it.
    std::vector<rect> boxes;
    for (const observation_line& l : lines)
        boxes.push_back(rect(l.at.x, l.at.y, l.at.x + 60, l.at.y + 10));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        rect box = boxes[i];
        box.right = row_room(boxes, box, base->width());
        base->draw_text_aligned(lines[i].text, style, box);
    }
    background->set_image(std::move(base));
}

// ---- popup_drag_listener ----

void popup_drag_listener::on_mouse_down(point where) {
    last_point = where;
}

void popup_drag_listener::on_mouse_drag(point where) {
    // bobs_window_pos follows the drag, so a reopened pop-up starts where it was last seen.
    move_all(sprites, where - last_point);
    last_point = where;
    bobs_window_pos = title_strip->base_position();
}

void popup_drag_listener::on_mouse_up(point) {
    // Uses the world's size, or the global view_size when the strip has no world.
    const point view = title_strip->world() ? title_strip->world()->size() : view_size;
    const point unclamped = title_strip->base_position();
    // Keeps a 20 × 30 grip inside the view. Example: in an 800 × 600 view, a drop at (790, -5)
    // moves to (780, 0).
    const point clamped = rect(0, 0, view.x - 20, view.y - 30).clamp(unclamped.x, unclamped.y);
    move_all(sprites, clamped - unclamped);
    bobs_window_pos = clamped;
    // Records the corner the drop is nearest to, which later view resizes follow.
    owner->placed.place(clamped, view);
}

void popup_drag_listener::on_image_changed() {
    // The strip's second frame is the open pop-up's; its frames are never an animation.
    title_strip->set_key_color(key_green);
    title_strip->set_layer(popup_layer(popup_kind::buoy, 400));
    title_strip->set_frame(1, false);
}

// ---- buoy_popup ----

buoy_popup::buoy_popup(sprite* close_button)
    : button_listener(close_button),
      room_holder(room_rank::popup),
      title_strip(new image_sprite(close_button->world())) {
    // The drag listener gets the sprite list that open() fills in.
    drag = new popup_drag_listener(title_strip, this);
    title_strip->set_listener(drag);
    title_strip->set_position(bobs_window_pos);
    title_strip->request_image(image_url("buoy_titlebar"), "");
    // Registers relayer for the buoy pop-up kind. The destructor clears it again before teardown.
    set_popup_relayer(popup_kind::buoy, [this] { relayer(); });
    open();
}

// Unregisters first, so no relayer call reaches a half-destroyed pop-up.
buoy_popup::~buoy_popup() {
    set_popup_relayer(popup_kind::buoy, {});
    body.reset();
    delete title_strip;
}

// Does nothing when there is no UI loop.
void buoy_popup::on_mouse_down(point) {
    // The button's own press must not delete the button: the close runs once the press has been handled.
    ui_loop* loop = current_ui_loop();
    if (!loop) return;
    // The captured generation lets the posted close run only if this same pop-up is still open.
    const std::uint64_t generation = popup_generation;
    loop->post([generation] {
        if (buoy_popup_sprite && popup_generation == generation) buoy::close_popup();
    });
}

void buoy_popup::on_image_changed() {
    // sprite_ is the close button. Its first frame is the button's picture.
    if (!sprite_) return;
    sprite_->set_frame(0, false);
    sprite_->set_key_color(key_green);
    sprite_->set_layer(popup_layer(popup_kind::buoy, 399));
}

// Called when pop-ups are restacked. It puts each part back on its own layer number.
void buoy_popup::relayer() {
    if (body) {
        body->background->set_layer(popup_layer(popup_kind::buoy, 400));
        body->title_link->set_layer(popup_layer(popup_kind::buoy, 399));
        body->photo->set_layer(popup_layer(popup_kind::buoy, 399));
    }
    // The title strip and the close button take their layers once their pictures arrive.
    if (title_strip->frames()->count() > 0) title_strip->set_layer(popup_layer(popup_kind::buoy, 400));
    if (sprite_ && sprite_->frames()->count() > 0) sprite_->set_layer(popup_layer(popup_kind::buoy, 399));
}

// Body parts first, then the title strip, then the close button if there is one.
std::vector<sprite*> buoy_popup::collected_sprites() const {
    std::vector<sprite*> out;
    if (body) out = {body->background, body->title_link, body->photo};
    out.push_back(title_strip);
    if (sprite_) out.push_back(sprite_);
    return out;
}

// Follows the kept corner from the old size to the new one, then moves clear of the tool bar. All
// parts are then made visible.
void buoy_popup::on_view_resized(point new_size, point size_change) {
    const std::vector<sprite*> sprites = collected_sprites();
    // Where the pop-up really is: the remembered point may have been pulled inside the new view already.
    const point at = title_strip->base_position();
    // A drag's release leaves at least this much of the title strip inside the view.
    const rect grip(0, 0, 20, 30);
    const rect extent = extent_of(sprites, at, grip);
    // Pulled onto the tool bar, which lies in front of it, it goes beside it.
    const point inside =
        clear_of_tool_bar(placed.follow(extent, grip, new_size - size_change, new_size), extent, new_size);
    move_all(sprites, inside - at);
    for (sprite* s : sprites)
        s->set_visible(true);
    bobs_window_pos = inside;
}

rect buoy_popup::room() const {
    // Empty when there is no body, so a closed-off pop-up claims no room.
    if (!body) return {};
    // Its pictures may not have come yet: it is taken at least as large as they draw it.
    const point at = title_strip->base_position();
    // The extent is taken relative to the strip, then offset into view coordinates.
    return extent_of(collected_sprites(), at, rect(0, 0, popup_size.x, popup_size.y)).offset(at);
}

// Moves every part and the stored place by the same amount, so both stay in step.
void buoy_popup::move_room_by(point by) {
    move_all(collected_sprites(), by);
    bobs_window_pos = bobs_window_pos + by;
}

void buoy_popup::open() {
    // Records the corner nearest to the remembered place before that place is adjusted.
    placed.place(bobs_window_pos);
    // Opened where the view ends, the pop-up comes wholly inside; the tool bar lies in front of the pop-ups,
    // so opened where the bar is, it goes beside it. Its pictures may not have come yet, so it is taken at
    // least as large as they draw it.
    const point view = title_strip->world() ? title_strip->world()->size() : view_size;
    const rect extent(0, 0, popup_size.x, popup_size.y);
    const point p = clear_of_tool_bar(keep_box_inside(bobs_window_pos, extent, view), extent, view);
    bobs_window_pos = p;
    title_strip->set_frame(1, false);
    title_strip->set_position(p);
    // The close button sits 2 pixels inside the strip's corner.
    if (sprite_) sprite_->set_position(p + point(2, 2));
    body.reset();
    // The body begins 13 pixels right of the strip. popup_size includes those 13 pixels.
    body = std::make_unique<buoy_popup_body>(title_strip->world(), p + point(13, 0));
    // The drag list is rebuilt, because the body and its sprites are new.
    drag->sprites = {body->background, body->title_link, body->photo, title_strip};
    if (sprite_) drag->sprites.push_back(sprite_);
    body->fill(buoy_id);
    // Called last, once the pop-up's room is known.
    room_shown();
}

namespace buoy {

// Creates the pop-up only when none is open, and raises the generation for it. Later calls only
// refill the body for the new id. Every call brings the pop-up to the front.
void show_popup(const std::string& id) {
    selected_buoy_id = id;
    if (!buoy_popup_sprite) {
        ++popup_generation;
        auto* button = new image_sprite(default_sprite_world);
        buoy_popup_sprite = button;
        auto* popup = new buoy_popup(button);
        button->set_listener(popup);
        buoy_popup_instance = popup;
        button->request_image(image_url("wind_tbar_btn"), "");
    }
    buoy_popup_instance->buoy_id = id;
    if (buoy_popup_instance->body) buoy_popup_instance->body->fill(id);
    bring_popup_to_front(popup_kind::buoy);
}

// Deletes the close button and clears the file-level state. Any close still posted then sees a
// null sprite and does nothing.
void close_popup() {
    delete buoy_popup_sprite;
    buoy_popup_sprite = nullptr;
    buoy_popup_instance = nullptr;
    selected_buoy_id.clear();
}

// Refills only while a body and a selected id both exist.
void refresh_popup() {
    // New data for the buoy shown, not the user's choice: the pop-up keeps its place in front or behind.
    if (buoy_popup_instance && buoy_popup_instance->body && !selected_buoy_id.empty())
        buoy_popup_instance->body->fill(selected_buoy_id);
}

sprite* popup_sprite() {
    return buoy_popup_sprite;
}

buoy_popup* popup_instance() {
    return buoy_popup_instance;
}

const std::string& selected_id() {
    return selected_buoy_id;
}

}  // namespace buoy
