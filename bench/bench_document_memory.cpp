// Memory an import needs per byte of its decoded document: the element tree alone, and the whole table
// import (tree, rows, database). Peak heap bytes come from counting every allocation of the process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "bench/support/bench_setup.h"
#include "foundation/db/database.h"
#include "foundation/xml_tree.h"
#include "store/table_import.h"

namespace {

// Bytes currently held through the replaced operator new, and the highest count reached since
// measure_peak last reset it.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void note_allocation(std::int64_t size) {
    // fetch_add returns the old value, so adding size gives the live count after this allocation.
    const std::int64_t now = live_bytes.fetch_add(size) + size;
    std::int64_t peak = peak_bytes.load();
    // Raises the peak only if this count is higher; a failed exchange reloads peak with the latest
    // value and the test runs again, so a larger peak stored by another thread is never lowered.
    // With peak 100 and now 150 it stores 150; with peak 200 it stops at once.
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

// The size of each block sits in front of it, so that a release knows what it gave back.
constexpr std::size_t header = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
    // The extra header bytes hold the requested size; because header equals alignof(max_align_t),
    // the returned pointer keeps malloc's alignment.
    void* block = std::malloc(size + header);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    note_allocation(static_cast<std::int64_t>(size));
    return static_cast<char*>(block) + header;
}

void counted_free(void* p) {
    if (!p) return;
    void* block = static_cast<char*>(p) - header;
    // Reads the size that counted_alloc wrote in front of the pointer and subtracts it; the peak
    // is left as it was.
    live_bytes.fetch_sub(static_cast<std::int64_t>(*static_cast<std::size_t*>(block)));
    std::free(block);
}

// A country table as the server sends it, about the given size.
std::string country_document(std::size_t bytes) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<countries>\n";
    // Stops after the first row that takes the stream past the requested size, so the document
    // ends slightly larger.
    for (int i = 0; static_cast<std::size_t>(xml.tellp()) < bytes; ++i) {
        xml << "  <country id=\"" << (i % 26 + 'A') << static_cast<char>(i / 26 % 26 + 'A') << i
            << "\" short_name=\"Country " << i << "\" long_name=\"The Republic of Country number " << i
            << "\"/>\n";
    }
    xml << "</countries>\n";
    return xml.str();
}

template <typename Work>
void measure_peak(benchmark::State& state, const std::string& document, Work work) {
    std::int64_t peak = 0;
    for (auto _ : state) {
        std::istringstream in(document);
        // The stream's copy of the document is made before this baseline is read, so only what
        // work allocates counts toward the peak.
        const std::int64_t before = live_bytes.load();
        // Setting the peak to the current live count makes the difference below the growth over
        // the baseline.
        peak_bytes.store(before);
        work(in);
        peak = peak_bytes.load() - before;
    }
    state.counters["doc_MB"] = static_cast<double>(document.size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    // For example, a peak of 80 MB over an 8 MiB document reads about 9.5.
    state.counters["bytes_per_doc_byte"] = static_cast<double>(peak) / static_cast<double>(document.size());
}

void BM_element_tree(benchmark::State& state) {
    // The argument is in MiB: 8 << 20 is 8,388,608 bytes.
    const std::string document = country_document(static_cast<std::size_t>(state.range(0)) << 20);
    measure_peak(state, document, [](std::istream& in) { benchmark::DoNotOptimize(xml_parse_tree(in)); });
}
BENCHMARK(BM_element_tree)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_table_import(benchmark::State& state) {
    const std::string document = country_document(static_cast<std::size_t>(state.range(0)) << 20);
    // The temporary database exists before the measurement starts, so its setup stays out of the
    // peak.
    bench_setup::temp_database database;
    measure_peak(state, document, [](std::istream& in) {
        if (!import_countries(in)) std::abort();
    });
}
BENCHMARK(BM_table_import)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Replacing the global operators sends every plain and array new and delete in the process,
// including the benchmark library's own, through the counters.
void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
// The sized forms ignore the size they are passed and read the one stored in the header, the same
// as the unsized forms.
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}

BENCHMARK_MAIN();
