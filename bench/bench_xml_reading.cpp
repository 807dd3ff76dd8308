// XML reading: parse speed for one long attribute (a token that spans many reads), from memory and from a
// file as a downloaded package is read, and the peak memory per document byte of reading a whole document
// as an import does, for a flat and for a deeply nested document. Every heap block of the process is
// counted, the parser's own included: malloc and its kin are replaced here and pass on to the C library.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/xml_parser.h"
#include "store/xml_document.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void note(std::int64_t change) {
    const std::int64_t now = live_bytes.fetch_add(change) + change;
    std::int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

std::int64_t usable(void* p) {
    return p ? static_cast<std::int64_t>(malloc_usable_size(p)) : 0;
}

// The document of one element whose attribute holds `bytes` letters.
std::string attribute_document(std::size_t bytes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings><favorite name=\"";
    xml.append(bytes, 'x');
    xml += "\"/></user_settings>\n";
    return xml;
}

// A settings file of many ordinary rows, about `bytes` long.
std::string flat_document(std::size_t bytes) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n";
    for (int i = 0; static_cast<std::size_t>(xml.tellp()) < bytes; ++i)
        xml << "<city ccode=\"x" << i
            << "\" country=\"CH\" latitude=\"47.37\" longitude=\"8.54\" name=\"City " << i
            << "\" state=\"ZH\" zoneid=\"3\"/>\n";
    xml << "</user_settings>\n";
    return xml.str();
}

// Elements opened inside each other `bytes / 7` deep, then closed.
std::string nested_document(std::size_t bytes) {
    const std::size_t depth = bytes / 7;
    std::string xml;
    xml.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
        xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

void parse_speed(benchmark::State& state, std::istream& in, std::size_t size) {
    for (auto _ : state) {
        in.clear();
        in.seekg(0);
        sax_handler nothing;
        xml_parser parser;
        if (!parser.parse(in, nothing)) state.SkipWithError("the document was not read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_attribute_from_memory(benchmark::State& state) {
    const std::string document = attribute_document(static_cast<std::size_t>(state.range(0)) << 20);
    std::istringstream in(document);
    parse_speed(state, in, document.size());
}
BENCHMARK(BM_attribute_from_memory)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A downloaded package is decoded into a spool file and read from there.
void BM_attribute_from_file(benchmark::State& state) {
    const std::string document = attribute_document(static_cast<std::size_t>(state.range(0)) << 20);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("mv_bench_xml_" + std::to_string(::getpid()))).string();
    std::ofstream(path, std::ios::binary) << document;
    {
        std::ifstream in(path, std::ios::binary);
        parse_speed(state, in, document.size());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_attribute_from_file)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Peak heap bytes of reading the whole document into a tree as an import does, per document byte.
void peak_memory(benchmark::State& state, const std::string& document) {
    std::int64_t peak = 0;
    bool read = false;
    for (auto _ : state) {
        std::istringstream in(document);
        const std::int64_t before = live_bytes.load();
        peak_bytes.store(before);
        read = read_complete_document(in) != nullptr;
        peak = peak_bytes.load() - before;
    }
    state.counters["doc_MB"] = static_cast<double>(document.size()) / 1e6;
    state.counters["read_whole"] = read ? 1 : 0;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["bytes_per_doc_byte"] = static_cast<double>(peak) / static_cast<double>(document.size());
}

void BM_memory_flat(benchmark::State& state) {
    peak_memory(state, flat_document(static_cast<std::size_t>(state.range(0)) << 20));
}
BENCHMARK(BM_memory_flat)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_memory_nested(benchmark::State& state) {
    peak_memory(state, nested_document(static_cast<std::size_t>(state.range(0)) << 20));
}
BENCHMARK(BM_memory_nested)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_memory_long_attribute(benchmark::State& state) {
    peak_memory(state, attribute_document(static_cast<std::size_t>(state.range(0)) << 20));
}
BENCHMARK(BM_memory_long_attribute)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    note(usable(p));
    return p;
}
void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    note(usable(p));
    return p;
}
void* realloc(void* old, std::size_t size) {
    const std::int64_t before = usable(old);
    void* p = __libc_realloc(old, size);
    if (p || size == 0) note(usable(p) - before);
    return p;
}
void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    note(usable(p));
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) {
    note(-usable(p));
    __libc_free(p);
}
}

BENCHMARK_MAIN();
