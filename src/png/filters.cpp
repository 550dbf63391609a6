#include "png/filters.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VARNICK_FOUR_AT_A_TIME 1
#else
#define VARNICK_FOUR_AT_A_TIME 0
#endif

// Eight pixels at a time with AVX2, built into every x86-64 build and used where the
// processor has it (asked once, at run time).
#if VARNICK_FOUR_AT_A_TIME && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VARNICK_EIGHT_AT_A_TIME 1
#define VARNICK_AVX2 __attribute__((target("avx2")))
#else
#define VARNICK_EIGHT_AT_A_TIME 0
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "pixels are read as little-endian words"
#endif

namespace varnick::png_filters {
namespace {

// A pixel at a time: the four bytes of a pixel handled as one 32-bit word; bytes never
// carry into their neighbours.
std::uint32_t load(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Loaded on a little-endian machine a BGRA pixel is A<<24 | R<<16 | G<<8 | B; PNG's order
// is R, G, B, A: bytes 0 and 2 trade places. The same swap turns RGBA back into BGRA.
// Filtering works on each byte alone, so the swap may come before or after it.
std::uint32_t swap_red_blue(std::uint32_t pixel) {
    return (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
}

/// Four byte-wise sums a + b, each modulo 256.
std::uint32_t byte_plus(std::uint32_t a, std::uint32_t b) {
    return ((a & 0x7f7f7f7fu) + (b & 0x7f7f7f7fu)) ^ ((a ^ b) & 0x80808080u);
}

/// Four byte-wise differences a - b, each modulo 256.
std::uint32_t byte_minus(std::uint32_t a, std::uint32_t b) {
    return ((a | 0x80808080u) - (b & 0x7f7f7f7fu)) ^ ((a ^ ~b) & 0x80808080u);
}

/// Four byte-wise means (a + b) / 2, rounded down.
std::uint32_t byte_mean(std::uint32_t a, std::uint32_t b) { return (a & b) + (((a ^ b) & 0xfefefefeu) >> 1); }

enum Filter { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// One byte of Paeth's predictor: whichever of left, above and upper left is nearest to
// left + above - upper left, preferring them in that order.
unsigned paeth_byte(unsigned left, unsigned above, unsigned upper_left) {
    const int p_left = std::abs(int(above) - int(upper_left));
    const int p_above = std::abs(int(left) - int(upper_left));
    const int p_upper_left = std::abs(int(left) + int(above) - 2 * int(upper_left));
    if (p_left <= p_above && p_left <= p_upper_left) return left;
    return p_above <= p_upper_left ? above : upper_left;
}

std::uint32_t paeth(std::uint32_t left, std::uint32_t above, std::uint32_t upper_left) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= std::uint32_t(paeth_byte((left >> shift) & 0xff, (above >> shift) & 0xff, (upper_left >> shift) & 0xff))
               << shift;
    }
    return out;
}

// Pixel by pixel from column `x` to the end of the row; the pixels before `x` are done.
template <Filter filter>
void filter_from(int x, const unsigned char* row, const unsigned char* above, int cols, unsigned char* out) {
    for (; x < cols; ++x) {
        const std::uint32_t pixel = load(row + 4 * x);
        std::uint32_t value = pixel;
        if (filter == kSub) value = byte_minus(pixel, x > 0 ? load(row + 4 * (x - 1)) : 0);
        if (filter == kUp) value = byte_minus(pixel, load(above + 4 * x));
        store(out + 4 * x, swap_red_blue(value));
    }
}

template <Filter filter>
void unfilter_from(int x, const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    std::uint32_t left = x > 0 ? load(out + 4 * (x - 1)) : 0;
    std::uint32_t upper_left = x > 0 && filter == kPaeth ? load(above + 4 * (x - 1)) : 0;
    for (; x < cols; ++x) {
        const std::uint32_t value = swap_red_blue(load(raw + 4 * x));
        const std::uint32_t up = filter >= kUp ? load(above + 4 * x) : 0;
        std::uint32_t pixel = value;
        if (filter == kSub) pixel = byte_plus(value, left);
        if (filter == kUp) pixel = byte_plus(value, up);
        if (filter == kAverage) pixel = byte_plus(value, byte_mean(left, up));
        if (filter == kPaeth) pixel = byte_plus(value, paeth(left, up, upper_left));
        store(out + 4 * x, pixel);
        left = pixel;
        upper_left = up;
    }
}

#if VARNICK_FOUR_AT_A_TIME
__m128i load4(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void store4(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// swap_red_blue on four pixels.
__m128i swap_red_blue4(__m128i v) {
    const __m128i green_alpha = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
    const __m128i low = _mm_set1_epi32(0xff);
    const __m128i red_down = _mm_and_si128(_mm_srli_epi32(v, 16), low);
    const __m128i blue_up = _mm_slli_epi32(_mm_and_si128(v, low), 16);
    return _mm_or_si128(_mm_and_si128(v, green_alpha), _mm_or_si128(red_down, blue_up));
}
#endif

#if VARNICK_EIGHT_AT_A_TIME
VARNICK_AVX2 __m256i load8(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

VARNICK_AVX2 void store8(unsigned char* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// swap_red_blue on eight pixels: one byte shuffle.
VARNICK_AVX2 __m256i swap_red_blue8(__m256i v) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    return _mm256_shuffle_epi8(v, order);
}

// Each returns the first pixel it left undone.
namespace eight {

VARNICK_AVX2 int filter_up(const unsigned char* row, const unsigned char* above, int cols, unsigned char* out) {
    int x = 0;
    for (; x + 8 <= cols; x += 8) {
        store8(out + 4 * x, swap_red_blue8(_mm256_sub_epi8(load8(row + 4 * x), load8(above + 4 * x))));
    }
    return x;
}

VARNICK_AVX2 int unfilter_none(const unsigned char* raw, int cols, unsigned char* out) {
    int x = 0;
    for (; x + 8 <= cols; x += 8) store8(out + 4 * x, swap_red_blue8(load8(raw + 4 * x)));
    return x;
}

// A running sum along the row: within each half of eight pixels by two shifted adds, the
// first half's last pixel added to the second half, then the last pixel decoded so far
// added to all eight.
VARNICK_AVX2 int unfilter_sub(const unsigned char* raw, int cols, unsigned char* out) {
    int x = 0;
    __m256i left = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(7);
    for (; x + 8 <= cols; x += 8) {
        __m256i v = swap_red_blue8(load8(raw + 4 * x));
        v = _mm256_add_epi8(v, _mm256_slli_si256(v, 4));
        v = _mm256_add_epi8(v, _mm256_slli_si256(v, 8));
        const __m256i halves_last = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
        v = _mm256_add_epi8(v, _mm256_permute2x128_si256(halves_last, halves_last, 0x08));
        v = _mm256_add_epi8(v, left);
        store8(out + 4 * x, v);
        left = _mm256_permutevar8x32_epi32(v, last);
    }
    return x;
}

VARNICK_AVX2 int unfilter_up(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    int x = 0;
    for (; x + 8 <= cols; x += 8) {
        store8(out + 4 * x, _mm256_add_epi8(swap_red_blue8(load8(raw + 4 * x)), load8(above + 4 * x)));
    }
    return x;
}

}  // namespace eight

bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

#if VARNICK_FOUR_AT_A_TIME
// Each goes on from pixel `x` and returns the first pixel it left undone.
namespace four {

// The writer's none and sub start at the row's first pixel.
int filter_none(const unsigned char* row, int cols, unsigned char* out) {
    int x = 0;
    for (; x + 4 <= cols; x += 4) store4(out + 4 * x, swap_red_blue4(load4(row + 4 * x)));
    return x;
}

int filter_sub(const unsigned char* row, int cols, unsigned char* out) {
    if (cols < 4) return 0;
    const __m128i first = load4(row);  // the first pixel has zeros to its left
    store4(out, swap_red_blue4(_mm_sub_epi8(first, _mm_slli_si128(first, 4))));
    int x = 4;
    for (; x + 4 <= cols; x += 4) {
        store4(out + 4 * x, swap_red_blue4(_mm_sub_epi8(load4(row + 4 * x), load4(row + 4 * x - 4))));
    }
    return x;
}

int filter_up(int x, const unsigned char* row, const unsigned char* above, int cols, unsigned char* out) {
    for (; x + 4 <= cols; x += 4) {
        store4(out + 4 * x, swap_red_blue4(_mm_sub_epi8(load4(row + 4 * x), load4(above + 4 * x))));
    }
    return x;
}

int unfilter_none(int x, const unsigned char* raw, int cols, unsigned char* out) {
    for (; x + 4 <= cols; x += 4) store4(out + 4 * x, swap_red_blue4(load4(raw + 4 * x)));
    return x;
}

// A running sum along the row: within four pixels by two shifted adds, then the last
// pixel decoded so far added to all four.
int unfilter_sub(int x, const unsigned char* raw, int cols, unsigned char* out) {
    __m128i left = x > 0 ? _mm_set1_epi32(static_cast<int>(load(out + 4 * (x - 1)))) : _mm_setzero_si128();
    for (; x + 4 <= cols; x += 4) {
        __m128i v = swap_red_blue4(load4(raw + 4 * x));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, left);
        store4(out + 4 * x, v);
        left = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
    }
    return x;
}

int unfilter_up(int x, const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    for (; x + 4 <= cols; x += 4) {
        store4(out + 4 * x, _mm_add_epi8(swap_red_blue4(load4(raw + 4 * x)), load4(above + 4 * x)));
    }
    return x;
}

}  // namespace four
#endif

// Without eight pixels at a time: four where SSE2 is, then one.
void filter_up_by_four(int x, const unsigned char* row, const unsigned char* above, int cols, unsigned char* out) {
#if VARNICK_FOUR_AT_A_TIME
    x = four::filter_up(x, row, above, cols, out);
#endif
    filter_from<kUp>(x, row, above, cols, out);
}

void unfilter_none_by_four(int x, const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
#if VARNICK_FOUR_AT_A_TIME
    x = four::unfilter_none(x, raw, cols, out);
#endif
    unfilter_from<kNone>(x, raw, above, cols, out);
}

void unfilter_sub_by_four(int x, const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
#if VARNICK_FOUR_AT_A_TIME
    x = four::unfilter_sub(x, raw, cols, out);
#endif
    unfilter_from<kSub>(x, raw, above, cols, out);
}

void unfilter_up_by_four(int x, const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
#if VARNICK_FOUR_AT_A_TIME
    x = four::unfilter_up(x, raw, above, cols, out);
#endif
    unfilter_from<kUp>(x, raw, above, cols, out);
}

}  // namespace

bool eight_at_a_time() {
#if VARNICK_EIGHT_AT_A_TIME
    return has_avx2();
#else
    return false;
#endif
}

void filter_none(const unsigned char* row, int cols, unsigned char* out) {
    int x = 0;
#if VARNICK_FOUR_AT_A_TIME
    x = four::filter_none(row, cols, out);
#endif
    filter_from<kNone>(x, row, nullptr, cols, out);
}

void filter_sub(const unsigned char* row, int cols, unsigned char* out) {
    int x = 0;
#if VARNICK_FOUR_AT_A_TIME
    x = four::filter_sub(row, cols, out);
#endif
    filter_from<kSub>(x, row, nullptr, cols, out);
}

void filter_up(const unsigned char* row, const unsigned char* above, int cols, unsigned char* out) {
    int x = 0;
#if VARNICK_EIGHT_AT_A_TIME
    if (has_avx2()) x = eight::filter_up(row, above, cols, out);
#endif
    filter_up_by_four(x, row, above, cols, out);
}

void unfilter_none(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    int x = 0;
#if VARNICK_EIGHT_AT_A_TIME
    if (has_avx2()) x = eight::unfilter_none(raw, cols, out);
#endif
    unfilter_none_by_four(x, raw, above, cols, out);
}

void unfilter_sub(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    int x = 0;
#if VARNICK_EIGHT_AT_A_TIME
    if (has_avx2()) x = eight::unfilter_sub(raw, cols, out);
#endif
    unfilter_sub_by_four(x, raw, above, cols, out);
}

void unfilter_up(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    int x = 0;
#if VARNICK_EIGHT_AT_A_TIME
    if (has_avx2()) x = eight::unfilter_up(raw, above, cols, out);
#endif
    unfilter_up_by_four(x, raw, above, cols, out);
}

void unfilter_average(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_from<kAverage>(0, raw, above, cols, out);
}

void unfilter_paeth(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_from<kPaeth>(0, raw, above, cols, out);
}

namespace four_at_a_time {

void filter_up(const unsigned char* row, const unsigned char* above, int cols, unsigned char* out) {
    filter_up_by_four(0, row, above, cols, out);
}

void unfilter_none(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_none_by_four(0, raw, above, cols, out);
}

void unfilter_sub(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_sub_by_four(0, raw, above, cols, out);
}

void unfilter_up(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_up_by_four(0, raw, above, cols, out);
}

}  // namespace four_at_a_time

namespace one_at_a_time {

void filter_none(const unsigned char* row, int cols, unsigned char* out) {
    filter_from<kNone>(0, row, nullptr, cols, out);
}

void filter_sub(const unsigned char* row, int cols, unsigned char* out) {
    filter_from<kSub>(0, row, nullptr, cols, out);
}

void filter_up(const unsigned char* row, const unsigned char* above, int cols, unsigned char* out) {
    filter_from<kUp>(0, row, above, cols, out);
}

void unfilter_none(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_from<kNone>(0, raw, above, cols, out);
}

void unfilter_sub(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_from<kSub>(0, raw, above, cols, out);
}

void unfilter_up(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    unfilter_from<kUp>(0, raw, above, cols, out);
}

}  // namespace one_at_a_time

}  // namespace varnick::png_filters
