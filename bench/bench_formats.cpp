// Throughput of the data readers: the streaming bz2 decoder next to libbzip2's one-shot decoder on the
// same data, and building XML element trees.
#include "foundation/xml_tree.h"
#include "store/bz2_stream.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

// A data package's worth of rows: repetitive markup with varying numbers, like the server's tables.
const std::string& sample_xml() {
    // Built once on first use with a fixed seed, so every benchmark reads the same text of at
    // least 8 MiB (8u << 20 = 8,388,608 bytes).
    static const std::string xml = [] {
        std::mt19937 random(42);
        std::string text = "<?xml version=\"1.0\"?>\n<table>\n";
        while (text.size() < (8u << 20)) {
            // lat is random() % 18000 - 9000, from -9000 to 8999, and lon runs from -18000 to
            // 17999.
            text += "  <row id=\"" + std::to_string(random() % 1000000) + "\" lat=\"" +
                    std::to_string(static_cast<int>(random() % 18000) - 9000) + "\" lon=\"" +
                    std::to_string(static_cast<int>(random() % 36000) - 18000) + "\" name=\"station " +
                    std::to_string(random() % 5000) + "\">reading " + std::to_string(random() % 100) +
                    "</row>\n";
        }
        return text + "</table>\n";
    }();
    return xml;
}

// Compressed once with libbzip2 at block size 9 and shared by all three decoders.
const std::string& sample_bz2() {
    static const std::string packed = [] {
        const std::string& plain = sample_xml();
        // The output buffer is the plain size plus 1% plus 600 bytes, room for bzip2's worst-case
        // growth; for 8,388,608 plain bytes that is 8,473,094.
        unsigned int size = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
        std::string out(size, '\0');
        if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(plain.data()),
                                     static_cast<unsigned int>(plain.size()), 9, 0, 0) != BZ_OK)
            throw std::runtime_error("compression failed");
        // Compression wrote the packed length back into size, so the string is cut down to it.
        out.resize(size);
        return out;
    }();
    return packed;
}

// Takes the decoded bytes as a body stream would, without keeping them.
class discarding_buffer : public std::streambuf {
  protected:
    // Reports every byte as written, so the stream never fails; with no put area, single
    // characters arrive through overflow, which returns not_eof so that an EOF argument is not
    // taken as a failure.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void bz2_streaming_write(benchmark::State& state) {
    const std::string& packed = sample_bz2();
    // The piece size comes from the argument; a 100,000-byte input in 65,536-byte pieces gives
    // writes of 65,536 and 34,464 bytes, the last one cut short by std::min.
    const auto piece = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        discarding_buffer buffer;
        std::ostream out(&buffer);
        bz2_sink sink(out);
        for (std::size_t i = 0; i < packed.size(); i += piece)
            sink.write(packed.data() + i, std::min(piece, packed.size() - i));
        sink.finish();
        benchmark::DoNotOptimize(sink.output_size());
    }
    // Throughput counts decoded bytes, as in the other two decoders, so the three figures compare.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(sample_xml().size())));
}
BENCHMARK(bz2_streaming_write)->Arg(65536)->Arg(1024)->Unit(benchmark::kMillisecond);

void bz2_streaming_put(benchmark::State& state) {
    const std::string& packed = sample_bz2();
    for (auto _ : state) {
        discarding_buffer buffer;
        std::ostream out(&buffer);
        bz2_sink sink(out);
        // One put per compressed byte, to measure the cost of going through the call for every
        // byte.
        for (char c : packed)
            sink.put(c);
        sink.finish();
        benchmark::DoNotOptimize(sink.output_size());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(sample_xml().size())));
}
BENCHMARK(bz2_streaming_put)->Unit(benchmark::kMillisecond);

void bz2_buff_to_buff(benchmark::State& state) {
    const std::string& packed = sample_bz2();
    // The output buffer is allocated once, outside the timed loop, so only the decoding is timed.
    std::string plain(sample_xml().size(), '\0');
    for (auto _ : state) {
        // size is reset on every pass, because the decoder overwrites it with the length it
        // produced.
        unsigned int size = static_cast<unsigned int>(plain.size());
        // small = 0 selects libbzip2's faster decoding, which uses more memory.
        if (BZ2_bzBuffToBuffDecompress(plain.data(), &size, const_cast<char*>(packed.data()),
                                       static_cast<unsigned int>(packed.size()), 0, 0) != BZ_OK)
            state.SkipWithError("decompression failed");
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(sample_xml().size())));
}
BENCHMARK(bz2_buff_to_buff)->Unit(benchmark::kMillisecond);

void xml_tree_build(benchmark::State& state) {
    const std::string& xml = sample_xml();
    for (auto _ : state) {
        // Copying the 8 MiB text into the stream happens inside the timed loop and counts toward
        // the time.
        std::istringstream in(xml);
        auto root = xml_parse_tree(in);
        // Passing the root's child count keeps the parse from being optimized away.
        benchmark::DoNotOptimize(root->children_.size());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(xml.size())));
}
BENCHMARK(xml_tree_build)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
