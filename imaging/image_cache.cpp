/*
 * Keeps decoded frame lists by URL and turns JPEG, GIF and tar-archive streams into frame lists.
 * The cache is a process-wide map that is filled only by explicit inserts. Each loader first reads
 * the whole stream into a handle. The JPEG loader wraps it as one frame. The GIF loader decodes it
 * into raw 32-bit frames, with a period taken from the first frame's delay. The tar loader turns
 * each regular file into a frame and reads the period from a tagged file name.
 */
#include "imaging/image_cache.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

#include "foundation/error_sink.h"
#include "foundation/tar.h"
#include "platform/media/image_codec.h"
#include "store/local_store.h"

namespace {

std::map<std::string, std::shared_ptr<frame_list>>& cache() {
    static std::map<std::string, std::shared_ptr<frame_list>> entries;
    return entries;
}

// Reads the whole stream into a handle; false when the stream can't be read.
bool read_all(std::istream& in, media_handle& out) {
    try {
        out.read_stream(in);
        // A read that stops at the end of the stream still counts; only a stream error fails.
        return !in.bad();
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::shared_ptr<frame_list> image_cache_lookup(const std::string& url) {
    auto it = cache().find(url);
    return it == cache().end() ? nullptr : it->second;
}

void image_cache_insert(const std::string& url, std::shared_ptr<frame_list> frames) {
    // emplace leaves an existing entry in place, so inserting a URL twice keeps the first list.
    cache().emplace(url, std::move(frames));
}

void image_cache_clear() {
    cache().clear();
}

bool file_cache_handle(const std::string& id, media_handle& out) {
    std::stringstream bytes;
    // False both when the store has no entry and when its bytes cannot be read.
    return file_cache_get(id, bytes) && read_all(bytes, out);
}

std::string file_extension(const std::string& name) {
    return media::extension_of(name);
}

std::shared_ptr<frame_list> load_jpeg_image(std::istream& in) {
    auto list = std::make_shared<frame_list>();
    media_handle bytes;
    // An unreadable stream gives an empty list rather than null, unlike the tar loader.
    if (!read_all(in, bytes)) return list;
    bytes.lock();
    list->add(std::make_shared<sprite_image>(bytes, file_extension(".jpg")));
    return list;
}

std::shared_ptr<frame_list> load_gif_image(std::istream& in) {
    auto list = std::make_shared<frame_list>();
    try {
        // The lock is held through decoding and frame building; it is the same mutex the label
        // drawing holds.
        std::lock_guard lock(image_mutex);
        media_handle bytes;
        if (!read_all(in, bytes)) return list;
        bytes.lock();
        std::vector<media::gif_frame> frames;
        media::decode_gif_frames(bytes.data(), bytes.size(), max_image_pixels(), frames);
        // GIF delays are hundredths of a second; the list counts clock ticks of 1/60 s.
        if (!frames.empty() && frames.front().delay_centiseconds > 0)
            list->set_period(std::max(1, frames.front().delay_centiseconds * 60 / 100));
        for (const auto& f : frames) {
            const media::pixel_buffer& p = *f.pixels;
            // Four bytes per pixel; each row is copied from p.row(y) into a tightly packed buffer,
            // width times 4 bytes apart.
            media_handle data(static_cast<std::size_t>(p.width()) * 4 * static_cast<std::size_t>(p.height()));
            for (int y = 0; y < p.height(); ++y)
                std::memcpy(
                    data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width()) * 4,
                    p.row(y), static_cast<std::size_t>(p.width()) * 4);
            media_handle description;
            write_description(description, {four_cc("raw "), p.width(), p.height(), 32});
            list->add(std::make_shared<sprite_image>(data, description));
        }
    } catch (...) {
        // The frames made so far are kept.
        report_warning("GIF frames: " + current_exception_text());
    }
    return list;
}

std::shared_ptr<frame_list> load_frames_tar(std::istream& in) {
    static const std::string time_tag = "frame_time_";
    try {
        media_handle archive;
        if (!read_all(in, archive)) return nullptr;
        archive.lock();
        auto list = std::make_shared<frame_list>();
        tar_header header;
        while (header.read_next(archive)) {
            if (header.type() != tar_header::regular_file) continue;
            const std::string name = header.name();
            if (name.empty()) continue;
            const auto tag = name.find(time_tag);
            if (tag != std::string::npos) {
                // frame_time_25.txt: the digits after the tag, without the last four characters of the name.
                const std::size_t start = tag + time_tag.size();
                // A name too short for the four trailing characters rejects the whole archive.
                if (name.size() < start + 4) return nullptr;
                // For "frame_time_25.txt" the start is 11 and the size 17, so digits is "25" and
                // the period becomes 25 ticks.
                const std::string digits = name.substr(start, name.size() - 4 - start);
                int ticks = 0;
                const auto [end, error] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), ticks);
                // Empty digits, trailing characters or a non-positive period reject the whole
                // archive, not just this entry.
                if (error != std::errc() || end != digits.data() + digits.size() || ticks <= 0)
                    return nullptr;
                // A later time file overrides an earlier one.
                list->set_period(ticks);
                continue;
            }
            // Empty files add no frame, and neither do entries that are not regular files.
            if (header.size() <= 0) continue;
            const auto dot = name.rfind('.');
            // The format is the lower-cased text after the last dot, or empty when there is no
            // dot.
            const std::string format = dot == std::string::npos ? std::string() : lower(name.substr(dot + 1));
            media_handle copy(static_cast<std::size_t>(header.size()));
            // Copies the entry's bytes out of the archive; a failed read rejects the whole list.
            if (!archive.read(copy.data(), static_cast<std::size_t>(header.offset()),
                              static_cast<std::size_t>(header.size())))
                return nullptr;
            list->add(std::make_shared<sprite_image>(copy, format));
        }
        // A header error after the loop rejects the frames read so far.
        if (!header.error().empty()) return nullptr;
        return list;
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return nullptr;
    }
}
