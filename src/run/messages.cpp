/*
 * Builds the sentences for runs, dry runs and restores out of result counts, outcomes and paths;
 * the functions return strings and print nothing. The summaries are put together from fragments:
 * counted picks the singular or plural word, and an optional note brings its own leading "; " or
 * comes back empty, so it can be appended without a test. Where a dry run needs other wording, a
 * flag selects the tense.
 */
#include "run/messages.hpp"

#include "platform/native_path.hpp"

namespace varnick {

// Only exactly 1 takes the singular, so zero reads "0 kits".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string leftovers_note(std::size_t n) {
    if (n == 0) return {};
    return "; " + counted(n, "leftover temporary file", "leftover temporary files") + " of an interrupted run removed";
}

std::string run_summary(const BatchResult& result, const fs::path& folder) {
    const std::string texts = counted(result.text_rewritten, "text file", "text files") + " rewritten";
    std::string summary;
    // Logged kits count as found: 0 converted and 2 logged gives "0 kits converted, 2 logged in
    // log.txt, ...", not the line saying that none were found.
    if (result.converted + result.logged == 0) {
        summary = "No kit textures were found in " + platform::display(folder) +
                  (result.text_rewritten > 0 ? "; " + texts : "");
    } else {
        summary = counted(result.converted, "kit", "kits") + " converted, " + std::to_string(result.logged) +
                  " logged in log.txt, " + texts;
    }
    return summary + leftovers_note(result.leftovers_removed);
}

std::string interrupted_advice(const BatchResult& result, const std::string& what) {
    // Tested first because the counts below describe a finished collection, which this run never
    // had.
    if (result.while_collecting) return "Interrupted while looking for kits (" + what + "): no file was changed.";
    return "Interrupted after " + std::to_string(result.handled) + " of " + std::to_string(result.total) + " files (" +
           what +
           "): the files before are handled, the files after are untouched. Run again to convert the rest; the "
           "kits converted already are then logged as 1024x512 and left alone.";
}

std::string originals_note(const BatchResult& result, const fs::path& backup_folder, bool dry_run) {
    if (backup_folder.empty()) return {};
    const std::string folder = platform::display(backup_folder);
    std::string text;
    if (dry_run) {
        // A dry run gives one figure for all originals the folder would end up holding: 3 new and
        // 2 present read "5 files". A real run reports the same counts apart, as 3 kept and 2
        // already there.
        const std::size_t changed = result.originals_kept + result.originals_present;
        text = "; the originals of " + counted(changed, "file", "files") + " would be kept in " + folder;
    } else {
        text = "; " + counted(result.originals_kept, "original", "originals") + " kept in " + folder;
        if (result.originals_present > 0) {
            text += " (" + std::to_string(result.originals_present) +
                    " already there from an earlier run, left as they were)";
        }
    }
    if (result.originals_inexact) {
        text += "; the folder of originals cannot hold their permissions or times exactly, so the record keeps "
                "them for the restore";
    }
    if (result.log_made)
        text += dry_run ? "; log.txt would be created by this run" : "; log.txt was created by this run";
    return text;
}

// The text says "this file" without naming it, so it has to be shown next to the failure line,
// which does.
std::string stop_advice(const BatchResult& result) {
    return "Stopped after " + std::to_string(result.handled) + " of " + std::to_string(result.total) +
           " files: the files before this one are converted, the files after it are untouched. Move or mend this "
           "file and run again; the kits converted already are then logged as 1024x512 and left alone.";
}

std::string planned_words(const PreparedKit& prepared) {
    switch (prepared.outcome) {
        case KitOutcome::text_rewritten:
            return "rewrite the text file";
        case KitOutcome::converted:
            return "convert";
        case KitOutcome::rejected:
            return "log in log.txt: " + std::to_string(prepared.tamanio.cols) + "x" +
                   std::to_string(prepared.tamanio.rows) + ", " +
                   counted(prepared.tamanio.channels, "channel", "channels");
        case KitOutcome::encode_failed:
            return "log in log.txt: the PNG encoding fails";
    }
    // Reached only by a value outside the cases above; a new outcome needs its own case or its
    // verdict is blank.
    return {};
}

std::string stop_here_words(const std::string& error) { return "stop here: " + error; }

std::string shown_path(const fs::path& file, const fs::path& folder) {
    // Compares the paths as text, without touching the disk or resolving links. With folder /uni,
    // /uni/a/k.png gives a/k.png, while /other/k.png gives ../other/k.png and is therefore shown
    // whole. The empty test must stay first, since an empty path has no first element to look at.
    const fs::path relative = file.lexically_relative(folder);
    return platform::display(relative.empty() || *relative.begin() == ".." ? file : relative);
}

std::string dry_run_line(const fs::path& file, const fs::path& folder, const std::string& words) {
    return shown_path(file, folder) + ": " + words;
}

// Only put_back and removed change with dry_run; the other actions read the same either way.
std::string action_words(RestoreAction action, bool dry_run) {
    switch (action) {
        case RestoreAction::put_back:
            return dry_run ? "put back the original" : "original put back";
        case RestoreAction::put_back_inexactly:
            return "original put back, but the file system did not take its recorded permissions or times";
        case RestoreAction::removed:
            return dry_run ? "remove: this file was created by a run" : "removed: it was created by a run";
        case RestoreAction::as_before:
            return "as before the run: nothing to do";
        case RestoreAction::changed:
            return "changed since the run: left as it is";
        case RestoreAction::gone:
            return "removed since the run: left removed";
        case RestoreAction::no_original:
            return "its original is missing from the folder of originals: left as it is";
        case RestoreAction::link:
            return "a link where the file or its original should be, which no run makes: left as it is";
    }
    return {};
}

std::string restore_summary(const RestoreResult& result, bool dry_run) {
    // With 2 put back, 1 removed and 4 as before, a real restore reads "2 originals put back, 1
    // file made by the run removed, 4 files already as before".
    std::string text = counted(result.put_back, "original", "originals") +
                       (dry_run ? " to put back, " : " put back, ") + counted(result.removed, "file", "files") +
                       " made by the run" + (dry_run ? " to remove, " : " removed, ") +
                       counted(result.as_before, "file", "files") + " already as before";
    if (!result.left.empty()) {
        text += "; " + counted(result.left.size(), "file", "files") + " changed since the run and left as " +
                (result.left.size() == 1 ? "it is" : "they are");
    }
    if (!result.inexact.empty()) {
        text += "; " + counted(result.inexact.size(), "original", "originals") +
                " put back without the permissions or times the record keeps (the file system cannot hold them)";
    }
    return text + leftovers_note(result.leftovers_removed);
}

std::string template_places_words(const std::vector<fs::path>& places) {
    std::string words = "looked for ";
    for (std::size_t i = 0; i < places.size(); ++i) {
        std::error_code ec;
        // A relative place is resolved against the current folder and need not exist. The
        // error_code overload avoids a throw, and on failure the place is shown as it was given.
        const fs::path looked = fs::absolute(places[i], ec);
        // Testing i == 0 first keeps a lone place free of " and ". Two places read "A and B",
        // three read "A, B and C".
        words += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + platform::display(ec ? places[i] : looked);
    }
    return words;
}

}  // namespace varnick
