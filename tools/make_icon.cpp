// Draws Varnick's icon, a kit shirt: make-icon OUT.png OUT.ico [SIZE OUT.png]...
// The .ico holds the same drawing at 256, 48, 32 and 16 pixels, each as PNG; each SIZE
// OUT.png pair gives one more PNG of that size (the desktop's hicolor sizes).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

// Paints in layers on a transparent canvas, so later shapes cover earlier ones: shirt, chest band,
// collar, outline. Colours are in B, G, R, A order.
cv::Mat draw_icon(int size) {
    // Drawn large and scaled down, so that edges are smooth at every size.
    const int big = 1024;
    cv::Mat canvas(big, big, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const std::vector<cv::Point> shirt = {{300, 120}, {420, 120}, {512, 200}, {604, 120}, {724, 120},
                                          {950, 330}, {840, 460}, {760, 400}, {760, 920}, {264, 920},
                                          {264, 400}, {184, 460}, {74, 330}};
    const cv::Scalar blue(170, 90, 20, 255), white(255, 255, 255, 255), red(40, 40, 200, 255);
    cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{shirt}, blue, cv::LINE_AA);
    // A white band across the chest and a red collar.
    cv::Mat band(canvas.size(), CV_8UC1, cv::Scalar(0));
    // The shirt's outline again as a mask; combined with the stripe it keeps the band from
    // spilling past the shirt's sides.
    cv::fillPoly(band, std::vector<std::vector<cv::Point>>{shirt}, cv::Scalar(255), cv::LINE_AA);
    cv::Mat stripe(canvas.size(), CV_8UC1, cv::Scalar(0));
    cv::rectangle(stripe, {0, 470}, {big, 590}, cv::Scalar(255), cv::FILLED);
    cv::bitwise_and(band, stripe, band);
    // Any non-zero mask value paints full white, so the band's ends are not smoothed here; the
    // outline drawn later runs over them.
    canvas.setTo(white, band);
    // Follows the neckline, which is also part of the outline. At 40 wide against the outline's
    // 24, about 8 pixels of red still show on each side.
    cv::polylines(canvas, std::vector<std::vector<cv::Point>>{{{420, 120}, {512, 200}, {604, 120}}}, false, red, 40,
                  cv::LINE_AA);
    cv::polylines(canvas, std::vector<std::vector<cv::Point>>{shirt}, true, cv::Scalar(60, 30, 10, 255), 24,
                  cv::LINE_AA);
    cv::Mat icon;
    // INTER_AREA averages the pixels each output pixel covers: 4 x 4 of them at size 256, 64 x 64
    // at size 16.
    cv::resize(canvas, icon, {size, size}, 0, 0, cv::INTER_AREA);
    return icon;
}

// Least significant byte first, as .ico files store numbers; bits above the low 16 are dropped.
void put_u16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Low half first, so 0x00012345 becomes 45 23 01 00 in hex.
void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
    put_u16(out, v & 0xffff);
    put_u16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program's name, so two outputs and whole pairs make it odd; an even count
    // means a size without its file.
    if (argc < 3 || argc % 2 == 0) {
        std::cerr << "Usage: make-icon OUT.png OUT.ico [SIZE OUT.png]...\n";
        return 2;
    }
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!cv::imwrite(argv[i + 1], draw_icon(std::atoi(argv[i])))) {
            std::cerr << "make-icon: cannot write " << argv[i + 1] << "\n";
            return 1;
        }
    }
    if (!cv::imwrite(argv[1], draw_icon(256))) {
        std::cerr << "make-icon: cannot write " << argv[1] << "\n";
        return 1;
    }
    // `images` is filled in this order, and the directory below pairs sizes[i] with images[i].
    const int sizes[] = {256, 48, 32, 16};
    std::vector<std::vector<unsigned char>> images;
    for (int size : sizes) {
        images.emplace_back();
        cv::imencode(".png", draw_icon(size), images.back());
    }
    std::vector<unsigned char> ico;
    // File header: reserved 0, type 1 for an icon, and the number of images.
    put_u16(ico, 0), put_u16(ico, 1), put_u16(ico, static_cast<std::uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: 6 + 16 * 4 = 70.
    // Each later offset adds the sizes of the images before it.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ico.push_back(static_cast<unsigned char>(sizes[i] == 256 ? 0 : sizes[i]));  // 0 means 256
        ico.push_back(static_cast<unsigned char>(sizes[i] == 256 ? 0 : sizes[i]));
        ico.push_back(0), ico.push_back(0);  // no palette, reserved
        put_u16(ico, 1), put_u16(ico, 32);   // planes, bits per pixel
        put_u32(ico, static_cast<std::uint32_t>(images[i].size()));
        put_u32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // Must keep the order of the entries, with nothing in between, or the offsets would point to
    // the wrong data.
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
    if (!out) {
        std::cerr << "make-icon: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
