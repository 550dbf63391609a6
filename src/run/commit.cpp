#include "run/commit.hpp"

#include <functional>
#include <optional>
#include <stdexcept>

#include "kit/kit_files.hpp"
#include "kit/model_setting.hpp"
#include "platform/local_clock.hpp"
#include "platform/native_path.hpp"
#include "run/messages.hpp"
#include "run/run_record.hpp"

namespace varnick {
namespace {

// Throws, naming the file and the link, when `file` leads out of the uni folder or into
// the folder of originals through a link: a run writes only what it reached without
// leaving the uni folder.
void check_within(const fs::path& file, const ConversionContext& context) {
    // Both sides spelled by the system alike, links resolved.
    const fs::path real = platform::real_path(file);
    const bool into_originals =
        !real.empty() && context.backup && platform::is_within(real, platform::real_folder(context.backup->folder()));
    if (!real.empty() && !into_originals && platform::is_within(real, platform::real_folder(context.folder_selected)))
        return;
    const std::optional<fs::path> link =
        link_below(context.folder_selected, record_name(file, context.folder_selected));
    throw std::runtime_error((link ? "it is reached through the link '" + platform::display(*link) + "', which leads "
                                   : std::string("it leads ")) +
                             (into_originals ? "into the folder of originals" : "out of the uni folder") +
                             "; a run writes only inside the uni folder, and nothing was changed");
}

// Appends `line` to the log at `path`: in place, unless the log has other names (a copy of
// the uni folder made with hard links), which keep what they hold: then the log is
// replaced by a new file.
void append_to(const fs::path& path, const std::string& line, bool flush) {
    if (platform::file_stamp(path).links > 1) {
        platform::Bytes bytes = platform::read_file(path);
        bytes.insert(bytes.end(), line.begin(), line.end());
        platform::replace_file(path, bytes.data(), bytes.size());
        return;
    }
    platform::AppendFile log(path);
    log.write(line);
    if (flush) log.flush();
}

// Replaces `file`, which held `original` when it was read as `read`, with `size` bytes
// at `data`: its original kept and the new bytes recorded first when the run keeps
// originals. A file saved since it was read is left as it is (FileChanged), whether the
// save comes before its original is kept or after.
void replace_kept(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                  const void* data, std::size_t size, const ConversionContext& context, platform::FolderSyncs* later) {
    check_within(file, context);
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
    check_within(path, context);
    const bool made = platform::path_kind(path) == platform::PathKind::missing;
    if (context.backup) context.backup->keep_current(path);
    if (made) {
        platform::AppendFile created(path, false);
        if (context.backup) platform::sync_folder(context.folder_selected);
    }
    const std::string line = context.code_page.encode(platform::with_crlf(build()));
    if (context.backup) context.backup->will_append(path, line.data(), line.size());
    append_to(path, line, context.backup != nullptr);
}

}  // namespace

fs::path conversion_log(const fs::path& folder_selected) { return platform::join(folder_selected, log_file_name()); }

KitOutcome commit_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context) {
    switch (prepared.outcome) {
        case KitOutcome::text_rewritten: {
            const TextRewrite rewrite = convertir_txt(kit, context.code_page);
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
    // The file a run would write, and whose original it would keep: the one it replaces,
    // or the log.
    const bool replaces = prepared.outcome == KitOutcome::text_rewritten || prepared.outcome == KitOutcome::converted;
    const fs::path written = replaces ? kit : conversion_log(context.folder_selected);
    check_within(written, context);
    if (context.backup) context.backup->keep_current(written);
    if (prepared.outcome == KitOutcome::text_rewritten) {
        (void)convertir_txt(kit, context.code_page);
    } else if (prepared.outcome != KitOutcome::converted) {
        (void)platform::path_text(kit, context.code_page);  // the log line's path
    }
    return planned_words(prepared);
}

}  // namespace varnick
