// The image cache: pictures shown by sprites, decoded once per URL into shared frame lists and kept until
// the engine shuts down; and the decoders of JPEG, GIF and frame-tar resources.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include "imaging/sprite_image.h"

// UI thread only; no lock.
std::shared_ptr<frame_list> image_cache_lookup(const std::string& url);
// Keeps an entry already present under the URL.
void image_cache_insert(const std::string& url, std::shared_ptr<frame_list> frames);
void image_cache_clear();

// One frame holding the JPEG bytes.
std::shared_ptr<frame_list> load_jpeg_image(std::istream& in);
// Every frame of a GIF, its period from the first frame's delay; never throws. A damaged GIF gives the
// frames read before the damage, possibly none.
std::shared_ptr<frame_list> load_gif_image(std::istream& in);
// The frames of a tar archive in archive order, with the period of its frame_time_N entry. A damaged
// archive or a frame-time entry that is not a positive number gives null.
std::shared_ptr<frame_list> load_frames_tar(std::istream& in);

// The bytes the file cache holds under the id, in the handle; false when it holds none.
bool file_cache_handle(const std::string& id, media_handle& out);

// The text after the last "." (a.b.png gives png); for a name holding ".bz2", the extension before its
// last ".bz2" (tile.jpg.bz2 gives jpg); empty when there is none.
std::string file_extension(const std::string& name);
