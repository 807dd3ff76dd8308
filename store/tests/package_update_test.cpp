/*
 * Checks how packages come from the sample server into their tables. It covers update_packages
 * over a whole run, package_update_job and package_fetch_job for one package, update_package and
 * update_package_now, and update_language_package for texts. SetUp serves a links document, a
 * language package, countries and cities at times t0 to t0+30, so each stored package time shows
 * which reply it came from. A hook in the store services counts cities reloads. Work queued while
 * the connection is not up waits in the connection monitor's pending list, and pump_until drives
 * the UI loop until queued jobs and their follow-ups finish.
 */
#include "store/package_update.h"

#include <gtest/gtest.h>

#include "store/http_client.h"
#include "store/local_store.h"
#include "store/table_import.h"
#include "store/tests/net_fixture.h"
#include "store/tests/slow_fixture.h"
#include "store/ui_text.h"
#include "store/xml_document.h"

namespace {

constexpr std::time_t t0 = 1700000000;
// As the client reads the server's dates, so that times compare exactly.
double jd(std::time_t t) {
    return parse_http_date(sample::format_http_time(t));
}

// A one-row countries document whose short name is the argument, so country_name() tells which
// import landed last.
std::string countries_xml(const std::string& name) {
    return "<countries><country id=\"fr\" short_name=\"" + name +
           "\" long_name=\"French Republic\"/></countries>";
}

class package_update_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        // The links package repeats both prefixes and adds links for countries and cities, so a
        // fresh run learns the package names from it.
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
        // A watermark image under the image prefix, which a full run puts in the file cache.
        resources_.put_image("mv_watermark.png", "\x89PNG\r\n\x1A\n watermark", t0);
        // The hook only counts reloads. TearDown restores a no-op because this one captures the
        // fixture.
        store_services_holder().for_tests().cities_reload = [this] { ++city_reloads_; };
        ASSERT_TRUE(server_login());
    }
    void TearDown() override {
        store_services_holder().for_tests().cities_reload = [] {};
        server_test::TearDown();
    }
    // Gives an empty text when no 'fr' row exists.
    std::string country_name() {
        auto rows = query("select short_name from countries where id='fr'");
        return rows.empty() ? std::string() : rows[0][0];
    }

    int city_reloads_ = 0;
};

TEST_F(package_update_test, a_fresh_database_fetches_links_first_then_everything_listed) {
    // Only the server base is in links, so the links count as not loaded and the run must fetch
    // links.xml.bz2 first.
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

    // Marking the connection up lets the queued jobs run. The wait ends once cities have reloaded,
    // countries has a time and the watermark is cached.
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
    // A pending count of 0 means no package was due. The single data_chain request is the language
    // package, fetched on this thread.
    EXPECT_EQ(connection_monitor::instance().pending_count(), 0u);
    EXPECT_EQ(server_.count("data_chain.php"), 1);
    EXPECT_EQ(server_.count("data_chain.php", "lang_deu.xml.bz2"), 1);
}

TEST_F(package_update_test, newer_packages_are_fetched_current_ones_answer_304) {
    // The local time matches the server's copy, so countries counts as current.
    set_package_time("countries.xml.bz2", jd(t0 + 20));
    exec("insert into countries (id, short_name, long_name) values ('fr', 'Old', 'Old')");
    // From here, jobs run instead of queueing.
    connection_state = conn_connected;

    // Forced past the time test: the request carries the local time and the server answers 304.
    progress_listener forced;
    // The 304 ends the job as failed and the table keeps "Old". This is the first and only
    // countries request so far.
    package_update_job("countries.xml.bz2", import_countries, nullptr, true).run(forced);
    EXPECT_EQ(forced.state(), progress_listener::state_failed);
    EXPECT_EQ(server_.count("data_chain.php", "countries.xml.bz2"), 1);
    EXPECT_EQ(country_name(), "Old");

    // Not forced and current: not even asked for.
    progress_listener current;
    // The count staying at 1 shows that a current package which is not forced sends no request.
    package_update_job("countries.xml.bz2", import_countries, nullptr, false).run(current);
    EXPECT_EQ(server_.count("data_chain.php", "countries.xml.bz2"), 1);

    // The server's copy changes: the next update imports it and records the reply's time.
    resources_.put("package", "countries.xml.bz2", net_test::package(countries_xml("France")), t0 + 99);
    // Logs in again after the server's copy changes and before the update.
    ASSERT_TRUE(server_login());
    progress_listener newer;
    // The follow-up runs as a done job, so run_done_jobs is what brings city_reloads_ to 1.
    auto follow_up = std::make_shared<cities_reload_job>();
    package_update_job("countries.xml.bz2", import_countries, follow_up, false).run(newer);
    EXPECT_EQ(newer.state(), progress_listener::state_done);
    EXPECT_EQ(country_name(), "France");
    EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0 + 99));
    thread_pool::instance().run_done_jobs();
    EXPECT_EQ(city_reloads_, 1);

    // A package the server does not list does nothing.
    progress_listener unknown;
    // Even forced, no request goes out for it.
    package_update_job("nothing.xml.bz2", import_countries, nullptr, true).run(unknown);
    EXPECT_EQ(server_.count("data_chain.php", "nothing.xml.bz2"), 0);
}

TEST_F(package_update_test, a_failed_fetch_keeps_the_table_and_leaves_the_package_due) {
    exec("insert into countries (id, short_name, long_name) values ('fr', 'Old', 'Old')");
    set_package_time("countries.xml.bz2", jd(t0));
    // Each fault either answers with an error status or spoils the body. For every one, the job
    // stops without throwing, and both the 'Old' row and the time t0 stay, so the package remains
    // due.
    const sample::fault faults[] = {sample::fault::not_found,      sample::fault::unauthorized,
                                    sample::fault::bad_bz2,        sample::fault::truncated_bz2,
                                    sample::fault::truncated_body, sample::fault::truncated_chunked};
    for (auto f : faults) {
        server_.clear_faults();
        server_.set_fault(f, "countries");
        std::string url, id;
        resolve_resource("package", "countries.xml.bz2", url, id);
        progress_listener listener;
        // run is called directly on this thread, so the listener's state can be checked as soon as
        // it returns.
        EXPECT_NO_THROW(package_fetch_job(url, id, import_countries, nullptr).run(listener));
        EXPECT_TRUE(listener.stopped()) << static_cast<int>(f);
        EXPECT_EQ(country_name(), "Old") << static_cast<int>(f);
        EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0)) << static_cast<int>(f);
    }
    // An empty feed imports nothing either.
    server_.clear_faults();
    // A valid but empty feed at t0+50 neither clears the table nor records the new time.
    resources_.put("package", "countries.xml.bz2", net_test::package("<countries/>"), t0 + 50);
    std::string url, id;
    resolve_resource("package", "countries.xml.bz2", url, id);
    progress_listener listener;
    package_fetch_job(url, id, import_countries, nullptr).run(listener);
    EXPECT_EQ(country_name(), "Old");
    EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0));

    // The follow-up of an immediate update runs whatever became of the download.
    server_.set_fault(sample::fault::not_found, "links");
    // The links fetch fails with not_found, yet the cities reload still runs once.
    update_package_now("links.xml.bz2", import_links, std::make_shared<cities_reload_job>());
    EXPECT_EQ(city_reloads_, 1);
}

TEST_F(package_update_test, a_download_whose_import_fails_is_logged_and_reported_as_failed_and_stays_due) {
    net_test::log_capture log(dir_ + "/log.txt");
    exec("insert into countries (id, short_name, long_name) values ('fr', 'Old', 'Old')");
    set_package_time("countries.xml.bz2", jd(t0));
    // Saves the document cap and restores it when the test leaves, even through a failed ASSERT,
    // so later tests keep the cap they expect.
    struct cap_kept {
        std::int64_t cap = document_cap();
        ~cap_kept() { set_document_cap(cap); }
    } kept;
    // A 64 KiB cap makes the 1 MiB body below fail the size check.
    set_document_cap(64 * 1024);
    const std::string country = "<country id=\"fr\" short_name=\"France\" long_name=\"French Republic\"/>";
    // Nested entities: l0 is "lol" and each later one is ten references to the one before. So &l9;
    // would expand to 10^9 copies, three billion characters, far past the cap.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE countries [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    laughs += "]><countries><country id=\"fr\" short_name=\"&l9;\" long_name=\"x\"/></countries>";
    struct row {
        const char* what;
        std::string xml;
    };
    // Four bodies that download intact but whose import fails: entity expansion, a repeated row, a
    // body over the cap, and an empty list.
    const row rows[] = {
        {"entity expansion", laughs},
        {"duplicate rows", "<countries>" + country + country + "</countries>"},
        {"larger than a document may be",
         "<countries>" + std::string(1 << 20, ' ') + country + "</countries>"},
        {"no rows", "<countries/>"},
    };
    int failures = 0;
    for (const auto& r : rows) {
        resources_.put("package", "countries.xml.bz2", net_test::package(r.xml), t0 + 100);
        ASSERT_TRUE(server_login()) << r.what;
        std::string url, id;
        resolve_resource("package", "countries.xml.bz2", url, id);
        // The expected log line names the package by the file name of its redacted url.
        const std::string failed_line = "import failed: " + url_file_name(redact_url(url));
        progress_listener fetched, refreshed;
        package_fetch_job(url, id, import_countries, nullptr).run(fetched);
        // The update job meets the same import failure through its own fetch, since the server's
        // time is newer than t0.
        package_update_job("countries.xml.bz2", import_countries, nullptr, false).run(refreshed);
        // Both jobs fail in each round, so the expected log count grows by two: 2, 4, 6, 8.
        failures += 2;
        EXPECT_EQ(fetched.state(), progress_listener::state_failed) << r.what;
        EXPECT_EQ(refreshed.state(), progress_listener::state_failed) << r.what;
        EXPECT_EQ(log.count(failed_line), failures) << r.what;
        EXPECT_EQ(country_name(), "Old") << r.what;
        EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), jd(t0)) << r.what;
        // Still due: the next update queues it again.
        connection_state = conn_connecting;
        // While connecting, a due package is queued rather than fetched, so one more pending entry
        // proves the package is still due.
        const std::size_t pending = connection_monitor::instance().pending_count();
        update_package("countries.xml.bz2", import_countries, nullptr);
        EXPECT_EQ(connection_monitor::instance().pending_count(), pending + 1) << r.what;
    }
}

TEST_F(package_update_test, every_reference_package_comes_by_its_link_into_its_table) {
    struct reference {
        const char* link;
        const char* xml;
        const char* count_sql;
    };
    const reference packages[] = {
        {"city_list",
         "<cities><city ccode=\"c1\" name=\"Paris\" state=\"\" country=\"fr\" latitude=\"48.8\" "
         "longitude=\"2.3\" zoneid=\"1\"/></cities>",
         "select count(*) from cities"},
        {"countries", "<countries><country id=\"fr\" short_name=\"France\" long_name=\"F\"/></countries>",
         "select count(*) from countries"},
        {"states", "<states><state country=\"fr\" state=\"01\" title=\"Ain\"/></states>",
         "select count(*) from states"},
        {"regions", "<regions><region id=\"r1\" title=\"West\"/></regions>", "select count(*) from regions"},
        {"region_map", "<regions><region_map region=\"r1\" country=\"fr\"/></regions>",
         "select count(*) from region_map"},
        {"dst_rules",
         "<dst_rule><rule standard=\"CET\" daylight=\"CEST\" s_nth=\"-1\" s_wkday=\"0\" s_month=\"3\" "
         "e_nth=\"-1\" e_wkday=\"0\" e_month=\"10\"/></dst_rule>",
         "select count(*) from dst_rules"},
        {"time_zones",
         "<time_zones><zone zid=\"1\" zcode=\"CET\" ztitle=\"Central\" zoffset=\"1\"/></time_zones>",
         "select count(*) from time_zone"},
        {"zone_map", "<zone_map><map country=\"fr\" state=\"\" zone=\"1\"/></zone_map>",
         "select count(*) from zone_map"},
        {"fcst_loc", "<fcodes><fc ccode=\"c1\" lat=\"48.8\" lon=\"2.3\"/></fcodes>",
         "select count(*) from fcst_codes"},
        {"forecast_text",
         "<forecast_text><fctxt sky=\"1\" precip=\"0\" text=\"Sunny\" full_text=\"Sunny all "
         "day\"/></forecast_text>",
         "select count(*) from fcst_text"},
        {"city_settings", "<settings><setting ccode=\"c1\" disp_range=\"3\"/></settings>",
         "select count(*) from city_settings"},
        {"lang_codes", "<language><lang id=\"eng\" name=\"English\"/></language>",
         "select count(*) from language"},
        {"txt_context", "<wrap><context id=\"a\" color=\"#FF8000\" dropshadow=\"0 0\"/></wrap>",
         "select count(*) from tx_context"},
        {"country_txt",
         "<wrap><overlay text=\"France\" type=\"1\" center=\"2 47\" size=\"8 2\" rotation=\"0\"/></wrap>",
         "select count(*) from tx_overlay where type=1"},
        {"ocean_txt",
         "<wrap><overlay text=\"Atlantic\" type=\"0\" center=\"-30 30\" size=\"20 4\" "
         "rotation=\"0\"/></wrap>",
         "select count(*) from tx_overlay where type=0"},
        {"buoys", "<buoys><buoy id=\"b1\" title=\"Buoy\" image=\"b.jpg\" lat=\"1\" lon=\"2\"/></buoys>",
         "select count(*) from buoys"},
        {"borders", "<borders><ring type=\"2\">10 20 30 40</ring></borders>", "select count(*) from borders"},
    };
    // Each link names a package of its own, so a package fetched under the wrong link is seen.
    auto package_of = [](const reference& r) { return std::string("ref_") + r.link + ".xml.bz2"; };
    // replace into overwrites any link already there, such as countries and city_list, with the
    // ref_ names.
    for (const auto& r : packages) {
        resources_.put("package", package_of(r), net_test::package(r.xml), t0 + 40);
        exec("replace into links (id, value) values ('" + std::string(r.link) + "', '" + package_of(r) +
             "')");
    }
    // Reloading makes the new link rows take effect before the run.
    reset_links();
    load_links();
    ASSERT_TRUE(server_login());
    set_package_time("links.xml.bz2", jd(t0));  // current: the links above stay as they are
    connection_state = conn_connected;
    // Gives 0 when the count query returns no row.
    auto count = [&](const reference& r) {
        auto rows = query(r.count_sql);
        return rows.empty() ? 0 : std::stoi(rows[0][0]);
    };
    update_packages();
    // Waits until every table has its row and every package has its time.
    EXPECT_TRUE(pump_until([&] {
        for (const auto& r : packages)
            if (count(r) == 0 || get_package_time(package_of(r)) == 0) return false;
        return true;
    }));
    for (const auto& r : packages) {
        // Each of the seventeen packages is asked for exactly once, fills one row and is recorded
        // at t0+40.
        EXPECT_EQ(server_.count("data_chain.php", package_of(r)), 1) << r.link;
        EXPECT_EQ(count(r), 1) << r.link;
        EXPECT_DOUBLE_EQ(get_package_time(package_of(r)), jd(t0 + 40)) << r.link;
    }
}

TEST_F(package_update_test, the_current_languages_texts_follow_its_imported_package) {
    // 'Alt' marks the deu text before each import, and the eng text stays 'Connected'.
    exec(
        "insert into lang_text (lang, id, value) values ('deu', 'status:connected', 'Alt'), "
        "('eng', 'status:connected', 'Connected')");
    struct row {
        const char* current;
        const char* shown_after;
    };
    // Imported for the language on screen, the new texts show at once; for another language, nothing changes.
    const row rows[] = {{"deu", "Verbunden"}, {"eng", "Connected"}};
    for (const auto& r : rows) {
        // Each round starts from 'Alt' and a package time of 0, so the package is due and the
        // import must write 'Verbunden' again.
        exec("update lang_text set value='Alt' where lang='deu'");
        set_language(r.current);
        load_language_texts(r.current);
        set_package_time("lang_deu.xml.bz2", 0);
        // The package id is passed with the server's time for it.
        update_language_package({"lang_deu.xml.bz2", jd(t0 + 10)});
        EXPECT_EQ(query("select value from lang_text where lang='deu'"), (store_test::rows_t{{"Verbunden"}}));
        EXPECT_EQ(ui_text("status:connected"), r.shown_after) << r.current;
    }
    // Puts the language back to eng for the tests that follow.
    set_language("eng");
}

TEST_F(package_update_test, language_packages_by_record_and_row_count) {
    struct row {
        const char* id;
        bool language;
    };
    // Only the lang_deu package counts as a language package; lang_codes and links make no
    // request.
    const row rows[] = {{"lang_deu.xml.bz2", true}, {"lang_codes.xml.bz2", false}, {"links.xml.bz2", false}};
    for (const auto& r : rows) {
        server_.clear_requests();
        update_language_package({r.id, jd(t0 + 10)});
        EXPECT_EQ(server_.count("data_chain.php") == 1, r.language) << r.id;
    }
    // Current by time, but with fewer than 220 texts the language counts as missing and comes again.
    server_.clear_requests();
    // After the first import the time is current, but the single deu text is below 220, so the
    // package is fetched again.
    update_language_package({"lang_deu.xml.bz2", jd(t0 + 10)});
    EXPECT_EQ(server_.count("data_chain.php"), 1);
    exec("delete from lang_text where lang='deu'");
    // A recursive count from 1 to 220 inserts exactly 220 deu texts, enough for the language to
    // count as present.
    exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 220) "
        "insert into lang_text (lang, id, value) select 'deu', 'k' || i, 'v' from n");
    server_.clear_requests();
    update_language_package({"lang_deu.xml.bz2", jd(t0 + 10)});
    // With 220 texts and a current time, no request goes out.
    EXPECT_EQ(server_.count("data_chain.php"), 0);
}

}  // namespace
