/*
 * Holds the rewriting of kit text files to exact bytes. Each test writes a file into its own
 * temporary folder, rewrites it in place under a named code page and reads it back. Successful
 * runs show which lines count as model lines and that line ends become CRLF; failing runs must
 * throw and leave what was on disk as it was.
 */
#include "kit/model_setting.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace varnick {
namespace {

using platform::CodePage;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

struct RewriteCase {
    const char* name;
    std::string before;
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RewriteCase; without it a failure would show the case as raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

class ModelRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ModelRewrite, RewritesModelLinesAndWritesCrLf) {
    TempDir dir;
    const auto file = dir / "kit.txt";
    write_bytes(file, GetParam().before);
    test::rewrite_text_file(file, "CP1252");
    EXPECT_EQ(read_bytes(file), GetParam().after);
}

// A model line is the whole line "model", "=", "28" with at most one space on each side of the
// sign, closed by a line end. It comes out as "model = 0" whichever form it had. A hex escape
// takes in every hex digit after it, so text placed right behind one must not start with 0-9 or
// a-f.
const RewriteCase kRewriteCases[] = {
    {"EmptyFileStaysEmpty", "", ""},
    {"LastLineWithoutEndIsNeverAModelLine", "model = 28", "model = 28"},
    {"CrLfModelLine", "model = 28\r\n", "model = 0\r\n"},
    {"CrLfWithoutModelLineComesBackByteForByte", "name = x\r\n\r\ncollar = 2\r\n", "name = x\r\n\r\ncollar = 2\r\n"},
    {"LfEndsBecomeCrLf", "a\nmodel=28\nb", "a\r\nmodel = 0\r\nb"},
    {"LoneCrEndsBecomeCrLf", "a\rmodel =28\rb\r", "a\r\nmodel = 0\r\nb\r\n"},
    {"LfCrIsTwoLineEnds", "x\n\r", "x\r\n\r\n"},
    {"AllFourFormsEachReplaced", "model=28\r\nk\nmodel =28\rmodel = 28\nmodel= 28\r\nz\r\n",
     "model = 0\r\nk\r\nmodel = 0\r\nmodel = 0\r\nmodel = 0\r\nz\r\n"},
    {"NearMissesUntouched",
     " model = 28\r\nmodel = 28 \r\nModel = 28\r\nmodel  = 28\r\nmodel =  28\r\nmodel\t= 28\r\nmodel = 280\r\n",
     " model = 28\r\nmodel = 28 \r\nModel = 28\r\nmodel  = 28\r\nmodel =  28\r\nmodel\t= 28\r\nmodel = 280\r\n"},
    {"SecondRewriteChangesNothing", "model = 0\r\n", "model = 0\r\n"},
    {"ByteOrderMarkIsThreeCharactersInCp1252", "\xEF\xBB\xBFmodel = 28\r\nmodel = 28\r\n",
     "\xEF\xBB\xBFmodel = 28\r\nmodel = 0\r\n"},
    {"HighBytesOfCp1252ComeBackUnchanged", "caf\xE9 \x80\x9F\xFF\nmodel=28\n", "caf\xE9 \x80\x9F\xFF\r\nmodel = 0\r\n"},
};

// The case name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cp1252, ModelRewrite, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelRewriteErrors, UndefinedCp1252BytesFailAndLeaveTheFileUnchanged) {
    for (const char* bad : {"\x81", "\x8D", "\x8F", "\x90", "\x9D"}) {
        TempDir dir;
        const auto file = dir / "kit.txt";
        // The bad byte follows a valid model line, so a rewrite that saved its work before
        // reaching the byte would show up as a changed file.
        const std::string before = std::string("model = 28\n") + bad + "\n";
        write_bytes(file, before);
        // Plain char may be signed; the mask prints 0x81 as 129 instead of -127.
        EXPECT_THROW(test::rewrite_text_file(file, "CP1252"), std::runtime_error) << int(bad[0] & 0xFF);
        EXPECT_EQ(read_bytes(file), before);
        EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());
    }
}

TEST(ModelRewriteErrors, Utf8CapitalAWithAcuteFailsInCp1252ButNotInUtf8) {
    TempDir dir;
    const auto file = dir / "kit.txt";
    // The letter is 0xC3 0x81 in UTF-8, and CP1252 has no character for 0x81.
    const std::string before = "\xC3\x81lvaro\nmodel = 28\n";
    write_bytes(file, before);
    EXPECT_THROW(test::rewrite_text_file(file, "CP1252"), std::runtime_error);
    EXPECT_EQ(read_bytes(file), before);

    test::rewrite_text_file(file, "UTF-8");
    EXPECT_EQ(read_bytes(file), "\xC3\x81lvaro\r\nmodel = 0\r\n");
}

TEST(ModelRewriteErrors, InvalidUtf8FailsAndNamesTheFile) {
    TempDir dir;
    const auto file = dir / "kit.txt";
    write_bytes(file, "ok\n\xFF\n");
    try {
        test::rewrite_text_file(file, "UTF-8");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("0xFF"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_bytes(file), "ok\n\xFF\n");
}

TEST(ModelRewriteErrors, MissingFileAndFolderFail) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.txt");
    // std::system_error is narrower than the std::runtime_error expected for undecodable text, so
    // these cases must fail as file errors.
    EXPECT_THROW(test::rewrite_text_file(dir / "missing.txt", "UTF-8"), std::system_error);
    EXPECT_THROW(test::rewrite_text_file(dir / "folder.txt", "UTF-8"), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.txt"));
}

TEST(ModelRewrite, DoubleByteCodePageKeepsCharactersWhoseTrailByteIsAscii) {
    // In code page 932 "ソ" is 0x83 0x5C: its trail byte is a backslash.
    TempDir dir;
    const auto file = dir / "kit.txt";
    // The third line starts with the two-byte character, so it is no model line and keeps its 28.
    write_bytes(file, "\x83\x5C\nmodel = 28\n\x83\x5Cmodel = 28\n");
    test::rewrite_text_file(file, "CP932");
    EXPECT_EQ(read_bytes(file), "\x83\x5C\r\nmodel = 0\r\n\x83\x5Cmodel = 28\r\n");
}

}  // namespace
}  // namespace varnick
