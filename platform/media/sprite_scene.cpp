/*
 * Composes sprites: each node holds a picture, a matrix, a layer and a mode. Every change marks
 * the node's old and new bounds into one dirty rectangle. idle restores the background under that
 * rectangle, draws the visible nodes from the back to the front by mapping each destination pixel
 * centre through the inverse matrix, then hands the area to the destination. Pictures without
 * rotation or shear over a 16-bit layer take a faster path that works out the source columns once
 * and moves whole rows. hit_test walks the same order from the front.
 */
#include "platform/media/sprite_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

namespace {

constexpr double pi = 3.14159265358979323846;

struct rgb8 {
    unsigned r, g, b;
};

// Reads a sprite pixel; false for a pixel that a 32-bit picture leaves transparent.
inline bool read_source(const pixel_buffer& image, int x, int y, rgb8& out) {
    // The row pointer is taken once; every case then indexes within it by the bytes per pixel of
    // that depth.
    const std::uint8_t* row = image.row(y);
    switch (image.depth()) {
        case 16: {
            const std::uint16_t w = load_be16(row + 2 * x);
            // 5-bit channels are widened so that 31 becomes 255, matching what the 24-bit path
            // yields for full intensity.
            out = {widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31)};
            return true;
        }
        case 24:
            out = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
            return true;
        case 32: {
            std::uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            out = {(v >> 16) & 255, (v >> 8) & 255, v & 255};
            return (v >> 24) != 0;
        }
        default: {
            // Any other depth is treated as 8-bit; the table's 16-bit channels are cut to their
            // high bytes.
            const rgb_color& c = image.color_table()[row[x]];
            out = {static_cast<unsigned>(c.red >> 8), static_cast<unsigned>(c.green >> 8),
                   static_cast<unsigned>(c.blue >> 8)};
            return true;
        }
    }
}

inline rgb8 read_dest(const pixel_buffer& b, int x, int y) {
    // A 16-bit layer is read straight from its stored word instead of going through get_pixel and
    // back.
    if (b.depth() == 16) {
        const std::uint16_t w = load_be16(b.row(y) + 2 * x);
        return {widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31)};
    }
    const rgb_color c = b.get_pixel(x, y);
    return {static_cast<unsigned>(c.red >> 8), static_cast<unsigned>(c.green >> 8),
            static_cast<unsigned>(c.blue >> 8)};
}

inline void write_dest(pixel_buffer& b, int x, int y, const rgb8& c) {
    if (b.depth() == 16) {
        // The flag bit is written 0, since pack_555 sets only the low 15 bits.
        store_be16(b.row(y) + 2 * x, pack_555(c.r, c.g, c.b));
        return;
    }
    // At depth 8 this goes through fill, which searches the colour table for each pixel.
    b.set_pixel(x, y, color_from_8(c.r, c.g, c.b));
}

inline unsigned subtract_pin(unsigned dst, unsigned src, unsigned pin) {
    // The difference is formed as int so that it can go below zero. For example, dst 200, src 120
    // and pin 100 give 80, which is raised to 100.
    const int v = static_cast<int>(dst) - static_cast<int>(src);
    return static_cast<unsigned>(std::max(v, static_cast<int>(pin)));
}

// The 16-bit word as it lies in memory, so that big-endian pixels are masked and compared unswapped.
inline std::uint16_t as_stored(std::uint16_t word) {
    // On a little-endian machine, 0x7FFF comes back as 0xFF7F, the mask for those bytes as they
    // lie in memory.
    std::uint8_t bytes[2];
    store_be16(bytes, word);
    std::uint16_t stored;
    std::memcpy(&stored, bytes, 2);
    return stored;
}

// Where one picture lands in a 16-bit layer: the rows of the area, the source column of each destination
// column (valid from first to last, exclusive) and the source row of each destination row.
struct blit_span {
    // Both references point into the caller's frame and are valid only during the blit.
    const pixel_rect& area;
    const int* columns;
    int first, last;
    const affine_matrix& inverse;
};

// Calls row(destination row, source row) for each destination row that meets the picture. The row's
// source point is found as the per-pixel path finds it.
template <class Row>
void for_each_row(const blit_span& span, const pixel_buffer& image, pixel_buffer& layer, Row row) {
    const affine_matrix& inverse = span.inverse;
    const pixel_rect& area = span.area;
    for (int y = area.top; y < area.bottom; ++y) {
        // The source row depends only on y here, because the fast path runs only when inverse.b is
        // 0.
        const double fv = std::floor(inverse.b * (area.left + 0.5) + inverse.d * (y + 0.5) + inverse.ty);
        // Destination rows that map outside the picture are skipped whole.
        if (fv < 0 || fv >= image.height()) continue;
        row(layer.row(y) + 2 * static_cast<std::ptrdiff_t>(area.left), image.row(static_cast<int>(fv)));
    }
}

// 16-bit pictures: the words are moved as stored, with the flag bit cleared; a keyed word keeps what lies
// under it and an inverted one has its three channels flipped.
template <bool Keyed, bool Inverted>
void blit_words(const blit_span& span, const pixel_buffer& image, pixel_buffer& layer, std::uint16_t key) {
    // The mask clears the flag bit in stored byte order, so that a flagged source word still
    // matches the key, which has its flag clear.
    const std::uint16_t channels = as_stored(0x7FFF), stored_key = as_stored(key);
    // Held in locals: the stores would otherwise make the compiler read the span again for every pixel.
    const int* const columns = span.columns;
    const int first = span.first, last = span.last;
    for_each_row(span, image, layer, [=](std::uint8_t* dst, const std::uint8_t* src) {
        for (int i = first; i < last; ++i) {
            std::uint16_t word;
            std::memcpy(&word, src + 2 * columns[i], 2);
            word &= channels;
            // The key is compared after masking, so it must be a plain 15-bit colour as pack_555
            // makes it.
            if (Keyed && word == stored_key) continue;
            // Xor with the mask flips the three channels and leaves the flag at 0.
            if (Inverted) word ^= channels;
            std::memcpy(dst + 2 * i, &word, 2);
        }
    });
}

// Other depths: read gives the 5-5-5 word a source pixel is drawn as, or false where the picture leaves
// the pixel out.
template <bool Keyed, bool Inverted, class Read>
void blit_pixels(const blit_span& span, const pixel_buffer& image, pixel_buffer& layer, std::uint16_t key,
                 Read read) {
    const int* const columns = span.columns;
    const int first = span.first, last = span.last;
    for_each_row(span, image, layer, [=](std::uint8_t* dst, const std::uint8_t* src) {
        for (int i = first; i < last; ++i) {
            std::uint16_t word;
            if (!read(src, columns[i], word)) continue;
            // read yields a native word, so the key is compared unswapped here; the word is stored
            // big-endian afterwards.
            if (Keyed && word == key) continue;
            // Inverting a 5-bit channel: 3 becomes 28.
            if (Inverted) word ^= 0x7FFF;
            store_be16(dst + 2 * i, word);
        }
    });
}

// Keyed and Inverted are template flags, so the choice between modes is made once per blit instead
// of per pixel.
template <bool Keyed, bool Inverted>
void blit(const blit_span& span, const pixel_buffer& image, pixel_buffer& layer, std::uint16_t key) {
    switch (image.depth()) {
        case 16:
            blit_words<Keyed, Inverted>(span, image, layer, key);
            break;
        case 24:
            blit_pixels<Keyed, Inverted>(span, image, layer, key,
                                         [](const std::uint8_t* row, int x, std::uint16_t& out) {
                                             out = pack_555(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                                             return true;
                                         });
            break;
        case 32:
            blit_pixels<Keyed, Inverted>(span, image, layer, key,
                                         [](const std::uint8_t* row, int x, std::uint16_t& out) {
                                             std::uint32_t v;
                                             std::memcpy(&v, row + 4 * x, 4);
                                             out = pack_555((v >> 16) & 255, (v >> 8) & 255, v & 255);
                                             // A pixel with zero alpha is left out, as in the
                                             // per-pixel path.
                                             return (v >> 24) != 0;
                                         });
            break;
        default: {
            // Indices beyond the table read as 0 (black), because the table starts zeroed.
            std::uint16_t table[256] = {};
            const auto& colours = image.color_table();
            for (std::size_t i = 0; i < colours.size() && i < 256; ++i)
                table[i] = pack_555(colours[i].red >> 8, colours[i].green >> 8, colours[i].blue >> 8);
            blit_pixels<Keyed, Inverted>(span, image, layer, key,
                                         [&table](const std::uint8_t* row, int x, std::uint16_t& out) {
                                             out = table[row[x]];
                                             return true;
                                         });
            break;
        }
    }
}

}  // namespace

// The matrix moves the pivot to the origin, scales, and moves back. Example: scaling by 2 about
// (10, 10) from identity gives tx = (−10 × 2) + 10 = −10, so x = 10 maps to 2 × 10 − 10 = 10 and
// the pivot stays put.
void affine_matrix::scale(double sx, double sy, double about_x, double about_y) {
    translate(-about_x, -about_y);
    a *= sx, c *= sx, tx *= sx;
    b *= sy, d *= sy, ty *= sy;
    translate(about_x, about_y);
}

void affine_matrix::rotate(double degrees, double about_x, double about_y) {
    const double r = degrees * pi / 180.0, cs = std::cos(r), sn = std::sin(r);
    translate(-about_x, -about_y);
    // A copy is taken because every new row reads both old rows.
    const affine_matrix m = *this;
    // With 90°, cs = 0 and sn = 1, so (1, 0) goes to (0, 1): right turns to down, clockwise on a
    // screen whose y grows downwards.
    a = cs * m.a - sn * m.b, c = cs * m.c - sn * m.d, tx = cs * m.tx - sn * m.ty;
    b = sn * m.a + cs * m.b, d = sn * m.c + cs * m.d, ty = sn * m.tx + cs * m.ty;
    translate(about_x, about_y);
}

void affine_matrix::translate(double dx, double dy) {
    tx += dx;
    ty += dy;
}

bool affine_matrix::invert(affine_matrix& out) const {
    const double det = a * d - b * c;
    // Near-zero determinants count as singular; for example, a scale of 0 on either axis gives det
    // = 0.
    if (std::fabs(det) < 1e-12) return false;
    // Example: a uniform scale of 2 has det 4, so out.a = out.d = 0.5.
    out.a = d / det, out.b = -b / det, out.c = -c / det, out.d = a / det;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

void sprite_node::update_bounds() {
    if (!image_ || image_->empty()) {
        bounds_ = {};
        return;
    }
    const double w = image_->width(), h = image_->height();
    const double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
    // The four transformed corners are enclosed, so under rotation the box is larger than the
    // picture.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        const double x = matrix_.a * xs[i] + matrix_.c * ys[i] + matrix_.tx;
        const double y = matrix_.b * xs[i] + matrix_.d * ys[i] + matrix_.ty;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // Floor and ceil widen the box outwards to whole pixels. The clamp keeps huge values in int
    // range before the conversion.
    auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    bounds_ = {clamp(std::floor(x0)), clamp(std::floor(y0)), clamp(std::ceil(x1)), clamp(std::ceil(y1))};
}

bool sprite_node::covers(double x, double y) const {
    if (!image_ || image_->empty()) return false;
    affine_matrix inverse;
    // A singular matrix covers nothing, the same outcome as draw_node skipping it.
    if (!matrix_.invert(inverse)) return false;
    const double u = inverse.a * x + inverse.c * y + inverse.tx;
    const double v = inverse.b * x + inverse.d * y + inverse.ty;
    // The point must fall inside [0, width) × [0, height) of the untransformed picture.
    return u >= 0 && v >= 0 && u < image_->width() && v < image_->height();
}

sprite_scene::sprite_scene(graphics_port* destination, pixel_buffer* layer, pixel_buffer* background)
    : destination_(destination), layer_(layer), background_(background) {
    // A new scene starts fully dirty, so the first idle draws everything.
    invalidate_all();
}

sprite_node* sprite_scene::add(const pixel_buffer* image, const affine_matrix& matrix, bool visible,
                               int layer) {
    auto node = std::make_unique<sprite_node>();
    node->image_ = image;
    node->matrix_ = matrix;
    node->visible_ = visible;
    node->layer_ = layer;
    // The ever-increasing counter breaks ties within a layer; it is not reused after removals.
    node->order_ = next_order_++;
    node->index_ = nodes_.size();
    // Bounds are computed before mark, which invalidates them.
    node->update_bounds();
    sprite_node* raw = node.get();
    nodes_.push_back(std::move(node));
    order_stale_ = true;
    mark(*raw);
    return raw;
}

// The last node takes the removed one's place: unloading thousands of icons stays linear.
void sprite_scene::remove(sprite_node* node) {
    // A node is accepted only if it is the one stored at its recorded index; a stranger or an
    // already removed node is ignored.
    if (!node || node->index_ >= nodes_.size() || nodes_[node->index_].get() != node) return;
    // The area is marked while the node still exists, so that idle redraws what it covered.
    mark(*node);
    const std::size_t index = node->index_;
    if (index + 1 != nodes_.size()) {
        // Moving the last node keeps every stored index valid. Drawing order comes from order_, so
        // this reshuffle does not change it.
        nodes_[index] = std::move(nodes_.back());
        nodes_[index]->index_ = index;
    }
    // The unique_ptr destroys the node here; the caller's pointer dangles from now on.
    nodes_.pop_back();
    // order_ still holds the removed pointer and must be rebuilt before it is used.
    order_stale_ = true;
}

void sprite_scene::mark(const sprite_node& node) {
    // Hidden nodes add nothing to the dirty area.
    if (node.visible_) invalidate(node.bounds());
}

void sprite_scene::set_image(sprite_node* node, const pixel_buffer* image) {
    // The area is marked both before and after the change, so the old area is cleared and the new
    // one drawn.
    mark(*node);
    node->image_ = image;
    node->update_bounds();
    mark(*node);
}

void sprite_scene::set_matrix(sprite_node* node, const affine_matrix& matrix) {
    mark(*node);
    node->matrix_ = matrix;
    node->update_bounds();
    mark(*node);
}

void sprite_scene::set_visible(sprite_node* node, bool visible) {
    if (node->visible_ == visible) return;
    // Visibility is forced on for the mark, so the area is marked whether the node is about to
    // appear or to disappear.
    node->visible_ = true;
    mark(*node);
    node->visible_ = visible;
}

void sprite_scene::set_layer(sprite_node* node, int layer) {
    // Bounds do not change with the layer, so one mark covers the whole effect.
    if (node->layer_ != layer) order_stale_ = true;
    node->layer_ = layer;
    mark(*node);
}

void sprite_scene::set_mode(sprite_node* node, std::int32_t mode, const rgb_color& operation_color) {
    node->mode_ = mode;
    node->op_color_ = operation_color;
    mark(*node);
}

void sprite_scene::invalidate(sprite_node* node) {
    mark(*node);
}

void sprite_scene::invalidate(const pixel_rect& area) {
    if (!layer_) return;
    // A marked area that falls wholly outside the layer leaves dirty_ unchanged, because unite
    // skips empty operands.
    dirty_ = dirty_.unite(area.intersect(layer_->bounds()));
}

void sprite_scene::invalidate_all() {
    if (layer_) dirty_ = layer_->bounds();
}

const std::vector<sprite_node*>& sprite_scene::back_to_front() const {
    // The size check also catches a list that changed without the stale flag being set.
    if (!order_stale_ && order_.size() == nodes_.size()) return order_;
    order_.clear();
    order_.reserve(nodes_.size());
    for (const auto& n : nodes_)
        order_.push_back(n.get());
    std::sort(order_.begin(), order_.end(), [](const sprite_node* x, const sprite_node* y) {
        // A higher layer value is drawn earlier, that is, further back; within a layer, the older
        // node goes first.
        if (x->layer_ != y->layer_) return x->layer_ > y->layer_;
        return x->order_ < y->order_;
    });
    order_stale_ = false;
    return order_;
}

void sprite_scene::draw_node(const sprite_node& node, const pixel_rect& clip) {
    const pixel_rect area = node.bounds().intersect(clip);
    if (area.empty()) return;
    affine_matrix inverse;
    if (!node.matrix_.invert(inverse)) return;
    // The fast path needs no rotation or shear and a 16-bit layer. Subtraction is excluded because
    // it must read the destination.
    if (inverse.b == 0 && inverse.c == 0 && layer_->depth() == 16 && node.mode_ != mode_subtract_pin) {
        draw_axis_aligned(node, inverse, area);
        return;
    }
    const pixel_buffer& image = *node.image_;
    const int w = image.width(), h = image.height();
    // The key is compared as a 5-5-5 word, so colours that differ only in their low 3 bits count
    // as the key.
    const std::uint16_t key = pack_555(node.op_color_);
    const rgb8 pin{static_cast<unsigned>(node.op_color_.red >> 8),
                   static_cast<unsigned>(node.op_color_.green >> 8),
                   static_cast<unsigned>(node.op_color_.blue >> 8)};
    // Subtraction also skips pixels of the operation colour.
    const bool keyed = node.mode_ == mode_transparent || node.mode_ == mode_subtract_pin;
    for (int y = area.top; y < area.bottom; ++y) {
        // The source point of each pixel centre, stepped along the row.
        double u = inverse.a * (area.left + 0.5) + inverse.c * (y + 0.5) + inverse.tx;
        double v = inverse.b * (area.left + 0.5) + inverse.d * (y + 0.5) + inverse.ty;
        // u and v are advanced by the matrix's x steps instead of being recomputed. The fast path
        // reproduces the same steps, so both paths pick the same pixels.
        for (int x = area.left; x < area.right; ++x, u += inverse.a, v += inverse.b) {
            const double fu = std::floor(u), fv = std::floor(v);
            // Comparing before the int conversion keeps negative and huge coordinates out of it.
            if (fu < 0 || fv < 0 || fu >= w || fv >= h) continue;
            rgb8 src;
            if (!read_source(image, static_cast<int>(fu), static_cast<int>(fv), src)) continue;
            // The key colour is compared as the 5-5-5 colour it is drawn as.
            if (keyed && pack_555(src.r, src.g, src.b) == key) continue;
            switch (node.mode_) {
                case mode_inverted_copy:
                    write_dest(*layer_, x, y, {255 - src.r, 255 - src.g, 255 - src.b});
                    break;
                case mode_subtract_pin: {
                    const rgb8 dst = read_dest(*layer_, x, y);
                    write_dest(*layer_, x, y,
                               {subtract_pin(dst.r, src.r, pin.r), subtract_pin(dst.g, src.g, pin.g),
                                subtract_pin(dst.b, src.b, pin.b)});
                    break;
                }
                default:
                    write_dest(*layer_, x, y, src);
                    break;
            }
        }
    }
}

void sprite_scene::draw_axis_aligned(const sprite_node& node, const affine_matrix& inverse,
                                     const pixel_rect& area) {
    const pixel_buffer& image = *node.image_;
    // The column list is the scene's own vector, reused across calls instead of reallocated.
    const int w = image.width(), n = area.width();
    // With no rotation or shear every row meets the same source columns; the steps are those of the
    // per-pixel path, so the same pixels are chosen. The columns inside the picture form one run.
    columns_.resize(static_cast<std::size_t>(n));
    int first = n, last = 0;
    // Only area.top is used for the row term, because inverse.c is 0 here.
    double u = inverse.a * (area.left + 0.5) + inverse.c * (area.top + 0.5) + inverse.tx;
    for (int i = 0; i < n; ++i, u += inverse.a) {
        const double fu = std::floor(u);
        if (fu < 0 || fu >= w) {
            columns_[static_cast<std::size_t>(i)] = -1;
            continue;
        }
        columns_[static_cast<std::size_t>(i)] = static_cast<int>(fu);
        first = std::min(first, i);
        last = i + 1;
    }
    // No destination column meets the picture, so nothing is drawn.
    if (first >= last) return;
    const blit_span span{area, columns_.data(), first, last, inverse};
    const std::uint16_t key = pack_555(node.op_color_);
    switch (node.mode_) {
        case mode_transparent:
            blit<true, false>(span, image, *layer_, key);
            break;
        case mode_inverted_copy:
            blit<false, true>(span, image, *layer_, key);
            break;
        default:
            blit<false, false>(span, image, *layer_, key);
            break;
    }
}

pixel_rect sprite_scene::idle() {
    // Without a layer, or with an empty one, nothing is drawn and the dirty area is kept.
    if (!layer_ || layer_->empty()) return {};
    const pixel_rect area = dirty_.intersect(layer_->bounds());
    // The dirty area is cleared before drawing, so marks made later wait for the next idle.
    dirty_ = {};
    if (area.empty()) return {};
    if (background_ && !background_->empty()) {
        copy_pixels(*background_, *layer_, area, area);
    } else {
        // Without a background, the area is filled with black; at depth 8 that is the nearest
        // table entry.
        layer_->fill(area, {});
    }
    const auto& order = back_to_front();
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The nodes lie wherever they were allocated, not in drawing order: fetch ahead.
        if (i + 8 < order.size()) __builtin_prefetch(order[i + 8]);
        const sprite_node* node = order[i];
        // Hidden nodes and those without a picture are skipped, but they keep their place in the
        // order.
        if (node->visible_ && node->image_ && !node->image_->empty()) draw_node(*node, area);
    }
    // A destination that has its own buffer gets the area copied to it first. When it shares the
    // layer or has no buffer, its owner is only told.
    if (destination_ && destination_->buffer() && destination_->buffer() != layer_) {
        copy_pixels(*layer_, *destination_->buffer(), area, area);
        if (destination_->on_changed_) destination_->on_changed_(area);
    } else if (destination_ && destination_->on_changed_) {
        destination_->on_changed_(area);
    }
    return area;
}

sprite_node* sprite_scene::hit_test(int x, int y) const {
    const auto& order = back_to_front();
    // The reverse of the drawing order visits the front-most node first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const sprite_node* node = *it;
        // Whatever the matrix, a covered pixel centre lies inside the bounds.
        if (!node->visible_ || !node->bounds_.contains(x, y)) continue;
        // The test is on the pixel centre, as in drawing.
        if (node->covers(x + 0.5, y + 0.5)) return *it;
    }
    return nullptr;
}

}  // namespace media
