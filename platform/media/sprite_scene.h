// The sprite compositor: pictures placed by an affine matrix, layered, shown or hidden, drawn in their
// graphics mode over a background into a sprite layer and from there into a window's port; only the area
// that changed is redrawn.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/graphics_port.h"
#include "platform/media/pixel_buffer.h"

namespace media {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct affine_matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // Each adds a transformation applied after the ones already in the matrix.
    void scale(double sx, double sy, double about_x, double about_y);
    // Clockwise on the screen (y grows downwards) for positive degrees.
    void rotate(double degrees, double about_x, double about_y);
    void translate(double dx, double dy);
    // False when the matrix cannot be inverted (a zero scale).
    bool invert(affine_matrix& out) const;
};

// How a sprite's pixels meet what lies under them.
enum graphics_mode : std::int32_t {
    mode_copy = 0,
    mode_inverted_copy = 4,  // each channel inverted
    mode_subtract_pin = 35,  // destination minus source, not below the operation colour
    mode_transparent = 36,   // pixels of the operation colour are not drawn
};

class sprite_scene;

// One picture in a scene. The scene owns it; the picture it shows belongs to the caller and must outlive
// the node or be replaced first.
class sprite_node {
  public:
    const pixel_buffer* image() const { return image_; }
    const affine_matrix& matrix() const { return matrix_; }
    bool visible() const { return visible_; }
    int layer() const { return layer_; }
    std::int32_t mode() const { return mode_; }
    const rgb_color& operation_color() const { return op_color_; }
    // The area the node covers on the scene, empty without a picture.
    pixel_rect bounds() const { return bounds_; }
    // Whether the scene point lies on the node's transformed picture.
    bool covers(double x, double y) const;

  private:
    friend class sprite_scene;
    // Kept with the picture and the matrix, so that drawing and hit tests need not transform corners.
    void update_bounds();

    const pixel_buffer* image_ = nullptr;
    pixel_rect bounds_;
    affine_matrix matrix_;
    bool visible_ = true;
    int layer_ = 0;
    std::int32_t mode_ = mode_copy;
    rgb_color op_color_;
    std::uint64_t order_ = 0;
    std::size_t index_ = 0;  // its place in the scene's list of nodes
};

class sprite_scene {
  public:
    // The layer and the background must be the same size; the destination may be null (nothing is shown,
    // the composed frame stays in the layer).
    sprite_scene(graphics_port* destination, pixel_buffer* layer, pixel_buffer* background);
    sprite_scene(const sprite_scene&) = delete;
    sprite_scene& operator=(const sprite_scene&) = delete;

    sprite_node* add(const pixel_buffer* image, const affine_matrix& matrix, bool visible, int layer);
    void remove(sprite_node* node);

    void set_image(sprite_node* node, const pixel_buffer* image);
    void set_matrix(sprite_node* node, const affine_matrix& matrix);
    void set_visible(sprite_node* node, bool visible);
    void set_layer(sprite_node* node, int layer);
    void set_mode(sprite_node* node, std::int32_t mode, const rgb_color& operation_color);
    // Marks the node's area for redrawing.
    void invalidate(sprite_node* node);

    // Marks an area (clipped to the scene) for redrawing at the next idle.
    void invalidate(const pixel_rect& area);
    void invalidate_all();
    // Redraws what changed: background, then the sprites from the back to the front, then the area is
    // copied to the destination, whose owner is told. Returns the redrawn area.
    pixel_rect idle();

    // The front-most visible node whose picture lies under the point, or null. Lower layers are in front;
    // in one layer the node added later is in front.
    sprite_node* hit_test(int x, int y) const;

    const pixel_buffer& composed() const { return *layer_; }
    std::size_t count() const { return nodes_.size(); }

  private:
    void draw_node(const sprite_node& node, const pixel_rect& clip);
    // Moved or scaled pictures over a 16-bit layer, in integer steps.
    void draw_axis_aligned(const sprite_node& node, const affine_matrix& inverse, const pixel_rect& area);
    void mark(const sprite_node& node);
    // Every node from the back to the front, sorted again only after a node came, went or changed layer.
    const std::vector<sprite_node*>& back_to_front() const;

    graphics_port* destination_;
    pixel_buffer* layer_;
    pixel_buffer* background_;
    std::vector<std::unique_ptr<sprite_node>> nodes_;
    mutable std::vector<sprite_node*> order_;
    mutable bool order_stale_ = false;
    std::vector<int> columns_;  // source column of each destination column, -1 outside the picture
    pixel_rect dirty_;
    std::uint64_t next_order_ = 0;
};

}  // namespace media
