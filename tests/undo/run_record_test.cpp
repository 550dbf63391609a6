// The record's reader on records written by hand, as another version or another program
// may have written them: what each line kind says, the escapes, the version, the limits.
#include <gtest/gtest.h>

#include <string>

#include "platform/native_path.hpp"
#include "test_support.hpp"
#include "undo/run_record.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::write_bytes;

// A whole line with its newline, so a test can put further lines straight after it. Another `run`
// line in the same record has to name this same uni folder.
const std::string kRun = "run\t2027-01-04 10:00:00.5\t/kits/uni\n";

// Reads `text` as the record of a folder; the reason it is refused, or empty.
std::string refusal(const std::string& text, std::optional<RunRecordContents>* read = nullptr) {
    // The folder lasts for this call only, so each text is read alone, and what is handed back
    // through `read` outlives the file it came from.
    test::TempDir dir;
    write_bytes(record_path(dir.path()), text);
    try {
        auto record = read_record(dir.path());
        // Reached only when the reader did not throw: on a refusal `*read` keeps what it held. An
        // empty optional is passed on too, so a record that counts as none gives an empty reason
        // and no contents.
        if (read) *read = std::move(record);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(RecordReader, TakesEveryLineKindAsItsGrammarSays) {
    std::optional<RunRecordContents> record;
    ASSERT_EQ(refusal("varnick run record 1\n" + kRun +
                          "folder\t1700000000000000000\tTeam\n"
                          "wrote\t0a1b2c3d\t00ff00ff\t12\tTeam/a%7fb.png\n"
                          "created\tlog.txt\n"
                          "wrote\t00000000\t00000001\t0\tlog.txt\n"
                          "wrote\t11111111\t22222222\t7\tlog.txt\tline%0d%0a\n"
                          "run\t2027-01-05 09:00:00\t/kits/uni\n"
                          "wrote\t33333333\t44444444\t5\t100%25 Lions/home.PNG\n",
                      &record),
              "");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->uni, fs::path("/kits/uni"));
    EXPECT_EQ(record->runs, (std::vector<std::string>{"2027-01-04 10:00:00.5", "2027-01-05 09:00:00"}));
    // The two `wrote` lines for log.txt join the file its `created` line began, and the `folder`
    // line goes to `folder_times`, so the lines name three files.
    ASSERT_EQ(record->files.size(), 3u);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // `b` would become part of it.
    EXPECT_EQ(record->files[0].name, "Team/a\x7f" "b.png");  // DEL comes escaped, and back
    EXPECT_EQ(record->files[0].newest().written.front().crc32, 0x0a1b2c3du);
    EXPECT_EQ(record->files[0].newest().written.front().size, 12u);
    EXPECT_TRUE(record->files[1].newest().created);
    // The optional sixth field is the text added to the log, with %0d%0a read back as CR LF. The
    // log's first `wrote` line has no such field.
    EXPECT_EQ(record->files[1].newest().appended.back(), "line\r\n");
    EXPECT_EQ(record->files[2].name, "100% Lions/home.PNG");
    EXPECT_EQ(record->folder_times.at("Team"), 1700000000000000000);
    EXPECT_FALSE(record->last_line_cut);
}

TEST(RecordReader, RefusesWhatNoRunWrites) {
    struct Case {
        const char* what;
        std::string text;
        const char* refusal;  // part of the reason
    };
    // A valid beginning, so that in the cases built on it the added line alone can be the reason
    // for the refusal.
    const std::string head = "varnick run record 1\n" + kRun;
    for (const Case& c : {
             Case{"a newer version", "varnick run record 3\n" + kRun, "written by a newer Varnick"},
             Case{"a far newer version", "varnick run record 12\n" + kRun, "written by a newer Varnick"},
             Case{"no version", "varnick run record \n" + kRun, "not a record of Varnick's runs"},
             Case{"a version with a leading zero", "varnick run record 01\n" + kRun, "not a record"},
             Case{"a version that is no number", "varnick run record 1a\n" + kRun, "not a record"},
             Case{"another file's first line", "#!/bin/sh\n" + kRun, "not a record"},
             Case{"a raw DEL in a name", head + "wrote\t0\t1\t0\tTeam/a\x7f.png\n", "escaped as no run"},
             Case{"an upper-case escape", head + "wrote\t0\t1\t0\tTeam/a%7F.png\n", "garbled"},
             Case{"a raw tab is a field too many", head + "wrote\t0\t1\t0\tTeam/a\tb.png\t\n", "garbled"},
             Case{"a file outside", head + "wrote\t0\t1\t0\t../home.png\n", "outside the uni folder"},
             Case{"a hidden file", head + "wrote\t0\t1\t0\t.hidden/home.png\n", "hidden"},
             Case{"too deep", head + "wrote\t0\t1\t0\ta/b/c/d/e/home.png\n", "deeper than a run looks"},
             Case{"no kit's file", head + "wrote\t0\t1\t0\tTeam/home.exe\n", "neither a kit texture"},
             Case{"a made file but the log", head + "created\tTeam/home.png\n", "only log.txt"},
             Case{"a second uni folder", head + "run\t2027-01-05\t/other/uni\n", "second uni folder"},
             Case{"a line before the first run", "varnick run record 1\nwrote\t0\t1\t0\ta.png\n" + kRun, "before"},
             Case{"a relative uni folder", "varnick run record 1\nrun\t2027\tuni\n", "not a full path"},
         }) {
        // An accepted record gives an empty reason, in which no part is found, so it fails here
        // too.
        EXPECT_NE(refusal(c.text).find(c.refusal), std::string::npos) << c.what << ": " << refusal(c.text);
    }
}

// A line of exactly the limit is read; one byte more is refused, without the memory of it.
TEST(RecordReader, ALineOfTheLimitIsReadAndOneByteMoreIsNot) {
    const std::string head = "varnick run record 1\n" + kRun;
    const std::string start = "wrote\t0\t1\t0\tTeam/";
    const std::string suffix = ".png";
    // `start` is 17 bytes and `suffix` 4, so the name is filled with kMaxRecordLine - 21 letters.
    // The newline added below is not counted in the limit.
    const std::string longest = start + std::string(kMaxRecordLine - start.size() - suffix.size(), 'a') + suffix;
    ASSERT_EQ(longest.size(), kMaxRecordLine);
    EXPECT_EQ(refusal(head + longest + "\n"), "");
    const std::string longer = start + std::string(kMaxRecordLine + 1 - start.size() - suffix.size(), 'a') + suffix;
    EXPECT_NE(refusal(head + longer + "\n").find("longer than any run writes"), std::string::npos);
}

// A last line without its end announced nothing; a record stopped while it was being
// made (only its first line, or part of the run's) counts as none.
TEST(RecordReader, ACutLastLineIsKnownAndAStartedRecordIsNone) {
    std::optional<RunRecordContents> record;
    ASSERT_EQ(refusal("varnick run record 1\n" + kRun + "wrote\t0\t1\t0\tTe", &record), "");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->last_line_cut);
    EXPECT_TRUE(record->files.empty());
    // Counts bytes up to and including the last newline: 21 for the first line and 36 for the
    // run's make 57, without the 14 of the cut line.
    EXPECT_EQ(record->whole_lines, std::string("varnick run record 1\n" + kRun).size());
    for (const std::string started : {"varnick run re", "varnick run record 1\n", "varnick run record 1\nru"}) {
        // Empties what the cut record or the previous round left, since a refusal would not
        // overwrite it.
        record.reset();
        EXPECT_EQ(refusal(started, &record), "") << started;
        EXPECT_FALSE(record) << started;
    }
}

}  // namespace
}  // namespace varnick
