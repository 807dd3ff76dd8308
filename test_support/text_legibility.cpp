/*
 * Checks whether the texts a drawing puts into a picture can be read. check_legibility calls
 * `draw` twice: first under a probe that leaves texts out, keeping a copy of that bare picture,
 * then under a probe that records each text drawn into the returned buffer. Passes of one text are
 * merged into groups. Each group is tested for contrast against the pixels touching its face, ink
 * past the picture's edge, ink columns beside its box, and overlap with every later group. The
 * findings collect in a `legibility` that `describe` renders as lines.
 */
#include "test_support/text_legibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

namespace test_support {

namespace {

// Uses only the high byte of the 16-bit value and linearizes it with the sRGB curve: 0xFFFF gives
// 1, and 0x0A00 gives 10/255 ≈ 0.039, below 0.04045, so about 0.003.
double channel(std::uint16_t v) {
    const double c = (v >> 8) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A copy of the picture's colours, so that the second drawing cannot change the first.
struct picture {
    int width = 0, height = 0;
    std::vector<media::rgb_color> pixels;
    explicit picture(const media::pixel_buffer& b) : width(b.width()), height(b.height()) {
        pixels.reserve(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(b.get_pixel(x, y));
    }
    // Row-major; callers must keep x and y within the picture.
    const media::rgb_color& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The passes of one text: the same words drawn a few pixels apart (a shadow, an outline, the face).
struct text_group {
    std::string text;
    media::pixel_rect box, ink;
    std::vector<const media::drawn_text*> passes;
};

// A text joins the first group with the same string whose united ink has its left and top within 3
// pixels of its own. Because the union grows, passes at ink left 10, 12 and 14 make two groups: 14
// is 4 from the union's 10. Groups point into `texts`, which must outlive them. Pass order follows
// drawing order.
std::vector<text_group> group_passes(const std::vector<media::drawn_text>& texts) {
    std::vector<text_group> groups;
    for (const auto& t : texts) {
        if (t.ink.empty() || t.text.find_first_not_of(' ') == std::string::npos) continue;
        auto same = std::find_if(groups.begin(), groups.end(), [&](const text_group& g) {
            return g.text == t.text && std::abs(g.ink.left - t.ink.left) <= 3 &&
                   std::abs(g.ink.top - t.ink.top) <= 3;
        });
        if (same == groups.end()) {
            groups.push_back({t.text, t.box, t.ink, {&t}});
        } else {
            same->ink = same->ink.unite(t.ink);
            same->passes.push_back(&t);
        }
    }
    return groups;
}

bool inked(const text_group& g, int x, int y) {
    return std::any_of(g.passes.begin(), g.passes.end(),
                       [&](const media::drawn_text* t) { return t->coverage_at(x, y) >= 128; });
}

// Takes `v` by value because nth_element reorders it. For an even count it answers the upper
// middle: {1,2,3,4} gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The face (the last pass, drawn over any shadow or outline) against the pixels that touch it, both as the
// drawn picture shows them; a face pixel is one the text's drawing changed.
double group_contrast(const text_group& g, const picture& bare, const picture& drawn) {
    // Only ink inside the box counts, since the box clips what is drawn.
    const media::drawn_text& face = *g.passes.back();
    const media::pixel_rect area = face.ink.intersect(g.box);
    auto is_face = [&](int x, int y) {
        // Requiring a changed pixel drops face pixels whose colour equals the bare picture's
        // there.
        return area.contains(x, y) && face.coverage_at(x, y) >= 128 && !(drawn.at(x, y) == bare.at(x, y));
    };
    std::vector<double> own, around;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            if (is_face(x, y)) own.push_back(relative_luminance(drawn.at(x, y)));
        }
    // Widening by one pixel lets neighbours just outside the area count; clipping keeps `at`
    // within the picture.
    const media::pixel_rect ring =
        media::pixel_rect{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1}.intersect(
            {0, 0, drawn.width, drawn.height});
    for (int y = ring.top; y < ring.bottom; ++y)
        for (int x = ring.left; x < ring.right; ++x) {
            if (is_face(x, y)) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy)
                for (int dx = -1; dx <= 1 && !touches; ++dx)
                    touches = is_face(x + dx, y + dy);
            if (touches) around.push_back(relative_luminance(drawn.at(x, y)));
        }
    // 1 is the lowest possible ratio, so a text with no measurable face or neighbour fails any
    // minimum above 1.
    if (own.empty() || around.empty()) return 1;
    // Medians keep a few stray pixels from deciding the ratio.
    return contrast_ratio(median(own), median(around));
}

// The columns of the text's glyphs (any pass) that lie within the picture but left or right of its box, and
// all its columns; what lies past the picture's edge is a fault of its own.
std::pair<int, int> columns_cut(const text_group& g, int width) {
    int outside = 0, all = 0;
    // Coverage 64 rather than 128 makes faint glyph edges count as ink.
    for (int x = g.ink.left; x < g.ink.right; ++x) {
        bool ink = false;
        for (int y = g.ink.top; y < g.ink.bottom && !ink; ++y)
            ink = std::any_of(g.passes.begin(), g.passes.end(),
                              [&](const media::drawn_text* t) { return t->coverage_at(x, y) >= 64; });
        if (!ink) continue;
        ++all;
        // Columns past the picture's edge are left out here because check_legibility reports them
        // as a fault of their own. With a box right of 100 and width 102, inked columns 100 and
        // 101 count but 102 onward do not.
        outside += (x < g.box.left || x >= g.box.right) && x >= 0 && x < width;
    }
    return {outside, all};
}

// A pixel counts only inside both boxes, because ink outside a box is not shown.
bool overlaps(const text_group& a, const text_group& b) {
    const media::pixel_rect both = a.ink.intersect(b.ink);
    for (int y = both.top; y < both.bottom; ++y)
        for (int x = both.left; x < both.right; ++x)
            if (inked(a, x, y) && inked(b, x, y) && a.box.contains(x, y) && b.box.contains(x, y)) return true;
    return false;
}

}  // namespace

double relative_luminance(const media::rgb_color& c) {
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

double contrast_ratio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

legibility check_legibility(const std::function<const media::pixel_buffer&()>& draw,
                            double minimum_contrast) {
    // Optional because `picture` needs a buffer to build. The inner scope ends the leave-out probe
    // before the second drawing.
    std::optional<picture> bare;
    {
        media::text_probe leave_out(media::text_probe::texts::left_out);
        bare.emplace(draw());
    }
    legibility out;
    media::text_probe probe;
    const media::pixel_buffer& buffer = draw();
    const picture drawn(buffer);
    // The probe may also record texts drawn into other buffers.
    for (const auto& t : probe.seen())
        if (t.buffer == &buffer) out.texts.push_back(t);
    // With differing sizes, `at` indices would not match, so this returns with the texts found but
    // no other checks.
    if (bare->width != drawn.width || bare->height != drawn.height) {
        out.faults.push_back("the picture changed size between its two drawings");
        return out;
    }
    const auto groups = group_passes(out.texts);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const text_group& g = groups[i];
        const double contrast = group_contrast(g, *bare, drawn);
        // worst_contrast starts at 21, so it stays 21 when no text is drawn.
        out.worst_contrast = std::min(out.worst_contrast, contrast);
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", contrast);
        if (contrast < minimum_contrast)
            out.faults.push_back(quoted(g.text) + " stands out only " + ratio + ":1 from what lies under it");
        if (g.ink.intersect(buffer.bounds()) != g.ink)
            out.faults.push_back(quoted(g.text) + " runs past the picture's edge");
        if (const auto [outside, all] = columns_cut(g, buffer.width()); outside > 0)
            out.cut.push_back(quoted(g.text) + " loses " + std::to_string(outside) + " of its " +
                              std::to_string(all) + " columns of ink to the sides of its box");
        // Starting at i + 1 tests each pair once.
        for (std::size_t j = i + 1; j < groups.size(); ++j)
            if (overlaps(g, groups[j]))
                out.faults.push_back(quoted(g.text) + " is drawn over " + quoted(groups[j].text));
    }
    return out;
}

// Faults come first, then cut lines, each on its own indented line.
std::string describe(const legibility& l) {
    std::ostringstream s;
    s << l.texts.size() << " texts, worst contrast " << l.worst_contrast << ":1";
    for (const auto& f : l.faults)
        s << "\n  " << f;
    for (const auto& c : l.cut)
        s << "\n  " << c;
    return s.str();
}

}  // namespace test_support
