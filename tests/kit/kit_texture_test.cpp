/*
 * Pins down the pixel results of turning a kit sheet into a full texture, and the text and file
 * checks around it. The region tests paint a synthetic kit, paste its pieces over a copy of a
 * template and read back pixels on both sides of the piece borders. The rotation tests check the
 * quarter turn first against worked-out values, then against the library warp for exact equality.
 * The remaining tests cover path suffixes, log line wording and template decoding, and need no
 * files on disk.
 */
#include "kit/kit_texture.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "kit_factory.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

using test::TempDir;

// A kit where every piece's source area has its own colour, so each pixel of the result
// tells which piece it came from. Alphas differ too, to show pasting is not blending.
const cv::Vec4b kShirt(200, 0, 0, 255), kUShort(0, 200, 0, 250), kSleeves(0, 0, 200, 240), kSocks(50, 50, 50, 230),
    kCollar(90, 0, 90, 220), kCaptain(0, 90, 90, 210), kUnused(7, 7, 7, 7), kTemplate(128, 128, 128, 255);

// Rectangles are x, y, width, height. The order matters: the u_short area lies inside the shirt
// area, so it must be painted after it. Columns 482-511 of rows 221-321 stay kUnused, a colour no
// probe expects, so a piece that reads from there shows up as a mismatch.
cv::Mat region_kit() {
    cv::Mat kit(512, 512, CV_8UC4, cv::Scalar(kUnused));
    kit(cv::Rect(0, 0, 482, 322)).setTo(cv::Scalar(kShirt));
    kit(cv::Rect(140, 208, 44, 43)).setTo(cv::Scalar(kUShort));
    kit(cv::Rect(0, 322, 389, 190)).setTo(cv::Scalar(kSleeves));
    kit(cv::Rect(389, 322, 123, 190)).setTo(cv::Scalar(kSocks));
    kit(cv::Rect(482, 0, 30, 180)).setTo(cv::Scalar(kCollar));
    kit(cv::Rect(482, 180, 30, 41)).setTo(cv::Scalar(kCaptain));
    return kit;
}

// Pasting writes into its second argument, so it gets a clone and the caller's template stays
// intact for later comparison.
cv::Mat converted(const cv::Mat& kit, const cv::Mat& templ = factory::make_template()) {
    cv::Mat target = templ.clone();
    paste_pieces(kit, target);
    return target;
}

TEST(RegionTable, EveryPieceLandsInItsTargetAndLaterPiecesCoverEarlierOnes) {
    const cv::Mat out = converted(region_kit());
    struct Probe {
        const char* what;
        int row, col;
        cv::Vec4b expected;
    };
    // Row ranges in the labels exclude their end, so probes sit on the first and last row of a
    // range: in column 574, row 103 is still u_short and row 104 is already shirt_short. An offset
    // of one pixel in a piece or a changed paste order fails here.
    const Probe probes[] = {
        {"shirt_short inside", 300, 300, kShirt},
        {"column 574 from u_short in rows 0-104", 0, 574, kUShort},
        {"column 574 from u_short in rows 0-104", 103, 574, kUShort},
        {"column 574 from shirt_short in rows 104-162", 104, 574, kShirt},
        {"column 574 from shirt_short in rows 104-162", 161, 574, kShirt},
        {"column 574 from sleeves in rows 162-512", 162, 574, kSleeves},
        {"column 574 from sleeves in rows 162-512", 511, 574, kSleeves},
        {"collar covers the first socks columns", 5, 733, kCollar},
        {"collar covers the first socks columns", 161, 735, kCollar},
        {"collar covers the top rows of sleeves", 163, 700, kCollar},
        {"sleeves below collar", 164, 700, kSleeves},
        {"rotated_socks inside", 80, 850, kSocks},
        {"captain", 30, 1000, kCaptain},
        {"u_short inside", 50, 620, kUShort},
        {"template-only area 1", 104, 575, kTemplate},
        {"template-only area 1", 161, 677, kTemplate},
        {"template-only area 2", 60, 973, kTemplate},
        {"template-only area 2", 161, 1023, kTemplate},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(out.at<cv::Vec4b>(p.row, p.col), p.expected) << p.what << " at row " << p.row << ", column " << p.col;
    }
    // The two template-only areas are wholly the template.
    const cv::Mat templ = factory::make_template();
    // The first area spans columns 575-677 and rows 104-161, the second columns 973-1023 and rows
    // 60-161. The probes above touch only their corners; a maximum difference of zero covers the
    // inside too.
    for (const cv::Rect area : {cv::Rect(575, 104, 103, 58), cv::Rect(973, 60, 51, 102)}) {
        EXPECT_EQ(cv::norm(out(area), templ(area), cv::NORM_INF), 0.0) << area;
    }
}

TEST(RegionTable, ALargerTemplateKeepsItsSizeAndEverythingBeyondTheSheet) {
    // The sheet is 1024x512, so this template leaves 76 columns on the right and 88 rows below.
    // The two strips compared below overlap in the corner and together cover everything outside
    // the sheet.
    cv::Mat templ(600, 1100, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    const cv::Mat out = converted(region_kit(), templ);
    ASSERT_EQ(out.size(), cv::Size(1100, 600));
    EXPECT_EQ(cv::norm(out(cv::Rect(1024, 0, 76, 600)), templ(cv::Rect(1024, 0, 76, 600)), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(out(cv::Rect(0, 512, 1100, 88)), templ(cv::Rect(0, 512, 1100, 88)), cv::NORM_INF), 0.0);
}

TEST(RotateBound, TurnsASocksPieceAQuarterWithOpenCvsHalfPixelShift) {
    cv::Mat socks(189, 123, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    // The patch is 2x2 because an output pixel averages four input pixels. Output (2, 11) reads
    // rows 10-11 and columns 120-121, exactly the patch; output (2, 13) reads rows 12-13 and gets
    // plain background.
    socks(cv::Rect(120, 10, 2, 2)).setTo(cv::Scalar(200, 100, 50, 255));  // near the right column
    const cv::Mat out = rotate_bound(socks, 270);
    ASSERT_EQ(out.rows, 123);
    ASSERT_EQ(out.cols, 189);
    ASSERT_EQ(out.type(), CV_8UC4);
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < out.cols; ++c) {
            // Samples outside the input count as zero. The corner has one of four samples inside,
            // 255 / 4 = 63.75, rounded to 64; the rest of the top row and left column have two,
            // 127.5, rounded to 128.
            const int expected = (r == 0 && c == 0) ? 64 : (r == 0 || c == 0) ? 128 : 255;
            ASSERT_EQ(out.at<cv::Vec4b>(r, c)[3], expected) << r << "," << c;
        }
    }
    // Output (r, c) is the mean of input rows c-1..c, columns 122-r..123-r: the input's
    // right column becomes the top row.
    EXPECT_EQ(out.at<cv::Vec4b>(2, 11), cv::Vec4b(200, 100, 50, 255));
    EXPECT_EQ(out.at<cv::Vec4b>(2, 13), cv::Vec4b(10, 20, 30, 255));
}

// The socks' turn is worked out directly; it must give the library warp's pixels, every
// channel count, odd sizes down to one pixel, the full range of values (rounding at the
// top), the edges that half sample the border of zeros.
TEST(RotateBound, TheDirectQuarterTurnGivesTheWarpsPixels) {
    // The fixed seed makes a failing noise image repeatable.
    cv::RNG rng(5);
    for (const cv::Size size :
         {cv::Size(123, 189), cv::Size(1, 1), cv::Size(3, 1), cv::Size(1, 5), cv::Size(7, 9), cv::Size(33, 3)}) {
        for (const int type : {CV_8UC4, CV_8UC3, CV_8UC1}) {
            cv::Mat noise(size, type), top(size, type, cv::Scalar::all(255)), steps(size, type);
            // The upper bound is exclusive, so 256 is needed for 255 to occur.
            rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
            // Cycles through 0, 85, 170 and 255 over the flat bytes, which works because a freshly
            // allocated matrix has no gaps between rows.
            for (int i = 0; i < steps.rows * steps.cols * steps.channels(); ++i) steps.data[i] = (i % 4) * 85;
            for (const cv::Mat& image : {noise, top, steps}) {
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                             std::to_string(image.channels()) + " channels");
                const cv::Mat direct = rotate_bound(image, 270), warped = rotate_bound_by_warp(image, 270);
                // Size and type are asserted first because cv::norm throws on matrices that do not
                // match.
                ASSERT_EQ(direct.size(), warped.size());
                ASSERT_EQ(direct.type(), warped.type());
                ASSERT_EQ(cv::norm(direct, warped, cv::NORM_INF), 0.0);
            }
        }
    }
}

TEST(Dispatch, OnlyTheExactSuffixTxtIsAKitTextFile) {
    struct Case {
        const char* path;
        bool text;
    };
    // Only the last suffix of the file name counts, and case matters. A name that is just ".txt"
    // has no suffix, and a suffix on a directory is ignored.
    for (const Case& c : {Case{"/uni/kit.txt", true}, Case{"/uni/home.png.txt", true}, Case{"/uni/KIT.TXT", false},
                          Case{"/uni/kit.Txt", false}, Case{"/uni/home.txt.png", false}, Case{"/uni/.txt", false},
                          Case{"/uni/kit.txt.", false}, Case{"/uni/a.txt/kit", false}, Case{"kit.txt", true}}) {
        EXPECT_EQ(is_kit_text(c.path), c.text) << c.path;
    }
}

TEST(LogLines, HaveTheExactFormatWithColumnsBeforeRows) {
    // The timestamp is passed in as text, so the whole line, including its final newline, can be
    // compared without depending on the clock.
    EXPECT_EQ(size_rejection_line("2024-01-02 03:04:05.000006", "C:\\uni\\team\\home.png", 1024, 512, 4),
              "[logfile 2024-01-02 03:04:05.000006] the size of 'C:\\uni\\team\\home.png' 1024x512 is not supported or "
              "your image is not indexed, if the next value is 4 then your image is indexed VALUE=4\n");
    EXPECT_EQ(encode_failure_line("2024-01-02 03:04:05", "/uni/a.png"),
              "[logfile 2024-01-02 03:04:05] the file '/uni/a.png' returned error False\n");
}

TEST(Template, IsCheckedAndSixteenBitSamplesAreScaledDown) {
    auto encode = [](const cv::Mat& m) {
        std::vector<unsigned char> png;
        cv::imencode(".png", m, png);
        return png;
    };
    // Multiples of 257 have an exact 8-bit equivalent: 2570 becomes 10 and 65535 becomes 255.
    // Clamping instead of scaling would turn all four channels into 255.
    const cv::Mat t16(512, 1024, CV_16UC4, cv::Scalar(257 * 10, 257 * 20, 257 * 30, 65535));
    const cv::Mat t8 = decode_template(encode(t16), "t.png");
    EXPECT_EQ(t8.type(), CV_8UC4);
    EXPECT_EQ(t8.at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 255));

    // Each image breaks one requirement: a row short, a column short, or no alpha channel. Their
    // pixels are left unset since only the shape matters.
    for (const cv::Mat& bad : {cv::Mat(511, 1024, CV_8UC4), cv::Mat(512, 1023, CV_8UC4), cv::Mat(512, 1024, CV_8UC3)}) {
        EXPECT_THROW(decode_template(encode(bad), "t.png"), std::runtime_error);
    }
    // Undecodable and empty input must also surface as std::runtime_error; a cv::Exception would
    // not match, as it does not derive from it.
    EXPECT_THROW(decode_template({'n', 'o'}, "t.png"), std::runtime_error);
    EXPECT_THROW(decode_template({}, "t.png"), std::runtime_error);
}

}  // namespace
}  // namespace varnick
