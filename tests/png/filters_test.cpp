#include "png/filters.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <opencv2/core.hpp>
#include <vector>

namespace varnick::png_filters {
namespace {

using Bytes = std::vector<unsigned char>;
using RowFunction = void (*)(const unsigned char*, const unsigned char*, int, unsigned char*);

// The writer's functions take no row above when they do not use one.
template <void (*filter)(const unsigned char*, int, unsigned char*)>
void without_above(const unsigned char* row, const unsigned char*, int cols, unsigned char* out) {
    filter(row, cols, out);
}

struct Pair {
    const char* name;
    RowFunction fast;
    RowFunction plain;
};

// Each path against a pixel at a time: as used (eight pixels at a time where the processor
// has AVX2, then four, then one), and four then one.
const Pair kPairs[] = {
    {"filter_none", without_above<filter_none>, without_above<one_at_a_time::filter_none>},
    {"filter_sub", without_above<filter_sub>, without_above<one_at_a_time::filter_sub>},
    {"filter_up", filter_up, one_at_a_time::filter_up},
    {"unfilter_none", unfilter_none, one_at_a_time::unfilter_none},
    {"unfilter_sub", unfilter_sub, one_at_a_time::unfilter_sub},
    {"unfilter_up", unfilter_up, one_at_a_time::unfilter_up},
    {"four_at_a_time::filter_up", four_at_a_time::filter_up, one_at_a_time::filter_up},
    {"four_at_a_time::unfilter_none", four_at_a_time::unfilter_none, one_at_a_time::unfilter_none},
    {"four_at_a_time::unfilter_sub", four_at_a_time::unfilter_sub, one_at_a_time::unfilter_sub},
    {"four_at_a_time::unfilter_up", four_at_a_time::unfilter_up, one_at_a_time::unfilter_up},
};

Bytes random_bytes(std::size_t size, cv::RNG& rng) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng.uniform(0, 256));
    return bytes;
}

// Eight and four pixels at a time must give what a pixel at a time gives, for every width
// (whole groups of eight, of four, groups and a few left over, fewer than four) and wherever
// the rows lie: the writer's rows start one byte after the filter type, so at odd addresses.
TEST(PngFilters, EightAndFourPixelsAtATimeGiveWhatOneAtATimeGives) {
    if (!eight_at_a_time()) std::cout << "(no AVX2 on this processor: the eight-pixel steps are not run)\n";
    cv::RNG rng(11);
    for (const Pair& pair : kPairs) {
        for (int cols : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 20, 31, 33, 512, 1024}) {
            for (std::size_t offset : {0, 1, 3}) {
                SCOPED_TRACE(std::string(pair.name) + ", " + std::to_string(cols) + " pixels, offset " +
                             std::to_string(offset));
                const std::size_t bytes = 4 * std::size_t(cols);
                const Bytes row = random_bytes(bytes + offset, rng), above = random_bytes(bytes + offset, rng);
                Bytes fast(bytes + offset + 4, 0xA5), plain(fast);
                pair.fast(row.data() + offset, above.data() + offset, cols, fast.data() + offset);
                pair.plain(row.data() + offset, above.data() + offset, cols, plain.data() + offset);
                EXPECT_EQ(fast, plain);  // and nothing written beyond the row
            }
        }
    }
}

// Worked out by hand: a BGRA row filtered from the left, in PNG's byte order, and back.
TEST(PngFilters, SubFilterByHand) {
    const Bytes bgra = {10, 20, 30, 40, 15, 20, 25, 255, 0, 0, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9};
    const Bytes png = {30, 20, 10, 40, 251, 0, 5, 215, 231, 236, 241, 1, 3, 2, 1, 4, 6, 7, 8, 5};
    Bytes out(bgra.size());
    filter_sub(bgra.data(), 5, out.data());
    EXPECT_EQ(out, png);
    const Bytes zeros(bgra.size(), 0);
    unfilter_sub(png.data(), zeros.data(), 5, out.data());
    EXPECT_EQ(out, bgra);
}

}  // namespace
}  // namespace varnick::png_filters
