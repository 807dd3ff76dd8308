/*
 * Turns Julian day numbers into locale-formatted date and time texts, and reads a year and
 * day-of-year stamp out of a sea surface temperature frame name. history_legend_panel anchors a
 * legend panel to the view's bottom left, clear of the controls, requests its picture and keeps it
 * hidden until a picture decodes. It then draws its heading onto the picture and shows a copy.
 * sst_panel and cloud_panel redraw from the kept picture data on each frame update, adding the
 * frame's date and units or its local date and time. history::clouds and history::sst each hold
 * one static listed_layer that loads and unloads its animation and makes these panels as its
 * legend.
 */
#include "layers/history_panels.h"

#include <langinfo.h>

#include <cctype>
#include <ctime>

#include "engine/anchor.h"
#include "engine/cloud_animation.h"
#include "foundation/julian.h"
#include "imaging/control_colours.h"
#include "imaging/image_cache.h"
#include "imaging/sprite.h"
#include "imaging/text_style.h"
#include "imaging/title_bar.h"
#include "layers/listed_layer.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/ui_text.h"

namespace {

// tm_year counts from 1900 and tm_mon from 0, so March 2020 becomes 120 and 2; tm_isdst of -1
// marks daylight saving as unknown.
std::tm tm_of(double day) {
    int year = 0, month = 0, d = 0, hour = 0, minute = 0, second = 0, weekday = 0;
    julian_to_date(day, year, month, d, hour, minute, second, weekday);
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = d;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = weekday;
    t.tm_isdst = -1;
    return t;
}

// strftime returns 0 when the text and its terminator do not fit the 256 bytes, so an overlong
// result comes back empty.
std::string strftime_text(const std::string& format, const std::tm& t) {
    char text[256];
    const std::size_t n = std::strftime(text, sizeof text, format.c_str(), &t);
    return std::string(text, n);
}

// The locale's time format with its seconds field (and the separator before it) left out.
std::string time_format_without_seconds() {
    // The first pass expands %T and %r into their parts, so the seconds they hide become a visible
    // %S for the second pass; any other % pair is copied whole, so a literal %% is never read as a
    // directive.
    std::string format = nl_langinfo(T_FMT);
    std::string expanded;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[i + 1];
            if (c == 'T') {
                expanded += "%H:%M:%S";
                ++i;
                continue;
            }
            if (c == 'r') {
                expanded += nl_langinfo(T_FMT_AMPM);
                ++i;
                continue;
            }
            expanded += format.substr(i, 2);
            ++i;
            continue;
        }
        expanded += format[i];
    }
    std::string out;
    // The second pass removes each %S: '%I:%M:%S %p' becomes '%I:%M %p', because the colon before
    // the seconds is dropped and the space after them stays.
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        if (expanded[i] == '%' && i + 1 < expanded.size()) {
            if (expanded[i + 1] == 'S') {
                // Drop the separator written just before the seconds.
                if (!out.empty() && out.back() != ' ' && (out.size() < 2 || out[out.size() - 2] != '%'))
                    out.pop_back();
                ++i;
                continue;
            }
            out += expanded.substr(i, 2);
            ++i;
            continue;
        }
        out += expanded[i];
    }
    return out;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

const text_style legend_text_style(1, 8, text_black, anchor_left | anchor_right);

}  // namespace

std::string format_system_date(double day) {
    return strftime_text("%x", tm_of(day));
}

std::string format_system_time(double day) {
    return strftime_text(time_format_without_seconds(), tm_of(day));
}

std::string cloud_frame_text(double frame_time) {
    const double t = julian_utc_to_local(frame_time);
    return format_system_date(t) + " " + format_system_time(t);
}

// The name must hold at least seven characters from its first digit to its last, and the first
// seven of them must all be digits, read as YYYYDDD: 'sst_2021045.png' gives day 45 of 2021, which
// is February 14.
bool sst_frame_day(const std::string& frame_name, double& day) {
    const auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t first = 0;
    while (first < frame_name.size() && !is_digit(frame_name[first]))
        ++first;
    std::size_t end = frame_name.size();
    while (end > first && !is_digit(frame_name[end - 1]))
        --end;
    if (end - first < 7) return false;
    const std::string digits = frame_name.substr(first, 7);
    for (char c : digits)
        if (!is_digit(c)) return false;
    const int year = std::stoi(digits.substr(0, 4));
    const int day_of_year = std::stoi(digits.substr(4, 3));
    // A day past the year's end is refused rather than carried into the next year.
    if (day_of_year < 1 || day_of_year > (is_leap(year) ? 366 : 365)) return false;
    // Day 1 is January 1 itself, so one less than the day of the year is added to that date's
    // Julian day.
    day = julian_day(year, 1, 1, 0, 0, 0) + (day_of_year - 1);
    return true;
}

// ---- history_legend_panel ----

history_legend_panel::history_legend_panel(const layout& l)
    : room_panel("", &position_, l.layer), layout_(l) {
    // With no sprite world the view counts as zero-sized. The legend box is anchored at the view's
    // bottom left, shifted by the layout offset, then moved clear of the controls with its width
    // grown by the 14-pixel title bar.
    const point view = default_sprite_world ? default_sprite_world->size() : point();
    int x = 0, y = 0;
    ::anchor{anchor_flags(anchor_flag::bottom, anchor_flag::left), 0, 0}.place(view.x, view.y, l.box.x,
                                                                               l.box.y, x, y);
    position_ = place_clear_of_controls(point(x, y) + l.offset, {14 + l.box.x, l.box.y});
    auto* bar = new title_bar("", {14, l.box.y}, false);
    bar->set_position(position_);
    set_title_bar(bar, &position_);
    // Shown with its picture: a legend whose picture never comes leaves no empty strip behind.
    set_visible(false);
}

history_legend_panel::~history_legend_panel() {
    drop_pending();
    forget_legend(this);
}

// A close by the user stores 0 under the layout's setting, such as sst_wind_open, before the panel
// itself is destroyed.
void history_legend_panel::destroy() {
    set_app_setting(layout_.setting, 0);
    panel::destroy();
}

std::shared_ptr<callback> history_legend_panel::make_callback(const std::string& url,
                                                              const std::string& cache_id) {
    // The bound callback carries the url and cache id back; receive_data uses only the url, which
    // request_legend makes the same as the name.
    return std::make_shared<bound_callback<history_legend_panel>>(
        this,
        [](history_legend_panel* target, const std::string& u, const std::string& id) {
            target->receive_data(u, id);
        },
        url, cache_id);
}

void history_legend_panel::receive_data(const std::string& url, const std::string&) {
    on_legend_loaded(url);
}

void history_legend_panel::request_legend(const std::string& name) {
    request_image(name, name);
}

// Without a cache handle nothing changes. After a failed decode the sprite keeps whatever picture
// and visibility it already had.
void history_legend_panel::on_legend_loaded(const std::string& name) {
    media_handle handle;
    if (!file_cache_handle(name, handle)) return;
    legend_name_ = name;
    legend_data_ = std::move(handle);
    legend_image_ = std::make_unique<offscreen_image>();
    if (!redecode()) return;
    draw_loaded_texts();
    // The sprite is made once, at the first good load, to the right of the 14-pixel title bar.
    if (!legend_sprite_) {
        legend_sprite_ = new sprite(default_sprite_world);
        legend_sprite_->set_position(position_ + point(14, 0));
        add(legend_sprite_);
    }
    show_legend();
}

// Decoding again from the kept data gives an unmarked picture each time, so the texts of an
// earlier frame are wiped before new ones are drawn.
bool history_legend_panel::redecode() {
    if (!legend_image_ || legend_data_.is_null()) return false;
    // Artwork the decoder refuses leaves the panel with its title bar only.
    if (!legend_image_->load_handle(legend_data_, file_extension(legend_name_), 16)) return false;
    return !legend_image_->empty();
}

// Each text gets a 12-pixel-high box starting at top and text_width wide; a top of 20 covers rows
// 20 to 32.
void history_legend_panel::draw_text(const std::string& text, int top) {
    legend_image_->draw_text_aligned(text, legend_text_style, rect(0, top, layout_.text_width, top + 12));
}

void history_legend_panel::draw_loaded_texts() {
    draw_text(ui_text(layout_.heading_key), 4);
}

// The sprite gets a copy, so later drawing on legend_image_ never changes the picture on show; a
// panel that is closing stays hidden.
void history_legend_panel::show_legend() {
    if (!legend_sprite_ || !legend_image_ || legend_image_->empty()) return;
    auto shown = std::make_unique<offscreen_image>();
    shown->copy_from(*legend_image_);
    legend_sprite_->set_image(std::move(shown));
    legend_sprite_->set_key_color(key_green);
    if (!closing()) show_room();
}

// ---- sst_panel ----

sst_panel::sst_panel()
    : history_legend_panel({{130, 70}, {10, -60}, 28, 130, "note:sst", "sst_wind_open"}),
      legend_metric_(metric) {
    // legend_metric_ records which unit's picture was requested, so update can spot a units
    // switch.
    request_legend(image_url(metric ? "sst_legend" : "sst_legend_eng"));
}

void sst_panel::draw_unit_text() {
    draw_text(ui_text("note:temp") + ui_text(metric ? "unit:celsius" : "unit:farenheight"), 36);
}

// Rows from the top: heading at 4, frame date at 20, unit at 36.
void sst_panel::draw_loaded_texts() {
    history_legend_panel::draw_loaded_texts();
    // A legend that arrives after a units switch keeps the date of the frame on show.
    double day = 0;
    if (sst_frame_day(frame_name_, day)) draw_text(format_system_date(day), 20);
    draw_unit_text();
}

// The current picture is redrawn first. After a units switch the other unit's picture is
// requested; when it loads it draws the date of frame_name_, which is stored here.
void sst_panel::update(const std::string& frame_name) {
    frame_name_ = frame_name;
    if (!redecode()) return;
    draw_loaded_texts();
    show_legend();
    if (legend_metric_ != metric) {
        legend_metric_ = metric;
        request_legend(image_url(metric ? "sst_legend" : "sst_legend_eng"));
    }
}

// ---- cloud_panel ----

cloud_panel::cloud_panel()
    : history_legend_panel({{108, 40}, {10, -15}, 26, 108, "note:cloud_time", "cloud_wind_open"}) {
    request_legend(image_url("cloud_legend"));
}

// The frame's local date and time go at row 22, below the heading.
void cloud_panel::update(double frame_time) {
    if (!redecode()) return;
    draw_loaded_texts();
    draw_text(cloud_frame_text(frame_time), 22);
    show_legend();
}

namespace history {

// The loads of the user's switch open the legend; the start-up's hold it back.
data_layer& clouds() {
    class cloud_layer final : public listed_layer {
      public:
        cloud_layer()
            : listed_layer({"clouds", show_clouds, "Loading Clouds...", 6,
                            tool_bar_switch{1, 2, "cloud_icn", "tool:cloud:hide", "tool:cloud:show"},
                            &screen_saver_clouds}) {}
        void load(layer_load why) override {
            // The screen saver shows the clouds by its own switch.
            if (why == layer_load::screen_saver) show_clouds = true;
            load_clouds(why != layer_load::switched_on);
        }
        void unload() override { unload_clouds(); }
        bool exists() const override {
            history_animations* a = history_animations::instance();
            return a && a->clouds().loaded();
        }
        std::unique_ptr<frame_legend> make_legend() override { return std::make_unique<cloud_panel>(); }
    };
    // Built on the first call; every later call returns the same layer.
    static cloud_layer layer;
    return layer;
}

data_layer& sst() {
    class sst_layer final : public listed_layer {
      public:
        sst_layer()
            : listed_layer({"sst", show_sst, "Loading Sea Surface Temperatures...", 7,
                            tool_bar_switch{2, 1, "sst_icn", "tool:sst:hide", "tool:sst:show", false}}) {}
        void load(layer_load why) override { load_sst(why != layer_load::switched_on); }
        void unload() override { unload_sst(); }
        // Only the sst layer forwards a units change, and only when the animations exist and the
        // sst animation has a legend.
        void units_changed() override {
            history_animations* a = history_animations::instance();
            if (frame_legend* legend = a ? a->sst().legend() : nullptr) legend->units_changed();
        }
        bool exists() const override {
            history_animations* a = history_animations::instance();
            return a && a->sst().loaded();
        }
        std::unique_ptr<frame_legend> make_legend() override { return std::make_unique<sst_panel>(); }
    };
    static sst_layer layer;
    return layer;
}

}  // namespace history
