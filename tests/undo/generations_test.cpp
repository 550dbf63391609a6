// A file's history in a folder of originals, as records written by hand give it: a restore
// puts back the original of the newest chain of runs that left the file as it is, and goes
// on back through the chains only while each one's original is what the chain before it
// wrote; a version the user made between runs is never passed over.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_outcome.hpp"
#include "kit_factory.hpp"
#include "run/template_places.hpp"
#include "undo/restore.hpp"
#include "test_support.hpp"
#include "undo/run_record.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::run_cli;
using test::write_bytes;

// The fields a `wrote` line gives what `bytes` sums up to.
std::string sum(const std::string& bytes) {
    const Checksum c = Checksum::of(bytes.data(), bytes.size());
    char text[64];
    std::snprintf(text, sizeof text, "%08x\t%08x\t%llu", c.crc32, c.adler32, static_cast<unsigned long long>(c.size));
    return text;
}

std::string run_line(int day) {
    return "run\t2027-01-0" + std::to_string(day) + " 10:00:00\t" + fs::absolute("uni").string() + "\n";
}

std::string wrote(const std::string& bytes, const std::string& name, const std::string& appended = {}) {
    return "wrote\t" + sum(bytes) + "\t" + name + (appended.empty() ? "" : "\t" + appended) + "\n";
}

class Generations : public ::testing::Test {
protected:
    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
};

TEST_F(Generations, ARestoreWalksBackThroughTheChainsThatLeftTheFileAsItIs) {
    const std::string x0 = "model = 28\r\n", x1 = "model = 0\r\n", x2 = "model = 28\r\nsaved\r\n",
                      x3 = "model = 0\r\nsaved\r\n";
    struct Case {
        const char* what;
        std::string second_original;  // what the second run kept of t.txt
        std::string now;              // what t.txt holds before the restore
        const char* action;           // what the restore says of it, if anything
        std::string after;            // what it holds after
    };
    for (const Case& c : {
             Case{"the newest chain's write: its original, the user's version", x2, x3, nullptr, x2},
             Case{"the newest chain's original is what the one before wrote: back to the first", x1, x3, nullptr, x0},
             Case{"an earlier chain's write, put back since by the user: left", x2, x1, "changed since the run", x1},
             Case{"the newest chain's original: as before", x2, x2, nullptr, x2},
             Case{"what no run wrote: left", x2, "the user's\r\n", "changed since the run", "the user's\r\n"},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all("uni");
        fs::remove_all("orig");
        write_bytes("orig/varnick-run.record", "varnick run record 2\n" + run_line(1) + wrote(x1, "t.txt") +
                                                   run_line(2) + "again\tt.txt\n" + wrote(x3, "t.txt"));
        write_bytes("orig/t.txt", x0);
        write_bytes("orig/.varnick-run-2/t.txt", c.second_original);
        write_bytes("uni/t.txt", c.now);
        const test::Outcome o = run_cli({"--restore", "orig"});
        EXPECT_EQ(read_bytes("uni/t.txt"), c.after) << o.err;
        EXPECT_EQ(o.code, c.action ? 1 : 0) << o.err;
        if (c.action) {
            EXPECT_NE(o.err.find(c.action), std::string::npos) << o.err;
        }
        // Every original stays in the folder of originals.
        EXPECT_EQ(read_bytes("orig/t.txt"), x0);
        EXPECT_EQ(read_bytes("orig/.varnick-run-2/t.txt"), c.second_original);
    }
}

// The log: a run made it, the user made one of their own, a later run kept that (its
// generation's original under its own name, as records of the first version have it);
// removed by the user, a run makes it anew, which a restore removes again.
TEST_F(Generations, TheLogMadeKeptAndMadeAgain) {
    const std::string l1 = "[logfile 1] a\r\n", own = "my notes\r\n", l2 = "[logfile 2] b\r\n";
    const std::string made = "created\tlog.txt\n" + wrote("", "log.txt") + wrote(l1, "log.txt", "[logfile 1] a%0d%0a");
    const std::string kept = "kept\tlog.txt\n" + wrote(own, "log.txt") +
                             wrote(own + l2, "log.txt", "[logfile 2] b%0d%0a");
    const std::string again = "created\tlog.txt\n" + wrote("", "log.txt") + wrote(l2, "log.txt", "[logfile 2] b%0d%0a");
    struct Case {
        const char* what;
        std::string record;
        std::string now;
        bool there;  // log.txt is there after the restore
        std::string after;
    };
    for (const Case& c : {
             Case{"kept by the second run", "varnick run record 1\n" + run_line(1) + made + run_line(2) + kept,
                  own + l2, true, own},
             Case{"made by the first, cut by a stop in the second's line",
                  "varnick run record 1\n" + run_line(1) + made + run_line(2) + kept, own + l2.substr(0, 5), true,
                  own},
             Case{"made again after the user removed it",
                  "varnick run record 2\n" + run_line(1) + made + run_line(2) + kept + run_line(3) + again, l2, false,
                  ""},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all("uni");
        fs::remove_all("orig");
        write_bytes("orig/varnick-run.record", c.record);
        write_bytes("orig/log.txt", own);
        write_bytes("uni/log.txt", c.now);
        const test::Outcome o = run_cli({"--restore", "orig"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(fs::exists("uni/log.txt"), c.there);
        if (c.there) {
            EXPECT_EQ(read_bytes("uni/log.txt"), c.after);
        }
    }
}

TEST_F(Generations, TheReaderRefusesAHistoryNoRunWrites) {
    const std::string head = "varnick run record 2\n" + run_line(1);
    struct Case {
        const char* what;
        std::string record;
        const char* refusal;
    };
    for (const Case& c : {
             Case{"a new original of a file no run changed", head + "again\tt.txt\n", "no run changed before"},
             Case{"two originals of one file in one run", head + wrote("a", "t.txt") + "again\tt.txt\n",
                  "a second original of one file"},
             Case{"a second original under the file's own name",
                  head + wrote("a", "log.txt") + run_line(2) + "created\tlog.txt\n" + run_line(3) + "kept\tlog.txt\n",
                  "under its name"},
             Case{"kept for a file a run did not make", head + wrote("a", "log.txt") + run_line(2) + "kept\tlog.txt\n",
                  "no run made"},
             Case{"again on a hidden name", head + wrote("a", "t.txt") + run_line(2) + "again\t.varnick-run-2/t.txt\n",
                  "hidden"},
             Case{"a look with the set-user-ID bit", head + "look\t4755\t0\t0\t0\t0\tt.txt\n" + wrote("a", "t.txt"),
                  "more than read, write and execute bits"},
             Case{"a look of a file a run made", head + "created\tlog.txt\nlook\t0644\t-1\t-1\t0\t0\tlog.txt\n",
                  "has no original"},
             Case{"a look with a mode that is no octal number", head + "look\t0648\t0\t0\t0\t0\tt.txt\n",
                  "garbled"},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all("orig");
        write_bytes("orig/varnick-run.record", c.record);
        try {
            (void)read_record("orig");
            ADD_FAILURE() << "read";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// A record of the first version takes this version's lines only under this version's
// first line (an earlier Varnick then refuses it as a newer one's, not as garbled): made
// anew whole, the rest byte for byte, before the run's first line; and it is put back.
TEST_F(Generations, ARecordOfTheFirstVersionTakesNewLinesUnderThisVersionsFirstLine) {
    factory::write_png(dir_.path() / kTemplateName, factory::make_template());
    factory::make_sample_uni("uni");
    const auto before = test::tree_state("uni");
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    std::string record = read_bytes("orig/varnick-run.record");
    ASSERT_EQ(record.rfind("varnick run record 2\n", 0), 0u);
    // As the first version wrote it: no look lines, its own first line.
    std::string first_version = "varnick run record 1\n";
    std::istringstream lines(record.substr(record.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("look\t", 0) != 0) first_version += line + "\n";
    }
    write_bytes("orig/varnick-run.record", first_version);
    factory::write_png("uni/001 Lions FC/home.png", factory::make_kit(91));  // an updated kit
    const std::string updated = read_bytes("uni/001 Lions FC/home.png");
    const test::Outcome second = run_cli({"--model0", "--backup", "orig", "uni"});
    ASSERT_EQ(second.code, 0) << second.err;
    record = read_bytes("orig/varnick-run.record");
    EXPECT_EQ(record.rfind("varnick run record 2\n" + first_version.substr(first_version.find('\n') + 1), 0), 0u)
        << record;
    EXPECT_NE(record.find("again\t001 Lions FC/home.png\n"), std::string::npos) << record;
    const test::Outcome restore = run_cli({"--restore", "orig"});
    EXPECT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(read_bytes("uni/001 Lions FC/home.png"), updated);
    fs::remove("uni/001 Lions FC/home.png");
    auto now = test::tree_state("uni");
    auto expected = before;
    expected.erase("001 Lions FC/home.png");
    now.erase("001 Lions FC/home.png");
    EXPECT_EQ(now, expected);
}

}  // namespace
}  // namespace varnick
