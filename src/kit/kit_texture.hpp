#pragma once
// One kit, writing nothing: the dispatch by suffix, and the conversion of a PES6 kit
// texture (512 x 512, 4 channels) into the PES5 layout on a copy of the template, in
// memory. The run writes the result (run/commit.hpp).

#include <array>
#include <exception>
#include <filesystem>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "kit/piece_geometry.hpp"
#include "platform/code_page.hpp"
#include "platform/files.hpp"
#include "png/decoded_shape.hpp"
#include "png/reader.hpp"
#include "png/writer.hpp"

namespace varnick {

namespace fs = std::filesystem;

/// Decodes a template image (16-bit samples scaled to 8 bits) and checks that the pieces
/// fit it.
cv::Mat decode_template(const std::vector<unsigned char>& bytes, const fs::path& path);

/// True for a kit text file (kit/kit_files.hpp): the model rewrite takes it.
bool is_kit_text(const fs::path& kit);

/// The two lines of the conversion log, each ending in "\n".
std::string size_rejection_line(const std::string& timestamp, const std::string& kit, int cols, int rows, int channels);
std::string encode_failure_line(const std::string& timestamp, const std::string& kit);

enum class KitOutcome { converted, rejected, encode_failed, text_rewritten };

/// Which code reads ordinary PNG kits and writes the sheets: ours (the default), or the image
/// library's, which gives the same pixels more slowly (the sheets in other bytes). The
/// plain run reads with the image library; the benchmark measures against it.
struct CodecChoice {
    bool our_reader = true;
    bool our_writer = true;
};

/// Memory one kit's conversion works in. Reused from kit to kit it spares the cost of
/// fresh pages for every kit, which is higher than the conversion itself. Nothing in it
/// may carry over from one file to the next: each member is emptied or written whole
/// before it is read, on every path, the failing ones included.
struct KitBuffers {
    explicit KitBuffers(CodecChoice choice = {}) : codecs(choice) {}

    CodecChoice codecs;

    platform::Bytes file;  ///< the file's bytes: emptied, then filled, by every read
    PngReader reader;      ///< keeps its decompressor and row memory between kits
    cv::Mat decoded;       ///< emptied before every decode; its memory is not reused
    cv::Mat eight_bit;     ///< written whole from `decoded` right before it is read
    cv::Mat img1;          ///< the target sheet: a copy of the template with the pieces pasted in
    /// `img1` holds the run's template outside the pieces' rectangles, which every kit
    /// overwrites whole: the template need not be copied again.
    bool img1_holds_template = false;
    std::vector<unsigned char> png;  ///< emptied, then filled, by every encode
    PngWriter writer;                ///< keeps its compressor and row memory between kits
};

/// The template of a run: decoded at its first use and copied for every kit after that,
/// or decoded anew for every kit when `decode_once` is false. Safe to share between
/// threads. A template that cannot be used fails every kit that needs it, alike.
class TemplateSheet {
public:
    explicit TemplateSheet(fs::path path, bool decode_once = true);
    /// Makes `buffers.img1` a target sheet: the template wherever no piece goes. Throws
    /// the template's error.
    void prepare_target(KitBuffers& buffers);

private:
    /// Copies the template into `target`, reusing its memory.
    void copy_to(cv::Mat& target);

    fs::path path_;
    bool decode_once_;
    std::mutex mutex_;
    bool decoded_ = false;
    cv::Mat sheet_;
    std::exception_ptr error_;
};

/// What the file-free part of a kit's work found; the run's commit_kit acts on it. Every
/// one is made with its outcome; a kit text file's is `text_rewritten`, its rewrite read
/// and made at the commit.
struct PreparedKit {
    explicit PreparedKit(KitOutcome outcome_found, DecodedShape shape = {}) : outcome(outcome_found), tamanio(shape) {}

    KitOutcome outcome;
    DecodedShape tamanio;      ///< the kit's shape, for the log line of a rejected kit
    platform::FileStamp read;  ///< the file as it was read
};

/// The conversion of one collected file, writing nothing: reads, decodes, tests, converts
/// and encodes a kit texture into `buffers`. A PNG whose header already shows another size
/// than 512 x 512 is rejected from the header alone. A kit text file is left to
/// `commit_kit`, which rewrites it (convertir_txt).
PreparedKit convertir_kit_pes5(const fs::path& kit, TemplateSheet& sheet, KitBuffers& buffers);

/// The part of convertir_kit_pes5 after reading: works on the bytes in `buffers.file`; `what`
/// names the kit in messages.
PreparedKit prepare_kit_bytes(const std::string& what, TemplateSheet& sheet, KitBuffers& buffers);

/// The steps of prepare_kit_bytes that depend on the codec choice, for the benchmark's
/// profile. decode_kit decodes `buffers.file` into `buffers.decoded` (throws for a file no
/// decoder takes); encode_sheet encodes `buffers.img1` into `buffers.png` (is_success).
void decode_kit(const std::string& what, KitBuffers& buffers);
bool encode_sheet(const std::string& what, KitBuffers& buffers);

}  // namespace varnick
