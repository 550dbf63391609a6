#include "kit/piece_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgcodecs.hpp>

#include "kit_factory.hpp"
#include "plain_run.hpp"
#include "platform/code_page.hpp"
#include "run/batch_run.hpp"
#include "run/commit.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// A kit where every piece's source area has its own colour, so each pixel of the result
// tells which piece it came from. Alphas differ too, to show pasting is not blending.
const cv::Vec4b kShirt(200, 0, 0, 255), kUShort(0, 200, 0, 250), kSleeves(0, 0, 200, 240), kSocks(50, 50, 50, 230),
    kCollar(90, 0, 90, 220), kCaptain(0, 90, 90, 210), kUnused(7, 7, 7, 7), kTemplate(128, 128, 128, 255);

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
    for (const cv::Rect area : {cv::Rect(575, 104, 103, 58), cv::Rect(973, 60, 51, 102)}) {
        EXPECT_EQ(cv::norm(out(area), templ(area), cv::NORM_INF), 0.0) << area;
    }
}

TEST(RegionTable, ALargerTemplateKeepsItsSizeAndEverythingBeyondTheSheet) {
    cv::Mat templ(600, 1100, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    const cv::Mat out = converted(region_kit(), templ);
    ASSERT_EQ(out.size(), cv::Size(1100, 600));
    EXPECT_EQ(cv::norm(out(cv::Rect(1024, 0, 76, 600)), templ(cv::Rect(1024, 0, 76, 600)), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(out(cv::Rect(0, 512, 1100, 88)), templ(cv::Rect(0, 512, 1100, 88)), cv::NORM_INF), 0.0);
}

TEST(RotateBound, TurnsASocksPieceAQuarterWithOpenCvsHalfPixelShift) {
    cv::Mat socks(189, 123, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    socks(cv::Rect(120, 10, 2, 2)).setTo(cv::Scalar(200, 100, 50, 255));  // near the right column
    const cv::Mat out = rotate_bound(socks, 270);
    ASSERT_EQ(out.rows, 123);
    ASSERT_EQ(out.cols, 189);
    ASSERT_EQ(out.type(), CV_8UC4);
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < out.cols; ++c) {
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
    cv::RNG rng(5);
    for (const cv::Size size :
         {cv::Size(123, 189), cv::Size(1, 1), cv::Size(3, 1), cv::Size(1, 5), cv::Size(7, 9), cv::Size(33, 3)}) {
        for (const int type : {CV_8UC4, CV_8UC3, CV_8UC1}) {
            cv::Mat noise(size, type), top(size, type, cv::Scalar::all(255)), steps(size, type);
            rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
            for (int i = 0; i < steps.rows * steps.cols * steps.channels(); ++i) steps.data[i] = (i % 4) * 85;
            for (const cv::Mat& image : {noise, top, steps}) {
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                             std::to_string(image.channels()) + " channels");
                const cv::Mat direct = rotate_bound(image, 270), warped = rotate_bound_by_warp(image, 270);
                ASSERT_EQ(direct.size(), warped.size());
                ASSERT_EQ(direct.type(), warped.type());
                ASSERT_EQ(cv::norm(direct, warped, cv::NORM_INF), 0.0);
            }
        }
    }
}

// The piece geometry held to a model worked out from the region table and the rules of
// bilinear scaling, not from our code: a kit of two-pixel stripes (columns in blue, rows in
// green) and a diagonal split (red), whose value at any point between pixels follows from
// the four pixels around it. Every probe lies well inside its piece and outside what later
// pieces cover. A source rectangle one pixel off, the socks turned the other way, or
// nearest-neighbour scaling each move the stripes at many probes.

// The pattern at a source pixel, per channel (blue, green, red).
double pattern(int x, int y, int channel) {
    switch (channel) {
        case 0:
            return (x / 2) % 2 ? 200 : 0;
        case 1:
            return (y / 2) % 2 ? 200 : 0;
        default:
            return x < y ? 240 : 40;
    }
}

cv::Mat pattern_kit() {
    cv::Mat kit(512, 512, CV_8UC4);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            kit.at<cv::Vec4b>(y, x) =
                cv::Vec4b(static_cast<uchar>(pattern(x, y, 0)), static_cast<uchar>(pattern(x, y, 1)),
                          static_cast<uchar>(pattern(x, y, 2)), 255);
        }
    }
    return kit;
}

// The region table as the conversion describes it: source rows and columns, scaled size,
// target rows and columns (all half-open; x before y in each pair here).
struct Row {
    const char* name;
    int src_x, src_y, src_w, src_h;  // cut from the kit
    bool turned;                     // the socks: a quarter turn first
    int dst_w, dst_h;                // scaled to
    int tgt_x, tgt_y;                // pasted at
};
constexpr Row kTable[] = {
    {"shirt_short", 0, 0, 482, 323, false, 575, 512, 0, 0},
    {"rotated_socks", 389, 323, 123, 189, true, 240, 162, 733, 0},
    {"sleeves", 0, 322, 390, 190, false, 450, 350, 574, 162},
    {"captain", 482, 180, 30, 41, false, 51, 60, 973, 0},
    {"collar", 482, 0, 30, 180, false, 58, 164, 678, 0},
    {"u_short", 140, 208, 44, 43, false, 104, 104, 574, 0},
};

// Bilinear sampling at (sx, sy) of an image given as a function, with the usual rule that
// pixel centres sit at whole coordinates.
template <typename Pixel>
double bilinear(double sx, double sy, Pixel pixel) {
    const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
    const double fx = sx - x0, fy = sy - y0;
    return (1 - fy) * ((1 - fx) * pixel(x0, y0) + fx * pixel(x0 + 1, y0)) +
           fy * ((1 - fx) * pixel(x0, y0 + 1) + fx * pixel(x0 + 1, y0 + 1));
}

// Where a scaled pixel's centre falls in the unscaled piece.
double source_coordinate(int d, int src_size, int dst_size) { return (d + 0.5) * src_size / dst_size - 0.5; }

// The expected value of channel `ch` at target pixel (tx, ty) of piece `p`.
double expected(const Row& p, int tx, int ty, int ch) {
    const double sx = source_coordinate(tx - p.tgt_x, p.turned ? p.src_h : p.src_w, p.dst_w);
    const double sy = source_coordinate(ty - p.tgt_y, p.turned ? p.src_w : p.src_h, p.dst_h);
    if (!p.turned) {
        return bilinear(sx, sy, [&](int x, int y) { return pattern(p.src_x + x, p.src_y + y, ch); });
    }
    // The quarter turn: turned pixel (row r, column c) is the mean of the piece's rows
    // c-1 and c and columns 122-r and 123-r; outside the piece counts as zero.
    auto turned = [&](int c, int r) {
        double sum = 0;
        for (int y : {c - 1, c}) {
            for (int x : {p.src_w - 1 - r, p.src_w - r}) {
                if (x >= 0 && x < p.src_w && y >= 0 && y < p.src_h) sum += pattern(p.src_x + x, p.src_y + y, ch);
            }
        }
        return sum / 4;
    };
    return bilinear(sx, sy, turned);
}

bool covered_later(std::size_t piece, int x, int y) {
    for (std::size_t later = piece + 1; later < std::size(kTable); ++later) {
        const Row& q = kTable[later];
        if (x >= q.tgt_x - 2 && x < q.tgt_x + q.dst_w + 2 && y >= q.tgt_y - 2 && y < q.tgt_y + q.dst_h + 2) return true;
    }
    return false;
}

TEST(PieceGeometry, EveryPieceMatchesTheTableAndBilinearScalingAtProbesWorkedOutByHand) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(dir / kTemplateName, factory::make_template());
    const fs::path kit = dir / "uni" / "kit.png";
    factory::write_png(kit, pattern_kit());
    const ConversionContext context{dir / "uni", kTemplateName, platform::CodePage("UTF-8")};
    ASSERT_EQ(reference::handle_plain(kit, context), KitOutcome::converted);
    const cv::Mat sheet = cv::imread(kit.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(sheet.size(), cv::Size(1024, 512));

    for (std::size_t i = 0; i < std::size(kTable); ++i) {
        const Row& p = kTable[i];
        int probes = 0, off = 0;
        // A grid of probes three pixels in from the piece's edges, stepping by 7 and 5 so
        // that they fall at every phase of the stripes.
        for (int ty = p.tgt_y + 3; ty < p.tgt_y + p.dst_h - 3; ty += 5) {
            for (int tx = p.tgt_x + 3; tx < p.tgt_x + p.dst_w - 3; tx += 7) {
                if (covered_later(i, tx, ty)) continue;
                ++probes;
                const cv::Vec4b got = sheet.at<cv::Vec4b>(ty, tx);
                for (int ch = 0; ch < 3; ++ch) {
                    const double want = expected(p, tx, ty, ch);
                    if (std::abs(got[ch] - want) > 2) {
                        if (++off <= 3) {
                            ADD_FAILURE() << p.name << " at row " << ty << ", column " << tx << ", channel " << ch
                                          << ": " << int(got[ch]) << " where the table gives " << want;
                        }
                    }
                }
                EXPECT_EQ(got[3], 255) << p.name << " at row " << ty << ", column " << tx;
            }
        }
        EXPECT_EQ(off, 0) << p.name << ": " << off << " of " << probes << " probes off";
        EXPECT_GT(probes, 0) << p.name;
    }
}

}  // namespace
}  // namespace varnick
