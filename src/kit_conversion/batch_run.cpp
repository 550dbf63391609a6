/*
 * Checks a request, collects its kits and converts them one by one on the calling thread, telling
 * an optional observer how far it is. Both checks come before the collecting, so a request that
 * fails them reports no files. A cancel or the first failing kit ends the run, and the result
 * keeps the counts reached so far.
 */
#include "kit_conversion/batch_run.hpp"

#include <exception>

#include "kit_conversion/collection.hpp"
#include "kit_conversion/kit_texture.hpp"
#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {
namespace {

// The error text as one line that names the file, whatever the cause's wording.
std::string error_line(const fs::path& file, const char* cause) {
    std::string text = cause;
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    const std::string name = platform::display(file);
    // A cause that already contains the path is left without the prefix, so the line does not name
    // the file twice.
    if (text.find(name) == std::string::npos) text = "'" + name + "': " + text;
    return text;
}

}  // namespace

BatchResult run_batch(const BatchRequest& request, BatchObserver* observer) {
    BatchObserver none;
    BatchObserver& report = observer ? *observer : none;
    BatchResult result;
    if (request.folder_selected.empty()) {
        result.status = BatchStatus::no_folder;
        return result;
    }
    if (!platform::is_regular_file(request.template_path)) {
        result.status = BatchStatus::no_template;
        return result;
    }

    const std::vector<fs::path> archivos = getFilenames(request.folder_selected, kit_patterns(request.model0));
    result.total = archivos.size();
    report.collected(result.total);

    const ConversionContext context{request.folder_selected, request.template_path, request.code_page};
    for (const fs::path& kit : archivos) {
        // Asked only between kits: one already begun is finished first.
        if (report.cancel_requested()) {
            result.status = BatchStatus::cancelled;
            return result;
        }
        report.starting(result.handled, kit);
        try {
            // The returned outcome is not looked at, so a rejected kit counts as handled too.
            convertir_kit_pes5(kit, context);
        } catch (const std::exception& e) {
            // The failing kit is not counted: when the third of five throws, handled is 2 and
            // total is 5.
            result.status = BatchStatus::failed;
            result.failed_file = kit;
            result.error = error_line(kit, e.what());
            return result;
        }
        ++result.handled;
    }
    result.status = BatchStatus::completed;
    return result;
}

}  // namespace varnick
