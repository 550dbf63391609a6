/*
 * Checks, on paths with "/" as separator, that joining adds a separator without looking and that
 * normalising works on the text alone.
 */
#include "platform/native_path.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(NativePath, JoinsLiterallySoThatARootGivesTwoSeparators) {
    EXPECT_EQ(platform::join("/", "log.txt").native(), "//log.txt");
    EXPECT_EQ(platform::join("/uni", "log.txt").native(), "/uni/log.txt");
}

TEST(NativePath, NormalFolderIsAbsoluteAndLexicallyNormal) {
    TempDir dir;
    test::WorkingFolder here(dir.path());
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(platform::normal_folder("uni/").native(), cwd + "/uni");
    // Nothing here creates a, uni or x: "a/.." and "x/.." cancel as text, "." drops out, and the
    // slash left after uni goes too.
    EXPECT_EQ(platform::normal_folder("a/../uni/./x/..").native(), cwd + "/uni");
    EXPECT_EQ(platform::normal_folder("/").native(), "/");
    // Doubled separators shrink to one, even the leading pair that join gives for a root.
    EXPECT_EQ(platform::normal_folder("//srv//uni//").native(), "/srv/uni");
}

}  // namespace
}  // namespace varnick
