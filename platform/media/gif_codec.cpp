// GIF decoding with giflib: the first picture for a plain decode, or every frame composed onto the canvas
// with its delay for animations.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "platform/media/codec_rows.h"

namespace media::detail {

namespace {

// Read cursor over the caller's bytes, handed to giflib as UserData; it must outlive the open
// handle.
struct memory_source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

// Hands out at most `length` bytes and fewer near the end, returning 0 once the data is used up.
// Because n never exceeds what is left, position never passes size. A negative length is treated
// as 0.
int read_memory(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<memory_source*>(gif->UserData);
    const std::size_t left = source->size - source->position;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

// Owns the giflib handle. The handle points at the member source_, so copying is deleted: a copy
// would share the handle but read through the original's cursor. The open error code is dropped,
// and a null get() is the only sign of failure.
class gif_file {
  public:
    gif_file(const std::uint8_t* data, std::size_t size) : source_{data, size, 0} {
        int error = 0;
        gif_ = DGifOpen(&source_, read_memory, &error);
    }
    ~gif_file() {
        int error = 0;
        if (gif_) DGifCloseFile(gif_, &error);
    }
    gif_file(const gif_file&) = delete;
    gif_file& operator=(const gif_file&) = delete;
    GifFileType* get() const { return gif_; }

  private:
    memory_source source_;
    GifFileType* gif_ = nullptr;
};

// One image of the file: its place on the canvas, its pixel indices and what the control block said.
struct gif_image {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    palette_entry palette[256];
    int palette_size = 0;
    // -1 can never equal a byte index, so by default no pixel is skipped as transparent.
    int transparent = -1;
    int disposal = DISPOSAL_UNSPECIFIED;
    int delay = 0;
};

enum class step { image, end, error };

// Reads records up to and including the next image.
step read_next_image(GifFileType* gif, gif_image& out, long long max_pixels) {
    // The control block is local to each call, so a graphics control extension applies only to the
    // next image; without one, the defaults set here are used.
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return step::error;
        if (type == TERMINATE_RECORD_TYPE) return step::end;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return step::error;
            // block[0] is the sub-block length; fewer than 4 bytes cannot hold a control block, so
            // it is ignored.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                DGifExtensionToGCB(block[0], block + 1, &control);
            // Drains the remaining sub-blocks until giflib reports none (null), so the next record
            // type is read from the right place.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return step::error;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return step::error;
        const GifImageDesc& desc = gif->Image;
        // Checks the cap before the indices below are allocated at width times height.
        if (!size_allowed(desc.Width, desc.Height, max_pixels)) return step::error;
        out.left = desc.Left, out.top = desc.Top, out.width = desc.Width, out.height = desc.Height;
        // A local colour map overrides the global one. With neither, palette_size is 0 and every
        // pixel later draws as black.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        out.palette_size = map ? std::min(map->ColorCount, 256) : 0;
        for (int i = 0; i < out.palette_size; ++i)
            out.palette[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
        out.transparent = control.TransparentColor;
        out.disposal = control.DisposalMode;
        out.delay = control.DelayTime;
        out.indices.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
        // GIF four-pass interlace: each pass writes its rows at their real positions, so indices
        // ends up top to bottom. For a height of 5, rows arrive in the order 0, 4, 2, 1, 3.
        static const int interlaced_start[] = {0, 4, 2, 1}, interlaced_step[] = {8, 8, 4, 2};
        if (desc.Interlace) {
            for (int pass = 0; pass < 4; ++pass)
                for (int y = interlaced_start[pass]; y < out.height; y += interlaced_step[pass])
                    if (DGifGetLine(gif,
                                    out.indices.data() +
                                        static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width),
                                    out.width) == GIF_ERROR)
                        return step::error;
        } else {
            for (int y = 0; y < out.height; ++y)
                if (DGifGetLine(gif,
                                out.indices.data() +
                                    static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width),
                                out.width) == GIF_ERROR)
                    return step::error;
        }
        return step::image;
    }
}

// Draws an image's opaque pixels onto a 32-bit canvas, clipped to it.
void draw_on_canvas(const gif_image& image, pixel_buffer& canvas) {
    // Clips pixel by pixel, so an image lying partly off the canvas still draws its visible part.
    for (int y = 0; y < image.height; ++y) {
        const int cy = image.top + y;
        if (cy < 0 || cy >= canvas.height()) continue;
        const std::uint8_t* src =
            image.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        std::uint8_t* out = canvas.row(cy);
        for (int x = 0; x < image.width; ++x) {
            const int cx = image.left + x;
            if (cx < 0 || cx >= canvas.width()) continue;
            const int index = src[x];
            // Transparent pixels leave whatever the earlier frames put on the canvas.
            if (index == image.transparent) continue;
            // An index beyond the palette draws opaque black rather than reading past
            // palette_size.
            palette_entry c = index < image.palette_size ? image.palette[index] : palette_entry{};
            const std::uint32_t v = pack_argb(255, c.r, c.g, c.b);
            std::memcpy(out + 4 * cx, &v, 4);
        }
    }
}

// Sets the image's rectangle, clipped to the canvas, to zero bytes. This is the start the next
// frame gets for background disposal.
void clear_on_canvas(const gif_image& image, pixel_buffer& canvas) {
    for (int y = std::max(image.top, 0); y < std::min(image.top + image.height, canvas.height()); ++y) {
        const int x0 = std::max(image.left, 0), x1 = std::min(image.left + image.width, canvas.width());
        if (x1 > x0) std::memset(canvas.row(y) + 4 * x0, 0, 4 * static_cast<std::size_t>(x1 - x0));
    }
}

}  // namespace

bool decode_gif(const std::uint8_t* data, std::size_t size, const decode_options& options,
                const target_provider& provider, image_info* describe_only) {
    gif_file file(data, size);
    GifFileType* gif = file.get();
    if (!gif) return false;
    // The logical screen size is reported as 8-bit indexed, read from the header before any image
    // is decoded.
    image_info declared{gif->SWidth, gif->SHeight, 8};
    if (describe_only) {
        *describe_only = declared;
        return true;
    }
    if (!size_allowed(declared.width, declared.height, options.max_pixels)) return false;
    gif_image first;
    // The first image is read before a target is requested, so a broken file never asks the
    // provider for a buffer.
    if (read_next_image(gif, first, options.max_pixels) != step::image) return false;
    pixel_buffer* target = obtain_target(declared, options, provider);
    if (!target) return false;
    // The first picture on the background colour, its transparent pixels showing the background.
    const int background = gif->SBackGroundColor;
    // Each canvas row is built as indices over the screen width: background first, then the first
    // image's opaque pixels at their offset.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(declared.width));
    // Both the table and the row conversion use the first image's palette, so the background index
    // is looked up in that palette too.
    prepare_table(row_kind::indexed, first.palette, first.palette_size, *target);
    for (int y = 0; y < declared.height; ++y) {
        std::fill(line.begin(), line.end(), static_cast<std::uint8_t>(background));
        const int iy = y - first.top;
        if (iy >= 0 && iy < first.height) {
            const std::uint8_t* src =
                first.indices.data() + static_cast<std::size_t>(iy) * static_cast<std::size_t>(first.width);
            for (int x = 0; x < first.width; ++x) {
                const int cx = first.left + x;
                if (cx >= 0 && cx < declared.width && src[x] != first.transparent)
                    line[static_cast<std::size_t>(cx)] = src[x];
            }
        }
        convert_row(row_kind::indexed, line.data(), declared.width, first.palette, first.palette_size,
                    *target, y);
    }
    return true;
}

}  // namespace media::detail

namespace media {

// The canvas persists across frames, and each output frame is a full 32-bit snapshot of it. A file
// with no images returns true with out unchanged. On failure, frames already pushed stay in out.
bool decode_gif_frames(const std::uint8_t* data, std::size_t size, long long max_pixels,
                       std::vector<gif_frame>& out) {
    using namespace detail;
    if (!data || size == 0) return false;
    gif_file file(data, size);
    GifFileType* gif = file.get();
    if (!gif || !size_allowed(gif->SWidth, gif->SHeight, max_pixels)) return false;
    pixel_buffer canvas;
    if (!canvas.create(gif->SWidth, gif->SHeight, 32)) return false;
    // Example: a 100 by 100 screen with max_pixels 50000 allows five frames; the sixth brings
    // total to 60000 and fails.
    const long long frame_pixels = static_cast<long long>(gif->SWidth) * gif->SHeight;
    long long total = 0;
    pixel_buffer saved;
    for (;;) {
        gif_image image;
        const step s = read_next_image(gif, image, max_pixels);
        if (s == step::end) return true;
        if (s == step::error) return false;
        // Every frame is a whole canvas, so the frames together are held to the same cap.
        total += frame_pixels;
        if (total > max_pixels) return false;
        // Saved before drawing, so the restore below undoes exactly this frame.
        if (image.disposal == DISPOSE_PREVIOUS) {
            if (!saved.create(canvas.width(), canvas.height(), 32)) return false;
            std::memcpy(
                saved.pixels(), canvas.pixels(),
                static_cast<std::size_t>(canvas.row_bytes()) * static_cast<std::size_t>(canvas.height()));
        }
        draw_on_canvas(image, canvas);
        // The snapshot is taken before disposal, so disposal only changes the canvas the next
        // frame starts from.
        auto frame = std::make_shared<pixel_buffer>();
        if (!frame->create(canvas.width(), canvas.height(), 32)) return false;
        std::memcpy(frame->pixels(), canvas.pixels(),
                    static_cast<std::size_t>(canvas.row_bytes()) * static_cast<std::size_t>(canvas.height()));
        out.push_back({frame, image.delay});
        if (image.disposal == DISPOSE_BACKGROUND) {
            clear_on_canvas(image, canvas);
        } else if (image.disposal == DISPOSE_PREVIOUS) {
            // Swapping reuses both buffers instead of copying back. saved then holds the discarded
            // canvas until the next save overwrites it.
            canvas.swap(saved);
        }
    }
}

}  // namespace media
