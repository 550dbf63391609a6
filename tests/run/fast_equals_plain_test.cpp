// The fast run (threads, slots whose memory is reused from kit to kit, the template
// decoded once, rejection from the PNG header, our own PNG reader) must leave exactly what
// the plain run leaves: each file handled alone with fresh state, decoded by the image
// library. Sequences are longer than the number
// of slots, so every slot is reused after every kind of file, and each kind that ends a
// run comes where a slot last held a converted kit or a rejected image.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>

#include "kit_factory.hpp"
#include "plain_run.hpp"
#include "run/batch_run.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;

std::string encoded(const char* ext, const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    if (!cv::imencode(ext, image, bytes)) throw std::runtime_error("cannot encode a fixture");
    return {bytes.begin(), bytes.end()};
}

// A PES6 kit's PNG, one per seed, made once.
const std::string& kit_png(unsigned seed, bool grain) {
    static std::map<std::pair<unsigned, bool>, std::string> made;
    auto it = made.find({seed, grain});
    if (it == made.end())
        it = made.emplace(std::make_pair(seed, grain), encoded(".png", factory::make_kit(seed, grain))).first;
    return it->second;
}

std::size_t idat_start(const std::string& png) { return png.find("IDAT") + 4; }

// A PES6 kit with every filter type, its image data in chunks of 8 KB and a text chunk
// before it, written byte by byte by the test's own encoder.
std::string adaptive_kit_png(unsigned seed, int window_bits = 15) {
    factory::PngLayout layout;
    layout.window_bits = window_bits;
    layout.chunk_size = 8192;
    layout.before_data = {{"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'k', 'i', 't'}}};
    const std::vector<unsigned char> png = factory::encode_png(factory::make_kit(seed), layout);
    return {png.begin(), png.end()};
}

// Flips the last byte of the chunk whose type starts at `type_at` and makes the chunk's
// own checksum right again.
std::string with_last_byte_flipped(const std::string& png, std::size_t type_at) {
    std::vector<unsigned char> bytes(png.begin(), png.end());
    bytes[type_at + 3 + factory::get_png_u32(&bytes[type_at - 4])] ^= 0x01;
    factory::fix_png_checksums(bytes);
    return {bytes.begin(), bytes.end()};
}

// One row per kind of file: its name, whether it ends a run, and how to write it. `stem`
// is the file's path without its suffix; `seed` varies the kits along a sequence.
struct Kind {
    const char* name;
    bool ends_run;
    std::function<void(const std::string& stem, unsigned seed)> write;
};

void png(const std::string& stem, const std::string& bytes) { test::write_bytes(stem + ".png", bytes); }

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> table = {
        // Kinds that a run gets past.
        {"kit_flat", false, [](const std::string& stem, unsigned seed) { png(stem, kit_png(seed, false)); }},
        {"kit_grain", false,  // another seed, with grain
         [](const std::string& stem, unsigned seed) { png(stem, kit_png(seed + 10, true)); }},
        {"kit_16bit", false,
         [](const std::string& stem, unsigned seed) {
             cv::Mat deep;
             factory::make_kit(seed + 20, false).convertTo(deep, CV_16U, 257.0);
             png(stem, encoded(".png", deep));
         }},
        {"small", false,  // another size, rejected from the PNG header
         [](const std::string& stem, unsigned) {
             png(stem, encoded(".png", cv::Mat(64, 48, CV_8UC4, cv::Scalar(1, 2, 3, 4))));
         }},
        {"grey", false,  // 512 x 512 with one channel, rejected after decoding
         [](const std::string& stem, unsigned seed) {
             png(stem, encoded(".png", cv::Mat(512, 512, CV_8UC1, cv::Scalar(seed))));
         }},
        {"rgb_jpeg", false,  // a 512 x 512 JPEG with three channels, rejected after decoding
         [](const std::string& stem, unsigned) {
             test::write_bytes(stem + ".jpg.png", encoded(".jpg", cv::Mat(512, 512, CV_8UC3, cv::Scalar(9, 8, 7))));
         }},
        {"model_text", false,
         [](const std::string& stem, unsigned) { test::write_bytes(stem + ".txt", "name = x\nmodel = 28\n"); }},
        {"kit_adaptive", false,  // every filter type, its data in many chunks, a text chunk
         [](const std::string& stem, unsigned seed) { png(stem, adaptive_kit_png(seed + 30)); }},
        {"kit_text_sum", false,  // a text chunk whose checksum is wrong: only the image library takes it
         [](const std::string& stem, unsigned seed) {
             std::string kit = adaptive_kit_png(seed + 50);
             kit[kit.find("tEXt") + 4 + 11 + 3] ^= 0x01;  // the checksum's last byte
             png(stem, kit);
         }},
        {"kit_small_window", false,  // compressed with a 16 KB window: likewise
         [](const std::string& stem, unsigned seed) { png(stem, adaptive_kit_png(seed + 60, 14)); }},
        {"rgb_png", false,  // 512 x 512 without alpha, rejected after decoding
         [](const std::string& stem, unsigned seed) {
             png(stem, encoded(".png", cv::Mat(512, 512, CV_8UC3, cv::Scalar(seed, 8, 7))));
         }},
        // Kinds that end a run.
        {"not_an_image", true, [](const std::string& stem, unsigned) { png(stem, "hello, not an image\n"); }},
        {"empty", true, [](const std::string& stem, unsigned) { png(stem, ""); }},
        {"cut_after_header", true,  // a kit's PNG cut after its header chunk
         [](const std::string& stem, unsigned) { png(stem, kit_png(1, false).substr(0, 8 + 25)); }},
        {"cut_in_pixels", true,
         [](const std::string& stem, unsigned) {
             const std::string& kit = kit_png(1, true);
             png(stem, kit.substr(0, kit.size() / 2));
         }},
        {"corrupt_pixels", true,
         [](const std::string& stem, unsigned) {
             // Bytes inside the compressed stream: the checksum of the chunk is not checked
             // before inflating, so the damage reaches the decoder.
             std::string kit = kit_png(2, true);
             const std::size_t at = idat_start(kit) + 200;
             for (std::size_t i = at; i < at + 64; ++i) kit[i] = static_cast<char>(0xff);
             png(stem, kit);
         }},
        {"kit_zlib_sum", true,  // the zlib checksum wrong, the chunk's own one right
         [](const std::string& stem, unsigned seed) {
             // The whole stream in one chunk: its last byte is the last of the zlib checksum.
             const std::string& kit = kit_png(seed + 40, true);
             png(stem, with_last_byte_flipped(kit, kit.find("IDAT")));
         }},
        {"upper_txt", true,  // a kit text file named .TXT: a kit texture that decodes to nothing
         [](const std::string& stem, unsigned) { test::write_bytes(stem + ".TXT", "model = 28\r\n"); }},
        {"folder_png", true,  // a folder named like a kit
         [](const std::string& stem, unsigned) { fs::create_directories(stem + ".png"); }},
    };
    return table;
}

const Kind& kind(const std::string& name) {
    for (const Kind& k : kinds()) {
        if (name == k.name) return k;
    }
    throw std::invalid_argument("no kind " + name);
}

std::vector<const Kind*> kinds_that_end_a_run(bool ends) {
    std::vector<const Kind*> found;
    for (const Kind& k : kinds()) {
        if (k.ends_run == ends) found.push_back(&k);
    }
    return found;
}

// Writes the file of `k` at position `index` of a sequence into `uni`.
void write_kind(const fs::path& uni, std::size_t index, const Kind& k) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%03zu-", index);
    k.write((uni / (prefix + std::string(k.name))).string(), static_cast<unsigned>(index % 3));
}

struct Sequence {
    std::string name;
    std::vector<const Kind*> kinds;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

std::vector<Sequence> sequences() {
    std::vector<Sequence> all;
    // Eleven passing kinds over 72 files: eleven is prime to every slot count used (1, 4
    // and 6), so each slot holds every kind and is reused after it.
    const std::vector<const Kind*> passing = kinds_that_end_a_run(false);
    Sequence mix{"every_passing_kind_after_every_other", {}};
    for (std::size_t i = 0; i < 72; ++i) mix.kinds.push_back(passing[i % passing.size()]);
    all.push_back(mix);
    auto by_name = [](std::initializer_list<const char*> names, const Kind* last) {
        std::vector<const Kind*> list;
        for (const char* name : names) list.push_back(&kind(name));
        list.push_back(last);
        return list;
    };
    for (const Kind* ending : kinds_that_end_a_run(true)) {
        // Six kits first: with any slot count the ending file's slot last held a kit.
        all.push_back({std::string(ending->name) + "_after_converted_kits",
                       by_name({"kit_flat", "kit_grain", "kit_16bit", "kit_flat", "kit_grain", "kit_16bit"}, ending)});
        // The same with decoded and rejected images and a text file in those places.
        all.push_back({std::string(ending->name) + "_after_rejected_images",
                       by_name({"grey", "rgb_jpeg", "grey", "small", "model_text", "rgb_jpeg"}, ending)});
    }
    return all;
}

// Makes `uni` hold the sequence and returns its files in the sequence's order.
std::vector<fs::path> build(const fs::path& uni, const Sequence& sequence) {
    fs::create_directories(uni);
    for (std::size_t i = 0; i < sequence.kinds.size(); ++i) write_kind(uni, i, *sequence.kinds[i]);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(uni)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());  // the names start with the position
    return files;
}

// Each case starts with the plain run over a copy of its sequence in "plain".
class FastEqualsPlain : public ::testing::TestWithParam<Sequence> {
protected:
    void SetUp() override {
        factory::write_png(dir / kTemplateName, factory::make_template());
        request.model0 = true;
        request.code_page = platform::CodePage("UTF-8");
        request.folder_selected = dir / "plain";
        plain_result = reference::run_plain(request, build(request.folder_selected, GetParam()));
    }

    test::TempDir dir;
    test::WorkingFolder here{dir.path()};
    BatchRequest request;
    BatchResult plain_result;
};

TEST_P(FastEqualsPlain, WithOneTwoAndFourWorkers) {
    const Sequence& sequence = GetParam();
    const reference::RunTrace plain = reference::trace(request.folder_selected, plain_result);
    const bool ends = sequence.kinds.back()->ends_run;
    ASSERT_EQ(plain.status, ends ? BatchStatus::failed : BatchStatus::completed) << plain.error;

    for (unsigned workers : {1u, 2u, 4u}) {
        request.folder_selected = dir / ("fast-" + std::to_string(workers));
        request.tuning = BatchTuning{};
        request.tuning.workers = workers;
        const BatchResult result = run_collected(request, build(request.folder_selected, sequence));
        EXPECT_EQ(reference::first_difference(plain, reference::trace(request.folder_selected, result)), "")
            << workers << " workers";
    }
}

// Every file under `folder` with its bytes, folders too.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        files[e.path().lexically_relative(folder).generic_string()] =
            e.is_regular_file() ? test::read_bytes(e.path()) : "<folder>";
    }
    return files;
}

TEST_P(FastEqualsPlain, ADryRunForeseesThePlainRunAndTouchesNothing) {
    const BatchResult& plain = plain_result;
    request.folder_selected = dir / "dry";
    request.dry_run = true;
    const std::vector<fs::path> files = build(request.folder_selected, GetParam());
    const auto before = snapshot(request.folder_selected);
    struct Verdicts : BatchObserver {
        void planned(std::size_t, const fs::path&, const std::string&) override { ++count; }
        std::size_t count = 0;
    } verdicts;
    const BatchResult dry = run_collected(request, files, &verdicts);
    EXPECT_EQ(snapshot(request.folder_selected), before);
    EXPECT_EQ(dry.status, plain.status);
    EXPECT_EQ(dry.handled, plain.handled);
    EXPECT_EQ(verdicts.count, plain.handled);
    EXPECT_EQ(dry.converted, plain.converted);
    EXPECT_EQ(dry.logged, plain.logged);
    EXPECT_EQ(dry.text_rewritten, plain.text_rewritten);
    EXPECT_EQ(dry.failed_file.filename(), plain.failed_file.filename());
}

INSTANTIATE_TEST_SUITE_P(Sequences, FastEqualsPlain, ::testing::ValuesIn(sequences()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace varnick
