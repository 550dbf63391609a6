// The journal, the run's one writer into the uni folder: a name swapped for a link at any
// point of a run leads no write out of the uni folder and leaves the record readable;
// leftovers are cleared only where no link leads; a save the stamp cannot see is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "cli_outcome.hpp"
#include "run/template_places.hpp"
#include "kit_factory.hpp"
#include "test_support.hpp"
#include "undo/journal.hpp"
#include "undo/run_record.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::run_cli;
using test::write_bytes;

// Puts a seam in place for one test and takes it away again.
class SeamInPlace {
public:
    explicit SeamInPlace(Journal::Seam seam) { Journal::set_seam(std::move(seam)); }
    ~SeamInPlace() { Journal::set_seam({}); }
};

// Everything outside the uni folder and the folder of originals that a swap may aim at.
std::map<std::string, std::string> outside_state(const fs::path& here) {
    std::map<std::string, std::string> state;
    for (const char* name : {"outside.txt", "outside/kept.txt"}) state[name] = read_bytes(here / name);
    for (const auto& entry : fs::directory_iterator(here / "outside")) state["entry " + entry.path().filename().string()];
    return state;
}

class JournalLinks : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        write_bytes(dir_ / "outside.txt", "echo the user's own file\n");
        write_bytes("outside/kept.txt", "a file in a folder outside\n");
    }

    // A uni folder with a kit to convert, one to log, a text file and a log of its own.
    void make_uni() {
        fs::remove_all("uni");
        fs::remove_all("orig");
        factory::write_png("uni/Team/home.png", factory::make_kit(3));
        factory::write_png("uni/Team/small.png", cv::Mat(16, 16, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
        write_bytes("uni/Team/config.txt", "model = 28\r\n");
        write_bytes("uni/log.txt", "[logfile 2020-01-01 00:00:00] an earlier line\r\n");
    }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
};

// Swaps the name the journal is at for a link to each target, at every point of a first
// and a second run and of a restore: nothing outside changes, and the record can still be
// read and put back.
TEST_F(JournalLinks, ANameSwappedForALinkAtAnyPointLeadsNoWriteOut) {
    // "team folder": the folder of the file is moved aside and a link to a folder outside
    // put in its place.
    const std::vector<std::string> targets = {"outside.txt", "orig/varnick-run.record", "outside", "team folder"};
    for (const std::string& target : targets) {
        for (int second = 0; second < 3; ++second) {
            bool reached = true;
            for (int at = 0; reached; ++at) {
                const bool restore = second == 2;
                SCOPED_TRACE(target + (restore ? ", restore" : second ? ", second run" : ", first run") +
                             ", swap at call " + std::to_string(at));
                make_uni();
                if (second) {
                    ASSERT_EQ(run_cli({"--model0", "--backup", "orig", "uni"}).code, 0);
                    factory::write_png("uni/Team/away.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(4, 5, 6, 255)));
                }
                const auto before = outside_state(dir_.path());
                int calls = 0;
                {
                    SeamInPlace seam([&](Journal::Step, const fs::path& file) {
                        if (calls++ != at) return;
                        if (target == "team folder") {
                            if (file.parent_path() != fs::absolute("uni/Team")) return;
                            fs::remove_all(dir_.path() / "moved aside");
                            fs::rename(file.parent_path(), dir_.path() / "moved aside");
                            fs::create_directory_symlink(dir_.path() / "outside", file.parent_path());
                            return;
                        }
                        fs::remove(file);
                        fs::create_symlink(dir_.path() / target, file);
                        // And the folder of the kit's original, made or not.
                        fs::remove_all(dir_.path() / "orig/Team");
                        if (fs::is_directory(dir_.path() / "orig")) {
                            fs::create_directory_symlink(dir_.path() / "outside", dir_.path() / "orig/Team");
                        }
                    });
                    if (restore) {
                        (void)run_cli({"--restore", "orig"});
                    } else {
                        (void)run_cli({"--model0", "--backup", "orig", "uni"});
                    }
                }
                reached = calls > at;
                EXPECT_EQ(outside_state(dir_.path()), before);
                EXPECT_NO_THROW(read_record(platform::normal_folder("orig")));
                const test::Outcome put_back = run_cli({"--restore", "orig"});
                EXPECT_NE(put_back.code, 2) << put_back.out << put_back.err;
                EXPECT_EQ(outside_state(dir_.path()), before);
            }
        }
    }
}

// A folder outside reached through a link: its files of a leftover's form stay; the uni
// folder's own leftover goes.
TEST_F(JournalLinks, TheCleanUpRemovesLeftoversOnlyWhereNoLinkLeads) {
    make_uni();
    write_bytes("outside/.varnick-Ab12Cd", "not ours to remove\n");
    write_bytes("uni/Team/.varnick-Xy34Zw", "left by a killed run\n");
    for (const char* name : {"outside/.varnick-Ab12Cd", "uni/Team/.varnick-Xy34Zw"}) {
        fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    fs::create_directory_symlink(dir_.path() / "outside", "uni/Linked");
    const test::Outcome run = run_cli({"uni"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists("outside/.varnick-Ab12Cd"));
    EXPECT_FALSE(fs::exists("uni/Team/.varnick-Xy34Zw"));
    EXPECT_NE((run.out + run.err).find("1 leftover temporary file"), std::string::npos) << run.out << run.err;
}

// The log removed between two of a run's lines, with originals kept: the run stops there,
// naming it, and makes no new log the record does not know.
TEST_F(JournalLinks, ALogRemovedDuringARunIsNotMadeAgain) {
    fs::remove_all("uni");
    for (const char* team : {"A", "B"}) {
        factory::write_png(fs::path("uni") / team / "small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    }
    write_bytes("uni/log.txt", "[logfile 2020-01-01 00:00:00] the user's line\r\n");
    int opens = 0;
    SeamInPlace seam([&](Journal::Step step, const fs::path& file) {
        if (step == Journal::Step::open && file.filename() == "log.txt" && ++opens == 2) fs::remove(file);
    });
    const test::Outcome o = run_cli({"--backup", "orig", "uni"});
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("log.txt' changed while the run worked on it"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists("uni/log.txt"));
}

// A restore re-checks what it removes right before: a note added to the log a run made,
// after the restore read it, stays, and the log is named as changed.
TEST_F(JournalLinks, ARestoreLeavesWhatChangedAfterItLooked) {
    fs::remove_all("uni");
    factory::write_png("uni/Team/small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    ASSERT_TRUE(fs::exists("uni/log.txt"));
    {
        SeamInPlace seam([&](Journal::Step step, const fs::path& file) {
            if (step == Journal::Step::read && file.filename() == "log.txt") {
                write_bytes(file, read_bytes(file) + "a note of the user's own\r\n");
            }
        });
        const test::Outcome o = run_cli({"--restore", "orig"});
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_NE(o.err.find("log.txt: changed since the run: left as it is"), std::string::npos) << o.err;
    }
    EXPECT_NE(read_bytes("uni/log.txt").find("a note of the user's own"), std::string::npos);
}

// Rewrites `file` in place with other bytes of the same size and gives it back its time:
// a save on a file system whose clock ticks in seconds, which the stamp cannot see.
void save_within_the_tick(const fs::path& file) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    std::string bytes = read_bytes(file);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The save comes right after the run read the kit, or right before its rename, with and
// without originals kept: the user's bytes stay, and the run says the file changed.
TEST_F(JournalLinks, ASaveTheStampCannotSeeIsKept) {
    for (const Journal::Step step : {Journal::Step::read, Journal::Step::rename}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(step == Journal::Step::read ? "after the read" : "before the rename") +
                         (keep ? ", originals kept" : ""));
            make_uni();
            std::string saved;
            {
                SeamInPlace seam([&](Journal::Step at, const fs::path& file) {
                    if (at != step || file.filename() != "home.png" || !saved.empty()) return;
                    save_within_the_tick(file);
                    saved = read_bytes(file);
                });
                std::vector<std::string> args = {"uni"};
                if (keep) args = {"--backup", "orig", "uni"};
                const test::Outcome run = run_cli(args);
                EXPECT_EQ(run.code, 1) << run.err;
                EXPECT_NE(run.err.find("changed while the run worked on it"), std::string::npos) << run.err;
            }
            ASSERT_FALSE(saved.empty());
            EXPECT_EQ(read_bytes("uni/Team/home.png"), saved);
        }
    }
}

}  // namespace
}  // namespace varnick
