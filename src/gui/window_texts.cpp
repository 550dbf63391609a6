/*
 * Turns the results of a run, a restore plan or a restore into the text and detail of a message
 * box, which is returned for the caller to show. Sentences of the window's own go through
 * Words::tr, while wording and errors that arrive from the core pass through core_words or to_text
 * on their way to a QString. The box functions keep no state and can be called in any order. A
 * folder of originals passed as an empty string to the boxes after a run means that none was kept,
 * and its sentence is then left out.
 */
#include "gui/window_texts.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include "gui/core_words.hpp"
#include "run/messages.hpp"

namespace varnick::gui {
namespace {

// The boxes' texts, in the translations' context "WindowTexts".
struct Words {
    Q_DECLARE_TR_FUNCTIONS(WindowTexts)
};

// For a run that ended early and kept originals: where they are and how to put them back.
QString kept_note(const QString& originals) {
    if (originals.isEmpty()) return {};
    // Starts with a blank line because stopped_box appends it to the advice; cancelled_box uses it
    // alone and trims that off.
    return Words::tr("\n\nThe originals of the files it changed are kept in %1; \"Put Back...\" puts them back.")
        .arg(originals);
}

// At most ten of `files` by name, one a line.
QString names_of(const std::vector<std::filesystem::path>& files) {
    QStringList names;
    for (std::size_t i = 0; i < files.size() && i < 10; ++i) names << to_text(files[i]);
    // Twelve files give ten names and "and 2 more"; exactly ten give the names alone.
    if (files.size() > 10) names << Words::tr("and %1 more").arg(files.size() - 10);
    return names.join(QStringLiteral("\n"));
}

}  // namespace

std::filesystem::path to_path(const QString& text) {
#ifdef _WIN32
    // Goes by way of wide characters: a narrow string would be read in the system's code page,
    // which cannot hold every file name.
    return std::filesystem::path(text.toStdWString());
#else
    // The counterpart of decodeName in to_text, so a path shown in the window leads back to the
    // same file.
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString to_text(const std::string& console) {
#ifdef _WIN32
    return QString::fromUtf8(console);
#else
    return QString::fromLocal8Bit(console);
#endif
}

QString to_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

BoxText completed_box(const BatchResult& result, const QString& folder, const QString& originals) {
    return {originals.isEmpty() ? core_words(kCompletedMessage)
                                : core_words(kCompletedMessage) +
                                      Words::tr("\nThe originals are kept beside the uni folder, in ") + originals,
            to_text(run_summary(result, to_path(folder)))};
}

BoxText cancelled_box(const BatchResult& result, const QString& originals) {
    // While collecting there are no counts worth showing; otherwise the text reads, say, "after 3
    // of 40 files". The numbers can be put in one after the other, as a number brings no new "%2"
    // into the text.
    return {result.while_collecting
                ? Words::tr("Conversion cancelled while looking for kits: no file was changed.")
                : Words::tr("Conversion cancelled after %1 of %2 files.").arg(result.handled).arg(result.total),
            kept_note(originals).trimmed()};
}

BoxText stopped_box(const BatchResult& result, const QString& originals) {
    return {Words::tr("The conversion stopped at a file:\n") + to_text(result.error),
            to_text(stop_advice(result)) + kept_note(originals)};
}

BoxText nothing_put_back_box(const QString& originals, bool no_record, const std::string& error) {
    // Only one of the two arguments is used: `originals` when there is no record, `error`
    // otherwise. Callers may leave the other empty.
    if (no_record) {
        return {Words::tr("'%1' holds no originals kept by Varnick: nothing was put back.").arg(originals), {}};
    }
    return {Words::tr("Nothing was put back."), to_text(error)};
}

BoxText no_template_box(const std::vector<std::filesystem::path>& places) {
    return {core_words(kNoTemplateMessage),
            Words::tr("Varnick %1.\n\nPut %2 in the folder Varnick was started from, or beside the program.")
                .arg(to_text(template_places_words(places)), QString::fromUtf8(kTemplateName))};
}

BoxText nothing_kept_box(const QString& uni) {
    return {Words::tr("No run over '%1' kept its originals: there is nothing to put back.").arg(uni),
            Words::tr("Runs with \"Keep the originals\" ticked keep them in a folder beside the uni folder. "
                      "For originals kept elsewhere, choose \"Put Back from a Folder of Originals...\".")};
}

BoxText put_back_elsewhere_question(const QString& gone, const QString& shown) {
    return {Words::tr("The uni folder of these runs, %1, is not there. Put them back into the folder shown, "
                      "%2?")
                .arg(gone, shown),
            Words::tr("Choose Yes if it is the same folder, moved or renamed: only files that hold what a run "
                      "wrote are replaced.")};
}

BoxText put_back_question(const RestoreResult& plan, const QString& originals) {
    // Keeps at most the first 19 characters; a shorter or empty string is taken whole, since
    // substr from 0 does not throw.
    const QString since = to_text(plan.first_run.substr(0, 19));
    const QString runs = plan.runs == 1 ? Words::tr("the run of %1").arg(since)
                                        : Words::tr("%1 runs since %2").arg(plan.runs).arg(since);
    // Both values go in with one call to arg, which fills the places in a single pass. With
    // chained calls a "%2" inside the first value would be taken for a place to fill. For three
    // runs, `runs` is itself a finished phrase, "3 runs since" and the time.
    return {Words::tr("Put back the originals of %1 in %2?").arg(runs, to_text(plan.uni)),
            Words::tr("%1 files the runs changed get their originals from %2 back; log.txt goes "
                      "if a run made it. A file changed since the runs is left as it is.")
                .arg(plan.total)
                .arg(originals)};
}

BoxText restore_box(const RestoreResult& result) {
    const QString summary = to_text(restore_summary(result, false));
    const QString again = core_words(kFoundAsBefore);
    // Has no default, so that a compiler can warn when a status is added and not handled here.
    switch (result.status) {
        case RestoreResult::Status::completed: {
            QString text = Words::tr("The originals were put back in %1.").arg(to_text(result.uni));
            if (!result.left.empty()) {
                // Replaces the plain sentence instead of adding to it, as the files left alone
                // qualify the claim that the originals are back.
                text = Words::tr(
                           "The originals were put back in %1, but for files changed since the run, which "
                           "were left as they are:\n")
                           .arg(to_text(result.uni)) +
                       names_of(result.left);
            }
            if (!result.inexact.empty()) {
                // Added to whichever sentence was chosen above, so one box can list both the files
                // left alone and those with inexact permissions or times.
                text += Words::tr("\nThe file system did not take the recorded permissions or times of:\n") +
                        names_of(result.inexact);
            }
            return {text, summary};
        }
        case RestoreResult::Status::no_record:
        case RestoreResult::Status::record_refused:
        case RestoreResult::Status::in_use:
        case RestoreResult::Status::uni_missing:
            // Even no_record passes false: this function is not given the folder of originals, so
            // the sentence that names it would show empty quotes. The box shows the restore's own
            // error instead.
            return nothing_put_back_box({}, false, result.error);
        case RestoreResult::Status::cancelled:
            return {Words::tr("Putting back stopped after %1 of %2 files.").arg(result.handled).arg(result.total),
                    Words::tr("Put back again for the rest; ") + again};
        case RestoreResult::Status::failed:
            return {Words::tr("Putting back stopped at a file:\n") + to_text(result.error),
                    Words::tr("The files before it are put back. Mend it and put back again; ") + again};
    }
    // Reached only by a value outside the cases above; the box is then empty.
    return {};
}

}  // namespace varnick::gui
