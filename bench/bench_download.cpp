// Download, bz2 decoding and import of a large data package from the loopback sample server, next to the
// same URL fetched by the curl tool and piped through bunzip2.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "sample_server/sample_server.h"
#include "store/city_import.h"
#include "store/http_client.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/package_update.h"
#include "store/schema.h"
#include "store/server_session.h"

namespace {

// Shared setup: a temporary database with the schema, a 20 MiB city list compressed into the
// sample server's package resources, the server started and entered in the links table, a
// logged-in session, and the package's URL resolved into url.
struct fixture {
    fixture() {
        char pattern[] = "/tmp/mv_bench_dl_XXXXXX";
        dir = mkdtemp(pattern);
        db::set_database_path(dir + "/bench.db");
        create_schema(db::get_connection());
        // A fixed seed, so every run serves the same document.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180);
        std::ostringstream xml;
        xml << "<cities>\n";
        // Rows are added until the text reaches 20 * 1024 * 1024 = 20,971,520 bytes; the last row
        // takes it slightly past that.
        for (int i = 0; xml.tellp() < 20 * 1024 * 1024; ++i) {
            // The importer binds the attributes by position, in the order the server writes them.
            xml << "<city ccode=\"c" << i << "\" country=\"C" << rng() % 250 << "\" latitude=\"" << lat(rng)
                << "\" longitude=\"" << lon(rng) << "\" name=\"City number " << rng() % 100000
                << "\" state=\"S" << rng() % 60 << "\" zoneid=\"" << rng() % 400 << "\"/>\n";
        }
        xml << "</cities>\n";
        // The decoded size; all three benchmarks report bytes per second of this amount, so their
        // throughputs compare directly.
        plain_size = static_cast<std::int64_t>(xml.tellp());
        // The package is compressed once here, so no benchmark pays for the compression.
        resources.put("package", "city_list.xml.bz2", sample::bz2_compress(xml.str()), 1700000000);
        server.start();
        // Enters the loopback server's address in the links table before the links are reloaded.
        db::get_connection().exec("insert into links (id, value) values ('dbprefix_2.10', '" +
                                  server.base_url() + "')");
        reset_links();
        load_links();
        open_internet_session_with({});
        current_installation_id = "001122334455";
        if (!server_login()) report_error("log-in failed");
        std::string id;
        // Fills url with the address the package is fetched from; id is not used afterwards.
        resolve_resource("package", "city_list.xml.bz2", url, id);
    }
    // Closes the internet handles before stopping the server, and closes the database connections
    // before the directory is removed.
    ~fixture() {
        close_internet_handles();
        server.stop();
        db::close_all_connections();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    sample::resource_set resources;
    sample::server server{resources};
    std::string url;
    std::int64_t plain_size = 0;
};

fixture& shared() {
    // Built on first use, outside the timed loops, and shared by all three benchmarks.
    static fixture f;
    return f;
}

void BM_download_decode_import(benchmark::State& state) {
    auto& f = shared();
    for (auto _ : state) {
        // The package job's own road: the body goes to a spool file, then the import reads it.
        set_package_time("city_list.xml.bz2", 0);
        progress_listener listener;
        package_fetch_job(f.url, "city_list.xml.bz2", import_cities, nullptr).run(listener);
        if (get_package_time("city_list.xml.bz2") == 0) state.SkipWithError("download or import failed");
    }
    state.SetBytesProcessed(state.iterations() * f.plain_size);
}

void BM_download_decode(benchmark::State& state) {
    auto& f = shared();
    for (auto _ : state) {
        std::stringstream body;
        // The body goes into memory and nothing is imported, so the gap to the previous benchmark
        // is the spooling and the import.
        http_request request(f.url, body);
        progress_listener listener;
        request.perform(listener);
        if (listener.state() != progress_listener::state_done) state.SkipWithError("download failed");
        benchmark::DoNotOptimize(body.tellp());
    }
    state.SetBytesProcessed(state.iterations() * f.plain_size);
}

void BM_curl_piped_to_bunzip2(benchmark::State& state) {
    auto& f = shared();
    // --noproxy '*' keeps curl from going through any configured proxy to the loopback URL;
    // bunzip2's output goes to /dev/null.
    std::string command = "curl -s --noproxy '*' '" + f.url + "' | bunzip2 > /dev/null";
    // Adds up the user and system time of finished child processes that have been waited for, as
    // seconds plus microseconds divided by a million.
    auto child_cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double before = child_cpu();
    for (auto _ : state) {
        // A nonzero exit status from the shell command marks the run as skipped.
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl | bunzip2 failed");
    }
    state.SetBytesProcessed(state.iterations() * f.plain_size);
    // The pipe's work happens in child processes, which the CPU column does not see.
    state.counters["child_cpu_s"] = (child_cpu() - before) / static_cast<double>(state.iterations());
}

// Five iterations each, timed by the wall clock, because that time includes the server's work and
// the child processes.
BENCHMARK(BM_download_decode_import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_download_decode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_curl_piped_to_bunzip2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
