#pragma once
// What the codec module and the programs that load it agree on: one exported function that
// hands out a table of C functions, so that no C++ object crosses between the two
// (on Windows each carries its own static copy of the image library's core).

#include <stddef.h>

#ifdef _WIN32
#define VARNICK_CODECS_EXPORT __declspec(dllexport)
#else
#define VARNICK_CODECS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

/// Raised whenever the table below changes; a module of another version is refused.
#define VARNICK_CODECS_VERSION 2

/// The name of the exported function, as dlsym and GetProcAddress take it.
#define VARNICK_CODECS_ENTRY "varnick_codecs"

/// An image or a byte string the module made; `owner` is given back to `release`.
struct VarnickCodecsResult {
    int rows, cols, type;  ///< the image's size and OpenCV type (0 for bytes)
    size_t step;           ///< bytes per row; for bytes, their number
    const unsigned char* data;
    void* owner;
};

/// What a call did: done, nothing to do it with (no decoder took the bytes), failed, with
/// the library's message in `message` (cut to `message_size`, always ended), or refused
/// because the image claims more pixels (or a longer side) than the library's limits allow.
enum VarnickCodecsStatus {
    varnick_codecs_done = 0,
    varnick_codecs_none = 1,
    varnick_codecs_failed = 2,
    varnick_codecs_too_large = 3
};

struct VarnickCodecs {
    int version;
    /// Decodes `bytes` as they are (8 or 16 bits, the channels they hold).
    int (*decode)(const unsigned char* bytes, size_t size, VarnickCodecsResult* out, char* message,
                  size_t message_size);
    /// Encodes a 4-channel 8-bit image as PNG with the library's own writer.
    int (*encode_png)(const unsigned char* pixels, int rows, int cols, size_t step, VarnickCodecsResult* out,
                      char* message, size_t message_size);
    void (*release)(void* owner);
};

/// The exported function: the table, or null when the module could not start.
typedef const VarnickCodecs* (*VarnickCodecsEntry)(void);
}
