#include "run/commit.hpp"

#include <functional>
#include <optional>
#include <stdexcept>

#include "kit/kit_files.hpp"
#include "kit/model_setting.hpp"
#include "platform/local_clock.hpp"
#include "platform/native_path.hpp"
#include "run/messages.hpp"

namespace varnick {
namespace {

// The run's journal, or one for this file alone where the caller gives none.
template <typename Act>
void with_journal(const ConversionContext& context, Act act) {
    if (context.journal) {
        act(*context.journal);
        return;
    }
    Journal own(context.folder_selected, context.backup);
    act(own);
}

// Builds the line only once the log is open, so the timestamp is taken as late as possible;
// a line that cannot be encoded leaves the (created) log without it.
void append_log_line(const ConversionContext& context, const std::function<std::string()>& build) {
    with_journal(context, [&](Journal& journal) {
        journal.append_log([&] { return context.code_page.encode(platform::with_crlf(build())); });
    });
}

}  // namespace

KitOutcome commit_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context, Staged* ahead) {
    switch (prepared.outcome) {
        case KitOutcome::text_rewritten: {
            const TextRewrite rewrite = convertir_txt(kit, context.code_page);
            with_journal(context, [&](Journal& journal) {
                journal.replace(kit, rewrite.original, rewrite.read, rewrite.text.data(), rewrite.text.size(), nullptr);
            });
            break;
        }
        case KitOutcome::converted:
            // The bytes read for the conversion are the file's original.
            with_journal(context, [&](Journal& journal) {
                journal.replace(kit, buffers.file, prepared.read, buffers.png.data(), buffers.png.size(),
                                context.folder_syncs, ahead);
            });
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

void announce_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                  const ConversionContext& context, Staged& ahead) {
    context.journal->announce(kit, buffers.file, prepared.read, buffers.png.data(), buffers.png.size(), &ahead);
}

void put_kit_in_place(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context, Staged& ahead) {
    context.journal->put_in_place(kit, buffers.file, prepared.read, buffers.png.data(), buffers.png.size(),
                                  context.folder_syncs, &ahead);
}

std::string describe_kit(const fs::path& kit, const PreparedKit& prepared, const ConversionContext& context) {
    // The file a run would write, and whose original it would keep: the one it replaces,
    // or the log.
    const bool replaces = prepared.outcome == KitOutcome::text_rewritten || prepared.outcome == KitOutcome::converted;
    const fs::path written = replaces ? kit : conversion_log(context.folder_selected);
    with_journal(context, [&](Journal& journal) { journal.check_within(written); });
    if (context.backup) context.backup->keep_current(written);
    if (prepared.outcome == KitOutcome::text_rewritten) {
        (void)convertir_txt(kit, context.code_page);
    } else if (prepared.outcome != KitOutcome::converted) {
        (void)platform::path_text(kit, context.code_page);  // the log line's path
    }
    return planned_words(prepared);
}

}  // namespace varnick
