/*
 * Draws the download bar and byte count from a polling timer. Each tick sums the bytes of the
 * running requests. When none runs, both sprites are hidden and the timer slows to once a second.
 * While bytes change, the bar is rebuilt from a copy of the empty frame with columns of the full
 * frame pasted on its left, and the text sprite is redrawn. The strip's frames arrive later
 * through set_frames, and only then is there a bar to draw.
 */
#include "imaging/progress_bar_sprite.h"

#include <algorithm>

#include <boost/format.hpp>

#include "foundation/progress_listener.h"
#include "imaging/control_colours.h"
#include "imaging/linked_image.h"
#include "platform/media/graphics_port.h"

bool active_download_bytes(std::int64_t& done, std::int64_t& total) {
    // A disabled request list and an empty one both return false and leave done and total
    // untouched.
    if (!active_requests_enabled()) return false;
    const std::vector<active_request> requests = active_requests_snapshot();
    if (requests.empty()) return false;
    done = total = 0;
    for (const active_request& r : requests) {
        done += r.done;
        total += r.total;
    }
    // When the summed totals fall below the bytes received, the total is raised to done, so the
    // bar shows full rather than overflowing.
    total = std::max(total, done);
    return true;
}

std::string download_size_text(std::int64_t done) {
    if (done < 1024) return (boost::format("%1%") % done).str();
    // The division truncates: 2047 bytes gives "1K" and 2048 gives "2K".
    return (boost::format("%1%K") % (done / 1024)).str();
}

int progress_fill(std::int64_t done, std::int64_t total, int width) {
    if (total <= 0 || width <= 0) return 0;
    // Example: done 300, total 1200, width 80 gives 24000 / 1200 = 20. The clamp holds a done
    // above the total, or a negative one, within 0 to width.
    return static_cast<int>(std::clamp<std::int64_t>(done * width / total, 0, width));
}

namespace {

// A 16-bit copy of one frame (null when the strip lacks it or it cannot be decoded).
std::unique_ptr<offscreen_image> frame_copy(const frame_list& frames, int index) {
    // A strip with only one frame yields no full bar, and the bar is then drawn empty.
    if (index >= frames.count()) return nullptr;
    const auto frame = frames.frame(index);
    const media::pixel_buffer* pixels = frame->pixels();
    if (!pixels) return nullptr;
    auto copy = std::make_unique<offscreen_image>();
    copy->create_blank(frame->size(), 16, {0, 0, 0});
    const media::pixel_rect all = copy->pixmap()->bounds();
    media::copy_pixels(*pixels, *copy->pixmap(), all, all);
    return copy;
}

std::unique_ptr<offscreen_image> copy_of(const offscreen_image& image) {
    auto copy = std::make_unique<offscreen_image>();
    copy->copy_from(image);
    return copy;
}

}  // namespace

progress_bar_sprite::progress_bar_sprite(sprite_world* world)
    : image_sprite(world), text_(std::make_unique<sprite>(world)) {
    // Layer 400 sits in front of the other sprites; both sprites start hidden until a tick finds
    // bytes. Marking their places kept makes room settling keep the boxes off them.
    set_layer(400);
    set_visible(false);
    text_->set_layer(400);
    text_->set_visible(false);
    set_place_kept(true);
    text_->set_place_kept(true);
    timer_.set_callback(
        std::make_unique<member_callback<progress_bar_sprite>>(this, &progress_bar_sprite::on_timer));
    request_linked_image(*this, "progress_bar");
}

progress_bar_sprite::~progress_bar_sprite() {
    // Stops the timer whose callback is bound to this object, before the members go.
    timer_.stop();
}

void progress_bar_sprite::start_polling(double first_delay) {
    std::int64_t done = 0, total = 0;
    const bool active = active_download_bytes(done, total);
    // The first tick comes after first_delay, then every 0.25 s while downloads run and every
    // second otherwise.
    timer_.start(first_delay, active ? 0.25 : 1.0);
}

void progress_bar_sprite::set_frames(std::shared_ptr<frame_list> frames) {
    if (frames) {
        // A null strip keeps the copies taken earlier, so the call only places the bar again and
        // restarts polling.
        full_ = frame_copy(*frames, 1);
        empty_ = frame_copy(*frames, 0);
    }
    if (empty_) {
        set_image(copy_of(*empty_));
        // The bar's bottom-right corner lies 10 px from the view's right edge and 20 px from its
        // bottom.
        set_position(view_size - size() - point(10, 20));
    }
    start_polling(0);
}

void progress_bar_sprite::on_timer() {
    std::int64_t done = 0, total = 0;
    // An already hidden bar keeps its current timer rate; only the change to hidden resets it to
    // once a second.
    if (!active_download_bytes(done, total)) {
        if (visible()) {
            set_visible(false);
            text_->set_visible(false);
            timer_.start(1.0, 1.0);
        }
        return;
    }
    // last_done_ starts at -1, so the first poll shows the bar even when 0 bytes have arrived.
    if (done == last_done_) return;
    last_done_ = done;
    if (!visible()) {
        set_visible(true);
        text_->set_visible(true);
        timer_.start(0.1, 0.1);
    }
    if (empty_) {
        auto bar = copy_of(*empty_);
        const int width = bar->width(), height = bar->height();
        // The fill is limited to the narrower of the two images, so the copy never reads past
        // either one.
        const int fill = full_ ? progress_fill(done, total, std::min(width, full_->width())) : 0;
        if (fill > 0)
            media::copy_pixels(*full_->pixmap(), *bar->pixmap(),
                               {full_->width() - fill, 0, full_->width(), height}, {0, 0, fill, height});
        set_image(std::move(bar));
    }
    text_->set_text(download_size_text(done), text_style(1, 10, text_yellow, 0), true);
    text_->set_position(view_size - text_->size() - point(20, 0));
}

void progress_bar_sprite::pause(bool paused) {
    if (paused) {
        timer_.stop();
        set_visible(false);
        text_->set_visible(false);
        // The compositor sprites are dropped here; a later set_image on a tick makes a new one.
        dispose_qt_sprite();
        text_->dispose_qt_sprite();
        return;
    }
    std::int64_t done = 0, total = 0;
    // Resuming ticks at once, then every 0.1 s while downloads run and every second otherwise.
    timer_.start(0, active_download_bytes(done, total) ? 0.1 : 1.0);
}

void progress_bar_sprite::view_resized(point new_size, point) {
    // Uses the same corner distances as set_frames for the bar; the size change is not needed
    // because the place comes from the new size alone.
    set_position(new_size - size() - point(10, 20));
    text_->set_position(new_size - text_->size() - point(25, 4));
}
