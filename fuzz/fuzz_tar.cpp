// Walks arbitrary bytes as a tar archive through both readers and the archive helpers.
#include "foundation/stream_source.h"
#include "foundation/tar.h"
#include "platform/media/media_handle.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    media_handle handle;
    // The same bytes go to the handle reader here and to the stream reader below, whose results
    // must agree.
    handle.take(media_block(data, data + size));

    std::vector<std::int64_t> sizes;
    tar_header by_handle;
    std::vector<char> entry;
    while (by_handle.read_next(handle)) {
        // Each accepted header needs a non-negative size and a name of at most 100 bytes.
        if (by_handle.size() < 0 || by_handle.name().size() > 100) __builtin_trap();
        // A header that was accepted promises that its data lies inside the archive.
        entry.resize(static_cast<std::size_t>(by_handle.size()));
        if (!handle.read(entry.data(), static_cast<std::size_t>(by_handle.offset()), entry.size()))
            __builtin_trap();
        // Sizes are kept in order so the stream reader's entries can be compared one by one.
        sizes.push_back(by_handle.size());
    }

    std::istringstream in(bytes);
    tar_header by_stream;
    std::size_t count = 0;
    while (by_stream.read(in)) {
        // The stream reader must yield the same entries with the same sizes in the same order, and
        // then stop with the same error.
        if (count >= sizes.size() || sizes[count] != by_stream.size()) __builtin_trap();
        ++count;
    }
    if (count != sizes.size() || by_stream.error() != by_handle.error()) __builtin_trap();

    memory_source source(bytes);
    tar_archive archive(source);
    // Every entry the archive lists must be present.
    for (const auto& e : archive.entries())
        if (!e) __builtin_trap();
    // A lookup and an octal parse of the whole input only have to return without crashing.
    archive.find("a");
    tar_header::parse_octal(bytes);
    return 0;
}
