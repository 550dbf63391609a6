#include "run/commit.hpp"

#include <functional>
#include <stdexcept>

#include "kit/kit_files.hpp"
#include "kit/model_setting.hpp"
#include "platform/local_clock.hpp"
#include "platform/native_path.hpp"

namespace varnick {
namespace {

// Replaces `file`, which held `original` when it was read as `read`, with `size` bytes
// at `data`: its original kept and the new bytes recorded first when the run keeps
// originals. A file saved since it was read is left as it is (FileChanged), whether the
// save comes before its original is kept or after.
void replace_kept(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                  const void* data, std::size_t size, const ConversionContext& context, platform::FolderSyncs* later) {
    if (platform::file_stamp(file) != read) throw platform::FileChanged(file);
    if (context.backup) {
        context.backup->keep(file, original.data(), original.size());
        context.backup->will_write(file, data, size);
    }
    platform::replace_file(file, data, size, later, &read);
}

// Opens the log first and builds the line only then, so the timestamp is taken as late
// as possible; a line that cannot be encoded leaves the (created) log without it. The
// log's original is kept before the run adds its first line. When the run keeps
// originals each line is on disk before the record announces the next one, and a new
// log's entry in its folder before its first line: whatever a stop or power cut leaves,
// the record knows it as the runs' (run/run_record.hpp).
void append_log_line(const ConversionContext& context, const std::function<std::string()>& build) {
    const fs::path path = conversion_log(context.folder_selected);
    const bool made = context.backup && platform::path_kind(path) == platform::PathKind::missing;
    if (context.backup) context.backup->keep_current(path);
    platform::AppendFile log(path);
    if (made) platform::sync_folder(context.folder_selected);
    const std::string line = context.code_page.encode(platform::with_crlf(build()));
    if (context.backup) context.backup->will_append(path, line.data(), line.size());
    log.write(line);
    if (context.backup) log.flush();
}

}  // namespace

fs::path conversion_log(const fs::path& folder_selected) { return platform::join(folder_selected, log_file_name()); }

KitOutcome commit_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context) {
    switch (prepared.outcome) {
        case KitOutcome::text_rewritten: {
            const TextRewrite rewrite = read_and_rewrite(kit, context.code_page);
            replace_kept(kit, rewrite.original, rewrite.read, rewrite.text.data(), rewrite.text.size(), context,
                         nullptr);
            break;
        }
        case KitOutcome::converted:
            // The bytes read for the conversion are the file's original.
            replace_kept(kit, buffers.file, prepared.read, buffers.png.data(), buffers.png.size(), context,
                         context.folder_syncs);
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
