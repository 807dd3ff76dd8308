/*
 * Records what the text drawing reports on each thread. A text_probe makes itself the thread's
 * innermost watcher and owns one reusable note. Each draw calls begin, then add_glyph or add_rect
 * for every piece, then end. end merges the pieces into one coverage map over their joint extent
 * and appends it to the probe's seen list.
 */
#include "platform/media/text_probe.h"

#include <algorithm>

namespace media {

namespace {
// The innermost probe on this thread. Each probe saves the one before it and restores it when
// destroyed, so probes must end in reverse order of creation.
thread_local text_probe* watching = nullptr;
}

// Zero outside the ink; inside it, coverage is row-major over the ink's width.
std::uint8_t drawn_text::coverage_at(int x, int y) const {
    if (!ink.contains(x, y)) return 0;
    return coverage[static_cast<std::size_t>(y - ink.top) * static_cast<std::size_t>(ink.width()) +
                    static_cast<std::size_t>(x - ink.left)];
}

text_probe::text_probe(texts mode) : mode_(mode), outer_(watching) {
    note_.probe_ = this;
    watching = this;
}

text_probe::~text_probe() {
    watching = outer_;
}

text_probe_note* text_probe_note::begin(const pixel_buffer& buffer, const pixel_rect& box,
                                        const rgb_color& color, std::string_view text) {
    if (!watching) return nullptr;
    text_probe_note& note = watching->note_;
    // Each begin reuses the probe's one note, so a text must reach end before the next one begins.
    note.text_ = drawn_text{&buffer, std::string(text), color, box, {}, {}};
    note.pieces_.clear();
    return &note;
}

bool text_probe_note::texts_drawn() const {
    return probe_->mode_ == text_probe::texts::drawn;
}

void text_probe_note::add_glyph(int x, int y, int width, int rows, const std::uint8_t* coverage) {
    // Empty glyphs add no piece and so do not widen the ink.
    if (width <= 0 || rows <= 0) return;
    pieces_.push_back(
        {{x, y, x + width, y + rows},
         std::vector<std::uint8_t>(coverage, coverage + static_cast<std::ptrdiff_t>(width) * rows)});
}

void text_probe_note::add_rect(const pixel_rect& r) {
    if (r.empty()) return;
    // A rectangle counts as full coverage over its area.
    pieces_.push_back({r, std::vector<std::uint8_t>(static_cast<std::size_t>(r.width() * r.height()), 255)});
}

void text_probe_note::end() {
    pixel_rect ink;
    for (const piece& p : pieces_)
        ink = ink.unite(p.area);
    text_.ink = ink;
    text_.coverage.assign(static_cast<std::size_t>(std::max(0, ink.width() * ink.height())), 0);
    for (const piece& p : pieces_)
        for (int y = p.area.top; y < p.area.bottom; ++y)
            for (int x = p.area.left; x < p.area.right; ++x) {
                const std::uint8_t c = p.coverage[static_cast<std::size_t>((y - p.area.top) * p.area.width() +
                                                                           (x - p.area.left))];
                std::uint8_t& into =
                    text_.coverage[static_cast<std::size_t>((y - ink.top) * ink.width() + (x - ink.left))];
                // Where pieces overlap, the higher coverage wins: 200 over 90 stays 200.
                into = std::max(into, c);
            }
    probe_->seen_.push_back(std::move(text_));
    pieces_.clear();
}

}  // namespace media
