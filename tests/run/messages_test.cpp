/*
 * Feeds hand-filled results to the functions that word a run or a restore and compares the
 * returned strings exactly; no run takes place and no file is needed. Several tests keep one
 * result and change its fields between expectations, so an expectation there depends on the
 * assignments above it and cannot be moved alone. Where a function takes a flag for a dry run, it
 * is checked both ways, as done and as planned.
 */
#include "run/messages.hpp"

#include <gtest/gtest.h>

// The wording of every text a run and a restore give, word for word. Other tests hold
// what a run does (status, counts, exit codes, files); this one holds what it says.

namespace varnick {
namespace {

// All four counts have the same type, so swapped arguments compile silently: the order is
// converted, logged, text files, leftovers. Fields not set here keep the defaults of BatchResult.
BatchResult run_result(std::size_t converted, std::size_t logged, std::size_t texts, std::size_t leftovers = 0) {
    BatchResult result;
    result.converted = converted;
    result.logged = logged;
    result.text_rewritten = texts;
    result.leftovers_removed = leftovers;
    return result;
}

TEST(Messages, TheVerdictsOfARun) {
    EXPECT_STREQ(app_name, "Varnick");
    EXPECT_STREQ(kNoFolderMessage, "Please select your uni folder!");
    EXPECT_STREQ(kNoTemplateMessage, "Template not found!");
    EXPECT_STREQ(kCompletedMessage, "All of your kits were converted please check log.txt for more info");
    EXPECT_STREQ(kOriginalsRefused, "The originals cannot be kept: no kit was touched.");
    EXPECT_STREQ(kPutBackKept, "Put Back Everything Since the First Kept Run");
    EXPECT_STREQ(kSkippedOriginals, "passed by: it holds originals kept by Varnick");
    EXPECT_STREQ(kDryRunChangedNothing, "Dry run: nothing was changed.");
    EXPECT_STREQ(kFoundAsBefore, "the files put back already are then found as before.");
}

TEST(Messages, CountsTakeTheWordForOneOrMany) {
    EXPECT_EQ(counted(0, "kit", "kits"), "0 kits");
    EXPECT_EQ(counted(1, "kit", "kits"), "1 kit");
    EXPECT_EQ(counted(2, "kit", "kits"), "2 kits");
    // Nothing removed gives an empty string, and otherwise the text brings its own leading
    // semicolon, so it can be appended to a summary without a check.
    EXPECT_EQ(leftovers_note(0), "");
    EXPECT_EQ(leftovers_note(1), "; 1 leftover temporary file of an interrupted run removed");
    EXPECT_EQ(leftovers_note(3), "; 3 leftover temporary files of an interrupted run removed");
}

TEST(Messages, AFailureNamesItsFileOnceOnOneLine) {
    // The message does not name the file, so the quoted path is put in front, and the line break
    // becomes a space.
    EXPECT_EQ(failure_line("uni/a.png", "cannot read\nit"), "'uni/a.png': cannot read it");
    // Here the message already holds the quoted path, so none is added. The carriage return and
    // the newline each become a space, which gives the two spaces expected.
    EXPECT_EQ(failure_line("uni/a.png", "cannot read 'uni/a.png':\r\nit is gone"),
              "cannot read 'uni/a.png':  it is gone");
}

TEST(Messages, TheSummaryOfARun) {
    // Kits count as found when converted or logged is above zero: 0 and 1 still give the counts,
    // while 0 and 0 give the sentence with the folder's name, followed by the text files only if
    // there were some.
    const struct {
        BatchResult result;
        const char* summary;
    } cases[] = {
        {run_result(3, 2, 0), "3 kits converted, 2 logged in log.txt, 0 text files rewritten"},
        {run_result(1, 0, 1), "1 kit converted, 0 logged in log.txt, 1 text file rewritten"},
        {run_result(0, 1, 0), "0 kits converted, 1 logged in log.txt, 0 text files rewritten"},
        {run_result(0, 0, 0), "No kit textures were found in uni"},
        {run_result(0, 0, 2), "No kit textures were found in uni; 2 text files rewritten"},
        {run_result(2, 0, 0, 1),
         "2 kits converted, 0 logged in log.txt, 0 text files rewritten; 1 leftover temporary file of an interrupted "
         "run removed"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_summary(c.result, "uni"), c.summary);
}

TEST(Messages, WhatBecameOfTheOriginals) {
    BatchResult result = run_result(3, 0, 0);
    EXPECT_EQ(originals_note(result, {}, false), "");
    result.originals_kept = 3;
    EXPECT_EQ(originals_note(result, "keep", false), "; 3 originals kept in keep");
    EXPECT_EQ(originals_note(result, "keep", true), "; the originals of 3 files would be kept in keep");
    result.originals_kept = 1;
    result.originals_present = 2;
    result.log_made = true;
    EXPECT_EQ(originals_note(result, "keep", false),
              "; 1 original kept in keep (2 already there from an earlier run, left as they were); log.txt was "
              "created by this run");
    // A dry run's figure is kept plus already present, 1 + 2 = 3 here and 0 + 1 = 1 below; the
    // real run's wording above lists the two apart.
    EXPECT_EQ(originals_note(result, "keep", true),
              "; the originals of 3 files would be kept in keep; log.txt would be created by this run");
    result.originals_kept = 0;
    result.originals_present = 1;
    result.log_made = false;
    EXPECT_EQ(originals_note(result, "keep", true), "; the originals of 1 file would be kept in keep");
}

TEST(Messages, TheAdviceAfterARunStopped) {
    BatchResult result;
    result.handled = 4;
    result.total = 9;
    EXPECT_EQ(stop_advice(result),
              "Stopped after 4 of 9 files: the files before this one are converted, the files after it are untouched. "
              "Move or mend this file and run again; the kits converted already are then logged as 1024x512 and left "
              "alone.");
    EXPECT_EQ(interrupted_advice(result, "Ctrl-C"),
              "Interrupted after 4 of 9 files (Ctrl-C): the files before are handled, the files after are untouched. "
              "Run again to convert the rest; the kits converted already are then logged as 1024x512 and left alone.");
    // handled and total are still 4 and 9, yet the flag wins: while files are being collected none
    // has been changed, so no counts are given.
    result.while_collecting = true;
    EXPECT_EQ(interrupted_advice(result, "a kill"),
              "Interrupted while looking for kits (a kill): no file was changed.");
}

TEST(Messages, ADryRunSaysWhatARunWouldDoWithEachFile) {
    EXPECT_EQ(planned_words(PreparedKit(KitOutcome::converted)), "convert");
    EXPECT_EQ(planned_words(PreparedKit(KitOutcome::text_rewritten)), "rewrite the text file");
    // The shape's first two numbers are printed in the order given, and the third, the channel
    // count, picks the singular or the plural.
    EXPECT_EQ(planned_words(PreparedKit(KitOutcome::rejected, {300, 200, 3})), "log in log.txt: 300x200, 3 channels");
    EXPECT_EQ(planned_words(PreparedKit(KitOutcome::rejected, {256, 256, 1})), "log in log.txt: 256x256, 1 channel");
    EXPECT_EQ(planned_words(PreparedKit(KitOutcome::encode_failed)), "log in log.txt: the PNG encoding fails");
}

TEST(Messages, ARestoreSaysWhatItDidWithEachFile) {
    const struct {
        RestoreAction action;
        const char* done;
        const char* planned;
    } cases[] = {
        {RestoreAction::put_back, "original put back", "put back the original"},
        {RestoreAction::removed, "removed: it was created by a run", "remove: this file was created by a run"},
        {RestoreAction::as_before, "as before the run: nothing to do", "as before the run: nothing to do"},
        {RestoreAction::changed, "changed since the run: left as it is", "changed since the run: left as it is"},
        {RestoreAction::gone, "removed since the run: left removed", "removed since the run: left removed"},
        {RestoreAction::no_original, "its original is missing from the folder of originals: left as it is",
         "its original is missing from the folder of originals: left as it is"},
        {RestoreAction::link, "a link where the file or its original should be, which no run makes: left as it is",
         "a link where the file or its original should be, which no run makes: left as it is"},
    };
    // Only put_back and removed differ between the two wordings; the other five actions change
    // nothing, so both columns hold the same text.
    for (const auto& c : cases) {
        EXPECT_EQ(action_words(c.action, false), c.done);
        EXPECT_EQ(action_words(c.action, true), c.planned);
    }
}

TEST(Messages, TheSummaryOfARestore) {
    RestoreResult result;
    result.put_back = 2;
    result.removed = 1;
    result.as_before = 0;
    EXPECT_EQ(restore_summary(result, false),
              "2 originals put back, 1 file made by the run removed, 0 files already as before");
    EXPECT_EQ(restore_summary(result, true),
              "2 originals to put back, 1 file made by the run to remove, 0 files already as before");
    // The optional parts follow the three counts after semicolons, files left first and then
    // leftovers. The number of files left is the length of this list; their paths are not printed.
    result.left = {"uni/a.png"};
    result.leftovers_removed = 2;
    EXPECT_EQ(restore_summary(result, false),
              "2 originals put back, 1 file made by the run removed, 0 files already as before; 1 file changed since "
              "the run and left as it is; 2 leftover temporary files of an interrupted run removed");
    result.left.push_back("uni/b.png");
    // Zero leftovers drop their part altogether, unlike the zero of as_before, which is printed.
    // Two entries in left also turn "it is" into "they are".
    result.leftovers_removed = 0;
    EXPECT_EQ(restore_summary(result, false),
              "2 originals put back, 1 file made by the run removed, 0 files already as before; 2 files changed since "
              "the run and left as they are");
}

}  // namespace
}  // namespace varnick
