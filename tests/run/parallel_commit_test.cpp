// Kits committed in parallel (workers write, flush and hold each kit's new bytes, and with
// originals kept its original too; the committing thread renames them in order, a group's
// record lines flushed once) must leave what kits committed one at a time leave: the same
// files, log, originals and record, and nothing else, whether the run ends, is stopped
// before any file, or meets a failing flush or rename at any kit. A failing flush of the
// record, whose flushes the groups make fewer, must leave a folder put back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fault_wrap.hpp"
#include "kit_factory.hpp"
#include "plain_run.hpp"
#include "run/batch_run.hpp"
#include "test_support.hpp"
#include "undo/restore.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;

constexpr int kTeams = 6;

// Six team folders of one kit each (a flush in a folder is then that kit's), and an image
// of another shape in the third, which is logged.
// Made once, then copied.
void make_uni(const fs::path& uni) {
    static test::TempDir made;
    static const fs::path first = [] {
        const fs::path at = made / "uni";
        for (int t = 0; t < kTeams; ++t) factory::write_png(at / ("t" + std::to_string(t)) / "home.png", factory::make_kit(t));
        factory::write_png(at / "t2" / "small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
        return at;
    }();
    fs::copy(first, uni, fs::copy_options::recursive);
}

// A fault, in words and as the wrap is told it, for the uni folder given.
struct Fault {
    std::string what;
    std::function<void(const fs::path& uni, const fs::path& originals)> arm;
    std::size_t stop_after = SIZE_MAX;  ///< files handled before a stop
};

std::vector<Fault> faults_to_try() {
    std::vector<Fault> out{{"none", [](const fs::path&, const fs::path&) {}}};
    for (std::size_t n = 0; n <= kTeams + 1; ++n) {
        out.push_back({"a stop after " + std::to_string(n) + " files", [](const fs::path&, const fs::path&) {}, n});
    }
    for (int t = 0; t < kTeams; ++t) {
        const std::string team = "t" + std::to_string(t);
        out.push_back({"a failing flush of " + team + "'s new bytes",
                       [team](const fs::path& uni, const fs::path&) { test::faults::fail_file_flushes_in(uni / team); }});
        out.push_back({"a failing rename onto " + team + "/home.png", [team](const fs::path& uni, const fs::path&) {
                           test::faults::fail_renames_onto(uni / team / "home.png");
                       }});
    }
    return out;
}

struct StopAfter : BatchObserver {
    std::size_t after = SIZE_MAX;
    std::size_t started = 0;
    void starting(std::size_t, const fs::path&) override { ++started; }
    bool cancel_requested() override { return started > after; }
};

// The record as two runs over two copies of a folder can agree on it: without its run
// lines, the times of originals and folders, and in the log's lines the time and the uni
// folder's path (and so their checksums).
std::string record_lines(const fs::path& originals, const fs::path& uni) {
    std::istringstream in(test::read_bytes(originals / "varnick-run.record"));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        if (fields.empty() || fields[0] == "run") continue;
        if (fields[0] == "look" && fields.size() == 7) fields = {"look", fields[1], fields[2], fields[3], fields[6]};
        if (fields[0] == "folder" && fields.size() == 3) fields = {"folder", fields[2]};
        if (fields[0] == "wrote" && fields.size() == 6) {
            std::string appended = fields[5];
            for (std::size_t at; (at = appended.find(uni.string())) != std::string::npos;) {
                appended.replace(at, uni.string().size(), "<uni>");
            }
            if (appended.rfind("[logfile ", 0) == 0) appended = "[logfile <time>" + appended.substr(appended.find(']'));
            fields = {"wrote", fields[4], appended};
        }
        for (const std::string& field : fields) out += field + "\t";
        out += "\n";
    }
    return out;
}

// Every file below `folder` but the record and the lock, by its bytes' size and hash.
std::map<std::string, std::string> kept_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().lexically_relative(folder).generic_string();
        if (!e.is_regular_file() || name == "varnick-run.record" || name == "varnick.lock") continue;
        const std::string bytes = test::read_bytes(e.path());
        files[name] = std::to_string(bytes.size()) + " bytes hashing to " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

struct Outcome {
    reference::RunTrace trace;
    std::string record;
    std::map<std::string, std::string> originals;
};

class ParallelCommit : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { factory::write_png(dir / kTemplateName, factory::make_template()); }
    void TearDown() override { test::faults::clear(); }

    // The run over a fresh uni folder named `name`, with `tuning` and `fault`.
    Outcome run(const std::string& name, const BatchTuning& tuning, const Fault& fault) {
        const fs::path uni = dir / name, originals = dir / (name + "-orig");
        make_uni(uni);
        if (GetParam()) fs::create_directories(originals);
        BatchRequest request{uni, false, dir / kTemplateName, platform::CodePage("UTF-8"), tuning, false,
                             GetParam() ? originals : fs::path()};
        StopAfter observer;
        observer.after = fault.stop_after;
        fault.arm(uni, originals);
        const BatchResult result = run_batch(request, &observer);
        test::faults::clear();
        EXPECT_EQ(test::hidden_files(uni), std::vector<fs::path>{}) << name << ": left behind in the uni folder";
        Outcome outcome{reference::trace(uni, result), {}, kept_files(originals)};
        if (GetParam()) {
            EXPECT_EQ(test::hidden_files(originals), std::vector<fs::path>{}) << name << ": left with the originals";
            outcome.record = record_lines(originals, uni);
        }
        return outcome;
    }

    test::TempDir dir;
    test::WorkingFolder here{dir.path()};
};

BatchTuning one_at_a_time() {
    BatchTuning tuning;
    tuning.workers = 1;
    tuning.stage_in_workers = false;
    tuning.group_commit = false;
    return tuning;
}

TEST_P(ParallelCommit, LeavesWhatOneAtATimeLeavesWhateverStopsOrFails) {
    int runs = 0;
    for (const Fault& fault : faults_to_try()) {
        SCOPED_TRACE(fault.what);
        const Outcome plain = run("plain" + std::to_string(runs), one_at_a_time(), fault);
        if (fault.what == "none") {
            ASSERT_EQ(plain.trace.status, BatchStatus::completed) << plain.trace.error;
        }
        for (unsigned workers : {1u, 2u, 15u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            BatchTuning tuning;
            tuning.workers = workers;
            const Outcome fast = run("fast" + std::to_string(runs) + "-" + std::to_string(workers), tuning, fault);
            EXPECT_EQ(reference::first_difference(plain.trace, fast.trace), "");
            // A rename that fails ends the run after the rest of its group was announced:
            // their originals kept and their lines on disk, for changes that never came,
            // which a restore takes as it takes a stop's (the kits hold their originals).
            if (fault.what.rfind("a failing rename", 0) == 0) {
                for (const auto& [name, original] : plain.originals) EXPECT_EQ(fast.originals.at(name), original);
                EXPECT_EQ(fast.record.substr(0, plain.record.size()), plain.record);
            } else {
                EXPECT_EQ(fast.originals, plain.originals);
                EXPECT_EQ(fast.record, plain.record);
            }
        }
        ++runs;
    }
}

// The record's flushes are fewer with groups: whichever of them fails, the run says so,
// leaves nothing behind, and the restore gives the folder back as it was.
class ParallelCommitRecord : public ParallelCommit {};

TEST_P(ParallelCommitRecord, AFailingFlushOfTheRecordLeavesAFolderPutBackWhole) {    const fs::path fresh = dir / "fresh";
    make_uni(fresh);
    const std::map<std::string, std::string> before = kept_files(fresh);
    for (int nth = 1; nth <= 2 * kTeams + 2; ++nth) {
        for (unsigned workers : {1u, 2u, 15u}) {
            SCOPED_TRACE("the record's flush " + std::to_string(nth) + ", " + std::to_string(workers) + " workers");
            const std::string name = "cut" + std::to_string(nth) + "-" + std::to_string(workers);
            BatchTuning tuning;
            tuning.workers = workers;
            const fs::path originals = dir / (name + "-orig");
            Fault fault{"record", [originals, nth](const fs::path&, const fs::path&) {
                            test::faults::fail_flush_of(originals / "varnick-run.record", nth);
                        }};
            const Outcome outcome = run(name, tuning, fault);
            if (outcome.trace.status == BatchStatus::completed) continue;  // fewer flushes than that
            EXPECT_EQ(outcome.trace.status, BatchStatus::failed);
            const RestoreResult restored = restore_run(originals, false);
            EXPECT_EQ(restored.status, RestoreResult::Status::completed) << restored.error;
            EXPECT_EQ(kept_files(dir / name), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OriginalsKeptOrNot, ParallelCommit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OriginalsKept" : "NoOriginals"; });
INSTANTIATE_TEST_SUITE_P(OriginalsKept, ParallelCommitRecord, ::testing::Values(true));

}  // namespace
}  // namespace varnick
