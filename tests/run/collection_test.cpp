/*
 * Builds small folder trees in temporary directories and checks which paths getFilenames returns
 * for the patterns of kit_patterns, and in what order. The patterns are taken one after another,
 * so a result is grouped by depth and suffix, and within one group it follows the directory
 * listing. The tests therefore compare with the listing itself, sort first, or keep to one match
 * per depth.
 */
#include "run/collection.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/native_path.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_bytes;

// Strips the folder and the slash after it from each path, keeping the order: with folder /t/uni,
// /t/uni/A/k.png becomes A/k.png. The expectation is non-fatal, so a path outside the folder is
// reported and the cut is still attempted.
std::vector<std::string> relative(const fs::path& folder, const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) {
        const std::string s = p.string();
        EXPECT_EQ(s.rfind(folder.string() + "/", 0), 0u) << s;
        out.push_back(s.substr(folder.string().size() + 1));
    }
    return out;
}

TEST(Collection, PatternsGoDepthByDepthWithTextAfterPngWhenTicked) {
    std::vector<std::string> texts;
    for (const FilePattern& p : kit_patterns(true)) texts.push_back(std::to_string(p.depth) + p.suffix);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.png", "0.txt", "1.png", "1.txt", "2.png", "2.txt", "3.png", "3.txt",
                                               "4.png", "4.txt"}));
    EXPECT_EQ(kit_patterns(false).size(), 5u);
}

TEST(Collection, HandsOverPerDepthInTheFileSystemsListingOrder) {
    TempDir dir;
    const fs::path uni = dir / "uni";
    write_bytes(uni / "b.png", "");
    write_bytes(uni / "a.txt", "");
    // Enough sub-folders that the listing order differs from the alphabetical one.
    std::vector<std::string> teams;
    for (char c = 'A'; c <= 'T'; ++c) {
        teams.push_back(std::string(1, c));
        write_bytes(uni / teams.back() / "k.png", "");
        write_bytes(uni / teams.back() / "k.txt", "");
    }
    std::vector<std::string> listed;
    for (const std::string& name : test::listing_order(uni)) {
        if (fs::is_directory(uni / name)) listed.push_back(name);
    }

    // b.png precedes a.txt because the image pattern of a depth runs first; by name it would be
    // the other way round.
    std::vector<std::string> expected = {"b.png", "a.txt"};
    for (const std::string& team : listed) expected.push_back(team + "/k.png");
    for (const std::string& team : listed) expected.push_back(team + "/k.txt");
    EXPECT_EQ(relative(uni, getFilenames(uni, kit_patterns(true))), expected);

    expected = {"b.png"};
    for (const std::string& team : listed) expected.push_back(team + "/k.png");
    EXPECT_EQ(relative(uni, getFilenames(uni, kit_patterns(false))), expected);
}

TEST(Collection, FollowsTheMatchingRules) {
    TempDir dir;
    const fs::path uni = dir / "uni";
    write_bytes(uni / "1/2/3/4/deep4.png", "");    // four levels below: collected
    write_bytes(uni / "1/2/3/4/5/deep5.png", "");  // five levels below: not
    write_bytes(uni / "KIT.PNG", "");              // case is ignored
    write_bytes(uni / "Away.Png", "");
    write_bytes(uni / ".hidden.png", "");       // dot names never match
    write_bytes(uni / ".team/inside.png", "");  // nor are dot folders entered
    write_bytes(uni / "notes.png.bak", "");     // the name is matched whole
    write_bytes(uni / "file-not-folder/x", "");
    fs::create_directories(uni / "folder.png");  // a folder that fits the name is collected
    write_bytes(uni / "plain.txt", "");          // text only when ticked

    // Three of the matches lie directly in uni, where the listing order is unspecified, so the
    // result is sorted; byte order puts digits before capitals and capitals before small letters.
    std::vector<std::string> got = relative(uni, getFilenames(uni, kit_patterns(false)));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1/2/3/4/deep4.png", "Away.Png", "KIT.PNG", "folder.png"}));
}

TEST(Collection, TakesTheFolderLiterallyAndFollowsLinksToFolders) {
    TempDir dir;
    // Read as a wildcard pattern, this name would not stand for itself: [1] would match a plain 1.
    const fs::path uni = dir / "uni [1]*?";
    write_bytes(uni / "kit.png", "");
    write_bytes(dir / "elsewhere/team/linked.png", "");
    fs::create_directory_symlink(dir / "elsewhere/team", uni / "team");

    std::vector<std::string> got = relative(uni, getFilenames(uni, kit_patterns(false)));
    // No sort is needed, as the two matches lie at depths 0 and 1. The linked file is reported
    // under the link's path, not under elsewhere.
    EXPECT_EQ(got, (std::vector<std::string>{"kit.png", "team/linked.png"}));
}

TEST(Collection, MissingFolderContributesNothing) {
    TempDir dir;
    EXPECT_TRUE(getFilenames(dir / "gone", kit_patterns(true)).empty());
}

}  // namespace
}  // namespace varnick
