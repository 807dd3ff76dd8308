#include "mv2_win/webcam_window.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "foundation/callback.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "foundation/progress_listener.h"
#include "imaging/image_cache.h"
#include "layers/services.h"
#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/main_window_keys.h"
#include "mv2_win/webcam_form.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/wx_text.h"
#include "platform/os/browser.h"
#include "store/cached_fetch.h"
#include "store/color4f.h"
#include "store/http_client.h"
#include "store/local_store.h"
#include "store/ui_text.h"

// The X headers' macros come last, after everything that could use those names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// Each frame adds itself when made and takes itself out when destroyed.
std::vector<CImageFrame*> open_frames;

enum command_id { id_reload = 1, id_edit = 2, id_link = 300 };

// The band's texts start right of its two buttons; at its right edge stand the progress bar (above) and the
// size text (below), and the link ends short of the size text.
constexpr int text_left = 56, link_right_margin = 79, bar_right_margin = 68;

void report(const db::db_error& e) {
    report_error(e.what());
}

// The band's button faces, drawn here: a circular arrow for Reload, a camera for the webcam's editor.
wxBitmap button_face(bool camera, bool pressed, bool greyed) {
    wxBitmap bitmap(20, 20);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(pressed ? wxColour(200, 200, 200) : wxColour(229, 229, 229)));
    dc.Clear();
    const wxColour ink = greyed ? wxColour(160, 160, 160) : wxColour(30, 60, 140);
    dc.SetPen(wxPen(ink, 2));
    dc.SetBrush(camera ? wxBrush(ink) : *wxTRANSPARENT_BRUSH);
    if (camera) {
        dc.DrawRoundedRectangle(3, 6, 14, 10, 2);
        dc.DrawRectangle(7, 4, 6, 3);
        dc.SetBrush(wxBrush(wxColour(229, 229, 229)));
        dc.DrawCircle(10, 11, 3);
    } else {
        dc.DrawArc(15, 10, 10, 5, 10, 10);
        dc.DrawArc(10, 15, 5, 10, 10, 10);
        dc.DrawLine(15, 10, 17, 7);
        dc.DrawLine(15, 10, 12, 8);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

CBandButton* make_button(wxWindow* parent, int id, bool camera, const wxRect& at, const char* caption) {
    return new CBandButton(parent, id, at, button_face(camera, false, false),
                           button_face(camera, true, false), button_face(camera, true, true), caption);
}

}  // namespace

const std::vector<CImageFrame*>& owned_windows() {
    return open_frames;
}

std::function<void(const std::string&)>& webcam_window_notice() {
    static std::function<void(const std::string&)> notice = [](const std::string& text) {
        message_dialog(text, nullptr);
    };
    return notice;
}

int refresh_period(int freq) {
    return freq >= 1 ? freq * 60 : 10;
}

std::string picture_time_text(double t, double now) {
    if (t <= 0) return {};
    const double local = julian_utc_to_local(t);
    if (now - 1.0 > t) return format_http_date(local, false);
    return format_clock_time(local, false, false);
}

void show_progress(progress_view& view, std::int64_t r, std::int64_t n) {
    if (r > 0 && n >= 0) {
        if ((n == 0 && r > n) || r < n)
            view.bar_shown = true;
        else if (n > 0)
            view.bar_shown = false;
        if (view.bar_shown && n != 0) {
            view.bar_max = n;
            view.bar_pos = r;
        }
    }
    if (n > 0) {
        view.size_text = std::to_string(r / 1024) + "K";
        view.size_shown = true;
    }
    if (r > 0) view.busy_shown = false;
}

namespace {

wxSize in_proportion(const wxSize& client, double aspect) {
    const double width = client.x, height = client.y - webcam_band_height;
    if (height < 1 || width < 1) return client;
    if (std::abs(height - width * aspect) < 1 || std::abs(width - height / aspect) < 1) return client;
    if (height < width * aspect) return wxSize(static_cast<int>(std::lround(height / aspect)), client.y);
    return wxSize(client.x, static_cast<int>(std::lround(width * aspect)) + webcam_band_height);
}

}  // namespace

wxSize keep_proportions(const wxSize& client, double aspect, const wxSize& least) {
    if (aspect <= 0) return client;
    const wxSize kept = in_proportion(client, aspect);
    if (kept.x >= least.x && kept.y >= least.y) return kept;
    // The narrowest width whose picture is as tall as the least size's (a width within rounding of it
    // counts).
    const int width =
        std::max(least.x, static_cast<int>(std::ceil((least.y - webcam_band_height) / aspect - 1e-6)));
    return wxSize(width, static_cast<int>(std::lround(width * aspect)) + webcam_band_height);
}

void open_webcam_window(const std::string& wcode) {
    for (CImageFrame* frame : open_frames)
        if (frame->wcode() == wcode) {
            show_in_front(frame);
            frame->SetFocus();
            return;
        }
    if (open_frames.size() + 1 > static_cast<std::size_t>(max_webcam_windows)) {
        webcam_window_notice()(ui_text("notify:max_wind"));
        return;
    }
    auto* frame = new CImageFrame;
    frame->create_window();
    frame->show_webcam(wcode);
    show_in_front(frame);
    frame->SetFocus();
}

void close_webcam_windows() {
    const std::vector<CImageFrame*> open = open_frames;
    for (CImageFrame* frame : open) {
        // Open at the end of the run, it keeps its place as its close box keeps it.
        frame->keep_place();
        delete frame;
    }
}

void show_edited_webcam(const std::string& wcode) {
    const std::vector<CImageFrame*> open = open_frames;
    for (CImageFrame* frame : open)
        if (frame->wcode() == wcode) frame->show_webcam(wcode);
}

void close_windows_of_removed_webcams() {
    const std::vector<CImageFrame*> open = open_frames;
    for (CImageFrame* frame : open)
        frame->reload_user_rows();
}

CBandButton::CBandButton(wxWindow* parent, wxWindowID id, const wxRect& at, const wxBitmap& up,
                         const wxBitmap& down, const wxBitmap& disabled, const wxString& caption)
    : wxWindow(parent, id, at.GetPosition(), at.GetSize(), wxBORDER_NONE),
      up_(up),
      down_(down),
      disabled_(disabled),
      caption_(caption) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetToolTip(caption);
    Bind(wxEVT_PAINT, &CBandButton::on_paint, this);
    Bind(wxEVT_LEFT_DOWN, &CBandButton::on_left_down, this);
    Bind(wxEVT_LEFT_DCLICK, &CBandButton::on_left_down, this);
    Bind(wxEVT_LEFT_UP, &CBandButton::on_left_up, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBandButton::on_capture_lost, this);
}

bool CBandButton::Enable(bool enable) {
    if (!enable) set_pressed(false);
    const bool changed = wxWindow::Enable(enable);
    Refresh(false);
    return changed;
}

void CBandButton::set_pressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    if (!pressed_ && HasCapture()) ReleaseMouse();
    Refresh(false);
}

void CBandButton::on_paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxBitmap& face = !IsThisEnabled() ? disabled_ : pressed_ ? down_ : up_;
    if (face.IsOk()) dc.DrawBitmap(face, 0, 0);
}

void CBandButton::on_left_down(wxMouseEvent&) {
    if (!IsThisEnabled()) return;
    if (!HasCapture()) CaptureMouse();
    set_pressed(true);
}

void CBandButton::on_left_up(wxMouseEvent& event) {
    if (!pressed_) return;
    set_pressed(false);
    if (!wxRect(GetClientSize()).Contains(event.GetPosition())) return;
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

void CBandButton::on_capture_lost(wxMouseCaptureLostEvent&) {
    pressed_ = false;
    Refresh(false);
}

CImageView::CImageView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxPoint(0, webcam_band_height), wxDefaultSize, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CImageView::on_paint, this);
}

void CImageView::set_image(std::istream& in, const std::string& format) {
    picture_.load_stream(in, format, 0);
    const int w = picture_.width(), h = picture_.height();
    if (w > 0 && h > 0 && !picture_.empty()) {
        image_.Create(w, h, false);
        unsigned char* out = image_.GetData();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const color4f c = picture_.pixel(x, y);
                *out++ = static_cast<unsigned char>(std::clamp(c.red, 0.0f, 1.0f) * 255 + 0.5f);
                *out++ = static_cast<unsigned char>(std::clamp(c.green, 0.0f, 1.0f) * 255 + 0.5f);
                *out++ = static_cast<unsigned char>(std::clamp(c.blue, 0.0f, 1.0f) * 255 + 0.5f);
            }
        scaled_ = wxBitmap();
    }
    if (!sized_) {
        sized_ = true;
        // The frame keeps itself on the screen as it grows (see create_window); a picture smaller than its
        // least size is shown larger.
        wxWindow* frame = GetParent();
        const wxSize outer = frame->GetSize(), client = frame->GetClientSize();
        const wxSize fitted =
            keep_proportions(wxSize(w, h + webcam_band_height), aspect(), frame->GetMinClientSize());
        frame->SetSize(outer.x - client.x + fitted.x, outer.y - client.y + fitted.y);
        if (auto* owner = dynamic_cast<CImageFrame*>(frame)) owner->first_picture_sized();
    }
    Refresh(false);
}

double CImageView::aspect() const {
    if (picture_.width() < 1) return 0;
    return static_cast<double>(picture_.height()) / picture_.width();
}

void CImageView::on_paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (!image_.IsOk() || size.x < 1 || size.y < 1) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        return;
    }
    // Scaled once per size and picture: painting is then one copy.
    if (!scaled_.IsOk() || scaled_.GetSize() != size)
        scaled_ = wxBitmap(image_.Scale(size.x, size.y, wxIMAGE_QUALITY_NORMAL));
    dc.DrawBitmap(scaled_, 0, 0);
}

download_watcher::download_watcher(CImageFrame* frame) : frame_(frame) {}

void download_watcher::start(const std::string& url) {
    url_ = url;
    progress_view view = frame_->progress();
    view.busy_shown = true;
    frame_->show(view);
    timer_.set_callback(std::make_unique<member_callback<download_watcher>>(this, &download_watcher::tick));
    timer_.start(0, 0.15);
}

void download_watcher::tick() {
    const std::optional<active_request> found = find_active_request(url_);
    if (!found) {
        // A delivered picture stops the watcher before it looks again, so a request gone from the fetches
        // ended without one: failed, refused, or dropped with the server away.
        if (!fetch_pending(url_)) {
            stop();
            frame_->no_picture_came();
        }
        return;
    }
    progress_view view = frame_->progress();
    show_progress(view, found->done, found->total);
    frame_->show(view);
}

void download_watcher::stop() {
    timer_.stop();
    progress_view view = frame_->progress();
    view.busy_shown = false;
    view.bar_shown = false;
    view.size_shown = false;
    frame_->show(view);
}

namespace {

// The toolkit rewrites the window manager's hints whenever its own change (a new least size, the window's
// mapping); the proportions are added again each time.
GdkFilterReturn on_hints_written(GdkXEvent* native, GdkEvent*, gpointer frame) {
    const auto* e = static_cast<XEvent*>(native);
    if (e->type == PropertyNotify && e->xproperty.atom == XA_WM_NORMAL_HINTS &&
        e->xproperty.state == PropertyNewValue)
        static_cast<CImageFrame*>(frame)->hint_proportions();
    return GDK_FILTER_CONTINUE;
}

}  // namespace

CImageFrame::CImageFrame() : watcher_(this) {
    open_frames.push_back(this);
}

CImageFrame::~CImageFrame() {
    if (hints_watched_)
        gdk_window_remove_filter(gtk_widget_get_window(static_cast<GtkWidget*>(GetHandle())),
                                 on_hints_written, this);
    refresh_timer_.stop();
    watcher_.stop();
    drop_request(image_link());
    open_frames.erase(std::remove(open_frames.begin(), open_frames.end(), this), open_frames.end());
}

CImageView* CImageFrame::create_window() {
    if (!Create(nullptr, wxID_ANY, "CImageFrame", wxDefaultPosition, wxSize(300, 200), wxDEFAULT_FRAME_STYLE))
        return nullptr;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Kept above the main window as the tool windows are: a click on the globe would otherwise bury it where
    // a desktop without a task bar gives no way back.
    owned_by_main_window(this);
    // It grows to its first picture wherever the window system put it.
    keep_on_screen(this);
    create_band();
    Bind(wxEVT_SIZE, &CImageFrame::on_size, this);
    Bind(wxEVT_PAINT, &CImageFrame::on_paint, this);
    Bind(wxEVT_CLOSE_WINDOW, &CImageFrame::on_close, this);
    close_on_escape(this);
    // It has no menu of its own: the main window's keys work here as in the tool windows.
    take_main_window_keys(this);
    return view_;
}

void CImageFrame::create_band() {
    view_ = new CImageView(this);
    reload_button_ = make_button(this, id_reload, false, wxRect(wxPoint(31, 5), wxPoint(50, 24)), "Reload");
    edit_button_ = make_button(this, id_edit, true, wxRect(wxPoint(5, 5), wxPoint(24, 24)), "Webcam");
    // Its tip names what it opens, not only its subject.
    edit_button_->SetToolTip(ui_wx_or("ecam:title", "Edit Webcam"));
    reload_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reload(); });
    edit_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { edit(); });
    small_font_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    small_font_.SetPixelSize(wxSize(0, 9));
    page_link_ = new CHyperlinkLabel(this, id_link, "View Website", wxPoint(text_left, 17), wxSize(146, 13));
    page_link_->SetFont(small_font_);
    busy_indicator_ = new CAnimatedBitmap(this, wxID_ANY, wxPoint(275, 2));
    busy_indicator_->Hide();
    progress_bar_ =
        new wxGauge(this, wxID_ANY, 100, wxPoint(232, 3), wxSize(65, 12), wxGA_HORIZONTAL | wxGA_SMOOTH);
    progress_bar_->Hide();
    size_text_ = new wxStaticText(this, wxID_ANY, "", wxPoint(227, 17), wxSize(70, 13),
                                  wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    size_text_->SetFont(small_font_);
    size_text_->Hide();
    SetMinClientSize(least_client_size());
}

wxSize CImageFrame::least_client_size() const {
    // The picture's time above the link, at its widest (a picture older than a day), stays left of the
    // progress bar.
    const wxString widest_time = format_http_date(julian_day(2022, 9, 28, 23, 58, 58), false);
    int time_width = 0, time_height = 0;
    GetTextExtent(widest_time, &time_width, &time_height, nullptr, nullptr, &small_font_);
    constexpr int least_link = 64, gap = 6, least_picture = 40;
    const int width =
        std::max(text_left + least_link + link_right_margin, text_left + time_width + gap + bar_right_margin);
    return wxSize(width, webcam_band_height + least_picture);
}

void CImageFrame::show_webcam(const std::string& wcode) {
    wcode_ = wcode;
    const webcam_row row = show_row();
    place_first(row.ilink);
    if (row.ilink.empty()) return;
    period_ = refresh_period(row.freq);
    restart_refresh_timer();
    fetch_image(row.ilink, true);
}

void CImageFrame::reload_user_rows() {
    if (IsBeingDeleted()) return;
    bool stored = true;  // a database that cannot be read leaves the window as it is
    try {
        stored = read_webcam(wcode_).has_value();
    } catch (const db::db_error& e) {
        report(e);
    }
    if (!stored) Close();
}

void CImageFrame::place_first(const std::string& ilink) {
    rect saved;
    if (!ilink.empty() && get_window_rect(ilink, saved) && saved.right > saved.left &&
        saved.bottom > saved.top) {
        place_on_screen(this,
                        wxRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top));
        Show();
        view_->sized_ = true;
    } else if (!IsShown()) {
        place_clear_of_shown_windows(this);
        placed_at_ = GetPosition();
    }
}

void CImageFrame::first_picture_sized() {
    // The window was placed for its size before the picture; grown to the picture from the same corner it
    // could cover the windows and controls it was placed clear of. The window manager may shift a new window
    // by about its frame; a window the user dragged farther stays where they put it.
    constexpr int shifted_by_manager = 32;
    const std::optional<wxPoint> placed = std::exchange(placed_at_, std::nullopt);
    if (!placed) return;
    const wxPoint moved = GetPosition() - *placed;
    if (std::abs(moved.x) <= shifted_by_manager && std::abs(moved.y) <= shifted_by_manager)
        place_clear_of_shown_windows(this);
}

void CImageFrame::show_page_link(const wxString& address) {
    if (page_link_->GetLabel() == address) return;
    page_link_->SetLabel(address);
    page_link_->Refresh();
}

void CImageFrame::restart_refresh_timer() {
    refresh_timer_.stop();
    refresh_timer_.set_callback(std::make_unique<member_callback<CImageFrame>>(this, &CImageFrame::refresh));
    refresh_timer_.start(period_, period_);
    refresh_running_ = true;
}

webcam_row CImageFrame::show_row() {
    try {
        if (auto row = read_webcam(wcode_)) {
            SetTitle(text_to_wx(row->title));
            show_page_link(text_to_wx(row->plink));
            return *row;
        }
    } catch (const db::db_error& e) {
        report(e);
    }
    return {};
}

void CImageFrame::refresh() {
    const std::string ilink = show_row().ilink;
    if (!ilink.empty()) fetch_image(ilink, true);
}

void CImageFrame::fetch_image(const std::string& url, bool conditional) {
    // Pictures come only from web addresses; anything else in the table is never fetched.
    if (url.empty() || !is_picture_url(url)) {
        no_picture_came();
        return;
    }
    drop_request(url);
    if (conditional)
        fetch_if_modified(url, url);
    else
        fetch_fresh(url, url);
    watcher_.stop();
    watcher_.start(url);
}

void CImageFrame::fetch_if_modified(const std::string& url, const std::string& cache_id) {
    if (url.empty() || cache_id.empty()) return;
    const double t = file_cache_time(cache_id);
    pending_ = make_callback(url, cache_id);
    const std::shared_ptr<callback> cb = pending_;
    if (t > 0) cb->invoke();
    fetch_to_cache(url, cache_id, cb, t);
}

void CImageFrame::fetch_fresh(const std::string& url, const std::string& cache_id) {
    if (url.empty() || cache_id.empty()) return;
    pending_ = make_callback(url, cache_id);
    fetch_to_cache(url, cache_id, pending_, 0);
}

void CImageFrame::no_picture_came() {
    // Reload was greyed for the request; the user may ask again at once.
    if (reload_button_) reload_button_->Enable();
    // A picture shown before keeps its time; a window that never had one would otherwise stay blank.
    if (!view_ || !view_->picture().empty()) return;
    picture_time_ = "No picture came from the webcam's address.";
    Refresh(true);
}

void CImageFrame::drop_request(const std::string& url) {
    drop_pending();
    if (!url.empty()) cancel_fetch(url);
}

std::shared_ptr<callback> CImageFrame::make_callback(const std::string& url, const std::string& cache_id) {
    return std::make_shared<bound_callback<CImageFrame>>(
        this, [](CImageFrame* f, const std::string& u, const std::string& id) { f->receive_data(u, id); },
        url, cache_id);
}

void CImageFrame::receive_data(const std::string& url, const std::string&) {
    std::ostringstream bytes;
    if (file_cache_get(url, bytes) && view_) {
        std::istringstream in(bytes.str());
        note_size_before_picture();
        view_->set_image(in, file_extension(url));
        const double aspect = std::exchange(aspect_, view_->aspect());
        if (aspect_ != aspect) hint_proportions();
        Refresh(true);
        Update();
    }
    const double t = file_cache_time(url);
    if (t > 0) {
        picture_time_ = picture_time_text(t, julian_now());
        Refresh(true);
        Update();
    } else {
        picture_time_.clear();
    }
    watcher_.stop();
    if (reload_button_) reload_button_->Enable();
}

std::string CImageFrame::image_link() const {
    try {
        if (auto row = read_webcam(wcode_)) return row->ilink;
    } catch (const db::db_error& e) {
        report(e);
    }
    return {};
}

void CImageFrame::reload() {
    reload_button_->Disable();
    refresh_timer_.stop();
    fetch_image(image_link(), false);
    restart_refresh_timer();
}

void CImageFrame::edit() {
    // A saved edit shows itself in this window, as in any open window of the webcam.
    layer_calls().run_edit_webcam(wcode_);
}

void CImageFrame::show(const progress_view& view) {
    progress_ = view;
    if (!busy_indicator_) return;
    if (view.busy_shown && !busy_indicator_->IsShown()) {
        busy_indicator_->Show();
        busy_indicator_->start_animation();
    } else if (!view.busy_shown && busy_indicator_->IsShown()) {
        busy_indicator_->stop_animation();
        busy_indicator_->Hide();
    }
    progress_bar_->Show(view.bar_shown);
    if (view.bar_shown) {
        const int max = static_cast<int>(std::min<std::int64_t>(view.bar_max, INT_MAX));
        if (progress_bar_->GetRange() != max) progress_bar_->SetRange(max);
        const int pos = static_cast<int>(std::min<std::int64_t>(view.bar_pos, max));
        if (progress_bar_->GetValue() != pos) progress_bar_->SetValue(pos);
    }
    size_text_->SetLabel(view.size_text);
    size_text_->Show(view.size_shown);
}

void CImageFrame::on_size(wxSizeEvent& event) {
    const wxSize client = GetClientSize();
    const int cx = client.x, cy = client.y;
    if (view_) view_->SetSize(0, webcam_band_height, cx, std::max(0, cy - webcam_band_height));
    if (busy_indicator_) busy_indicator_->Move(cx - 25, busy_indicator_->GetPosition().y);
    if (page_link_) {
        const wxRect r = page_link_->GetRect();
        page_link_->SetSize(r.x, r.y, std::max(0, cx - r.x - link_right_margin), r.height);
    }
    if (progress_bar_) progress_bar_->SetSize(cx - bar_right_margin, 3, 65, 12);
    if (size_text_) size_text_->Move(cx - 73, size_text_->GetPosition().y);
    Refresh(true);
    event.Skip();
    note_size_before_picture();
    keep_picture_proportions();
}

void CImageFrame::note_size_before_picture() {
    // Only the first picture sizes the window, and only when no saved place did.
    if (!view_ || view_->sized_) return;
    const wxSize client = GetClientSize();
    if (std::find(sizes_before_picture_.begin(), sizes_before_picture_.end(), client) ==
        sizes_before_picture_.end())
        sizes_before_picture_.push_back(client);
}

void CImageFrame::keep_picture_proportions() {
    if (aspect_ == 0 || IsMaximized() || IsFullScreen() || IsIconized()) return;
    const wxSize client = GetClientSize();
    if (std::find(sizes_before_picture_.begin(), sizes_before_picture_.end(), client) !=
        sizes_before_picture_.end())
        return;
    const wxSize kept = keep_proportions(client, aspect_, GetMinClientSize());
    if (kept == client) {
        corrected_from_ = wxSize();
        return;
    }
    // A window manager that holds the window at its size (tiling, a maximum) is not fought.
    if (client == corrected_from_) return;
    corrected_from_ = client;
    // Only asked of the window system: the band and the picture are laid out for the size once the window
    // has it. Taken at once, as wx's own resize would take it, a size the window manager refuses without a
    // word (it does so in the middle of a drag) would leave them at that size and the rest of the window
    // blank.
    gtk_window_resize(GTK_WINDOW(GetHandle()), kept.x, kept.y);
}

void CImageFrame::hint_proportions() {
    if (aspect_ <= 0) return;
    auto* widget = static_cast<GtkWidget*>(GetHandle());
    if (!widget) return;
    if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
    GdkWindow* own = gtk_widget_get_window(widget);
    // The hints are X properties; another window system keeps its own ways.
    if (!own || !GDK_IS_X11_WINDOW(own)) return;
    if (!hints_watched_) {
        gdk_window_add_filter(own, on_hints_written, this);
        hints_watched_ = true;
    }
    // Written on the window itself, not given to the toolkit: it would bend the sizes the program asks for
    // to proportions of the whole client area, band included, where the window manager takes the band as
    // the base size the proportions leave out.
    Display* d = GDK_WINDOW_XDISPLAY(own);
    const Window xid = GDK_WINDOW_XID(own);
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, xid, &hints, &supplied)) hints.flags = 0;
    const wxSize least = keep_proportions(GetMinClientSize(), aspect_, GetMinClientSize());
    // The picture's width to height, in the integers the hints take.
    constexpr int unit = 1 << 16;
    const int wide = aspect_ <= 1 ? static_cast<int>(std::lround(unit / aspect_)) : unit;
    const int high = aspect_ <= 1 ? unit : static_cast<int>(std::lround(unit * aspect_));
    const bool hinted = (hints.flags & PAspect) && (hints.flags & PBaseSize) && (hints.flags & PMinSize) &&
                        hints.min_aspect.x == wide && hints.min_aspect.y == high &&
                        hints.max_aspect.x == wide && hints.max_aspect.y == high && hints.base_width == 0 &&
                        hints.base_height == webcam_band_height && hints.min_width == least.x &&
                        hints.min_height == least.y;
    if (hinted) return;
    hints.flags |= PAspect | PBaseSize | PMinSize;
    hints.min_aspect.x = hints.max_aspect.x = wide;
    hints.min_aspect.y = hints.max_aspect.y = high;
    hints.base_width = 0;
    hints.base_height = webcam_band_height;
    hints.min_width = least.x;
    hints.min_height = least.y;
    XSetWMNormalHints(d, xid, &hints);
}

void CImageFrame::on_paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxColour grey(229, 229, 229);
    dc.SetBrush(wxBrush(grey));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, GetClientSize().x, webcam_band_height);
    dc.SetFont(small_font_);
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(grey);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.DrawText(picture_time_, text_left, 2);
}

void CImageFrame::on_close(wxCloseEvent&) {
    keep_place();
    Destroy();
}

void CImageFrame::keep_place() {
    if (!IsShown() || IsIconized() || IsMaximized()) return;
    const wxRect r = GetScreenRect();
    set_window_rect(image_link(), rect{r.x, r.y, r.x + r.width, r.y + r.height});
}
