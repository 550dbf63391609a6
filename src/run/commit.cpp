#include "run/commit.hpp"

#include <functional>
#include <stdexcept>

#include "kit/model_setting.hpp"
#include "platform/local_clock.hpp"
#include "platform/native_path.hpp"

namespace varnick {
namespace {

// Replaces `file`, which holds `original`, with `size` bytes at `data`: its original
// kept and the new bytes recorded first when the run keeps originals.
void replace_kept(const fs::path& file, const platform::Bytes& original, const void* data, std::size_t size,
                  const ConversionContext& context, platform::FolderSyncs* later) {
    if (context.backup) {
        context.backup->keep(file, original.data(), original.size());
        context.backup->will_write(file, data, size);
    }
    platform::replace_file(file, data, size, later);
}

// Opens the log first and builds the line only then, so the timestamp is taken as late
// as possible; a line that cannot be encoded leaves the (created) log without it. The
// log's original is kept before the run adds its first line.
void append_log_line(const ConversionContext& context, const std::function<std::string()>& build) {
    const fs::path path = conversion_log(context.folder_selected);
    if (context.backup) context.backup->keep_current(path);
    platform::AppendFile log(path);
    const std::string line = context.code_page.encode(platform::with_crlf(build()));
    if (context.backup) context.backup->will_append(path, line.data(), line.size());
    log.write(line);
}

}  // namespace

fs::path conversion_log(const fs::path& folder_selected) {
    return platform::join(folder_selected, PATH_LITERAL("log.txt"));
}

KitOutcome commit_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context) {
    switch (prepared.outcome) {
        case KitOutcome::text_rewritten: {
            const TextRewrite rewrite = read_and_rewrite(kit, context.code_page);
            replace_kept(kit, rewrite.original, rewrite.text.data(), rewrite.text.size(), context, nullptr);
            break;
        }
        case KitOutcome::converted:
            // The bytes read for the conversion are the file's original.
            replace_kept(kit, buffers.file, buffers.png.data(), buffers.png.size(), context, context.folder_syncs);
            break;
        case KitOutcome::rejected:
            append_log_line(context, [&] {
                return size_rejection_line(platform::local_timestamp_now(), platform::path_text(kit, context.code_page),
                                           prepared.tamanio.cols, prepared.tamanio.rows, prepared.tamanio.channels);
            });
            break;
        case KitOutcome::encode_failed:
            append_log_line(context, [&] {
                return encode_failure_line(platform::local_timestamp_now(),
                                           platform::path_text(kit, context.code_page));
            });
            break;
    }
    return prepared.outcome;
}

std::string describe_kit(const fs::path& kit, const PreparedKit& prepared, const ConversionContext& context) {
    // The file whose original a run would keep: the one it replaces, or the log.
    if (context.backup) {
        const bool replaces =
            prepared.outcome == KitOutcome::text_rewritten || prepared.outcome == KitOutcome::converted;
        context.backup->keep_current(replaces ? kit : conversion_log(context.folder_selected));
    }
    switch (prepared.outcome) {
        case KitOutcome::text_rewritten:
            (void)rewritten_text(kit, context.code_page);
            return "rewrite the text file";
        case KitOutcome::converted:
            return "convert";
        case KitOutcome::rejected:
            (void)platform::path_text(kit, context.code_page);
            return "log in log.txt: " + std::to_string(prepared.tamanio.cols) + "x" +
                   std::to_string(prepared.tamanio.rows) + ", " + std::to_string(prepared.tamanio.channels) +
                   (prepared.tamanio.channels == 1 ? " channel" : " channels");
        case KitOutcome::encode_failed:
            (void)platform::path_text(kit, context.code_page);
            return "log in log.txt: the PNG encoding fails";
    }
    return {};
}

KitOutcome convertir_kit_pes5(const fs::path& kit, const ConversionContext& context) {
    TemplateSheet sheet(context.template_path, false);
    KitBuffers buffers(CodecChoice{false, true});
    return commit_kit(kit, prepare_kit(kit, sheet, buffers), buffers, context);
}

}  // namespace varnick
