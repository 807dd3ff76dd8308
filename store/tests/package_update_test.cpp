#include "store/package_update.h"

#include <gtest/gtest.h>

#include "store/http_client.h"
#include "store/local_store.h"
#include "store/table_import.h"
#include "store/tests/net_fixture.h"
#include "store/ui_text.h"

namespace {

constexpr std::time_t t0 = 1700000000;
// As the client reads the server's dates, so that times compare exactly.
double jd(std::time_t t) {
    return parse_http_date(sample::format_http_time(t));
}

std::string countries_xml(const std::string& name) {
    return "<countries><country id=\"fr\" short_name=\"" + name +
           "\" long_name=\"French Republic\"/></countries>";
}

class package_update_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        std::string links = "<link_list><link id=\"dbprefix_2.10\" value=\"" + server_.base_url() +
                            "\"/><link id=\"imgprefix_2.10\" value=\"" + server_.image_prefix() +
                            "\"/><link id=\"countries\" value=\"countries.xml.bz2\"/>"
                            "<link id=\"city_list\" value=\"city_list.xml.bz2\"/></link_list>";
        resources_.put("package", "links.xml.bz2", net_test::package(links), t0);
        resources_.put(
            "package", "lang_deu.xml.bz2",
            net_test::package("<lang_text><text id=\"status:connected\" value=\"Verbunden\"/></lang_text>"),
            t0 + 10);
        resources_.put("package", "countries.xml.bz2", net_test::package(countries_xml("France")), t0 + 20);
        resources_.put(
            "package", "city_list.xml.bz2",
            net_test::package("<cities><city ccode=\"c1\" name=\"Paris\" state=\"\" country=\"fr\" "
                              "latitude=\"48.8\" longitude=\"2.3\" zoneid=\"1\"/></cities>"),
            t0 + 30);
        resources_.put_image("mv_watermark.png", "\x89PNG\r\n\x1A\n watermark", t0);
        cities_reload_hook = [this] { ++city_reloads_; };
        ASSERT_TRUE(server_login());
    }
    void TearDown() override {
        cities_reload_hook = [] {};
        server_test::TearDown();
    }
    std::string country_name() {
        auto rows = query("select short_name from countries where id='fr'");
        return rows.empty() ? std::string() : rows[0][0];
    }

    int city_reloads_ = 0;
};

TEST_F(package_update_test, a_fresh_database_fetches_links_first_then_everything_listed) {
    point_links_at_server(false);
    ASSERT_FALSE(links_loaded());
    update_packages();
    // The links and the language package came in on this thread.
    EXPECT_TRUE(links_loaded());
    EXPECT_EQ(get_link("countries"), "countries.xml.bz2");
    EXPECT_DOUBLE_EQ(get_package_time("links.xml.bz2"), jd(t0));
    EXPECT_EQ(query("select value from lang_text where lang='deu'"), (store_test::rows_t{{"Verbunden"}}));
    EXPECT_DOUBLE_EQ(get_package_time("lang_deu.xml.bz2"), jd(t0 + 10));
    EXPECT_EQ(country_name(), "");  // queued until connected

    connection_state = conn_connected;
    ASSERT_TRUE(pump_until([&] {
        return city_reloads_ == 1 && get_package_time("countries.xml.bz2") > 0 &&
               file_cache_contains(server_.image_prefix() + "mv_watermark.png");
    }));
    EXPECT_EQ(country_name(), "France");
    EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0 + 20));
    EXPECT_EQ(query("select ccode from cities"), (store_test::rows_t{{"c1"}}));
    EXPECT_DOUBLE_EQ(get_package_time("city_list.xml.bz2"), jd(t0 + 30));

    // A second run finds everything current; only the language, with fewer than 220 texts, comes again.
    // While connecting, whatever the run queues stays in the pending list, where it can be counted.
    server_.clear_requests();
    connection_state = conn_connecting;
    update_packages();
    EXPECT_EQ(connection_monitor::instance().pending_count(), 0u);
    EXPECT_EQ(server_.count("data_chain.php"), 1);
    EXPECT_EQ(server_.count("data_chain.php", "lang_deu.xml.bz2"), 1);
}

TEST_F(package_update_test, newer_packages_are_fetched_current_ones_answer_304) {
    set_package_time("countries.xml.bz2", jd(t0 + 20));
    exec("insert into countries (id, short_name, long_name) values ('fr', 'Old', 'Old')");
    connection_state = conn_connected;

    // Forced past the time test: the request carries the local time and the server answers 304.
    progress_listener forced;
    package_update_job("countries.xml.bz2", import_countries, nullptr, true).run(forced);
    EXPECT_EQ(forced.state(), progress_listener::state_failed);
    EXPECT_EQ(server_.count("data_chain.php", "countries.xml.bz2"), 1);
    EXPECT_EQ(country_name(), "Old");

    // Not forced and current: not even asked for.
    progress_listener current;
    package_update_job("countries.xml.bz2", import_countries, nullptr, false).run(current);
    EXPECT_EQ(server_.count("data_chain.php", "countries.xml.bz2"), 1);

    // The server's copy changes: the next update imports it and records the reply's time.
    resources_.put("package", "countries.xml.bz2", net_test::package(countries_xml("France")), t0 + 99);
    ASSERT_TRUE(server_login());
    progress_listener newer;
    auto follow_up = std::make_shared<cities_reload_job>();
    package_update_job("countries.xml.bz2", import_countries, follow_up, false).run(newer);
    EXPECT_EQ(newer.state(), progress_listener::state_done);
    EXPECT_EQ(country_name(), "France");
    EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0 + 99));
    thread_pool::instance().run_done_jobs();
    EXPECT_EQ(city_reloads_, 1);

    // A package the server does not list does nothing.
    progress_listener unknown;
    package_update_job("nothing.xml.bz2", import_countries, nullptr, true).run(unknown);
    EXPECT_EQ(server_.count("data_chain.php", "nothing.xml.bz2"), 0);
}

TEST_F(package_update_test, a_failed_fetch_keeps_the_table_and_leaves_the_package_due) {
    exec("insert into countries (id, short_name, long_name) values ('fr', 'Old', 'Old')");
    set_package_time("countries.xml.bz2", jd(t0));
    const sample::fault faults[] = {sample::fault::not_found, sample::fault::unauthorized,
                                    sample::fault::bad_bz2, sample::fault::truncated_bz2,
                                    sample::fault::truncated_body};
    for (auto f : faults) {
        server_.clear_faults();
        server_.set_fault(f, "countries");
        std::string url, id;
        resolve_resource("package", "countries.xml.bz2", url, id);
        progress_listener listener;
        EXPECT_NO_THROW(package_fetch_job(url, id, import_countries, nullptr).run(listener));
        EXPECT_TRUE(listener.stopped()) << static_cast<int>(f);
        EXPECT_EQ(country_name(), "Old") << static_cast<int>(f);
        EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0)) << static_cast<int>(f);
    }
    // An empty feed imports nothing either.
    server_.clear_faults();
    resources_.put("package", "countries.xml.bz2", net_test::package("<countries/>"), t0 + 50);
    std::string url, id;
    resolve_resource("package", "countries.xml.bz2", url, id);
    progress_listener listener;
    package_fetch_job(url, id, import_countries, nullptr).run(listener);
    EXPECT_EQ(country_name(), "Old");
    EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0));

    // The follow-up of an immediate update runs whatever became of the download.
    server_.set_fault(sample::fault::not_found, "links");
    update_package_now("links.xml.bz2", import_links, std::make_shared<cities_reload_job>());
    EXPECT_EQ(city_reloads_, 1);
}

TEST_F(package_update_test, language_packages_by_record_and_row_count) {
    struct row {
        const char* id;
        bool language;
    };
    const row rows[] = {{"lang_deu.xml.bz2", true}, {"lang_codes.xml.bz2", false}, {"links.xml.bz2", false}};
    for (const auto& r : rows) {
        server_.clear_requests();
        update_language_package({r.id, jd(t0 + 10)});
        EXPECT_EQ(server_.count("data_chain.php") == 1, r.language) << r.id;
    }
    // Current by time, but with fewer than 220 texts the language counts as missing and comes again.
    server_.clear_requests();
    update_language_package({"lang_deu.xml.bz2", jd(t0 + 10)});
    EXPECT_EQ(server_.count("data_chain.php"), 1);
    exec("delete from lang_text where lang='deu'");
    exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 220) "
        "insert into lang_text (lang, id, value) select 'deu', 'k' || i, 'v' from n");
    server_.clear_requests();
    update_language_package({"lang_deu.xml.bz2", jd(t0 + 10)});
    EXPECT_EQ(server_.count("data_chain.php"), 0);
}

}  // namespace
