/*
 * Sprites keep frames, position, scale, rotation, layer, visibility and drawing mode. Each setter
 * stores its value, then pushes it to the sprite's compositor node when one exists, under a
 * recursive mutex. A node is made from the current frame when there are frames and the world has a
 * scene. sprite_world owns the scene and the two offscreen images it draws into. It rebuilds them
 * on each resize and then remakes every sprite's node. It also keeps its sprites in a vector
 * indexed by slot and maps hits back to sprites for hover. image_sprite fills its frames from the
 * memory cache, or from the file cache through a decoder chosen by the URL.
 */
#include "imaging/sprite.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include <boost/format.hpp>

#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "imaging/image_cache.h"
#include "imaging/room_holder.h"
#include "platform/os/ticks.h"
#include "store/local_store.h"

// Set by sprite_world::reset_params to the size of the latest resize.
point view_size;
bool animation_suspended = false;
sprite_world* default_sprite_world = nullptr;

namespace {

// Guards every call into the sprite compositor. Re-entrant.
std::recursive_mutex sprite_mutex;

std::function<std::int64_t()>& sprite_clock() {
    // Defaults to the platform tick count; set_sprite_clock replaces it, and a null clock restores
    // the default.
    static std::function<std::int64_t()> clock = [] { return tick_count(); };
    return clock;
}

// Matrix arguments pass as 16.16 fixed-point numbers.
double fixed(double v) {
    // Truncates toward zero to a multiple of 1/65536: 0.3 becomes 19660 / 65536, about 0.29999.
    return static_cast<double>(static_cast<std::int64_t>(v * 65536.0)) / 65536.0;
}

// Fills the text canvas and is then made the key colour, so only the drawn passes show.
const rgb_color text_background{0x0CCC, 0x0CCC, 0x0CCC};

}  // namespace

void set_sprite_clock(std::function<std::int64_t()> clock) {
    sprite_clock() = clock ? std::move(clock) : [] { return tick_count(); };
}

std::int64_t sprite_clock_ticks() {
    return sprite_clock()();
}

sprite::sprite(sprite_world* world) : frames_(std::make_shared<frame_list>()), world_(world) {
    // The world keeps a raw pointer, so the destructor must remove it again.
    if (world_) world_->add(this);
}

view_services& sprite::view() const {
    return world_ ? world_->view() : no_view();
}

sprite::~sprite() {
    // The sprite owns its listener and deletes it here.
    delete listener_;
    if (world_) world_->remove(this);
    dispose_qt_sprite();
}

media::sprite_scene* sprite::scene() const {
    return world_ ? world_->qt_world() : nullptr;
}

void sprite::set_listener(sprite_listener* listener) {
    listener_ = listener;
    if (listener_) listener_->set_target(this);
}

void sprite::mouse_down(point where) {
    if (listener_) listener_->on_mouse_down(where);
}
void sprite::mouse_drag(point where) {
    if (listener_) listener_->on_mouse_drag(where);
}
void sprite::mouse_up(point where) {
    if (listener_) listener_->on_mouse_up(where);
}
void sprite::set_hover(bool entered) {
    if (listener_) listener_->on_hover(entered);
}
void sprite::view_resized(point new_size, point size_change) {
    if (listener_) listener_->on_view_resized(new_size, size_change);
}

std::string sprite::tooltip() const {
    return listener_ ? listener_->tooltip() : std::string();
}

void sprite::clear_frames() {
    // The node is dropped before the frames it was made from are replaced.
    dispose_qt_sprite();
    frames_ = std::make_shared<frame_list>();
    current_frame_ = 0;
    animated_ = false;
}

void sprite::set_text(const std::string& text, const text_style& style, bool outline) {
    text_style s = style;
    // The outline reaches a pixel past the text on either side, and a glyph's ink may reach a pixel past
    // its advance (a closing W): the canvas has a pixel more on either side than the lines' area, which
    // the lines are placed in.
    std::unique_ptr<offscreen_image> canvas = s.new_canvas(text, 16, {4, 2}, text_background);
    {
        port_guard guard(*canvas);
        // A black outline from four shifted copies, then the text itself between them.
        const rgb_color black{0, 0, 0};
        // Black copies at the four corners of a 2 px square surround the text drawn at (1, 1) by
        // one pixel on each side.
        const text_pass outlined[] = {
            {black, {2, 2}}, {black, {2, 0}}, {black, {0, 2}}, {black, {0, 0}}, {s.colour, {1, 1}}};
        const std::span<const text_pass> passes(outlined);
        // Without the outline only the last pass runs, so the text stands at the same place either
        // way.
        s.draw_passes(text, canvas->size() - point(2, 0), outline ? passes : passes.last(1));
    }
    set_image(std::move(canvas));
    // Comes after set_image so that it applies to the new node; it also clears any highlight.
    set_key_color(text_background);
}

void sprite::set_image(std::unique_ptr<offscreen_image> image) {
    clear_frames();
    frames_->add(std::make_shared<sprite_image>(std::move(image)));
    current_frame_ = 0;
    animated_ = false;
    create_qt_sprite();
    if (has_key_colour_) apply_mode();
    if (listener_) listener_->on_image_changed();
}

void sprite::set_frames(std::shared_ptr<frame_list> frames) {
    clear_frames();
    // A null list becomes an empty one; with no frames no node is made, and the sprite shows
    // nothing.
    frames_ = frames ? std::move(frames) : std::make_shared<frame_list>();
    if (frames_->count() > 0) {
        current_frame_ = 0;
        // Only a list of more than one frame animates.
        animated_ = frames_->count() > 1;
        create_qt_sprite();
        if (has_key_colour_) apply_mode();
    }
    if (listener_) listener_->on_image_changed();
}

void sprite::set_frame(int index, bool animated) {
    current_frame_ = index;
    animated_ = animated;
    // Without a node or frames only the index is stored; create_qt_sprite later builds the node
    // from current_frame_.
    if (!qt_sprite_ || frames_->count() == 0) return;
    const auto frame = frames_->frame(index);
    std::lock_guard lock(sprite_mutex);
    scene()->set_image(qt_sprite_, frame->pixels());
}

point sprite::size() const {
    const auto frame = frames_->frame(current_frame_);
    // A missing frame gives a size of (0, 0).
    return frame ? frame->size() : point();
}

void sprite::set_position(point where) {
    position_ = where;
    update_matrix();
}

rect sprite::bounds() const {
    const point origin = position_ + offset_;
    const point s = size();
    return {origin.x, origin.y, origin.x + s.x, origin.y + s.y};
}

void sprite::set_rotation(float degrees) {
    rotation_ = degrees;
    update_matrix();
}

void sprite::set_scale(float scale) {
    scale_ = scale;
    update_matrix();
}

void sprite::update_matrix() {
    matrix_ = media::affine_matrix();
    const point s = size();
    // Scale and rotation turn about the sprite's centre, and the translation to position plus
    // offset comes last.
    const double cx = fixed(s.x / 2.0), cy = fixed(s.y / 2.0);
    if (scale_ != 1.0f) matrix_.scale(fixed(scale_), fixed(scale_), cx, cy);
    if (rotation_ != 0.0f) matrix_.rotate(fixed(rotation_), cx, cy);
    matrix_.translate(position_.x + offset_.x, position_.y + offset_.y);
    // The matrix is kept even without a node, because create_qt_sprite passes it to the new one.
    if (!qt_sprite_) return;
    std::lock_guard lock(sprite_mutex);
    scene()->set_matrix(qt_sprite_, matrix_);
}

void sprite::align(int flags, point extra) {
    const point s = size();
    const int w = s.x, h = s.y;
    int sw = 0, sh = 0;
    // Below a scale of 0.9, the offset allows for the shrink about the centre. Example: w 100 and
    // scale 0.5 give sw 50. With anchor_left alone the offset is 25 - 100 = -75, and the scaled
    // picture spans -50 to 0, so its right edge lands on the position.
    if (scale_ < 0.9f) {
        sw = static_cast<int>(static_cast<float>(w) * (1 - scale_));
        sh = static_cast<int>(static_cast<float>(h) * (1 - scale_));
    }
    auto place = [](bool first, bool second, int extent, int shrink) {
        // Both flags of an axis centre the sprite on it.
        if (first && second) return -extent / 2;
        if (first) return shrink / 2 - extent;
        if (second) return extent - shrink / 2;
        return -shrink / 2;
    };
    offset_.x = place(flags & anchor_left, flags & anchor_right, w, sw);
    offset_.y = place(flags & anchor_top, flags & anchor_bottom, h, sh);
    offset_ += extra;
}

void sprite::set_layer(int layer) {
    layer_ = layer;
    if (!qt_sprite_) return;
    std::lock_guard lock(sprite_mutex);
    scene()->set_layer(qt_sprite_, layer);
}

void sprite::set_visible(bool visible) {
    visible_ = visible;
    if (!qt_sprite_) return;
    std::lock_guard lock(sprite_mutex);
    scene()->set_visible(qt_sprite_, visible);
}

void sprite::set_key_color(const rgb_color& colour) {
    has_key_colour_ = true;
    key_colour_ = colour;
    highlighted_ = false;
    drawn_highlighted_ = false;
    apply_mode();
}

void sprite::set_highlight(bool highlighted) {
    highlighted_ = highlighted;
    drawn_highlighted_ = highlighted;
    apply_mode();
}

void sprite::apply_mode() {
    if (!qt_sprite_) return;
    // A key colour draws the sprite transparent, otherwise it is copied; a highlight switches to
    // subtract_pin or an inverted copy.
    std::int32_t mode = has_key_colour_ ? media::mode_transparent : media::mode_copy;
    if (drawn_highlighted_) mode = has_key_colour_ ? media::mode_subtract_pin : media::mode_inverted_copy;
    std::lock_guard lock(sprite_mutex);
    scene()->set_mode(qt_sprite_, mode, key_colour_);
}

void sprite::animate() {
    if (!animated_ || animation_suspended || frames_->count() == 0) return;
    // The frame comes from the sprite clock, and the node is touched only when the frame changes.
    const int i = frames_->frame_at_time(sprite_clock()());
    if (i != current_frame_) set_frame(i, true);
}

void sprite::invalidate() {
    if (!qt_sprite_) return;
    std::lock_guard lock(sprite_mutex);
    scene()->invalidate(qt_sprite_);
}

void sprite::dispose_qt_sprite() {
    if (!qt_sprite_) return;
    std::lock_guard lock(sprite_mutex);
    // Without a scene there is nothing to remove from, but the node pointer is still dropped.
    if (media::sprite_scene* s = scene()) s->remove(qt_sprite_);
    qt_sprite_ = nullptr;
}

void sprite::create_qt_sprite() {
    media::sprite_scene* s = scene();
    if (!s || frames_->count() == 0) return;
    const auto frame = frames_->frame(current_frame_);
    const media::pixel_buffer* pixels = frame->pixels();
    std::lock_guard lock(sprite_mutex);
    // The node starts with the stored matrix, visibility and layer, so setters called before it
    // existed take effect.
    qt_sprite_ = s->add(pixels, matrix_, visible_, layer_);
}

void sprite::recreate_qt_sprite() {
    dispose_qt_sprite();
    create_qt_sprite();
    // The mode is pushed again only when the sprite holds a key colour or a highlight.
    if (has_key_colour_ || drawn_highlighted_) apply_mode();
}

std::shared_ptr<callback> image_sprite::make_callback(const std::string& url, const std::string& cache_id) {
    return std::make_shared<bound_callback<image_sprite>>(
        this,
        [](image_sprite* target, const std::string& u, const std::string& id) {
            target->receive_data(u, id);
        },
        url, cache_id);
}

void image_sprite::request_image(const std::string& url, const std::string& cache_id) {
    // A memory-cache hit drops any pending request before showing the cached frames.
    if (auto cached = image_cache_lookup(url)) {
        drop_pending();
        set_frames(cached);
        return;
    }
    // An empty cache id uses the URL as the file-cache key.
    image_receiver::request_image(url, cache_id.empty() ? url : cache_id);
}

void image_sprite::receive_data(const std::string& url, const std::string& cache_id) {
    std::stringstream bytes;
    if (!file_cache_get(cache_id, bytes)) return;
    std::shared_ptr<frame_list> list;
    // The decoder is chosen by the first of ".gif", ".jpg" or ".tar" found in the URL; any other
    // URL leaves the list null and the sprite unchanged.
    if (url.find(".gif") != std::string::npos) {
        list = load_gif_image(bytes);
    } else if (url.find(".jpg") != std::string::npos) {
        list = load_jpeg_image(bytes);
    } else if (url.find(".tar") != std::string::npos) {
        list = load_frames_tar(bytes);
    }
    // A frame tar that could not be read leaves the sprite as it was and is not cached.
    if (!list) return;
    // The memory cache is keyed by the URL, not by the cache id.
    image_cache_insert(url, list);
    set_frames(list);
}

sprite_world::~sprite_world() {
    // Drops every node and the scene; the loop after it clears world_ so a later sprite destructor
    // skips remove.
    clear(true);
    // Sprites that outlive their world must not reach back into it.
    for (sprite* s : sprites_)
        s->world_ = nullptr;
}

void sprite_world::reset_params(media::graphics_port* port, point new_size, int depth) {
    const point old = size();
    view_size = new_size;
    // The hovered sprite hears that it is no longer hovered before the world forgets it: forgotten silently,
    // a button the resize moves from under the pointer stays lit until the pointer passes over it again.
    // The next hover tick lights whatever is under the pointer then.
    end_hover();
    // Drops every node, the scene and both images before new ones are built.
    clear(false);
    try {
        auto layer = std::make_unique<offscreen_image>();
        layer->create_blank(new_size, depth, {0, 0, 0});
        auto background = std::make_unique<offscreen_image>();
        background->create_blank(new_size, depth, {0, 0, 0});
        {
            std::lock_guard lock(sprite_mutex);
            // The scene draws into the pixmaps of the two images; moving the unique_ptrs into the
            // members keeps those objects, and so the pixmaps, in place.
            qt_world_ = std::make_unique<media::sprite_scene>(port, layer->pixmap(), background->pixmap());
            matrix_ = media::affine_matrix();
        }
        sprite_layer_ = std::move(layer);
        background_ = std::move(background);
        const point change = new_size - old;
        // Iterates over a copy, because resize handlers may add or remove sprites.
        for (sprite* s : std::vector<sprite*>(sprites_)) {
            s->recreate_qt_sprite();
            s->view_resized(new_size, change);
        }
        // Every box has followed its corner; those the smaller view pulled onto one another part again.
        if (this == default_sprite_world) settle_rooms(new_size);
    } catch (...) {
        report_error("sprite world: " + current_exception_text());
        std::lock_guard lock(sprite_mutex);
        // The nodes are disposed while qt_world_ still exists, so each can be removed from it
        // before the scene is reset.
        for (sprite* s : sprites_)
            s->dispose_qt_sprite();
        qt_world_.reset();
        sprite_layer_.reset();
        background_.reset();
    }
}

point sprite_world::size() const {
    // (0, 0) before the first reset and after a failed one.
    return background_ ? background_->size() : point();
}

void sprite_world::idle() {
    if (!qt_world_) return;
    std::lock_guard lock(sprite_mutex);
    qt_world_->idle();
}

void sprite_world::invalidate() {
    if (!qt_world_) return;
    std::lock_guard lock(sprite_mutex);
    qt_world_->invalidate_all();
}

void sprite_world::animate() {
    for (sprite* s : std::vector<sprite*>(sprites_))
        if (s->animated()) s->animate();
}

sprite* sprite_world::hit_test(point where) {
    if (!qt_world_) return nullptr;
    media::sprite_node* node;
    {
        std::lock_guard lock(sprite_mutex);
        // The lock covers only the compositor's hit test; matching the node to a sprite is a
        // linear scan.
        node = qt_world_->hit_test(where.x, where.y);
    }
    if (!node) return nullptr;
    for (sprite* s : sprites_)
        if (s->qt_sprite() == node) return s;
    return nullptr;
}

sprite* sprite_world::track_hover(point where) {
    hover_point_ = where;
    sprite* s = hit_test(where);
    // The old sprite hears false before the new one hears true; the same sprite hit again hears
    // true on each call.
    if (hovered_ && hovered_ != s) hovered_->set_hover(false);
    hovered_ = s;
    if (s) s->set_hover(true);
    return s;
}

void sprite_world::end_hover() {
    sprite* was = hovered_;
    // hovered_ is cleared before the handler runs, so the world no longer points at the sprite
    // while it reacts.
    hovered_ = nullptr;
    if (was) was->set_hover(false);
}

rect sprite_world::keep_clear_area() const {
    rect area;
    bool found = false;
    for (const sprite* s : sprites_) {
        if (!s->keeps_clear() || !s->visible()) continue;
        const rect b = s->bounds();
        if (b.size().x <= 0 || b.size().y <= 0) continue;
        // The union of the visible keep-clear sprites that have a picture; a default rect when
        // none qualifies.
        area = found ? area.join(b) : b;
        found = true;
    }
    return area;
}

std::vector<rect> sprite_world::kept_places() const {
    std::vector<rect> places;
    for (const sprite* s : sprites_) {
        const rect b = s->bounds();
        if (s->place_kept() && b.size().x > 0 && b.size().y > 0) places.push_back(b);
    }
    return places;
}

void sprite_world::add(sprite* s) {
    // The slot is recorded so that remove finds it without a search.
    s->world_index_ = sprites_.size();
    sprites_.push_back(s);
}

// The last sprite takes the removed one's place, so that a layer dropping thousands of icons stays linear.
void sprite_world::remove(sprite* s) {
    const std::size_t i = s->world_index_;
    // The check skips a sprite whose recorded slot does not hold it. Example: removing slot 2 of 5
    // moves the sprite in slot 4 to slot 2.
    if (i < sprites_.size() && sprites_[i] == s) {
        sprites_[i] = sprites_.back();
        sprites_[i]->world_index_ = i;
        sprites_.pop_back();
    }
    // Clears these pointers even when the sprite was not found, so neither dangles.
    if (hovered_ == s) hovered_ = nullptr;
    if (pressed_ == s) pressed_ = nullptr;
}

void sprite_world::clear(bool keep_world) {
    log_line((boost::format("clearing %1% sprites") % sprites_.size()).str());
    for (sprite* s : sprites_)
        s->dispose_qt_sprite();
    // Nodes are disposed before the scene goes, and hover and press state are dropped with them.
    hovered_ = pressed_ = nullptr;
    // The compositor draws into the two images, so it never outlives them, whatever keep_world says.
    (void)keep_world;
    {
        std::lock_guard lock(sprite_mutex);
        qt_world_.reset();
    }
    sprite_layer_.reset();
    background_.reset();
}
