#include "cli/batch_cli.hpp"

#include <system_error>

#include "kit_conversion/batch_run.hpp"

namespace varnick::cli {
namespace {

constexpr char kUsage[] =
    "Usage: varnick-batch [--model0] UNI_FOLDER\n"
    "\n"
    "Converts every PES6 kit texture (512x512, 4 channels) in UNI_FOLDER and down to four\n"
    "folder levels below it into the PES5 layout, in place, on a copy of\n"
    "template_pes5_1024x512.png from the current working directory. Kits of other shapes\n"
    "are left alone and listed in UNI_FOLDER/log.txt.\n"
    "\n"
    "  --model0   also rewrite the lines \"model = 28\" of the kits' .txt files to \"model = 0\"\n"
    "  --help     show this help\n"
    "\n"
    "Exit status: 0 when the run reached its end, 1 when a file stopped it,\n"
    "2 for a usage error, a missing folder or a missing template.\n";

bool is_option(const platform::NativeString& arg) { return arg.size() > 1 && arg[0] == '-'; }

// One line on a terminal, rewritten for every file and cleared at the end.
class TerminalProgress : public BatchObserver {
public:
    explicit TerminalProgress(std::ostream& out) : out_(out) {}
    ~TerminalProgress() override {
        if (shown_) out_ << "\r\033[K" << std::flush;
    }
    void collected(std::size_t total) override { total_ = total; }
    void starting(std::size_t index, const std::filesystem::path& file) override {
        out_ << "\r\033[KConverting " << index + 1 << " of " << total_ << ": " << platform::display(file.filename())
             << std::flush;
        shown_ = true;
    }

private:
    std::ostream& out_;
    std::size_t total_ = 0;
    bool shown_ = false;
};

}  // namespace

int run(const std::vector<platform::NativeString>& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    bool model0 = false;
    bool options_done = false;
    std::vector<platform::NativeString> folders;
    for (const auto& arg : args) {
        if (!options_done && arg == PATH_LITERAL("--help")) {
            out << kUsage;
            return kExitCompleted;
        }
        if (!options_done && arg == PATH_LITERAL("--model0")) {
            model0 = true;
        } else if (!options_done && arg == PATH_LITERAL("--")) {
            options_done = true;
        } else if (!options_done && is_option(arg)) {
            err << "varnick-batch: unknown option '" << platform::display(arg) << "'\n\n" << kUsage;
            return kExitUsage;
        } else {
            folders.push_back(arg);
        }
    }
    if (folders.size() != 1) {
        err << kUsage;
        return kExitUsage;
    }

    std::error_code ec;
    if (!std::filesystem::is_directory(folders.front(), ec)) {
        err << "Folder not found: " << platform::display(folders.front()) << "\n";
        return kExitUsage;
    }

    BatchRequest request;
    request.folder_selected = platform::normal_folder(folders.front());
    request.model0 = model0;
    const BatchResult result = [&] {
        if (!err_is_terminal) return run_batch(request);
        TerminalProgress progress(err);
        return run_batch(request, &progress);
    }();
    switch (result.status) {
        case BatchStatus::completed:
            out << kCompletedMessage << "\n";
            return kExitCompleted;
        case BatchStatus::no_template:
            err << kNoTemplateMessage << "\n";
            return kExitUsage;
        case BatchStatus::no_folder:
            err << kNoFolderMessage << "\n";
            return kExitUsage;
        case BatchStatus::failed:
        case BatchStatus::cancelled:
            break;
    }
    err << "varnick-batch: " << result.error << "\n";
    return kExitFailed;
}

}  // namespace varnick::cli
