#include "mv2_win/splash_window.h"
#include "mv2_win/wx_text.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include <cstdint>

#include "mv2_win/engine_link.h"
#include "store/ui_text.h"

wxBitmap make_splash_picture(wxRect* wordmark) {
    const wxSize size = splash_picture::size;
    wxBitmap bitmap(size.x, size.y, 24);
    if (!bitmap.IsOk()) return bitmap;
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(wxPoint(0, 0), size), wxColour(4, 12, 40), wxColour(0, 0, 0), wxSOUTH);
    // A few stars, never in the band along the bottom where the windows write their lines.
    dc.SetPen(*wxTRANSPARENT_PEN);
    std::uint32_t seed = 2463534242u;
    for (int i = 0; i < 70; ++i) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        const int x = static_cast<int>(seed % static_cast<std::uint32_t>(size.x));
        const int y =
            static_cast<int>((seed >> 12) % static_cast<std::uint32_t>(splash_picture::text_band_top));
        const auto grey = static_cast<unsigned char>(90 + (seed >> 24) % 120);
        dc.SetBrush(wxBrush(wxColour(grey, grey, grey)));
        dc.DrawRectangle(x, y, 1 + static_cast<int>((seed >> 8) % 2), 1);
    }
    // A lit globe: a blue disc with a brighter day side.
    const wxPoint centre = splash_picture::globe_centre;
    const int radius = splash_picture::globe_radius;
    dc.SetBrush(wxBrush(wxColour(20, 60, 140)));
    dc.DrawCircle(centre, radius);
    dc.SetBrush(wxBrush(wxColour(50, 110, 190)));
    dc.DrawCircle(centre.x - 17, centre.y - 13, radius - 22);
    dc.SetBrush(wxBrush(wxColour(60, 140, 70)));
    dc.DrawEllipse(centre.x - 47, centre.y - 37, 56, 42);
    dc.DrawEllipse(centre.x + 9, centre.y + 5, 37, 56);
    // The name across the top, above the globe and clear of the box the About window puts at the right.
    wxFont title = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    title.SetPointSize(26);
    title.MakeBold();
    dc.SetFont(title);
    dc.SetTextForeground(*wxWHITE);
    const wxString name = "Mirovanta";
    const wxSize extent = dc.GetTextExtent(name);
    const wxPoint at((size.x - extent.x) / 2, splash_picture::wordmark_top);
    dc.DrawText(name, at);
    if (wordmark) *wordmark = wxRect(at, extent);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

CSplashWindow::CSplashWindow() = default;

bool CSplashWindow::create() {
    picture_ = make_splash_picture();
    if (!picture_.IsOk()) return false;
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const int bw = picture_.GetWidth();
    const int bh = picture_.GetHeight();
    const wxRect frame((screen.width - bw) / 2, (screen.height - bh) / 2, bw + 8, bh + 20);
    // A passing window: no dialog takes it for its owner.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_TRANSIENT);
    if (!Create(nullptr, wxID_ANY, wxString(), frame.GetPosition(), frame.GetSize(),
                wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_SIMPLE | wxFRAME_TOOL_WINDOW))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas_ = new wxWindow(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxWANTS_CHARS);
    canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas_->Bind(wxEVT_PAINT, &CSplashWindow::on_paint, this);
    Bind(wxEVT_CLOSE_WINDOW, &CSplashWindow::on_close, this);
    Bind(wxEVT_CHAR_HOOK, &CSplashWindow::on_key, this);
    // A line of no height whose bottom lies 8 pixels above the bottom edge; the first paint gives it the
    // font's height.
    status_rect_ = wxRect(0, bh + 20 - 8, bw + 8, 0);
    Show();
    // In front and with the keyboard, so that Escape reaches it.
    Raise();
    canvas_->SetFocus();
    repaint_now();
    return true;
}

void CSplashWindow::repaint_now() {
    canvas_->Update();
    // Let the window system show the paint now. Only painting and the like are handled, and no window is
    // disabled meanwhile (as a safe yield would), so the keyboard stays with the splash.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        if (!loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_UI);
        return;
    }
    wxGUIEventLoop temporary;
    wxEventLoopActivator active(&temporary);
    temporary.YieldFor(wxEVT_CATEGORY_UI);
}

void CSplashWindow::on_close(wxCloseEvent& event) {
    // The splash goes when the start-up is done with it; closing it asks the start-up to end.
    if (event.CanVeto()) event.Veto();
    engine_link::cancel_startup();
}

void CSplashWindow::on_key(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
        engine_link::cancel_startup();
    else
        event.Skip();
}

void CSplashWindow::set_status(const wxString& text, bool show_now) {
    status_text_ = text;
    canvas_->RefreshRect(status_rect_.GetHeight() > 0 ? status_rect_ : canvas_->GetClientRect(), true);
    if (show_now) repaint_now();
}

void CSplashWindow::set_version(const wxString& text, bool show_now) {
    version_text_ = text;
    repaint(show_now);
}

void CSplashWindow::set_detail(const wxString& text, bool show_now) {
    detail_text_ = text;
    repaint(show_now);
}

void CSplashWindow::repaint(bool show_now) {
    canvas_->Refresh();
    if (show_now) repaint_now();
}

void CSplashWindow::on_paint(wxPaintEvent&) {
    wxPaintDC dc(canvas_);
    const wxSize client = canvas_->GetClientSize();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, client.x, client.y);
    if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0);

    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (status_rect_.GetHeight() == 0) {
        int height = 0, descent = 0, leading = 0;
        dc.GetTextExtent("Ag", nullptr, &height, &descent, &leading);
        const int line = height + leading;
        status_rect_.SetTop(status_rect_.GetBottom() + 1 - line);
        status_rect_.SetHeight(line);
    }
    dc.DrawText(status_text_, status_rect_.GetLeft(), status_rect_.GetTop());
    const wxString copyright = ui_wx("about:copyr");
    const int copyright_width = dc.GetTextExtent(copyright).x;
    dc.DrawText(copyright, status_rect_.GetRight() + 1 - copyright_width - 8, status_rect_.GetTop());

    const int line_top = status_rect_.GetTop() - status_rect_.GetHeight() - 4;
    dc.DrawText(version_text_, status_rect_.GetLeft(), line_top);
    const int centre = status_rect_.GetLeft() + status_rect_.GetWidth() / 2;
    dc.DrawText(detail_text_, centre - dc.GetTextExtent(detail_text_).x / 2, line_top);
}

namespace {

// The store's splash calls own this; the window itself is a toolkit window destroyed through the toolkit.
class wx_splash : public splash_window {
  public:
    ~wx_splash() override {
        *target_ = nullptr;
        if (window_) window_->Destroy();
    }
    bool create() override {
        auto* made = new CSplashWindow();
        if (!made->create()) {
            made->Destroy();
            return false;
        }
        window_ = made;
        *target_ = made;
        return true;
    }
    void set_status(const std::string& text) override {
        change([text](CSplashWindow& w, bool now) { w.set_status(text_to_wx(text), now); });
    }
    void set_version_line(const std::string& text) override {
        change([text](CSplashWindow& w, bool now) { w.set_version(text_to_wx(text), now); });
    }
    void set_detail_line(const std::string& text) override {
        change([text](CSplashWindow& w, bool now) { w.set_detail(text_to_wx(text), now); });
    }
    void repaint() override {
        change([](CSplashWindow& w, bool now) { w.repaint(now); });
    }
    void set_shown(bool shown) override {
        change([shown](CSplashWindow& w, bool) { w.Show(shown); });
    }

  private:
    // On the UI thread the window changes and shows it at once; a start-up step on a thread of its own posts
    // the change to the UI thread, whose turning loop paints it (dropped if the window has gone by then).
    template <class Change>
    void change(Change apply) {
        if (wxThread::IsMain()) {
            if (window_) apply(*window_, true);
            return;
        }
        if (wxTheApp)
            wxTheApp->CallAfter([target = target_, apply] {
                if (*target) apply(**target, false);
            });
    }

    CSplashWindow* window_ = nullptr;
    // The window for changes posted from other threads; cleared when it goes.
    std::shared_ptr<CSplashWindow*> target_ = std::make_shared<CSplashWindow*>(nullptr);
};

}  // namespace

std::unique_ptr<splash_window> make_wx_splash_window() {
    return std::make_unique<wx_splash>();
}
