/*
 * Checks that row_splitter hands its callback half-open [first, last) ranges that together cover
 * every index exactly once, for several thread counts and sizes. It also checks that an exception
 * thrown inside one range reaches the caller of run and leaves the splitter usable. The last test
 * samples and composes a frame through splitters of 1, 3 and 8 threads and requires identical
 * pixels, using a lookup node whose answers depend only on its input.
 */
#include "engine/row_splitter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "engine/compositor.h"
#include "engine/globe_camera.h"
#include "engine/sample_grid.h"

namespace {

TEST(row_splitter, covers_every_row_once) {
    for (int threads : {1, 2, 5}) {
        row_splitter splitter(threads);
        EXPECT_EQ(splitter.thread_count(), threads);
        for (int count : {0, 1, 7, 1000}) {
            // Atomic counters, because ranges may run on different threads at once; a count of 0
            // gives an empty vector, so any call that touched an index would go out of range.
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
            splitter.run(count, [&](int first, int last) {
                for (int i = first; i < last; ++i)
                    seen[static_cast<std::size_t>(i)]++;
            });
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << threads << " " << count << " " << i;
        }
    }
}

TEST(row_splitter, rethrows_the_first_failure) {
    row_splitter splitter(4);
    EXPECT_THROW(splitter.run(100,
                              [](int first, int) {
                                  // Only the range starting at 0 throws, so exactly one failure
                                  // happens however the rows are split, and EXPECT_THROW needs run
                                  // to rethrow it on the calling thread.
                                  if (first == 0) throw std::runtime_error("row failed");
                              }),
                 std::runtime_error);
    // Still usable afterwards.
    std::atomic<int> rows = 0;
    splitter.run(50, [&](int first, int last) { rows += last - first; });
    EXPECT_EQ(rows, 50);
}

class coded_node final : public lookup_node {
  public:
    coded_node() : lookup_node(nullptr) {}
    std::uint16_t lookup16(std::int32_t x) const override {
        // Deterministic: x times 7919 wraps in 32 bits, then is shifted right by 3 and cut to 16
        // bits; x = 1 gives 7919 >> 3 = 989.
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(x) * 7919u >> 3);
    }
};

// Sampling and composing give the same frame whatever the number of threads.
TEST(row_splitter, frames_do_not_depend_on_thread_count) {
    static coded_node node;
    // Surface rows, then star rows, then the empty row.
    std::vector<span_row> rows(fine_rows + star_rows + 1);
    // Only the surface rows get the node; the star rows and the last row keep span_row's default
    // base_node.
    for (int y = 0; y < fine_rows; y += 1)
        rows[static_cast<std::size_t>(y)].base_node = &node;
    std::array<const lookup_node*, frame_rows> frame_nodes;
    frame_nodes.fill(&node);
    std::vector<float3> normals(fine_rows);
    for (int y = 0; y < fine_rows; ++y)
        normals[static_cast<std::size_t>(y)] =
            row_sun_normal(fine_row_latitude(y), float3{0.6f, 0.48f, 0.64f});
    const row_layers layers{frame_nodes.data(), frame_nodes.data(), normals.data()};
    globe_camera camera;
    camera.set(173, 91, 0.4, 300, 1);
    std::vector<std::vector<std::uint16_t>> frames;
    for (int threads : {1, 3, 8}) {
        row_splitter splitter(threads);
        // A fresh grid for each thread count, so nothing from an earlier pass carries into the
        // comparison.
        sample_grid grid;
        grid.resize(173, 91, 1);
        sample_pass(camera, row_tables{rows.data(), 0, fine_rows, fine_rows + star_rows, &layers}, true, grid,
                    &splitter);
        std::vector<std::uint16_t> frame(173 * 91);
        // The row stride is 173 * 2 bytes: one 16-bit word for each of the 173 pixels.
        compose(grid, pixel_port{frame.data(), 173 * 2, 173, 91}, draw_mode::manual_sun, 0.3, &splitter);
        frames.push_back(frame);
    }
    // Each multi-threaded frame is compared with the single-thread one.
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
}

}  // namespace
