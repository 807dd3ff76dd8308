// The refresh each data layer submits: the package named by the value of the layer's link (never the link's
// own id), and whether it is asked for whatever the server's time of the package says.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layers/tests/ocean_fixture.h"
#include "store/package_update.h"

namespace {

class layer_packages_test : public ocean_test::fixture {};

struct package {
    std::string name;
    bool forced;
    bool operator==(const package&) const = default;
};

std::ostream& operator<<(std::ostream& out, const package& p) {
    return out << p.name << (p.forced ? " forced" : " when newer");
}

TEST_F(layer_packages_test, each_layer_asks_for_the_package_its_link_names_forced_or_not) {
    // The fixture's links name each package differently from the link's id ("storms" -> "storms.xml").
    const struct {
        const char* layer;
        std::function<void()> load;
        std::function<void()> unload;
        std::vector<package> packages;
    } layers[] = {
        {"storms", [] { storm::load_storms(0, false); }, storm::unload_storms, {{"storms.xml", true}}},
        {"earthquakes",
         [] { quake::load_quakes(0, false); },
         quake::unload_quakes,
         {{"usgs_m25.xml", true}, {"usgs_m1.xml", true}}},
        {"volcanoes", [] { volcano::load_volcanoes(0); }, volcano::stop_timer, {{"volcanoes.xml", true}}},
        {"wildfires",
         [] { wildfire::load_wildfires(0); },
         wildfire::unload_wildfires,
         {{"wildfires.xml", true}}},
        {"webcams", [] { webcams::load_webcams(0); }, webcams::stop_timer, {{"webcams.xml", false}}},
        {"ocean buoys", [] { buoy::load_buoys(0); }, buoy::stop_timer, {{"buoy_obs.xml", false}}},
        {"icebergs", iceberg::load_icebergs, iceberg::unload_icebergs, {{"icebergs.xml", true}}},
        {"fires", fire::load_fires, fire::unload_fires, {{"fires.xml", false}}},
    };
    for (const auto& l : layers) {
        SCOPED_TRACE(l.layer);
        jobs_.clear();
        l.load();
        // The second earthquake feed follows five seconds after the first.
        advance(5.1);
        std::vector<package> asked;
        for (const layers_test::submitted& s : jobs_) {
            const auto* update = dynamic_cast<const package_update_job*>(s.update.get());
            ASSERT_NE(update, nullptr) << "a package update";
            EXPECT_NE(s.follow_up, nullptr) << "with the layer's rebuild as its follow-up";
            asked.push_back({update->package_name(), update->forced()});
        }
        EXPECT_EQ(asked, l.packages);
        l.unload();
    }
}

}  // namespace
