// What the image library reads from the environment without ending the process, worked
// out from its own rules: flags are one of eight spellings, sizes are digits within 64 bits
// with an optional KB or MB in three spellings each.
#include "codecs/image_library.hpp"

#include <gtest/gtest.h>

namespace varnick {
namespace {

// A row passes when library_reads gives the same yes or no as its last column. The value itself is
// not looked at, so a row says nothing about what number or truth value comes out.
TEST(LibrarySettings, AreReadOnlyInTheImageLibrarysOwnSpellings) {
    struct Case {
        LibrarySetting kind;
        const char* value;
        bool read;
    };
    // The limit is on the number, not on how many digits it has: 18446744073709551615 (2^64 - 1)
    // is read even behind four zeros, while one more, 18446744073709551616, is refused. A suffix
    // needs digits before it ("MB" alone fails), and of the mixed cases "5Mb" is read but "5mB" is
    // not. Signs and spaces are refused on either side of the digits.
    const Case cases[] = {
        {LibrarySetting::size, "0", true},
        {LibrarySetting::size, "16777216", true},
        {LibrarySetting::size, "007", true},
        {LibrarySetting::size, "5KB", true},
        {LibrarySetting::size, "5Kb", true},
        {LibrarySetting::size, "5kb", true},
        {LibrarySetting::size, "5MB", true},
        {LibrarySetting::size, "5Mb", true},
        {LibrarySetting::size, "5mb", true},
        {LibrarySetting::size, "18446744073709551615", true},
        {LibrarySetting::size, "000018446744073709551615", true},
        {LibrarySetting::size, "18446744073709551616", false},
        {LibrarySetting::size, "99999999999999999999999", false},
        {LibrarySetting::size, "", false},
        {LibrarySetting::size, "abc", false},
        {LibrarySetting::size, "12XB", false},
        {LibrarySetting::size, "5GB", false},
        {LibrarySetting::size, "5mB", false},
        {LibrarySetting::size, "-5", false},
        {LibrarySetting::size, "+5", false},
        {LibrarySetting::size, " 5", false},
        {LibrarySetting::size, "5 ", false},
        {LibrarySetting::size, "MB", false},
        {LibrarySetting::flag, "1", true},
        {LibrarySetting::flag, "0", true},
        {LibrarySetting::flag, "true", true},
        {LibrarySetting::flag, "True", true},
        {LibrarySetting::flag, "TRUE", true},
        {LibrarySetting::flag, "false", true},
        {LibrarySetting::flag, "False", true},
        {LibrarySetting::flag, "FALSE", true},
        {LibrarySetting::flag, "", false},
        {LibrarySetting::flag, "yes", false},
        {LibrarySetting::flag, "tRUE", false},
        {LibrarySetting::flag, "2", false},
        {LibrarySetting::flag, "1 ", false},
    };
    for (const Case& c : cases) {
        // The kind and the quoted value go into the failure message, because one loop serves both
        // tables and a stray space would be invisible without the quotes.
        EXPECT_EQ(library_reads(c.kind, c.value), c.read)
            << (c.kind == LibrarySetting::flag ? "flag '" : "size '") << c.value << "'";
    }
}

}  // namespace
}  // namespace varnick
