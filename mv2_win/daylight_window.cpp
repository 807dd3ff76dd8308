/*
 * Keeps the daylight animation's state apart from its window and connects the two.
 * daylight_animation holds the chosen instant both as calendar time and as a local Julian day,
 * along with the step, its unit and the date texts. from_controls checks the control texts and
 * takes them in, and to_controls gives them back. A timer drives tick, which advances the instant
 * by the step's span and sends the sun to the engine through daylight_sun. The dialog reads its
 * controls through save_controls before each button's action and reloads them afterwards. Closing
 * stores the step and the window's place and hands the sun back to the clock, only once.
 */
#include "mv2_win/daylight_window.h"
#include "mv2_win/wx_text.h"

#include <wx/stattext.h>
#include <wx/valtext.h>

#include <charconv>
#include <cmath>

#include "engine/earth_state.h"
#include "foundation/julian.h"
#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/main_window_keys.h"
#include "mv2_win/program_icons.h"
#include "mv2_win/window_placement.h"
#include "store/app_settings.h"
#include "store/local_store.h"
#include "store/ui_text.h"

namespace {

constexpr const char* window_id = "time_window";
constexpr int start_id = 1036, step_caption_id = 1099, step_id = 1037, unit_id = 1038;
// The two date fields have consecutive ids; the constructor places each by its distance from
// first_field_id.
constexpr int first_field_id = 1087, second_field_id = 1088, year_id = 1089, hour_id = 1090, minute_id = 1091;
constexpr int update_id = 1004, darkness_caption_id = 1098, darkness_id = 1097;
// The years the date fields accept; tick also stops the animation before passing last_year.
constexpr int first_year = 1970, last_year = 3000;

// Indexed by the step unit 0 to 3, in the same order as the spans in tick.
const char* const unit_keys[] = {"time:weeks", "time:days", "time:hours", "time:minutes"};
const char* const unit_texts[] = {"Weeks", "Days", "Hours", "Minutes"};

sun_control default_sun() {
    // Only while the engine runs: a window destroyed after the engine's shutdown must not bring it back.
    return {[](bool manual) {
                if (earth_state* state = earth_state::existing()) state->set_manual_sun(manual);
            },
            [](double jd, bool redraw) {
                if (earth_state* state = earth_state::existing()) state->set_sun_time(jd, redraw);
            },
            [](float darkness) { set_shadow_darkness(darkness); }};
}

constexpr const char* invalid_date = "Please enter a valid date and time.";
constexpr const char* outside_years = "Please enter a date and time between 1970 and 3000.";

// A date field's decimal text as a number; an empty field or one that is no whole number has none.
bool number_of(const std::string& text, int& value) {
    // from_chars takes no leading blank or plus sign, and "12 " fails because the parse ends
    // before the text does; an empty text fails outright.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 2100 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The C library's calendar rolls a day or an hour past its end into the next month or day: a date
// that does not exist would put the sun at one the user did not type.
bool is_real_date(int year, int month, int day, int hour, int minute) {
    // The month is checked first, so days_in_month only indexes its table with 1 to 12.
    return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month) && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59;
}

// The step: a whole number from 1 to 99 and nothing else.
bool step_of(const std::string& text, int& step) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "0", "100" and "5x" are all refused, and step keeps its old value.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 99) return false;
    step = value;
    return true;
}

std::tm local_parts(std::time_t t) {
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

double julian_of(const std::tm& p) {
    // Seconds are always taken as 0.
    return julian_day(p.tm_year + 1900, p.tm_mon + 1, p.tm_mday, p.tm_hour, p.tm_min, 0);
}

// The calendar time of local date parts at second 0; the C library decides daylight saving.
std::time_t calendar_time(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

}  // namespace

sun_control daylight_sun = default_sun();
std::function<std::time_t()> daylight_now = [] { return std::time(nullptr); };

void reset_daylight_sun() {
    daylight_sun = default_sun();
}

daylight_animation::daylight_animation(std::function<void()> shown) : shown_(std::move(shown)) {
    when_ = daylight_now();
    // The stored unit type is the unit plus 3 (a stored 5 is unit 2, hours); close writes it back
    // the same way.
    step_ = animation_step;
    step_unit_ = animation_step_type - 3;
    const std::tm now = local_parts(when_);
    julian_ = julian_of(now);
    year_ = std::to_string(now.tm_year + 1900);
    month_ = std::to_string(now.tm_mon + 1);
    day_ = std::to_string(now.tm_mday);
    hour_ = std::to_string(now.tm_hour);
    minute_ = std::to_string(now.tm_min);
    timer_.set_callback(
        std::make_unique<member_callback<daylight_animation>>(this, &daylight_animation::tick));
    daylight_sun.set_manual(true);
}

daylight_animation::~daylight_animation() {
    close();
}

void daylight_animation::set_julian_from_when() {
    julian_ = julian_of(local_parts(when_));
}

daylight_controls daylight_animation::to_controls() {
    // While animating, the texts are rebuilt from the Julian day and when_ is derived again from
    // those local parts.
    if (animating_) {
        int y, mo, d, h, mi, s, wd;
        julian_to_date(julian_, y, mo, d, h, mi, s, wd);
        year_ = std::to_string(y);
        month_ = std::to_string(mo);
        day_ = std::to_string(d);
        hour_ = std::to_string(h);
        minute_ = std::to_string(mi);
        when_ = calendar_time(y, mo, d, h, mi);
    }
    return {std::to_string(step_),
            step_unit_ >= 0 && step_unit_ <= 3 ? step_unit_ : -1,
            year_,
            month_,
            day_,
            hour_,
            minute_};
}

std::string daylight_animation::from_controls(const daylight_controls& c) {
    // Brings the date texts up to the animation's instant first; the typed date is not read while
    // animating.
    if (animating_) to_controls();
    if (!step_of(c.step, step_)) return "Please enter an integer between 1 and 99.";
    // The unit is taken as given, -1 included; tick then leaves the instant where it is.
    step_unit_ = c.unit;
    if (animating_) return {};
    int year, month, day, hour, minute;
    if (!number_of(c.year, year) || !number_of(c.month, month) || !number_of(c.day, day) ||
        !number_of(c.hour, hour) || !number_of(c.minute, minute))
        return invalid_date;
    if (year < first_year || year > last_year) return outside_years;
    if (!is_real_date(year, month, day, hour, minute)) return invalid_date;
    const std::time_t when = calendar_time(year, month, day, hour, minute);
    // mktime may fail with -1, or the local calendar may land the instant in another year. The
    // year read back from the result decides.
    const int year_taken = local_parts(when).tm_year + 1900;
    if (when == static_cast<std::time_t>(-1) || year_taken < first_year || year_taken > last_year)
        return outside_years;
    // The texts are kept as typed, so "07" stays "07" until the next reload.
    year_ = c.year;
    month_ = c.month;
    day_ = c.day;
    hour_ = c.hour;
    minute_ = c.minute;
    julian_ = julian_day(year, month, day, hour, minute, 0);
    when_ = when;
    return {};
}

void daylight_animation::start_stop() {
    // The timer starts with no delay and then repeats every second.
    animating_ = !animating_;
    if (animating_)
        timer_.start(0, 1);
    else
        timer_.stop();
}

void daylight_animation::tick() {
    // Seconds per unit: step 3 in hours moves the instant by 3 × 3600 = 10800 seconds.
    static constexpr std::time_t spans[] = {7 * 86400, 86400, 3600, 60};
    if (step_unit_ >= 0 && step_unit_ <= 3) {
        const std::time_t next = when_ + static_cast<std::time_t>(step_) * spans[step_unit_];
        // Past the last year the fields take, Start and Update would refuse the date the animation wrote
        // there: it stops at the step before.
        if (local_parts(next).tm_year + 1900 > last_year) {
            to_controls();  // the fields keep the animation's last instant
            animating_ = false;
            timer_.stop();
            if (shown_) shown_();
            return;
        }
        when_ = next;
    }
    set_julian_from_when();
    // The local Julian day is shifted by gmt_offset_days to the UTC day that set_time takes.
    daylight_sun.set_time(julian_ + gmt_offset_days, true);
    if (shown_) shown_();
}

void daylight_animation::update_sun() {
    // Uses the instant from_controls last accepted.
    daylight_sun.set_time(julian_of(local_parts(when_)) + gmt_offset_days, true);
}

void daylight_animation::set_darkness(int position) {
    // Position 29 stores 0.29 and sends the engine the same value in single precision.
    const double value = position / 100.0;
    shadow_darkness = value;
    daylight_sun.set_darkness(static_cast<float>(value));
}

int daylight_animation::slider_position() {
    // The engine keeps the darkness in single precision (0.29 comes back as 0.28999999): round, or the
    // slider would reopen a step lower than where it was left.
    return static_cast<int>(std::lround(shadow_darkness * 100));
}

void daylight_animation::close() {
    // on_close runs this before the destructor does, so the second call must change nothing.
    if (closed_) return;
    closed_ = true;
    timer_.stop();
    animating_ = false;
    animation_step = step_;
    animation_step_type = step_unit_ + 3;
    daylight_sun.set_manual(false);
}

CDaylightDialog::CDaylightDialog(wxWindow** holder)
    : wxDialog(nullptr, wxID_ANY, "Daylight Animation", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      holder_(holder),
      animation_([this] { load_controls(); }) {
    SetIcon(program_icon(small_program_icon));
    owned_by_main_window(this);
    const dialog_units du(this);
    SetClientSize(du.size(170, 100));
    const bool texts = ui_texts_loaded();
    // Loaded interface texts replace the English fallbacks.
    auto text_of = [texts](const char* key, const char* fallback) {
        return texts ? ui_wx(key) : wxString(fallback);
    };
    start_ = new wxButton(this, start_id, text_of("timew:start", "Start"), du.point(7, 7), du.size(45, 14));
    new wxStaticText(this, step_caption_id, text_of("timew:step", "Step"), du.point(57, 10), du.size(24, 8));
    step_box_ = new wxTextCtrl(this, step_id, wxString(), du.point(82, 7), du.size(22, 13));
    unit_box_ = new wxChoice(this, unit_id, du.point(108, 7), du.size(55, 14));
    // Only the date fields filter to digits; the step box has no filter, so step_of refuses what
    // is not a number.
    const wxTextValidator digits(wxFILTER_DIGITS);
    for (int id : {first_field_id, second_field_id})
        new wxTextCtrl(this, id, wxString(), du.point(7 + (id - first_field_id) * 22, 28), du.size(20, 13), 0,
                       digits);
    new wxTextCtrl(this, year_id, wxString(), du.point(51, 28), du.size(30, 13), 0, digits);
    new wxTextCtrl(this, hour_id, wxString(), du.point(90, 28), du.size(20, 13), 0, digits);
    new wxTextCtrl(this, minute_id, wxString(), du.point(112, 28), du.size(20, 13), 0, digits);
    auto* update =
        new wxButton(this, update_id, text_of("timew:update", "Update"), du.point(7, 47), du.size(60, 14));
    new wxStaticText(this, darkness_caption_id, text_of("timew:shadow", "Night side darkness"),
                     du.point(7, 67), du.size(156, 8));
    darkness_ = new wxSlider(this, darkness_id, 0, 0, 100, du.point(7, 77), du.size(156, 18),
                             wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    if (texts) SetTitle(ui_wx("timew:title"));

    darkness_->SetTickFreq(10);
    darkness_->SetValue(daylight_animation::slider_position());
    unit_box_->Clear();
    for (int i = 0; i < 4; ++i)
        unit_box_->Append(text_of(unit_keys[i], unit_texts[i]));
    load_controls();

    start_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // A refused control shows its message and leaves the animation as it was.
        if (!save_controls()) return;
        animation_.start_stop();
        load_controls();
    });
    update->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (save_controls()) animation_.update_sun();
    });
    // Return in a field sets the sun to the instant typed there.
    update->SetDefault();
    // The darkness follows each slider movement while it is dragged, not only when it is released.
    for (auto type :
         {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_CHANGED})
        darkness_->Bind(type, &CDaylightDialog::on_slider, this);
    Bind(wxEVT_CLOSE_WINDOW, &CDaylightDialog::on_close, this);
    close_on_escape(this);
    take_main_window_keys(this);

    // The step's text shows chosen, so the keyboard starts there: a number typed at once replaces it.
    step_box_->SetFocus();
    step_box_->SelectAll();

    rect saved;
    // Opens where it was last closed, otherwise clear of the windows already shown.
    if (get_window_rect(window_id, saved))
        place_on_screen(this, wxRect(wxPoint(saved.left, saved.top), GetSize()));
    else
        place_clear_of_shown_windows(this);
}

CDaylightDialog::~CDaylightDialog() {
    // Clears the application's reference only while it still points at this window.
    if (holder_ && *holder_ == this) *holder_ = nullptr;
}

wxTextCtrl* CDaylightDialog::field(int id) const {
    return static_cast<wxTextCtrl*>(FindWindow(id));
}

void CDaylightDialog::load_controls() {
    const bool on = animation_.animating();
    start_->SetLabel(ui_texts_loaded() ? ui_wx(on ? "timew:stop" : "timew:start")
                                       : wxString(on ? "Stop" : "Start"));
    const daylight_controls c = animation_.to_controls();
    step_box_->ChangeValue(text_to_wx(c.step));
    unit_box_->SetSelection(c.unit >= 0 ? c.unit : wxNOT_FOUND);
    // The metric setting puts the day first; save_controls reads the fields back in the same
    // order.
    field(first_field_id)->ChangeValue(text_to_wx(metric ? c.day : c.month));
    field(second_field_id)->ChangeValue(text_to_wx(metric ? c.month : c.day));
    field(year_id)->ChangeValue(text_to_wx(c.year));
    field(hour_id)->ChangeValue(text_to_wx(c.hour));
    field(minute_id)->ChangeValue(text_to_wx(c.minute));
    // Repaints at once, since ticks reload the controls every second.
    Refresh();
    Update();
}

bool CDaylightDialog::save_controls() {
    daylight_controls c;
    c.step = step_box_->GetValue().utf8_string();
    c.unit = unit_box_->GetSelection();
    const std::string first = field(first_field_id)->GetValue().utf8_string();
    const std::string second = field(second_field_id)->GetValue().utf8_string();
    c.day = metric ? first : second;
    c.month = metric ? second : first;
    c.year = field(year_id)->GetValue().utf8_string();
    c.hour = field(hour_id)->GetValue().utf8_string();
    c.minute = field(minute_id)->GetValue().utf8_string();
    const std::string failure = animation_.from_controls(c);
    if (failure.empty()) return true;
    message_dialog(failure, nullptr);
    return false;
}

void CDaylightDialog::on_slider(wxScrollEvent& event) {
    animation_.set_darkness(darkness_->GetValue());
    // Lets the slider's own handling of the event go on.
    event.Skip();
}

void CDaylightDialog::on_close(wxCloseEvent&) {
    animation_.close();
    // The place is stored only for a window shown at its normal size.
    if (!IsIconized() && !IsMaximized()) {
        const wxRect r = GetScreenRect();
        set_window_rect(window_id, rect(r.x, r.y, r.x + r.width, r.y + r.height));
    }
    if (holder_ && *holder_ == this) *holder_ = nullptr;
    // Cleared so that the destructor does not touch the holder again.
    holder_ = nullptr;
    // Destroy leaves the deletion to the toolkit.
    Destroy();
}
