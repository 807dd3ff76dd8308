// Cost of showing one composed 1920 x 1080 frame in the globe view: the changed area is reported, the view
// paints it through cairo from the frame's own pixels, and the X server has it. Run under an X server as
// large as the frame (xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_present).
#include <benchmark/benchmark.h>
#include <cairo-xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstring>

#include "foundation/error_sink.h"
#include "mv2_win/frame_presenter.h"
#include "platform/media/graphics_port.h"

namespace {

// A window of the frame's size and the 32-bit frame the globe view would present from.
wxWindow* view = nullptr;
media::pixel_buffer frame_pixels;

void fill(media::pixel_buffer& frame, std::uint32_t seed) {
    for (int y = 0; y < frame.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(frame.row(y));
        for (int x = 0; x < frame.width(); ++x)
            row[x] = 0xFF000000u | ((static_cast<std::uint32_t>(x * 7 + y * 13) + seed) & 0xFFFFFF);
    }
}

// The view's paint handler hands the frame presenter the cairo context of the window's paint; here the
// presenter paints onto a cairo surface of the view's own X window directly, and the X server is waited
// for, so the figure is the paint's cost without the toolkit's frame scheduling.
void present(benchmark::State& state, media::pixel_rect area) {
    GdkWindow* window = view->GTKGetDrawingWindow();
    if (frame_pixels.empty() || !window) {
        state.SkipWithError("no frame or window");
        return;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
    const Window xid = gdk_x11_window_get_xid(window);
    XWindowAttributes attrs;
    XGetWindowAttributes(display, xid, &attrs);
    cairo_surface_t* surface = cairo_xlib_surface_create(display, xid, attrs.visual, 1920, 1080);
    frame_presenter presenter;
    presenter.attach(frame_pixels);
    std::uint32_t seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(frame_pixels, ++seed);
        state.ResumeTiming();
        cairo_t* cr = cairo_create(surface);
        presenter.present(cr, {area});
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        XSync(display, False);
    }
    cairo_surface_destroy(surface);
    state.counters["pixels"] = static_cast<double>(area.width()) * area.height();
}

void present_full_frame(benchmark::State& state) {
    present(state, {0, 0, 1920, 1080});
}
void present_small_change(benchmark::State& state) {
    present(state, {900, 500, 1020, 580});
}

// The step before: the sprite world's composed 16-bit frame copied into the view's 32-bit frame.
void copy_16_bit_frame(benchmark::State& state) {
    media::pixel_buffer composed;
    composed.create(1920, 1080, 16);
    composed.fill(composed.bounds(), {0x4000, 0x8000, 0xC000});
    media::pixel_buffer window;
    window.create(1920, 1080, 32);
    for (auto _ : state) {
        media::copy_pixels(composed, window, composed.bounds(), window.bounds());
        benchmark::DoNotOptimize(window.row(0));
        benchmark::ClobberMemory();
    }
}

// Reference: copying the frame's bytes once in memory.
void memcpy_frame(benchmark::State& state) {
    std::vector<std::uint8_t> a(1920 * 1080 * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

class bench_app : public wxApp {
  public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(bench_app);

BENCHMARK(present_full_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(present_small_change)->Unit(benchmark::kMillisecond);
BENCHMARK(copy_16_bit_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_frame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("GDK_BACKEND", "x11", 1);
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
        report_error("bench_present: no X server (run it under xvfb-run -a)");
        return 1;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
    frame->SetClientSize(1920, 1080);
    view = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(1920, 1080), wxBORDER_NONE);
    frame->Show();
    frame_pixels.create(1920, 1080, 32);
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    benchmark::RunSpecifiedBenchmarks();
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
