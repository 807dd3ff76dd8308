/*
 * Builds and runs the city weather pop-up. city_weather_window listens to the close button and
 * owns the title strip, whose drag listener moves every sprite of the window. It also owns a
 * weather_window_body, rebuilt on each opening. New place, observation or forecast data is kept by
 * the window and pushed into the body. The body redraws a copy of its background artwork with the
 * lines from body_texts whenever data or artwork changes, and once a minute. It also shows a note
 * naming the forecast point for ten seconds.
 */
#include "layers/forecast_window.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/escape.h"
#include "foundation/julian.h"
#include "imaging/control_colours.h"
#include "imaging/panel.h"
#include "imaging/popup_corner.h"
#include "layers/popup_front.h"
#include "layers/sun_times.h"
#include "layers/text_rows.h"
#include "layers/weather_layer.h"
#include "platform/media/graphics_port.h"
#include "platform/os/browser.h"
#include "platform/ui_loop/ui_loop.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/ui_text.h"

namespace {

// Indexes kept in body_text.style, which style_of turns into text styles.
enum { title_style, line_style, forecast_style };

text_style style_of(int which) {
    switch (which) {
        case title_style:
            return text_style(1, 9, text_black, anchor_left);
        case line_style:
            return text_style(1, 8, text_black, anchor_left);
        // Anything other than the title and line styles is drawn white and anchored on both sides.
        default:
            return text_style(1, 8, key_white, anchor_left | anchor_right);
    }
}

// Turns a width and height into right and bottom edges: area(70, 17, 60, 10) spans x 70..130 and y
// 17..27.
rect area(int x, int y, int width, int height) {
    return rect(x, y, x + width, y + height);
}

std::string fmt(const char* format, std::initializer_list<std::string> args) {
    // Each argument fills the next placeholder. boost::format throws when the count does not match
    // the format.
    boost::format f(format);
    for (const auto& a : args)
        f % a;
    return f.str();
}

std::string whole(float value) {
    // Truncates toward zero: 12.9 gives "12" and -3.7 gives "-3".
    return std::to_string(static_cast<int>(value));
}

std::string fixed_text(double value, int decimals) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The classic locale keeps the decimal point. With 2 decimals 29.921 gives "29.92"; with 0,
    // showpoint makes "1013." and the point is trimmed below.
    out << std::fixed << std::showpoint << std::setprecision(decimals) << value;
    std::string text = out.str();
    // Without decimals a shown point would dangle at the end.
    if (decimals == 0 && !text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string clock_text(double julian_day) {
    return format_clock_time(julian_day, false, metric);
}

// A format from the links table filled with one value; a malformed format gives the empty text.
std::string fill_link_format(const std::string& link, const boost::format::string_type& value) {
    // boost::io::format_error is the base of boost::format's errors, so any bad format or argument
    // count gives the empty text.
    try {
        return (boost::format(get_link(link)) % value).str();
    } catch (const boost::io::format_error&) {
        return {};
    }
}

float3 unit_of(const place_match& city) {
    // Narrows the place's x, y, z to the float vector that is_daylight takes.
    return {static_cast<float>(city.x), static_cast<float>(city.y), static_cast<float>(city.z)};
}

void keep_layer_and_key(sprite_listener& listener, const rgb_color* key) {
    sprite* s = listener.target();
    // Nothing changes until the sprite has a picture. Then it gets layer 299, beside the 300 of
    // the body and title strip.
    if (!s || s->frames()->count() == 0) return;
    s->set_layer(popup_layer(popup_kind::weather, 299));
    if (key) s->set_key_color(*key);
}

// The flag opens the country's page of the reference site.
class factbook_link_listener : public sprite_listener {
  public:
    void set_country(std::string code) { country_ = std::move(code); }
    std::string tooltip() override { return ui_text("misc:factbook"); }
    void on_image_changed() override { keep_layer_and_key(*this, nullptr); }
    void on_mouse_down(point) override {
        // The country code is URL-encoded and its ASCII capitals are lowered, so "US" becomes "us"
        // in the factbook format.
        std::string code = url_encode(country_);
        for (char& c : code)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        open_url(fill_link_format("cia_factbook_url", code));
    }

  private:
    std::string country_;
};

class current_icon_listener : public sprite_listener {
  public:
    void set_text(std::string text) { text_ = std::move(text); }
    std::string tooltip() override { return text_; }
    void on_image_changed() override { keep_layer_and_key(*this, &text_black); }

  private:
    std::string text_;
};

class forecast_day_listener : public current_icon_listener {
  public:
    void on_image_changed() override {
        current_icon_listener::on_image_changed();
        sprite* s = target();
        // moved_ makes the 7-pixel shift up and left happen once, though each new forecast
        // requests a new picture and raises this again.
        if (moved_ || !s || s->frames()->count() == 0) return;
        moved_ = true;
        s->set_position(s->position() - point(7, 7));
    }

  private:
    bool moved_ = false;
};

void request_icon(image_sprite& icon, int sky, int precip, bool daylight) {
    icon.request_image(weather_icon_url(weather_icon_number(sky, precip, daylight)), "");
}

int second_of(double julian_day) {
    // Only the seconds field is used, to line the minute timer up with whole minutes.
    int y, mo, d, h, mi, s, wd;
    julian_to_date(julian_day, y, mo, d, h, mi, s, wd);
    return s;
}

void condition_lines(std::vector<body_text>& out, const observation& o, int zone,
                     const std::string& city_code, double now) {
    const std::string temperature_unit = ui_text(metric ? "unit:celsius" : "unit:farenheight");
    out.push_back({forecast_short_text(o.precip, o.sky), area(forecast_layout::conditions_column, 46, 44, 10),
                   forecast_style});
    out.push_back({fmt("%1% %2% %3%", {ui_text("fcst:pressure"), fixed_text(o.pressure, metric ? 0 : 2),
                                       ui_text(metric ? "unit:hpa" : "unit:inmm")}),
                   area(70, 29, 60, 10), line_style});
    // The speed is truncated first, so 0.7 shows as calm and 1.4 shows as 1.
    if (static_cast<int>(o.wind_speed) == 0)
        out.push_back(
            {fmt("%1% %2%", {ui_text("fcst:wind"), ui_text("fcst:calm")}), area(70, 17, 60, 10), line_style});
    else
        out.push_back({fmt("%1% %2% %3% %4%", {ui_text("fcst:wind"), whole(o.wind_speed),
                                               ui_text(metric ? "unit:kmh" : "unit:mph"),
                                               compass_text(static_cast<std::int16_t>(o.wind_dir))}),
                       area(70, 17, 60, 10), line_style});
    out.push_back({fmt("%1% %2% %3%", {ui_text("fcst:visibility"), whole(o.vis),
                                       ui_text(metric ? "unit:km" : "unit:miles")}),
                   area(70, 41, 60, 10), line_style});
    out.push_back({fmt("%1% %2% %3%", {ui_text("fcst:temp"), whole(o.temperature), temperature_unit}),
                   area(175, 17, 60, 10), line_style});
    // "%%" is a literal percent sign, so a humidity of 64 ends in "64%".
    out.push_back({fmt("%1% %2%%%", {ui_text("fcst:humidity"), std::to_string(o.humidity)}),
                   area(175, 29, 60, 10), line_style});
    out.push_back({fmt("%1% %2% %3%", {ui_text("fcst:dew"), whole(o.dew), temperature_unit}),
                   area(175, 41, 60, 10), line_style});
    out.push_back({clock_text(now + zone_offset_hours(zone) / 24), area(230, 4, 60, 10), line_style});
    double sunrise = 0, sunset = 0;
    sun_times(city_code, sunrise, sunset);
    // Equal sunrise and sunset, including both left at 0, are taken as unknown, and "--" is shown.
    const bool no_time = sunrise == sunset;
    out.push_back({no_time ? ui_text("fcst:srise") + " --"
                           : fmt("%1% %2%", {ui_text("fcst:srise"), clock_text(sunrise)}),
                   area(70, 53, 60, 10), line_style});
    out.push_back(
        {no_time ? ui_text("fcst:sset") + " --" : fmt("%1% %2%", {ui_text("fcst:sset"), clock_text(sunset)}),
         area(175, 53, 60, 10), line_style});
}

// A line its room cuts short goes on in the row below, broken after the last word that fits; the row below
// the country's line is free left of the sunrise.
void break_into_next_row(std::vector<body_text>& out, std::size_t line, const std::vector<rect>& boxes) {
    // Example: room for "A B" but not "A B C" leaves "A B" on the row and moves "C" to a new row
    // 12 pixels lower. A text with no fitting space is left as it is.
    text_style style = style_of(out[line].style);
    const std::string text = out[line].text;
    const rect box = out[line].area;
    const int room = box.right - box.left;
    if (style.measure(text).x <= room) return;
    std::size_t cut = std::string::npos;
    // The cut moves to each later space while the text before it still fits; the first space that
    // no longer fits stops the search.
    for (std::size_t at = text.find(' ');
         at != std::string::npos && style.measure(text.substr(0, at)).x <= room; at = text.find(' ', at + 1))
        cut = at;
    if (cut == std::string::npos) return;
    body_text rest{text.substr(cut + 1), area(box.left, box.top + 12, box.right - box.left, 10),
                   out[line].style};
    // The boxes are those taken before the insert, so the new row is not counted as its own
    // neighbour.
    rest.area.right = row_room(boxes, rest.area, forecast_layout::conditions_column);
    out[line].text.resize(cut);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(line) + 1, rest);
}

}  // namespace

std::vector<body_text> body_texts(const std::string& city_code, const observation& current,
                                  const std::vector<forecast_day>& days, double julian_utc) {
    // Lines go in this order: the title and country, then up to seven forecast days, then current
    // conditions.
    std::vector<body_text> out;
    int zone = 0;
    std::optional<std::size_t> country;
    if (!city_code.empty()) {
        city_detail city;
        if (city_details(city_code, city)) {
            zone = city.zone_id;
            out.push_back({city.display_name, area(5, 4, 245, 10), title_style});
            // The index is taken before the push, so it points at the country line.
            country = out.size();
            out.push_back({city.country_name, area(5, 41, 100, 10), line_style});
        }
    }
    for (int i = 0; i < 7 && i < static_cast<int>(days.size()); ++i) {
        const forecast_day& d = days[static_cast<std::size_t>(i)];
        // Days are 46 pixels apart from x = 3, so day 2 starts at x = 95.
        const int x = 3 + 46 * i;
        out.push_back(
            {fmt("%1%/%2%", {whole(d.high_temp), whole(d.low_temp)}), area(x, 105, 44, 9), forecast_style});
        out.push_back({day_name_text(d.day_of_week - 1), area(x, 70, 44, 9), forecast_style});
        out.push_back({forecast_short_text(d.precip_desc, d.sky_desc), area(x, 115, 44, 9), forecast_style});
    }
    // An observation without a city code adds no condition lines.
    if (!current.ccode.empty()) condition_lines(out, current, zone, city_code, julian_utc);
    std::vector<rect> boxes;
    // The boxes are taken before any right edge is trimmed, so each row is measured against the
    // others' untrimmed areas.
    for (const body_text& t : out)
        boxes.push_back(t.area);
    for (body_text& t : out)
        if (t.style != forecast_style)
            t.area.right = row_room(boxes, t.area, forecast_layout::conditions_column);
    if (country) break_into_next_row(out, *country, boxes);
    return out;
}

std::string closest_forecast_note(const place_match& city, const std::string& forecast_code) {
    // No note when the city is its own forecast point.
    if (city.code_text() == forecast_code) return {};
    try {
        db::statement s(db::get_connection());
        s.prepare("select latitude, longitude, state, name from cities where ccode=?",
                  std::make_tuple(forecast_code));
        double latitude = 0, longitude = 0;
        std::string state, name;
        if (!s.fetch(std::tie(latitude, longitude, state, name))) return {};
        const double k = static_cast<float>(3.14159265358979323846 / 180.0);
        const double lat = latitude * k, lon = longitude * k;
        // The stored position becomes a unit vector. Its dot product with the city's x, y, z is
        // the cosine of the angle between them.
        const double dot = std::cos(lat) * std::cos(lon) * city.x + std::sin(lat) * city.y +
                           std::cos(lat) * std::sin(lon) * city.z;
        // Rounding can carry the product of two unit vectors past 1, where the arccosine has no value.
        double distance = std::acos(std::clamp(dot, -1.0, 1.0)) * 3963.19;
        // The factor above gives miles; metric multiplies by 1.61 to give kilometres, and the
        // value is then truncated.
        if (metric) distance *= 1.61;
        std::string shown = utf8_to_cp1252(name);
        if (state != "--") shown = fmt("%1%, %2%", {shown, state});
        return fmt("%1%: %2% (%3% %4%)",
                   {ui_text("fcst:close"), shown, std::to_string(static_cast<int>(distance)),
                    ui_text(metric ? "unit:km" : "unit:miles")});
    } catch (const db::db_error& e) {
        report_error(e.what());
        return {};
    }
}

// ---- title strip ----

void title_bar_drag_listener::move_all(point by) {
    // Moves every sprite of the window, the strip included, by the same amount.
    for (sprite* s : sprites_)
        s->set_position(s->position() + by);
}

void title_bar_drag_listener::on_mouse_down(point where) {
    last_ = where;
}

void title_bar_drag_listener::on_mouse_drag(point where) {
    move_all(where - last_);
    last_ = where;
    // Each step stores the strip's position as the window's saved place.
    if (target()) fcst_window_pos = target()->position();
}

void title_bar_drag_listener::on_mouse_up(point) {
    sprite* strip = target();
    if (!strip) return;
    const point size = strip->world() ? strip->world()->size() : view_size;
    const point at = strip->position();
    // The strip's top-left is clamped into the view minus 60 pixels on each axis. In an 800 x 600
    // view, a drop at (780, -5) goes to (740, 0).
    const point clamped(std::clamp(at.x, 0, std::max(0, size.x - 60)),
                        std::clamp(at.y, 0, std::max(0, size.y - 60)));
    move_all(clamped - at);
    fcst_window_pos = clamped;
    if (window_) window_->dropped(clamped, size);
}

void title_bar_drag_listener::on_image_changed() {
    sprite* strip = target();
    if (!strip || strip->frames()->count() == 0) return;
    strip->set_key_color(key_green);
    strip->set_layer(popup_layer(popup_kind::weather, 300));
    // Frame 1 is the strip's look while the window is open.
    if (window_ && window_->is_open()) strip->set_frame(1, false);
}

void title_bar_drag_listener::on_view_resized(point new_size, point size_change) {
    // The old size is worked back from the new size and the change.
    if (window_) window_->view_resized(new_size, new_size - size_change);
}

// ---- window object ----

city_weather_window::city_weather_window(sprite* close_button)
    : button_listener(close_button), room_holder(room_rank::popup) {
    // The strip lives in the close button's world and starts at the saved window place.
    title_ = std::make_unique<image_sprite>(close_button->world());
    drag_ = new title_bar_drag_listener(this);
    title_->set_listener(drag_);
    title_->set_position(fcst_window_pos);
    title_->request_image(image_url("fcst_titlebar2"), "");
    // Lets the popup front order call this window's relayer; the destructor clears it again.
    set_popup_relayer(popup_kind::weather, [this] { relayer(); });
    // Opening at once builds the body and places every sprite.
    set_open(true);
}

city_weather_window::~city_weather_window() {
    // Clearing the flag stops a close already posted by on_mouse_down from reaching this object.
    set_popup_relayer(popup_kind::weather, {});
    *alive_ = false;
    body_.reset();
    title_.reset();
}

rect city_weather_window::room() const {
    // A closed window, or one whose strip is hidden, takes no room.
    if (!open_ || !title_->visible()) return {};
    const rect least(0, 0, forecast_layout::window_size.x, forecast_layout::window_size.y);
    return extent_of(drag_->sprites(), fcst_window_pos, least).offset(fcst_window_pos);
}

void city_weather_window::move_room_by(point by) {
    for (sprite* s : drag_->sprites())
        s->set_position(s->position() + by);
    // The saved place follows, so reopening and resizing use the moved position.
    fcst_window_pos = fcst_window_pos + by;
}

void city_weather_window::set_open(bool open) {
    open_ = open;
    if (!open) {
        body_.reset();
        title_->set_visible(false);
        if (sprite_) sprite_->set_visible(false);
        // With no sprites, later drags and resizes move nothing.
        drag_->set_sprites({});
        return;
    }
    // Remembers the requested place so view_resized can keep the window at that corner.
    placed_.place(fcst_window_pos);
    // Opened where a smaller view ends, the window comes wholly inside; the tool bar lies in front of the
    // pop-ups, so opened where the bar is, it goes beside it. Its pictures may not have come yet, so the
    // window is taken at least as large as they draw it.
    const point view = title_->world() ? title_->world()->size() : view_size;
    const rect least(0, 0, forecast_layout::window_size.x, forecast_layout::window_size.y);
    const rect extent = extent_of(drag_->sprites(), fcst_window_pos, least);
    fcst_window_pos = clear_of_tool_bar(keep_box_inside(fcst_window_pos, extent, view), extent, view);
    // Frame 1 matches what the strip's on_image_changed sets while the window is open.
    title_->set_frame(1, false);
    title_->set_visible(true);
    title_->set_position(fcst_window_pos);
    if (sprite_) {
        sprite_->set_position(fcst_window_pos + forecast_layout::close_offset);
        sprite_->set_visible(true);
    }
    body_.reset();
    // A new body is made at every opening and filled from the data the window keeps.
    body_ = std::make_unique<weather_window_body>(fcst_window_pos + forecast_layout::body_offset);
    body_->set_place(city_);
    body_->set_forecasts(days_);
    body_->set_observation(observation_);
    std::vector<sprite*> all = body_->sprites();
    all.push_back(title_.get());
    if (sprite_) all.push_back(sprite_);
    // The drag listener moves the body's sprites, the title strip and the close button together.
    drag_->set_sprites(std::move(all));
    // Tells the room holder the window now takes room.
    room_shown();
}

void city_weather_window::relayer() {
    // The title strip and the close button take their layers once their pictures arrive.
    if (title_->frames()->count() > 0) title_->set_layer(popup_layer(popup_kind::weather, 300));
    if (sprite_ && sprite_->frames()->count() > 0) sprite_->set_layer(popup_layer(popup_kind::weather, 299));
    if (body_) body_->relayer();
}

void city_weather_window::set_place(const place_match& city) {
    city_ = city;
    // A closed window is opened first, which makes the body this call needs.
    if (!open_) set_open(true);
    body_->set_place(city);
}

void city_weather_window::set_observation(const observation& current) {
    observation_ = current;
    if (body_) body_->set_observation(current);
}

void city_weather_window::set_forecasts(std::vector<forecast_day> days) {
    days_ = std::move(days);
    if (body_) body_->set_forecasts(days_);
}

void city_weather_window::view_resized(point new_size, point old_size) {
    const point from = fcst_window_pos;
    // The window's top-left 20 pixels stay in the view at least, as the window system's own windows do.
    const rect grip(0, 0, 20, 20);
    // The extent is taken at least as large as the 20-pixel grip when keeping the window inside
    // the new view.
    const rect extent = extent_of(drag_->sprites(), from, grip);
    const point at = clear_of_tool_bar(placed_.hold(extent, grip, old_size, new_size), extent, new_size);
    const point by = at - fcst_window_pos;
    fcst_window_pos = at;
    for (sprite* s : drag_->sprites()) {
        s->set_position(s->position() + by);
        // Sprites hidden by a pending close are shown again here.
        s->set_visible(true);
    }
}

void city_weather_window::on_mouse_down(point) {
    // The press arrives through the close button, which owns this object: the window goes once the press
    // has been handled.
    for (sprite* s : drag_->sprites())
        s->set_visible(false);
    // Without a UI loop the window is only hidden.
    ui_loop* loop = current_ui_loop();
    if (!loop) return;
    std::weak_ptr<bool> alive = alive_;
    loop->post([alive, this] {
        const auto flag = alive.lock();
        // The posted close runs only if this object still lives and is still the weather layer's
        // window.
        if (flag && *flag && weather::instance() && weather::instance()->window() == this)
            weather::instance()->close_window();
    });
}

void city_weather_window::on_image_changed() {
    button_listener::on_image_changed();
    if (!sprite_ || sprite_->frames()->count() == 0) return;
    // The close button gets frame 0, the green key and layer 299 once its picture has arrived.
    sprite_->set_frame(0, false);
    sprite_->set_key_color(key_green);
    sprite_->set_layer(popup_layer(popup_kind::weather, 299));
}

// ---- body ----

void body_sprite::set_frames(std::shared_ptr<frame_list> frames) {
    // The artwork is handed to the body rather than passed to the base, so only redrawn copies are
    // ever shown.
    if (owner_) owner_->set_background(std::move(frames));
}

weather_window_body::weather_window_body(point origin) {
    sprite_world* world = default_sprite_world;
    body_ = std::make_unique<body_sprite>(world, this);
    // The body sits on layer 300 with the title strip; its parts use 299.
    body_->set_key_color(key_green);
    body_->set_layer(popup_layer(popup_kind::weather, 300));
    body_->set_position(origin);

    flag_ = std::make_unique<image_sprite>(world);
    flag_->set_listener(new factbook_link_listener);
    flag_->set_scale(0.8f);
    flag_->set_position(origin + forecast_layout::flag);

    icon_ = std::make_unique<image_sprite>(world);
    icon_->set_listener(new current_icon_listener);
    icon_->set_position(origin + forecast_layout::current_icon);

    note_ = std::make_unique<sprite>(world);
    note_->set_position(origin + forecast_layout::note);
    note_->set_visible(false);
    note_timer_.set_callback(
        std::make_unique<member_callback<weather_window_body>>(this, &weather_window_body::hide_note));

    // Seven day sprites at fixed offsets, shown only for as many days as a forecast has.
    for (std::size_t i = 0; i < 7; ++i) {
        days_[i] = std::make_unique<image_sprite>(world);
        days_[i]->set_listener(new forecast_day_listener);
        days_[i]->set_scale(0.6f);
        days_[i]->set_layer(popup_layer(popup_kind::weather, 299));
        days_[i]->set_position(origin + forecast_layout::days[i]);
    }

    body_->request_image(image_url("fcst_wind2"), "");
    minute_timer_.set_callback(
        std::make_unique<member_callback<weather_window_body>>(this, &weather_window_body::redraw));
    // The first tick comes at the next whole minute, for example after 35 seconds at second 25,
    // then every 60 seconds.
    minute_timer_.start(60 - second_of(julian_now()), 60);
}

weather_window_body::~weather_window_body() {
    // Stopping both timers keeps their callbacks from reaching a destroyed body.
    minute_timer_.stop();
    note_timer_.stop();
}

void weather_window_body::relayer() {
    body_->set_layer(popup_layer(popup_kind::weather, 300));
    // The flag and icon take their layer only once they have pictures; the day sprites always do.
    for (image_sprite* s : {flag_.get(), icon_.get()})
        if (s->frames()->count() > 0) s->set_layer(popup_layer(popup_kind::weather, 299));
    for (const auto& d : days_)
        d->set_layer(popup_layer(popup_kind::weather, 299));
}

std::vector<sprite*> weather_window_body::sprites() const {
    std::vector<sprite*> all{body_.get(), flag_.get(), icon_.get(), note_.get()};
    for (const auto& d : days_)
        all.push_back(d.get());
    return all;
}

void weather_window_body::set_place(const place_match& city) {
    city_ = city;
}

void weather_window_body::set_observation(const observation& current) {
    observation_ = current;
    // An observation without a city code is kept but shows no icon or lines.
    if (current.ccode.empty()) return;
    // The icon shows day or night by the city's position.
    const bool by_day = is_daylight(unit_of(city_));
    static_cast<current_icon_listener*>(icon_->listener())
        ->set_text(forecast_full_text(current.precip, current.sky));
    request_icon(*icon_, current.sky, current.precip, by_day);
    redraw();
}

void weather_window_body::set_forecasts(const std::vector<forecast_day>& days) {
    forecasts_ = days;
    for (std::size_t i = 0; i < 7; ++i)
        days_[i]->set_visible(i < days.size());
    if (days.empty()) {
        // The texts of the rows before go with their icons.
        redraw();
        return;
    }
    for (std::size_t i = 0; i < 7 && i < days.size(); ++i) {
        static_cast<current_icon_listener*>(days_[i]->listener())
            ->set_text(forecast_full_text(days[i].precip_desc, days[i].sky_desc));
        request_icon(*days_[i], days[i].sky_desc, days[i].precip_desc, true);
    }
    redraw();
    // The first row's code is the forecast point, which may be a different city.
    show_note(days.front().ccode);
}

void weather_window_body::set_background(std::shared_ptr<frame_list> frames) {
    background_ = std::move(frames);
    redraw();
}

void weather_window_body::redraw() {
    // Nothing is drawn until the artwork has a frame, and set_background redraws once it arrives.
    if (!background_ || background_->count() == 0) return;
    const auto frame = background_->frame(0);
    std::unique_ptr<offscreen_image> copy;
    // A copy is taken, so each redraw starts from the untouched artwork.
    if (frame->source()) {
        copy = std::make_unique<offscreen_image>();
        copy->copy_from(*frame->source());
    } else {
        copy = frame->to_offscreen(16);
    }
    if (!copy || copy->empty()) return;
    const std::string code = city_.code_text();
    if (!code.empty()) {
        city_detail city;
        if (city_details(code, city)) {
            // The flag's old sprite is disposed and its picture is requested again from the
            // country code on each redraw.
            flag_->dispose_qt_sprite();
            static_cast<factbook_link_listener*>(flag_->listener())->set_country(city.country_code);
            const std::string name = fill_link_format("flag_icon_fmt", city.country_code);
            if (!name.empty()) flag_->request_image(image_prefix() + name, "");
        }
    }
    // The drawn lines are kept, and the minute timer's redraw refreshes the local clock line.
    drawn_ = body_texts(code, observation_, forecasts_, julian_now());
    for (const body_text& t : drawn_)
        copy->draw_text_aligned(t.text, style_of(t.style), t.area);
    body_->set_image(std::move(copy));
}

void weather_window_body::show_note(const std::string& forecast_code) {
    // Any note already shown is hidden, and its timer is stopped, before the new one is built.
    hide_note();
    note_text_ = closest_forecast_note(city_, forecast_code);
    if (note_text_.empty()) return;
    text_style style(1, 9, text_black, anchor_left | anchor_right);
    auto image = std::make_unique<offscreen_image>();
    {
        // The canvas only sizes the note: the text's size with the given padding.
        auto canvas = style.new_canvas(note_text_, 16, {4, 1});
        image->create_blank(canvas->size(), 16, key_white);
    }
    {
        port_guard guard(*image);
        media::set_back_color(key_white);
        media::set_fore_color(text_black);
        const point size = image->size();
        media::erase_rect({0, 0, size.x, size.y});
        // The erased rectangle gets a one-line frame as the note's border.
        media::frame_rect({0, 0, size.x, size.y});
        style.draw(note_text_, size, {0, 0});
    }
    note_->set_image(std::move(image));
    note_->set_visible(true);
    // hide_note stops the timer on its first tick, so the note shows once for ten seconds.
    note_timer_.start(10, 10);
}

void weather_window_body::hide_note() {
    // Also used by show_note to reset before a new note.
    note_timer_.stop();
    note_->set_visible(false);
}
