/*
 * Pins down three small pieces of the kit code: which paths count as kit text, the exact bytes of
 * two log lines, and which images pass as a template. The template tests encode a matrix to PNG in
 * memory and hand the bytes to the decoder, so no file is needed.
 */
#include "kit/kit_texture.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "kit_factory.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

using test::TempDir;

TEST(Dispatch, OnlyTheExactSuffixTxtIsAKitTextFile) {
    struct Case {
        const char* path;
        bool text;
    };
    // A name that is nothing but ".txt" has no suffix, and a ".txt" on a folder does not count.
    for (const Case& c : {Case{"/uni/kit.txt", true}, Case{"/uni/home.png.txt", true}, Case{"/uni/KIT.TXT", false},
                          Case{"/uni/kit.Txt", false}, Case{"/uni/home.txt.png", false}, Case{"/uni/.txt", false},
                          Case{"/uni/kit.txt.", false}, Case{"/uni/a.txt/kit", false}, Case{"kit.txt", true}}) {
        EXPECT_EQ(is_kit_text(c.path), c.text) << c.path;
    }
}

TEST(LogLines, HaveTheExactFormatWithColumnsBeforeRows) {
    EXPECT_EQ(size_rejection_line("2024-01-02 03:04:05.000006", "C:\\uni\\team\\home.png", 1024, 512, 4),
              "[logfile 2024-01-02 03:04:05.000006] the size of 'C:\\uni\\team\\home.png' 1024x512 is not supported or "
              "your image is not indexed, if the next value is 4 then your image is indexed VALUE=4\n");
    EXPECT_EQ(encode_failure_line("2024-01-02 03:04:05", "/uni/a.png"),
              "[logfile 2024-01-02 03:04:05] the file '/uni/a.png' returned error False\n");
}

std::vector<unsigned char> encoded_template(const cv::Mat& m) {
    std::vector<unsigned char> png;
    cv::imencode(".png", m, png);
    return png;
}

TEST(Template, SixteenBitSamplesAreScaledDown) {
    // 257 * 10 = 2570 is the 16-bit form of 10, just as 65535 is that of 255, so exact 8-bit
    // values come back.
    const cv::Mat t16(512, 1024, CV_16UC4, cv::Scalar(257 * 10, 257 * 20, 257 * 30, 65535));
    const cv::Mat t8 = decode_template(encoded_template(t16), "t.png");
    EXPECT_EQ(t8.type(), CV_8UC4);
    EXPECT_EQ(t8.at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 255));
}

TEST(Template, AnotherShapeOrNoImageIsRefused) {
    // Rows come before columns here. The pixels are left unset because only the shape matters; the
    // third has the right size but no alpha.
    for (const cv::Mat& bad : {cv::Mat(511, 1024, CV_8UC4), cv::Mat(512, 1023, CV_8UC4), cv::Mat(512, 1024, CV_8UC3)}) {
        EXPECT_THROW(decode_template(encoded_template(bad), "t.png"), std::runtime_error);
    }
    EXPECT_THROW(decode_template({'n', 'o'}, "t.png"), std::runtime_error);
    EXPECT_THROW(decode_template({}, "t.png"), std::runtime_error);
}

}  // namespace
}  // namespace varnick
