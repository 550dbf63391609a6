#pragma once
// Every text the window's boxes give of a run and a restore. The words the command line
// says too come from run/messages.hpp; these are the window's own.

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "run/batch_run.hpp"
#include "undo/restore.hpp"

namespace varnick::gui {

/// A path, and text from the core (UTF-8 on Windows, the locale's bytes elsewhere), as
/// the window shows them; and a path the user chose, as the core takes it.
QString to_text(const std::string& console);
QString to_text(const std::filesystem::path& path);
std::filesystem::path to_path(const QString& text);

/// A box's text and the detail under it.
struct BoxText {
    QString text;
    QString detail;
};

/// What the box after a run says; `originals` is where it kept them (empty for nowhere).
BoxText completed_box(const BatchResult& result, const QString& folder, const QString& originals);
BoxText cancelled_box(const BatchResult& result, const QString& originals);
BoxText stopped_box(const BatchResult& result, const QString& originals);

/// When a folder of originals cannot be put back: it holds no record (`no_record`), or
/// the record is refused for `error`.
BoxText nothing_put_back_box(const QString& originals, bool no_record, const std::string& error);
/// "Template not found!", with where the run looked in its details and where to put it.
BoxText no_template_box(const std::vector<std::filesystem::path>& places);
/// Put Back for the uni folder shown, when no run over it kept its originals beside it.
BoxText nothing_kept_box(const QString& uni);

/// The question before a restore, from its plan.
BoxText put_back_question(const RestoreResult& plan, const QString& originals);
/// The question before putting back into the folder shown runs whose uni folder is gone.
BoxText put_back_elsewhere_question(const QString& gone, const QString& shown);

/// What the box after a restore says.
BoxText restore_box(const RestoreResult& result);

}  // namespace varnick::gui
