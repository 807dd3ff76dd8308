// Sprites: retained pictures over the globe view with frames, position, scale, rotation, layer and
// visibility, kept in the view's sprite world, which composites them over the rendered globe, hit-tests
// the cursor against them and animates the ones with several frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/sprite_listener.h"
#include "imaging/image_receiver.h"
#include "imaging/offscreen_image.h"
#include "imaging/sprite_image.h"
#include "imaging/text_style.h"
#include "imaging/view_services.h"
#include "platform/media/sprite_scene.h"

class sprite_world;

// The size given to the last sprite_world::reset_params.
extern point view_size;
// Set by the view while the globe is dragged: no sprite changes frame.
extern bool animation_suspended;
// The sprite world of the globe view, for controls made without one at hand; null without a view.
extern sprite_world* default_sprite_world;

// The clock that animations follow, in ticks of 1/60 s; replaceable for tests.
void set_sprite_clock(std::function<std::int64_t()> clock);
// The animation clock's current tick.
std::int64_t sprite_clock_ticks();

class sprite {
  public:
    explicit sprite(sprite_world* world);
    virtual ~sprite();
    sprite(const sprite&) = delete;
    sprite& operator=(const sprite&) = delete;

    // A text drawn on a transparent grey canvas, over a one-pixel black border when outline is set.
    virtual void set_text(const std::string& text, const text_style& style, bool outline);
    // Takes the image as the sprite's only frame.
    virtual void set_image(std::unique_ptr<offscreen_image> image);
    virtual void set_frames(std::shared_ptr<frame_list> frames);
    virtual void mouse_down(point where);
    virtual void mouse_drag(point where);
    virtual void mouse_up(point where);
    virtual void set_hover(bool entered);
    virtual void set_highlight(bool highlighted);
    virtual void animate();
    virtual void set_scale(float scale);
    virtual void view_resized(point new_size, point size_change);

    // The sprite owns the listener; one stored earlier is not deleted.
    void set_listener(sprite_listener* listener);
    sprite_listener* listener() const { return listener_; }

    void set_frame(int index, bool animated);
    // Only store the flags; the hover handling and the world's animation read them. A button shows its
    // hover with a frame of its own, never with the drawing mode of set_highlight.
    void set_highlighted(bool highlighted) { highlighted_ = highlighted; }
    void set_animated(bool animated) { animated_ = animated; }
    // No frames: the compositor's sprite goes, and the size becomes (0, 0).
    void clear_frames();
    point size() const;
    void set_position(point where);
    void set_rotation(float degrees);
    point position() const { return position_; }
    point base_position() const { return position_ - offset_; }
    // Sets the offset from the anchor flags and the extra point; callers follow with set_position.
    void align(int flags, point extra);
    void set_layer(int layer);
    void set_visible(bool visible);
    void set_key_color(const rgb_color& colour);
    // Panels the program places keep off the sprites so marked while they are shown (the tool bar's).
    void set_keep_clear(bool keep) { keep_clear_ = keep; }
    bool keeps_clear() const { return keep_clear_; }
    // Panels keep off the place of a sprite so marked also while it is hidden: the download progress bar
    // comes and goes with the downloads, and a panel placed while it was away would sit against it.
    void set_place_kept(bool kept) { place_kept_ = kept; }
    bool place_kept() const { return place_kept_; }
    // Where the sprite's picture lies in the view.
    rect bounds() const;
    std::string tooltip() const;
    void invalidate();
    void dispose_qt_sprite();
    // Makes the compositor's sprite again (after a world change), then re-applies the key colour.
    void recreate_qt_sprite();

    point offset() const { return offset_; }
    const std::shared_ptr<frame_list>& frames() const { return frames_; }
    sprite_world* world() const { return world_; }
    // The services of the view its world belongs to; a sprite without a world drives no view.
    view_services& view() const;
    media::sprite_node* qt_sprite() const { return qt_sprite_; }
    const media::affine_matrix& matrix() const { return matrix_; }
    bool visible() const { return visible_; }
    bool highlighted() const { return highlighted_; }
    bool animated() const { return animated_; }
    bool has_key_color() const { return has_key_colour_; }
    const rgb_color& key_color() const { return key_colour_; }
    int current_frame() const { return current_frame_; }
    int layer() const { return layer_; }
    float rotation() const { return rotation_; }
    float scale() const { return scale_; }

  protected:
    friend class sprite_world;

    void create_qt_sprite();
    void update_matrix();
    void apply_mode();
    media::sprite_scene* scene() const;

    point offset_;
    std::shared_ptr<frame_list> frames_;
    sprite_world* world_;
    media::sprite_node* qt_sprite_ = nullptr;
    media::affine_matrix matrix_;
    sprite_listener* listener_ = nullptr;
    rgb_color key_colour_;
    bool visible_ = true;
    bool highlighted_ = false;
    bool drawn_highlighted_ = false;  // set_highlight's drawing mode, which a new compositor sprite takes
    bool animated_ = true;
    bool has_key_colour_ = false;
    bool keep_clear_ = false;
    bool place_kept_ = false;
    int current_frame_ = 0;
    int layer_ = 100;
    float rotation_ = 0;
    float scale_ = 1.0f;
    point position_;
    std::size_t world_index_ = 0;  // its place in the world's list
};

// A sprite that fetches its picture by URL through the image cache and the file cache.
class image_sprite : public sprite, public image_receiver {
  public:
    explicit image_sprite(sprite_world* world) : sprite(world) {}
    std::shared_ptr<callback> make_callback(const std::string& url, const std::string& cache_id) override;
    // A cached list is shown at once; otherwise the picture is fetched (under the URL when the cache id is
    // empty).
    void request_image(const std::string& url, const std::string& cache_id) override;
    // Decodes the stored bytes by the URL's kind (".gif", ".jpg", ".tar"), caches the list and shows it.
    void receive_data(const std::string& url, const std::string& cache_id) override;
};

class sprite_world {
  public:
    // A world over no view: its controls project nothing and switch nothing.
    sprite_world() : sprite_world(no_view()) {}
    // The world of a view, whose services its controls drive.
    explicit sprite_world(view_services& view) : view_(&view) {}
    ~sprite_world();
    sprite_world(const sprite_world&) = delete;
    sprite_world& operator=(const sprite_world&) = delete;

    // (Re)creates the layer and background images and the compositor for a view of the size, drawing
    // into the window's port (which may be null). Failures leave the world without a compositor until the
    // next call.
    void reset_params(media::graphics_port* port, point size, int depth);
    point size() const;
    // Draws what changed.
    void idle();
    // The next idle redraws everything.
    void invalidate();
    void animate();
    sprite* hit_test(point where);
    sprite* track_hover(point where);
    // Where the pointer was at the last track_hover.
    point hover_point() const { return hover_point_; }
    // The pointer has left the view: the hovered sprite, if any, hears that it is no longer hovered.
    void end_hover();
    // The smallest rectangle around the shown sprites that panels keep off; empty when there is none.
    rect keep_clear_area() const;
    // The place of each sprite whose place is kept, shown or hidden, that has a picture.
    std::vector<rect> kept_places() const;
    void add(sprite* s);
    void remove(sprite* s);
    void clear(bool keep_world);

    // What the controls made in this world drive in its view.
    view_services& view() const { return *view_; }
    media::sprite_scene* qt_world() const { return qt_world_.get(); }
    // The globe is drawn into the background; the layer holds the composed frame.
    offscreen_image* background() const { return background_.get(); }
    offscreen_image* sprite_layer() const { return sprite_layer_.get(); }
    const std::vector<sprite*>& sprites() const { return sprites_; }
    sprite* hovered() const { return hovered_; }
    sprite* pressed() const { return pressed_; }
    void set_pressed(sprite* s) { pressed_ = s; }

  private:
    view_services* view_;
    std::unique_ptr<media::sprite_scene> qt_world_;
    media::affine_matrix matrix_;
    std::unique_ptr<offscreen_image> sprite_layer_;
    std::unique_ptr<offscreen_image> background_;
    std::vector<sprite*> sprites_;
    sprite* hovered_ = nullptr;
    sprite* pressed_ = nullptr;
    point hover_point_;
};
