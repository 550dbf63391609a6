#include "png/inflaters.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "kit_factory.hpp"

namespace varnick {
namespace {

using Bytes = std::vector<unsigned char>;
using png_bytes::Refusal;

// --- What the streams hold --------------------------------------------------------------

Bytes noise(std::size_t size, unsigned seed) {
    Bytes b(size);
    cv::RNG rng(seed);
    for (auto& byte : b) byte = static_cast<unsigned char>(rng.uniform(0, 256));
    return b;
}

// A kit's pixels with grain (all of them, or a corner), as rows of a PNG without
// prediction: small differences between neighbours, few repeats.
Bytes kit_rows(int side = 512) {
    const cv::Mat kit = factory::make_kit(3)(cv::Rect(0, 0, side, side));
    Bytes raw;
    for (int y = 0; y < kit.rows; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), kit.ptr(y), kit.ptr(y) + 4 * kit.cols);
    }
    return raw;
}

// Bytes that repeat at many distances.
Bytes patterned(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((i * 7 + i / 1000) % 251);
    return b;
}

struct Data {
    const char* name;
    Bytes raw;
};

std::vector<Data> data() {
    return {{"kit_rows", kit_rows(256)},
            {"noise", noise(100000, 1)},
            {"zeros", Bytes(200000, 0)},
            {"patterned", patterned(150000)},
            {"five_bytes", {1, 2, 3, 4, 5}}};
}

struct Compression {
    const char* name;
    int level;
    int strategy;
};

constexpr Compression kCompressions[] = {
    {"stored", 0, Z_DEFAULT_STRATEGY},   {"level_1", 1, Z_DEFAULT_STRATEGY}, {"level_6", 6, Z_DEFAULT_STRATEGY},
    {"level_9", 9, Z_DEFAULT_STRATEGY},  {"run_lengths_1", 1, Z_RLE},        {"run_lengths_6", 6, Z_RLE},
    {"huffman_only", 6, Z_HUFFMAN_ONLY}, {"filtered", 6, Z_FILTERED},        {"fixed_codes", 6, Z_FIXED},
};

// The stream cut into parts of `size` bytes (0: one part), as a PNG's chunks cut it.
StreamParts split(const Bytes& stream, std::size_t size) {
    StreamParts parts;
    if (size == 0) return {{stream.data(), stream.size()}};
    for (std::size_t at = 0; at < stream.size(); at += size) {
        parts.emplace_back(stream.data() + at, std::min(size, stream.size() - at));
    }
    return parts;
}

// Empty parts first, between and last.
StreamParts with_empty_parts(const Bytes& stream) {
    const std::size_t half = stream.size() / 2;
    return {{stream.data(), 0},
            {stream.data(), half},
            {stream.data() + half, 0},
            {stream.data() + half, stream.size() - half},
            {stream.data() + stream.size(), 0}};
}

using Decoder = Refusal (Inflaters::*)(const StreamParts&, unsigned char*, std::size_t);

struct Named {
    const char* name;
    Decoder decoder;
};

constexpr Named kDecoders[] = {
    {"libdeflate", &Inflaters::with_libdeflate}, {"isal", &Inflaters::with_isal}, {"either", &Inflaters::inflate}};

struct Result {
    Refusal why;
    Bytes out;
};

Result run(Inflaters& inflaters, Decoder decoder, const StreamParts& parts, std::size_t expected) {
    Result r{Refusal::none, Bytes(expected + 64, 0xEE)};
    r.why = (inflaters.*decoder)(parts, r.out.data(), expected);
    // Nothing lands beyond the room given.
    for (std::size_t i = expected; i < r.out.size(); ++i) {
        if (r.out[i] != 0xEE) ADD_FAILURE() << "a byte written beyond the rows at " << i;
    }
    r.out.resize(expected);
    return r;
}

// --- Valid streams ----------------------------------------------------------------------

// Each decoder, one object reused over every stream in turn, gives back exactly what was
// compressed, however the stream was written and cut.
TEST(Inflaters, EveryDecoderGivesBackWhatWasCompressed) {
    Inflaters inflaters;
    for (const Data& d : data()) {
        for (const Compression& c : kCompressions) {
            const Bytes stream = factory::zlib_stream(d.raw, c.level, c.strategy);
            const std::pair<const char*, StreamParts> cuts[] = {{"one_part", split(stream, 0)},
                                                                {"8192_byte_parts", split(stream, 8192)},
                                                                {"one_byte_parts", split(stream, 1)},
                                                                {"empty_parts", with_empty_parts(stream)}};
            for (const auto& [cut, parts] : cuts) {
                for (const Named& decoder : kDecoders) {
                    SCOPED_TRACE(std::string(d.name) + " / " + c.name + " / " + cut + " / " + decoder.name);
                    const Result r = run(inflaters, decoder.decoder, parts, d.raw.size());
                    ASSERT_EQ(r.why, Refusal::none);
                    ASSERT_TRUE(r.out == d.raw);
                }
            }
        }
    }
}

// --- Damaged streams --------------------------------------------------------------------

struct Damage {
    std::string name;
    Bytes stream;
    std::size_t expected;
    Refusal why;  ///< `none` for any refusal
};

std::vector<Damage> damages(const Bytes& raw, const Bytes& stream) {
    std::vector<Damage> cases;
    auto changed = [&](std::size_t at, unsigned char mask) {
        Bytes s = stream;
        s[at] ^= mask;
        return s;
    };
    cases.push_back({"rows_missing", stream, raw.size() + 1, Refusal::rows_missing});
    cases.push_back({"rows_too_many", stream, raw.size() - 1, Refusal::rows_too_many});
    cases.push_back({"checksum_wrong", changed(stream.size() - 1, 1), raw.size(), Refusal::stream_invalid});
    Bytes after = stream;
    after.push_back(0);
    cases.push_back({"a_byte_after_the_stream", after, raw.size(), Refusal::bytes_after_stream});
    for (std::size_t cut :
         {std::size_t(3), stream.size() / 2, stream.size() - 5, stream.size() - 4, stream.size() - 1}) {
        cases.push_back({"cut_to_" + std::to_string(cut) + "_bytes", Bytes(stream.begin(), stream.begin() + long(cut)),
                         raw.size(), Refusal::none});
    }
    // A dictionary asked for (and the header's check made right for it).
    Bytes dictionary = {0x78, 0xBB, 0, 0, 0, 1};
    dictionary.insert(dictionary.end(), stream.begin() + 2, stream.end());
    cases.push_back({"dictionary_asked_for", dictionary, raw.size(), Refusal::stream_invalid});
    cases.push_back({"header_check_wrong", changed(1, 1), raw.size(), Refusal::stream_invalid});
    return cases;
}

// Both decoders refuse the same damaged streams for the same reason, in one part or many.
// A stream cut short is refused by both, but libdeflate, which reads what is missing as
// zero bits, may say so as rows too many.
TEST(Inflaters, BothDecodersRefuseDamagedStreamsAlike) {
    Inflaters inflaters;
    const Bytes raw = kit_rows();
    for (const Compression& c : {Compression{"run_lengths", 1, Z_RLE}, Compression{"level_6", 6, 0}}) {
        for (const Damage& d : damages(raw, factory::zlib_stream(raw, c.level, c.strategy))) {
            for (std::size_t part_size : {std::size_t(0), std::size_t(8192)}) {
                for (const Named& decoder : kDecoders) {
                    SCOPED_TRACE(std::string(c.name) + " / " + d.name + " / parts of " + std::to_string(part_size) +
                                 " / " + decoder.name);
                    const Refusal why = run(inflaters, decoder.decoder, split(d.stream, part_size), d.expected).why;
                    if (d.why == Refusal::none) {
                        EXPECT_NE(why, Refusal::none);
                    } else {
                        EXPECT_EQ(why, d.why);
                    }
                }
            }
        }
    }
}

// What zlib makes of a stream: its bytes, or nothing when it refuses it.
std::optional<Bytes> zlib_inflated(const Bytes& stream, std::size_t expected) {
    Bytes out(expected);
    uLongf size = static_cast<uLongf>(expected);
    if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK || size != expected) {
        return std::nullopt;
    }
    return out;
}

// A changed bit anywhere, the block headers above all: every stream zlib takes, both
// decoders take, to zlib's bytes. Each decoder also takes a few that zlib refuses (a code
// length changed for a symbol the block never uses, making its code incomplete), each
// its own few; what it gives for them is still the stream's checksummed bytes.
TEST(Inflaters, BothDecodersTakeWhatZlibTakesAndGiveOnlyTheChecksummedBytes) {
    Inflaters libdeflate, isal;
    const Bytes raw = kit_rows(128);
    for (const Compression& c : {Compression{"run_lengths", 1, Z_RLE}, Compression{"level_6", 6, 0}}) {
        const Bytes stream = factory::zlib_stream(raw, c.level, c.strategy);
        for (std::size_t at = 0; at < stream.size(); at += at < 600 ? 1 : 997) {
            Bytes changed = stream;
            changed[at] ^= static_cast<unsigned char>(1u << (at % 8));
            SCOPED_TRACE(std::string(c.name) + ", byte " + std::to_string(at));
            const std::optional<Bytes> zlib = zlib_inflated(changed, raw.size());
            for (const Result& r : {run(libdeflate, &Inflaters::with_libdeflate, split(changed, 0), raw.size()),
                                    run(isal, &Inflaters::with_isal, split(changed, 0), raw.size())}) {
                if (zlib) {
                    ASSERT_EQ(r.why, Refusal::none);
                    ASSERT_TRUE(r.out == *zlib);
                } else if (r.why == Refusal::none) {
                    ASSERT_TRUE(r.out == raw);
                }
            }
        }
    }
}

// --- Which decoder a stream goes to ------------------------------------------------------

TEST(Inflaters, StreamsOfLiteralsAndShortRunsGoToIsal) {
    const Bytes raw = kit_rows();
    const Bytes zeros(raw.size(), 0);
    struct Case {
        const char* name;
        Bytes stream;
        bool isal;
        std::size_t expected;
    };
    const std::size_t rows = raw.size();
    const Bytes run_lengths = factory::zlib_stream(raw, 1, Z_RLE);
    Bytes runs_of_20;  // about a ninth of its size in runs of 20 bytes
    for (unsigned char byte : noise(raw.size() / 20, 2)) runs_of_20.insert(runs_of_20.end(), 20, byte);
    const Case cases[] = {
        {"run_lengths", run_lengths, true, rows},
        {"huffman_only", factory::zlib_stream(raw, 6, Z_HUFFMAN_ONLY), true, rows},
        {"matches_at_many_distances", factory::zlib_stream(raw, 6, Z_DEFAULT_STRATEGY), false, rows},
        {"matches_at_level_1", factory::zlib_stream(raw, 1, Z_DEFAULT_STRATEGY), false, rows},
        // Under a quarter of the rows' size: long runs, which libdeflate copies faster.
        {"long_runs", factory::zlib_stream(zeros, 1, Z_RLE), false, rows},
        {"runs_of_20_bytes", factory::zlib_stream(runs_of_20, 1, Z_RLE), false, runs_of_20.size()},
        {"fixed_codes", factory::zlib_stream(raw, 1, Z_FIXED), false, rows},
        {"stored", factory::zlib_stream(raw, 0, Z_DEFAULT_STRATEGY), false, rows},
        {"window_of_512_bytes", factory::zlib_stream(raw, 1, Z_RLE, 9), false, rows},
        // Only the first block's header is read: the rest of the stream may be missing.
        {"first_block_header_whole", Bytes(run_lengths.begin(), run_lengths.begin() + 400), true, 400},
        {"first_block_header_cut_short", Bytes(run_lengths.begin(), run_lengths.begin() + 20), false, 20},
        {"header_only", Bytes(run_lengths.begin(), run_lengths.begin() + 2), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mostly_literals(split(c.stream, 0), c.expected), c.isal);
        EXPECT_EQ(mostly_literals(split(c.stream, 1), c.expected), c.isal) << "one-byte parts";
    }
}

}  // namespace
}  // namespace varnick
