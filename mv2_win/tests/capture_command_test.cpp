// The screen-capture command end to end with a real engine core and view: the file it writes decodes to the
// view's frame, in the format the file's extension names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/headless_view.h"
#include "engine/tests/view_fixture.h"
#include "imaging/offscreen_image.h"
#include "mv2_win/menu_commands.h"
#include "mv2_win/menu_model.h"
#include "store/color4f.h"
#include "store/schema.h"

namespace {

using namespace std::chrono_literals;

// The globe of the sample server's earth data in a view of the engine core, as the window makes it.
class capture_command_test : public globe_view_test {
  protected:
    void SetUp() override {
        globe_view_test::SetUp();
        view_.reset();
        core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
        core_->set_view_size(160, 120);
        core_->view()->render(render_type::full);
        settle_tiles();
        menu_services().pick_file = [this](const file_request&) -> std::optional<std::string> {
            return path_;
        };
        menu_services().notice = [this](const std::string& text) { notices_.push_back(text); };
    }
    void TearDown() override {
        reset_command_services();
        core_.reset();
        globe_view_test::TearDown();
    }

    static std::string head(const std::string& path, std::size_t n) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(n, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(n));
        return bytes.substr(0, static_cast<std::size_t>(in.gcount()));
    }

    std::unique_ptr<earthcore> core_;
    std::string path_;
    std::vector<std::string> notices_;
};

TEST_F(capture_command_test, the_file_decodes_to_the_frame_in_the_format_of_its_extension) {
    struct row {
        const char* extension;
        std::string magic;
        bool lossless;
    };
    const std::string tiff_le("II*\0", 4), tiff_be("MM\0*", 4);
    for (const row& r :
         {row{"tif", "", true}, row{"png", "\x89PNG", true}, row{"jpg", "\xFF\xD8\xFF", false}}) {
        SCOPED_TRACE(r.extension);
        path_ = dir_ + "/capture." + r.extension;
        std::ofstream(path_) << "an older file";
        run_menu_command(menu_id::file_capture);
        EXPECT_TRUE(core_->view()->capture_pending());
        loop_->advance(60ms);
        ASSERT_FALSE(core_->view()->capture_pending());
        EXPECT_TRUE(notices_.empty());

        const std::string magic = head(path_, 4);
        if (r.magic.empty())
            EXPECT_TRUE(magic == tiff_le || magic == tiff_be);
        else
            EXPECT_EQ(magic.substr(0, r.magic.size()), r.magic);

        // The file holds 24-bit pixels; read back at the frame's own depth, a lossless format gives the
        // frame's pixels exactly.
        const offscreen_image* frame = core_->view()->world().sprite_layer();
        ASSERT_NE(frame, nullptr);
        std::ifstream in(path_, std::ios::binary);
        offscreen_image saved;
        ASSERT_TRUE(saved.load_stream(in, r.extension, frame->depth()));
        ASSERT_EQ(saved.size(), frame->size());
        long total = 0, far_off = 0, differing = 0;
        bool lit = false;
        for (int y = 0; y < frame->size().y; ++y)
            for (int x = 0; x < frame->size().x; ++x) {
                const color4f a = frame->pixel(x, y), b = saved.pixel(x, y);
                int pixel_gap = 0;
                for (auto [p, q] :
                     {std::pair{a.red, b.red}, std::pair{a.green, b.green}, std::pair{a.blue, b.blue}}) {
                    const int gap = std::abs(static_cast<int>(std::lround(p * 255)) -
                                             static_cast<int>(std::lround(q * 255)));
                    pixel_gap = std::max(pixel_gap, gap);
                    total += gap;
                }
                differing += pixel_gap != 0;
                far_off += pixel_gap > 64;
                lit = lit || a.red + a.green + a.blue > 0.3f;
            }
        const long pixels = static_cast<long>(frame->size().x) * frame->size().y;
        EXPECT_TRUE(lit) << "the frame shows something";
        if (r.lossless) {
            EXPECT_EQ(differing, 0);
        } else {
            // Lossy: the same picture, a mean gap under 4/255 and hardly a pixel far off at the globe's rim.
            EXPECT_LT(total, 4 * 3 * pixels);
            EXPECT_LT(far_off * 100, pixels);
        }
    }
}

TEST_F(capture_command_test, a_capture_that_cannot_be_written_says_so) {
    path_ = dir_ + "/no/such/folder/capture.png";
    run_menu_command(menu_id::file_capture);
    loop_->advance(60ms);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0], "The picture could not be saved to " + path_ + ". (No such file or directory)");
}

// A capture named .gif is a GIF (the name's case does not matter): the frame with its colours reduced to a
// palette, so close to the frame but not exact.
TEST_F(capture_command_test, a_capture_named_gif_is_written_as_a_gif) {
    for (const char* extension : {"gif", "GIF"}) {
        SCOPED_TRACE(extension);
        path_ = dir_ + "/capture." + extension;
        run_menu_command(menu_id::file_capture);
        loop_->advance(60ms);
        ASSERT_FALSE(core_->view()->capture_pending());
        EXPECT_TRUE(notices_.empty());
        EXPECT_EQ(head(path_, 4), "GIF8");
        const offscreen_image* frame = core_->view()->world().sprite_layer();
        ASSERT_NE(frame, nullptr);
        std::ifstream in(path_, std::ios::binary);
        offscreen_image saved;
        ASSERT_TRUE(saved.load_stream(in, "gif", frame->depth()));
        ASSERT_EQ(saved.size(), frame->size());
        long total = 0;
        for (int y = 0; y < frame->size().y; ++y)
            for (int x = 0; x < frame->size().x; ++x) {
                const color4f a = frame->pixel(x, y), b = saved.pixel(x, y);
                for (auto [p, q] :
                     {std::pair{a.red, b.red}, std::pair{a.green, b.green}, std::pair{a.blue, b.blue}})
                    total += std::abs(static_cast<int>(std::lround(p * 255)) -
                                      static_cast<int>(std::lround(q * 255)));
            }
        EXPECT_LT(total, 8L * 3 * frame->size().x * frame->size().y) << "a mean gap under 8/255";
    }
}

// A new capture file is made as the user's other new files are, readable by others unless the umask says
// otherwise, whatever its format.
TEST_F(capture_command_test, a_new_capture_file_has_the_modes_the_umask_leaves_in_every_format) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
        const mode_t before = ::umask(mask);
        for (const char* extension : {"tif", "png", "jpg", "gif"}) {
            SCOPED_TRACE(testing::Message() << extension << " umask " << std::oct << mask);
            path_ = dir_ + "/new_capture." + extension;
            std::filesystem::remove(path_);
            run_menu_command(menu_id::file_capture);
            loop_->advance(60ms);
            ASSERT_FALSE(core_->view()->capture_pending());
            struct stat st {};
            ASSERT_EQ(::stat(path_.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        }
        ::umask(before);
    }
}

// A name whose extension is none of the formats written is refused before anything is written: the user is
// told which formats there are, and a file already of that name is left as it was.
TEST_F(capture_command_test, a_name_of_no_written_format_writes_nothing_and_names_the_formats) {
    std::ofstream(dir_ + "/kept.bmp") << "the user's own file";
    for (const char* name : {"capture.bmp", "kept.bmp", "capture.BMP", "capture.png.bz2", "capture."}) {
        SCOPED_TRACE(name);
        path_ = dir_ + "/" + name;
        const bool existed = std::filesystem::exists(path_);
        notices_.clear();
        run_menu_command(menu_id::file_capture);
        EXPECT_FALSE(core_->view()->capture_pending());
        loop_->advance(60ms);
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_NE(notices_[0].find(path_), std::string::npos) << notices_[0];
        for (const char* format : {".jpg", ".png", ".gif", ".tif"})
            EXPECT_NE(notices_[0].find(format), std::string::npos) << notices_[0];
        if (existed)
            EXPECT_EQ(head(path_, 100), "the user's own file");
        else
            EXPECT_FALSE(std::filesystem::exists(path_));
    }
}

}  // namespace
