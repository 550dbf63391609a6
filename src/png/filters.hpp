#pragma once
// PNG's row filtering for 8-bit four-channel rows: from the image library's BGRA rows to
// PNG's filtered RGBA bytes and back. Filtering works on each byte alone, modulo 256, so
// swapping red and blue may come before or after it. Eight pixels are done at a time where
// the processor has AVX2 (asked at run time), four where it has SSE2 (every x86-64), one at
// a time elsewhere and at the end of a row; the results are the same.

namespace varnick::png_filters {

// The writer's side: `out` gets `cols` pixels of PNG bytes (no filter type byte).
void filter_none(const unsigned char* row, int cols, unsigned char* out);
void filter_sub(const unsigned char* row, int cols, unsigned char* out);
void filter_up(const unsigned char* row, const unsigned char* above, int cols, unsigned char* out);

// The reader's side: `raw` is the row as stored, `above` the row above as already decoded
// (BGRA; zeros for the first row), `out` the BGRA row to write.
void unfilter_none(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_sub(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_up(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_average(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_paeth(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);

/// Whether the functions above do eight pixels at a time on this processor.
bool eight_at_a_time();

// The same without the eight-pixel steps, four pixels at a time where SSE2 is: what the
// functions above are compared with, next to the pixel-at-a-time ones below.
namespace four_at_a_time {
void filter_up(const unsigned char* row, const unsigned char* above, int cols, unsigned char* out);
void unfilter_none(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_sub(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_up(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
}  // namespace four_at_a_time

// The same a pixel at a time all along the row, as on processors without SSE2: what the
// functions above are compared with.
namespace one_at_a_time {
void filter_none(const unsigned char* row, int cols, unsigned char* out);
void filter_sub(const unsigned char* row, int cols, unsigned char* out);
void filter_up(const unsigned char* row, const unsigned char* above, int cols, unsigned char* out);
void unfilter_none(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_sub(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
void unfilter_up(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out);
}  // namespace one_at_a_time

}  // namespace varnick::png_filters
