// The refresh each data layer submits: the package named by the value of the layer's link (never the link's
// own id), whether it is asked for whatever the server's time of the package says, and that one dropped while
// the server was away is asked for again when it answers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "layers/tests/ocean_fixture.h"
#include "store/feed_requests.h"
#include "store/package_update.h"

namespace {

class layer_packages_test : public ocean_test::fixture {};

struct package {
    std::string name;
    bool forced;
    auto operator<=>(const package&) const = default;
};

std::ostream& operator<<(std::ostream& out, const package& p) {
    return out << p.name << (p.forced ? " forced" : " when newer");
}

struct layer_case {
    const char* layer;
    std::function<void()> load;
    std::function<void()> unload;
    std::vector<package> packages;
};

// Every layer with a feed of its own, loaded so that it asks for it at once. The fixture's links name each
// package differently from the link's id ("storms" -> "storms.xml").
std::vector<layer_case> feed_layers() {
    return {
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
}

// The package each recorded refresh asks for, checking that it is a package update with a follow-up.
std::vector<package> asked_in(const std::vector<layers_test::submitted>& jobs) {
    std::vector<package> asked;
    for (const layers_test::submitted& s : jobs) {
        const auto* update = dynamic_cast<const package_update_job*>(s.update.get());
        EXPECT_NE(update, nullptr) << "a package update";
        EXPECT_NE(s.follow_up, nullptr) << "with the layer's rebuild as its follow-up";
        if (update) asked.push_back({update->package_name(), update->forced()});
    }
    return asked;
}

TEST_F(layer_packages_test, each_layer_asks_for_the_package_its_link_names_forced_or_not) {
    for (const auto& l : feed_layers()) {
        SCOPED_TRACE(l.layer);
        jobs_.clear();
        l.load();
        // The second earthquake feed follows five seconds after the first.
        advance(5.1);
        EXPECT_EQ(asked_in(jobs_), l.packages);
        l.unload();
    }
}

// A refresh the gate dropped while the server was away is asked for again, through the layers' gate with
// the layer's rebuild, when the server answers again, and not a second time while that request is under way.
TEST_F(layer_packages_test, a_refresh_dropped_while_the_server_was_away_is_asked_again_once_it_answers) {
    bool server_away = true;
    test_layer_services().submit_refresh = [&](std::shared_ptr<job> update, std::shared_ptr<job> follow_up) {
        if (!server_away) jobs_.push_back({std::move(update), std::move(follow_up)});
    };
    for (const auto& l : feed_layers()) {
        SCOPED_TRACE(l.layer);
        forget_feeds();
        jobs_.clear();
        server_away = true;
        l.load();
        advance(5.1);
        EXPECT_TRUE(jobs_.empty());

        server_away = false;
        ask_again_unanswered_feeds();
        std::vector<package> asked = asked_in(jobs_), expected = l.packages;
        std::sort(asked.begin(), asked.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(asked, expected);
        ask_again_unanswered_feeds();
        EXPECT_EQ(jobs_.size(), l.packages.size()) << "under way";
        l.unload();
    }
}

}  // namespace
