/*
 * Runs a batch one kit at a time and puts its result into a form that can be compared. run_plain
 * converts and commits the listed files in order and stops at the first exception; trace then
 * reads the folder from disk and masks what differs between two copies, its path and the log's
 * times. first_difference words the first mismatch of two such traces. A run must have ended
 * before its folder is traced.
 */
#include "plain_run.hpp"

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "platform/native_path.hpp"
#include "run/commit.hpp"
#include "run/messages.hpp"

namespace varnick::reference {
namespace {

std::string bytes_of(const fs::path& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string without_folder(std::string text, const std::string& folder) {
    // Each search starts again at the front, so `folder` must not be empty or occur in "<uni>", or
    // the loop would not end.
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<uni>");
    return text;
}

const char* status_name(BatchStatus status) {
    switch (status) {
        case BatchStatus::completed:
            return "completed";
        case BatchStatus::no_folder:
            return "no_folder";
        case BatchStatus::no_template:
            return "no_template";
        case BatchStatus::failed:
            return "failed";
        case BatchStatus::cancelled:
            return "cancelled";
        case BatchStatus::in_use:
            return "in_use";
        case BatchStatus::originals_refused:
            return "originals_refused";
    }
    return "?";
}

}  // namespace

KitOutcome handle_plain(const fs::path& kit, const ConversionContext& context) {
    TemplateSheet sheet(context.template_path, false);
    KitBuffers buffers(CodecChoice{false, true});
    // The conversion is an argument, so it is finished before commit_kit starts; if it throws,
    // nothing is committed.
    return commit_kit(kit, convertir_kit_pes5(kit, sheet, buffers), buffers, context);
}

BatchResult run_plain(const BatchRequest& request, const std::vector<fs::path>& archivos) {
    const ConversionContext context{request.folder_selected, request.template_path, request.code_page};
    BatchResult result;
    result.total = archivos.size();
    for (const fs::path& kit : archivos) {
        try {
            count_outcome(result, handle_plain(kit, context));
        } catch (const std::exception& e) {
            // The file that failed is not counted as handled: when the third of five throws,
            // handled is 2 and total is 5, and the last two are not touched.
            result.status = BatchStatus::failed;
            result.failed_file = kit;
            result.error = failure_line(kit, e.what());
            return result;
        }
        ++result.handled;
    }
    return result;
}

RunTrace trace(const fs::path& uni, const BatchResult& result) {
    const std::string folder = platform::display(uni);
    RunTrace r;
    r.status = result.status;
    r.handled = result.handled;
    r.counts = {result.converted, result.logged, result.text_rewritten};
    r.failed_file = result.failed_file.empty() ? "" : result.failed_file.lexically_relative(uni).generic_string();
    r.error = without_folder(result.error, folder);
    for (const auto& entry : fs::recursive_directory_iterator(uni)) {
        // A link to a file counts as that file and is read through, while the iterator does not
        // enter linked folders.
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().lexically_relative(uni).generic_string();
        // Only the log at the top is kept apart; a log.txt in a subfolder is compared like the
        // other files.
        if (name != "log.txt") r.files[name] = bytes_of(entry.path());
    }
    static const std::regex timestamp(R"(^\[logfile [^\]]*\])");
    // Without a log the text is empty and r.log gets no lines.
    std::istringstream log(bytes_of(uni / "log.txt"));
    for (std::string line; std::getline(log, line);) {
        r.log.push_back(without_folder(std::regex_replace(line, timestamp, "[logfile <time>]"), folder));
    }
    return r;
}

std::string first_difference(const RunTrace& plain, const RunTrace& fast) {
    std::ostringstream out;
    if (plain.status != fast.status) {
        out << "status " << status_name(fast.status) << ", plainly " << status_name(plain.status);
    } else if (plain.handled != fast.handled) {
        out << fast.handled << " files handled, plainly " << plain.handled;
    } else if (plain.counts != fast.counts) {
        out << "counted " << fast.counts[0] << " converted, " << fast.counts[1] << " logged, " << fast.counts[2]
            << " rewritten; plainly " << plain.counts[0] << ", " << plain.counts[1] << ", " << plain.counts[2];
    } else if (plain.failed_file != fast.failed_file) {
        out << "stopped at '" << fast.failed_file << "', plainly at '" << plain.failed_file << "'";
    } else if (plain.error != fast.error) {
        out << "error \"" << fast.error << "\", plainly \"" << plain.error << "\"";
    } else if (plain.log != fast.log) {
        out << "log:\n";
        for (const auto& line : fast.log) out << "  " << line << "\n";
        out << "plainly:\n";
        for (const auto& line : plain.log) out << "  " << line << "\n";
    } else {
        // Both maps are sorted by path, so they are walked in step. The first position where one
        // ends or the names differ is reported: with a, b against a, c it names c, plainly b.
        // Breaking there also keeps an iterator already at the end from being advanced.
        for (auto a = plain.files.begin(), b = fast.files.begin(); a != plain.files.end() || b != fast.files.end();
             ++a, ++b) {
            if (a == plain.files.end() || b == fast.files.end() || a->first != b->first) {
                out << "different files: '" << (b == fast.files.end() ? "" : b->first) << "', plainly '"
                    << (a == plain.files.end() ? "" : a->first) << "'";
                break;
            }
            if (a->second != b->second) {
                out << "'" << a->first << "' holds " << b->second.size() << " other bytes than plainly ("
                    << a->second.size() << ")";
                break;
            }
        }
    }
    return out.str();
}

}  // namespace varnick::reference
