#include "mv2_win/about_dialog.h"
#include "mv2_win/wx_text.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <cmath>
#include <cstddef>

#include "mv2_win/dialog_layout.h"
#include "mv2_win/splash_window.h"
#include "store/app_settings.h"
#include "store/ui_text.h"

namespace {

constexpr int credits_id = 1107;
constexpr int busy_timer_id = 7777;
const wxPoint credits_position(300, 60);
const wxSize credits_size(180, 170);

// One picture of the busy indicator: eight dots on a ring, the one at `lit` dark and its two followers
// fading.
wxBitmap busy_frame(int lit) {
    wxBitmap bitmap(22, 22, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < 8; ++i) {
        const int age = (lit - i + 8) % 8;
        const auto grey = static_cast<unsigned char>(age == 0 ? 40 : age == 1 ? 110 : age == 2 ? 170 : 215);
        dc.SetBrush(wxBrush(wxColour(grey, grey, grey)));
        const double angle = i * M_PI / 4;
        dc.DrawCircle(11 + static_cast<int>(std::lround(7 * std::sin(angle))),
                      11 - static_cast<int>(std::lround(7 * std::cos(angle))), 2);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

std::string about_version_text() {
    std::string pattern = ui_text("misc:version");
    if (pattern.empty()) pattern = "Version %1%";
    const std::string version = own_version.to_string();
    const auto at = pattern.find("%1%");
    if (at != std::string::npos) pattern.replace(at, 3, version);
    return pattern;
}

CCreditsCtrl::CCreditsCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : COffscreenStatic(parent, id, pos, size), roll_(image_, [this] {
          Refresh(false);
          Update();
      }) {}

CCreditsCtrl::~CCreditsCtrl() {
    roll_.stop();
}

void CCreditsCtrl::start_credits(point size) {
    attach_port();
    roll_.start(size, ui_text("about:credits"));
}

CAboutDialog::CAboutDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "About Mirovanta", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    // The credits box keeps its place and size: the toolkit's own sizing would stretch a sole child over
    // the whole dialog.
    Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    Bind(wxEVT_PAINT, &CAboutDialog::on_paint, this);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    font_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    version_text_ = about_version_text();
    disclaimer_text_ = ui_text("about:disclaim");
    if (ui_texts_loaded()) SetTitle(ui_wx("about:title"));

    splash_ = make_splash_picture(&wordmark_);
    if (splash_.IsOk()) {
        const int w = splash_.GetWidth(), h = splash_.GetHeight();
        // The template's size in dialog units was the picture's in the font it was drawn for; with another
        // font it would leave a black band beside and below the picture, so the picture sets the size.
        SetClientSize(w, h);
        // A box without height whose top the first paint fixes from the font, a little above the window's
        // lower edge and the same margin from its left and right edges: the left lines begin at its left, the
        // copyright line ends at its right.
        text_box_ = wxRect(wxPoint(about_text_margin, h), wxSize(w - 2 * about_text_margin, 0));
        text_box_set_ = true;
    } else {
        SetClientSize(dialog_units(this).size(335, 195));
    }

    credits_ = new CCreditsCtrl(this, credits_id, credits_position, credits_size);
    credits_->Raise();
    credits_->start_credits({credits_size.x, credits_size.y});
    credits_->Show();
    install_closing_keys(this);
    // The box has no button for Return to press: it ends the box as an OK would.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) {
            event.Skip();
            return;
        }
        if (IsModal())
            EndModal(wxID_OK);
        else
            Close();
    });
    CentreOnParent();
}

CAboutDialog::~CAboutDialog() {
    credits_->stop_credits();
}

void CAboutDialog::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (splash_.IsOk()) {
        wxMemoryDC source(splash_);
        dc.Blit(0, 0, std::min(client.x, splash_.GetWidth()), std::min(client.y, splash_.GetHeight()),
                &source, 0, 0);
    }
    if (!text_box_set_) return;
    dc.SetFont(font_);
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (text_box_.height == 0) {
        // The bottom line's descenders keep clear of the lower edge.
        const int line = dc.GetCharHeight() + dc.GetFontMetrics().externalLeading;
        text_box_.y -= line + about_bottom_margin;
        text_box_.height = line;
    }
    wxRect above = text_box_;
    above.Offset(0, -(text_box_.height + 6));
    const wxString copyright = ui_wx("about:copyr");
    const int width = dc.GetTextExtent(copyright).x;
    drawn_lines_.clear();
    for (const auto& [text, at] :
         {std::pair{text_to_wx(disclaimer_text_), text_box_.GetTopLeft()},
          std::pair{text_to_wx(version_text_), above.GetTopLeft()},
          std::pair{copyright, wxPoint(above.GetRight() + 1 - width, above.GetTop())}}) {
        dc.DrawText(text, at);
        drawn_lines_.push_back({text, wxRect(at, dc.GetTextExtent(text))});
    }
}

void run_about_dialog(wxWindow* parent) {
    CAboutDialog dialog(parent);
    dialog.ShowModal();
}

CAnimatedBitmap::CAnimatedBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos)
    : wxStaticBitmap(parent, id, wxNullBitmap, pos, wxSize(22, 22)), timer_(this, busy_timer_id) {
    for (std::size_t i = 0; i < frames_.size(); ++i)
        frames_[i] = busy_frame(static_cast<int>(i));
    Bind(wxEVT_TIMER, &CAnimatedBitmap::on_timer, this, busy_timer_id);
    show_first_frame();
}

CAnimatedBitmap::~CAnimatedBitmap() {
    timer_.Stop();
}

void CAnimatedBitmap::show_frame(int index) {
    frame_index_ = index;
    SetBitmap(frames_[static_cast<std::size_t>(index)]);
}

void CAnimatedBitmap::show_first_frame() {
    show_frame(0);
}

void CAnimatedBitmap::start_animation() {
    timer_.Stop();
    show_first_frame();
    timer_.StartOnce(100);
}

void CAnimatedBitmap::stop_animation() {
    timer_.Stop();
}

void CAnimatedBitmap::on_timer(wxTimerEvent&) {
    show_frame((frame_index_ + 1) % 8);
    timer_.StartOnce(100);
}
