/*
 * Checks strict conversion between code page bytes and UTF-8, the default code page taken from the
 * locale, and the splitting of text into lines whose ends become a plain LF.
 */
#include "platform/code_page.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace varnick::platform {
namespace {

TEST(CodePage, DecodesAndEncodesCp1252Strictly) {
    CodePage cp("CP1252");
    EXPECT_EQ(cp.decode("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(cp.encode("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
    EXPECT_THROW(cp.decode("\x90"), std::runtime_error);
    // "Ā" (U+0100) has no place in code page 1252.
    try {
        cp.encode("x\xC4\x80");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("U+0100"), std::string::npos) << e.what();
    }
}

TEST(CodePage, SystemDefaultFollowsTheLocaleAndTakesTheCLocaleAsUtf8) {
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards the pointer
    // only tells whether the variable was set at all.
    std::string saved_value = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(CodePage::system_default().name(), "UTF-8");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(CodePage::system_default().name(), "UTF-8");
    if (saved) {
        setenv("LC_ALL", saved_value.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

TEST(TextLines, SplitsOnEveryLineEndAndKeepsALastLineWithoutEnd) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a\r\nb\rc\nd"), (Lines{"a\n", "b\n", "c\n", "d"}));
    // Read as a lone CR, one CR LF pair and a lone LF, hence three empty lines and not four.
    EXPECT_EQ(split_lines("\r\r\n\n"), (Lines{"\n", "\n", "\n"}));
    EXPECT_EQ(with_crlf("a\nb\n"), "a\r\nb\r\n");
}

}  // namespace
}  // namespace varnick::platform
