// find-window SHOT.png: the bounding box of the largest area drawn in one piece on a
// screenshot's plain background (the colour of most of its corners), as "X Y WIDTH HEIGHT";
// exit 1 when nothing is. For the window check on Wayland, where a compositor places a window where
// it likes and no tool outside it says where.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <iostream>
#include <iterator>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: find-window SHOT.png\n";
        return 2;
    }
    const cv::Mat shot = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (shot.empty()) {
        std::cerr << "find-window: cannot read " << argv[1] << "\n";
        return 2;
    }
    // The largest area drawn in one piece: the window, not the pointer beside it.
    // The background: the colour most of the four corners share (a pointer may sit on one).
    const cv::Vec3b corners[] = {shot.at<cv::Vec3b>(0, 0), shot.at<cv::Vec3b>(0, shot.cols - 1),
                                 shot.at<cv::Vec3b>(shot.rows - 1, 0), shot.at<cv::Vec3b>(shot.rows - 1, shot.cols - 1)};
    cv::Vec3b background = corners[0];
    for (const cv::Vec3b& c : corners) {
        if (std::count(std::begin(corners), std::end(corners), c) > std::count(std::begin(corners), std::end(corners), background)) {
            background = c;
        }
    }
    cv::Mat drawn(shot.rows, shot.cols, CV_8U);
    for (int y = 0; y < shot.rows; ++y) {
        for (int x = 0; x < shot.cols; ++x) drawn.at<unsigned char>(y, x) = shot.at<cv::Vec3b>(y, x) == background ? 0 : 255;
    }
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(drawn, labels, stats, centroids, 8);
    int largest = 0;
    for (int i = 1; i < count; ++i) {
        if (largest == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA)) largest = i;
    }
    if (largest == 0) return 1;
    std::cout << stats.at<int>(largest, cv::CC_STAT_LEFT) << " " << stats.at<int>(largest, cv::CC_STAT_TOP) << " "
              << stats.at<int>(largest, cv::CC_STAT_WIDTH) << " " << stats.at<int>(largest, cv::CC_STAT_HEIGHT) << "\n";
    return 0;
}
