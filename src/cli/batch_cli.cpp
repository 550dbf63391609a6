#include "cli/batch_cli.hpp"

#include <optional>
#include <system_error>

#include "platform/files.hpp"
#include "platform/stop_request.hpp"
#include "undo/backup.hpp"
#include "run/batch_run.hpp"
#include "run/messages.hpp"
#include "undo/restore.hpp"

#ifndef VARNICK_VERSION
// Used when the build defines no version, so that --version still compiles and prints a line.
#define VARNICK_VERSION "unknown"
#endif

namespace varnick::cli {
namespace {

namespace fs = std::filesystem;

// Every line the program says of itself starts with its name.
std::ostream& said(std::ostream& err) { return err << "varnick-batch: "; }

// After a usage error: the one line of the error, then where the whole help is.
constexpr char kTryHelp[] = "Try 'varnick-batch --help' for more.\n";

struct Options {
    bool model0 = false;
    bool dry_run = false;
    bool help = false;
    bool version = false;
    std::optional<platform::NativeString> template_path;
    std::optional<platform::NativeString> backup;
    std::optional<platform::NativeString> restore;
    std::optional<platform::NativeString> to;
    std::vector<platform::NativeString> folders;
};

// Every option once (options.def): the parser, the help and --restore's guard read this
// table, and the manual page's options and the completion are made from the same list.
struct OptionSpec {
    const char* names;  ///< as the help shows them: "-h, --help"
    const char* value;  ///< the name of its value, or none for a switch
    bool with_restore;  ///< goes with --restore (and --to only with it)
    bool Options::*on;  ///< for a switch: what it sets
    std::optional<platform::NativeString> Options::*path;  ///< for an option with a value: where it goes
    const char* help;   ///< lines after the first are indented under it
};

// An entry of the table, by the kind of the field it sets.
constexpr OptionSpec option_spec(const char* names, const char* value, bool with_restore, bool Options::*on,
                                 const char* help) {
    return {names, value, with_restore, on, nullptr, help};
}
constexpr OptionSpec option_spec(const char* names, const char* value, bool with_restore,
                                 std::optional<platform::NativeString> Options::*path, const char* help) {
    return {names, value, with_restore, nullptr, path, help};
}

const OptionSpec kOptions[] = {
#define VARNICK_OPTION(names, value, with_restore, field, help, manual) \
    option_spec(names, value, with_restore, &Options::field, help),
#include "cli/options.def"
#undef VARNICK_OPTION
};

// The option of `arg`, or none.
const OptionSpec* option_named(const platform::NativeString& arg) {
    const std::string name = platform::display(fs::path(arg));
    for (const OptionSpec& option : kOptions) {
        const std::string_view names = option.names;
        for (std::size_t at = 0; at < names.size();) {
            const std::size_t end = std::min(names.find(", ", at), names.size());
            if (names.substr(at, end - at) == name) return &option;
            at = end + 2;
        }
    }
    return nullptr;
}

std::string usage() {
    std::string text =
        "Usage: varnick-batch [--model0] [--dry-run] [--backup DIR] [--template PATH] UNI_FOLDER\n"
        "       varnick-batch [--dry-run] --restore DIR [--to FOLDER]\n"
        "\n"
        "Converts every PES6 kit texture (512x512, 4 channels) in UNI_FOLDER and down to four\n"
        "folder levels below it into the PES5 layout, in place, on a copy of the template\n"
        "template_pes5_1024x512.png: the one in the current working folder, else the one\n"
        "installed with the program (or beside it), unless --template says otherwise. Kits of\n"
        "other shapes are left alone and listed in UNI_FOLDER/log.txt.\n"
        "\n";
    for (const OptionSpec& option : kOptions) {
        std::string head = std::string("  ") + option.names + (option.value ? std::string(" ") + option.value : "");
        head.resize(std::max<std::size_t>(head.size() + 1, 20), ' ');
        std::string help = option.help;
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 21) help.insert(at + 1, 20, ' ');
        text += head + help + "\n";
    }
    return text +
           "\n"
           "Exit status: 0 when the run reached its end, 1 when a file stopped it (or a\n"
           "restore left a file that changed since the run),\n"
           "2 for a usage error, a missing folder or a missing template, 128 + the signal's\n"
           "number when Ctrl-C (130), a kill (143) or a closed terminal (129) stopped it.\n"
           "Ctrl-C finishes the file in hand and stops; a second Ctrl-C stops at once.\n"
           "\n"
           "Examples: varnick-batch --model0 --backup ~/kits/originals ~/kits/uni\n"
           "          varnick-batch --restore ~/kits/originals\n";
}

// A lone "-" and an empty argument count as folder names: an option needs at least one character
// after the dash. The size test also comes first so that arg[0] is read only when it exists.
bool is_option(const platform::NativeString& arg) { return arg.size() > 1 && arg[0] == '-'; }

// One line on a terminal, rewritten for every file and cleared at the end.
class TerminalProgress : public BatchObserver {
public:
    TerminalProgress(std::ostream& out, fs::path folder) : out_(out), folder_(std::move(folder)) {}
    ~TerminalProgress() override {
        if (shown_) out_ << "\r\033[K" << std::flush;
    }
    void collected(std::size_t total) override { total_ = total; }
    void starting(std::size_t index, const fs::path& file) override {
        out_ << "\r\033[KConverting " << index + 1 << " of " << total_ << ": " << shown_path(file, folder_)
             << std::flush;
        shown_ = true;
    }

private:
    std::ostream& out_;
    fs::path folder_;
    std::size_t total_ = 0;
    bool shown_ = false;
};

// The dry run's list: one line per file with what the run would do.
class Plan : public BatchObserver {
public:
    Plan(std::ostream& out, fs::path folder) : out_(out), folder_(std::move(folder)) {}
    void planned(std::size_t, const fs::path& file, const std::string& verdict) override {
        out_ << dry_run_line(file, folder_, verdict) << "\n";
    }
    void skipped(const fs::path& folder) override { out_ << dry_run_line(folder, folder_, kSkippedOriginals) << "\n"; }

private:
    std::ostream& out_;
    fs::path folder_;
};

// Each step before the run gives the exit code when the program ends there (help, version,
// a usage error), and nothing when it goes on.
using EndsWith = std::optional<int>;

EndsWith parse(const std::vector<platform::NativeString>& args, Options& options, std::ostream& out,
               std::ostream& err) {
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (options_done || !is_option(arg)) {
            options.folders.push_back(arg);
            continue;
        }
        if (arg == PATH_LITERAL("--")) {
            options_done = true;
            continue;
        }
        const OptionSpec* option = option_named(arg);
        if (!option) {
            said(err) << "unknown option '" << platform::display(arg) << "'\n" << kTryHelp;
            return kExitUsage;
        }
        if (option->on) {
            options.*option->on = true;
        } else if (i + 1 == args.size() || args[i + 1].empty()) {
            said(err) << platform::display(arg) << " needs a path\n" << kTryHelp;
            return kExitUsage;
        } else {
            options.*option->path = args[++i];
        }
        if (options.help) {
            out << usage();
            return kExitCompleted;
        }
        if (options.version) {
            out << "varnick-batch " << VARNICK_VERSION << "\n";
            return kExitCompleted;
        }
    }
    return std::nullopt;
}

// The backup folder: outside the uni folder, and for a run that writes, made when missing.
EndsWith check_backup(const platform::NativeString& given, BatchRequest& request, std::ostream& err) {
    const fs::path folder = platform::normal_folder(given);
    if (const std::string problem = backup_folder_problem(folder, request.folder_selected); !problem.empty()) {
        said(err) << problem << "\n";
        return kExitUsage;
    }
    if (!request.dry_run) {
        try {
            make_backup_folder(folder);
        } catch (const std::exception& e) {
            said(err) << "cannot use the backup folder: " << e.what() << "\n";
            return kExitUsage;
        }
    }
    request.backup_folder = folder;
    return std::nullopt;
}

// The request for a run, once there is exactly one uni folder and it is a folder.
EndsWith check(const Options& options, BatchRequest& request, std::ostream& err) {
    if (options.folders.empty()) {
        said(err) << "give the uni folder to convert\n" << kTryHelp;
        return kExitUsage;
    }
    if (options.folders.size() > 1) {
        said(err) << "too many arguments: give one uni folder\n" << kTryHelp;
        return kExitUsage;
    }
    const fs::path folder = options.folders.front();
    const platform::PathKind kind = platform::path_kind(folder);
    if (kind == platform::PathKind::missing) {
        said(err) << "Folder not found: " << platform::display(folder) << "\n";
        return kExitUsage;
    }
    if (kind != platform::PathKind::folder) {
        said(err) << "'" << platform::display(folder) << "' is not a folder\n";
        return kExitUsage;
    }
    request.folder_selected = platform::normal_folder(folder);
    request.model0 = options.model0;
    request.dry_run = options.dry_run;
    request.template_path = options.template_path ? fs::path(*options.template_path) : find_template();
    if (options.backup) return check_backup(*options.backup, request, err);
    return std::nullopt;
}

// The run, watched by the dry run's list, the progress line or nobody.
BatchResult run_watched(const BatchRequest& request, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    if (request.dry_run) {
        Plan plan(out, request.folder_selected);
        return run_batch(request, &plan);
    }
    if (err_is_terminal) {
        TerminalProgress progress(err, request.folder_selected);
        return run_batch(request, &progress);
    }
    return run_batch(request);
}

int report_completed(const BatchRequest& request, const BatchResult& result, std::ostream& out, std::ostream& err) {
    const std::string summary =
        run_summary(result, request.folder_selected) + originals_note(result, request.backup_folder, request.dry_run);
    if (request.dry_run) {
        out << kDryRunChangedNothing << "\n";
        said(err) << "a run would end with: " << summary << "\n";
    } else {
        out << kCompletedMessage << "\n";
        said(err) << summary << "\n";
    }
    return kExitCompleted;
}

int report_no_template(const BatchRequest& request, bool template_given, std::ostream& err) {
    err << kNoTemplateMessage << "\n";
    const std::vector<fs::path> places =
        template_given ? std::vector<fs::path>{request.template_path} : template_places();
    said(err) << template_places_words(places) << "\n";
    return kExitUsage;
}

// Only a stop from outside (Ctrl-C, a kill, a closed terminal) cancels a command-line run.
int report_interrupted(const BatchRequest& request, const BatchResult& result, std::ostream& out, std::ostream& err) {
    const platform::StopReason reason = platform::stop_requested();
    if (request.dry_run && result.while_collecting) {
        out << kDryRunChangedNothing << " Interrupted while looking for kits.\n";
    } else if (request.dry_run) {
        out << kDryRunChangedNothing << " Interrupted after " << result.handled << " of " << result.total
            << " files.\n";
    } else {
        said(err) << interrupted_advice(result, platform::stop_name(reason)) << "\n";
    }
    return platform::stop_exit_code(reason);
}

int report_failed(const BatchRequest& request, const BatchResult& result, std::ostream& out, std::ostream& err) {
    if (request.dry_run) {
        out << dry_run_line(result.failed_file, request.folder_selected, stop_here_words(result.error)) << "\n";
        out << kDryRunChangedNothing << " A run would stop at this file.\n";
        return kExitFailed;
    }
    said(err) << result.error << "\n";
    said(err) << stop_advice(result) << "\n";
    return kExitFailed;
}

// --restore: the progress line on a terminal, the dry run's list, and the files left.
class RestoreReport : public RestoreObserver {
public:
    RestoreReport(std::ostream& out, std::ostream& err, bool dry_run, bool terminal)
        : out_(out), err_(err), dry_run_(dry_run), terminal_(terminal) {}
    ~RestoreReport() override { clear(); }
    void collected(const fs::path& uni, std::size_t total) override {
        total_ = total;
        said(err_) << (dry_run_ ? "would put back " : "putting back ") << total
             << (total == 1 ? " file" : " files") << " in the uni folder " << platform::display(uni) << "\n";
    }
    void handled(std::size_t index, const fs::path& file, RestoreAction action) override {
        clear();
        if (dry_run_) {
            out_ << platform::display(file) << ": " << action_words(action, true) << "\n";
        } else if (left_alone(action) || action == RestoreAction::put_back_inexactly) {
            said(err_) << platform::display(file) << ": " << action_words(action, false) << "\n";
        }
        if (terminal_ && !dry_run_ && index + 1 < total_) {
            err_ << "\r\033[KPutting back " << index + 2 << " of " << total_ << std::flush;
            shown_ = true;
        }
    }

private:
    // The flag makes a second call do nothing, so handled() and the destructor can both call it
    // whatever was written last.
    void clear() {
        if (shown_) err_ << "\r\033[K" << std::flush;
        shown_ = false;
    }
    std::ostream& out_;
    std::ostream& err_;
    bool dry_run_;
    bool terminal_;
    std::size_t total_ = 0;
    bool shown_ = false;
};

int restore(const Options& options, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    bool alone = options.folders.empty();
    for (const OptionSpec& option : kOptions) {
        if (!option.with_restore && option.path) alone = alone && !(options.*option.path);
        if (!option.with_restore && option.on) alone = alone && !(options.*option.on);
    }
    if (!alone) {
        said(err) << "--restore takes no uni folder and no other option but --dry-run and --to\n" << kTryHelp;
        return kExitUsage;
    }
    const fs::path folder = platform::normal_folder(*options.restore);
    std::optional<fs::path> to;
    if (options.to) to = platform::normal_folder(*options.to);
    if (platform::path_kind(folder) != platform::PathKind::folder) {
        said(err) << "Folder not found: " << platform::display(folder) << "\n";
        return kExitUsage;
    }
    RestoreResult result;
    {
        RestoreReport report(out, err, options.dry_run, err_is_terminal);
        result = restore_run(folder, options.dry_run, &report, to);
    }
    const std::string summary = restore_summary(result, options.dry_run);
    switch (result.status) {
        case RestoreResult::Status::no_record:
        case RestoreResult::Status::record_refused:
        case RestoreResult::Status::in_use:
        case RestoreResult::Status::uni_missing:
            said(err) << "cannot restore: " << result.error << "\n";
            return kExitUsage;
        case RestoreResult::Status::failed:
            said(err) << result.error << "\n";
            said(err) << "stopped after " << result.handled << " of " << result.total
                << " files: mend this file and run --restore again; " << kFoundAsBefore << "\n";
            return kExitFailed;
        case RestoreResult::Status::cancelled: {
            const platform::StopReason reason = platform::stop_requested();
            said(err) << "interrupted after " << result.handled << " of " << result.total << " files ("
                << platform::stop_name(reason) << "): run --restore again to put back the rest.\n";
            return platform::stop_exit_code(reason);
        }
        case RestoreResult::Status::completed:
            break;
    }
    if (options.dry_run) {
        out << kDryRunChangedNothing << "\n";
        said(err) << "a restore would end with: " << summary << "\n";
    } else {
        // "Restored" only when nothing was left: else the files left are named above.
        out << (result.exact() ? "Restored " : "Partly restored ") << platform::display(result.uni) << "\n";
        said(err) << summary << "\n";
    }
    return result.exact() ? kExitCompleted : kExitFailed;
}

// The options' run or restore; throws only where nothing was changed yet.
int run_options(const std::vector<platform::NativeString>& args, std::ostream& out, std::ostream& err,
                bool err_is_terminal) {
    Options options;
    if (const EndsWith code = parse(args, options, out, err)) return *code;
    if (options.restore) return restore(options, out, err, err_is_terminal);
    if (options.to) {
        said(err) << "--to goes with --restore only\n" << kTryHelp;
        return kExitUsage;
    }
    BatchRequest request;
    if (const EndsWith code = check(options, request, err)) return *code;
    const BatchResult result = run_watched(request, out, err, err_is_terminal);
    switch (result.status) {
        case BatchStatus::completed:
            return report_completed(request, result, out, err);
        case BatchStatus::no_template:
            return report_no_template(request, options.template_path.has_value(), err);
        case BatchStatus::no_folder:
            err << kNoFolderMessage << "\n";
            return kExitUsage;
        case BatchStatus::cancelled:
            return report_interrupted(request, result, out, err);
        case BatchStatus::in_use:
        case BatchStatus::originals_refused:
            said(err) << result.error << "\n";
            said(err) << kOriginalsRefused << "\n";
            return kExitFailed;
        case BatchStatus::failed:
            break;
    }
    return report_failed(request, result, out, err);
}

}  // namespace

int run(const std::vector<platform::NativeString>& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    try {
        return run_options(args, out, err, err_is_terminal);
    } catch (const std::exception& e) {
        // Before anything was changed: a run or a restore reports its own failures.
        said(err) << e.what() << "\n";
        return kExitUsage;
    }
}

}  // namespace varnick::cli
