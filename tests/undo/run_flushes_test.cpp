// What a run flushes to disk, seen through the wrapped fsync (flush_wrap.hpp): every
// kit's bytes before its rename, and each folder's renames once, before the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <map>
#include <vector>

#include "flush_wrap.hpp"
#include "kit_factory.hpp"
#include "run/batch_run.hpp"
#include "undo/restore.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::flushes::FileKey;
using test::flushes::id_of;
using test::flushes::seen;

// Written by the committing thread, kit after kit, or by the workers ahead of the renames,
// a kit's flush comes before its folder's; a stopped run's kits written ahead and never
// renamed are flushed too, and removed.
TEST(RunFlushes, EveryKitBeforeItsRenameAndEachFolderOnceBeforeTheRunEnds) {
    for (const bool stopped : {false, true})
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(stopped ? "a run stopped after 4 kits" : "a whole run");
        SCOPED_TRACE(ahead ? "kits written by the workers" : "kits written one at a time");
        test::TempDir dir;
        const fs::path uni = dir / "uni";
        factory::make_many_kits(uni, 8);  // two kits in each of four team folders
        const fs::path template_path = dir / kTemplateName;
        factory::write_png(template_path, factory::make_template());

        struct StopAfter : BatchObserver {
            std::size_t after = 0;
            std::vector<fs::path> started;
            void starting(std::size_t, const fs::path& kit) override { started.push_back(kit); }
            bool cancel_requested() override { return after != 0 && started.size() >= after; }
        } observer;
        observer.after = stopped ? 4 : 0;
        BatchRequest request{uni, false, template_path, platform::CodePage("UTF-8"), {}, false, {}};
        request.tuning.workers = 3;
        request.tuning.stage_in_workers = ahead;
        seen.clear();
        const BatchResult result = run_batch(request, &observer);
        ASSERT_EQ(result.converted, stopped ? 4u : 8u);
        EXPECT_EQ(test::hidden_files(uni), std::vector<fs::path>{}) << "a kit written ahead left behind";

        // A kit's flush is of the file that now holds it (its bytes, before its rename).
        std::map<FileKey, FileKey> folder_of_kit;
        for (const fs::path& kit : observer.started) folder_of_kit[id_of(kit)] = id_of(kit.parent_path());
        std::map<FileKey, int> folder_flushes;
        std::map<FileKey, std::size_t> last_kit;  // of each folder, its kit's latest flush
        std::size_t kits_flushed = 0;
        for (const auto& flush : seen) {
            if (flush.folder) {
                ++folder_flushes[flush.id];
                ASSERT_EQ(last_kit.count(flush.id), 1u) << "a folder flushed before its kits";
                // Once the run has renamed its last kit: every kit flushed before.
                EXPECT_EQ(kits_flushed, observer.started.size()) << "a folder flushed before the run's end";
            } else {
                // A stopped run's kits written ahead are flushed, and then removed.
                if (ahead && stopped && folder_of_kit.count(flush.id) == 0) continue;
                ASSERT_EQ(folder_of_kit.count(flush.id), 1u) << "a flush of something else than a kit";
                const auto folder = folder_of_kit[flush.id];
                EXPECT_EQ(folder_flushes.count(folder), 0u) << "a folder's kit flushed after the folder";
                last_kit[folder] = ++kits_flushed;
            }
        }
        std::map<FileKey, int> expected;
        for (const auto& [kit, folder] : folder_of_kit) expected[folder] = 1;
        EXPECT_EQ(expected.size(), stopped ? 2u : 4u);
        EXPECT_EQ(folder_flushes, expected) << "each folder a kit was replaced in, once";
    }
}

// With originals kept, each log line is on disk before the record announces the next: the
// log is flushed once a line, and after the first line no two flushes of the record come
// without one of the log between them.
TEST(RunFlushes, EachLogLineBeforeTheRecordAnnouncesTheNext) {
    test::TempDir dir;
    const fs::path uni = dir / "uni";
    for (const char* team : {"a", "b", "c"}) {
        factory::write_png(uni / team / "small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    }
    test::write_bytes(uni / "log.txt", "[logfile 2020-01-01 00:00:00] the user's line\r\n");
    const fs::path template_path = dir / kTemplateName;
    factory::write_png(template_path, factory::make_template());
    fs::create_directories(dir / "orig");
    BatchRequest request{uni, false, template_path, platform::CodePage("UTF-8"), {}, false, dir / "orig"};
    seen.clear();
    ASSERT_EQ(run_batch(request).logged, 3u);
    const FileKey log = id_of(uni / "log.txt");
    const FileKey record = id_of(dir / "orig/varnick-run.record");
    std::string order;  // 'l' a flush of the log, 'r' of the record
    for (const auto& flush : seen) {
        if (!flush.folder && flush.id == log) order += 'l';
        if (!flush.folder && flush.id == record) order += 'r';
    }
    EXPECT_EQ(std::count(order.begin(), order.end(), 'l'), 3) << order;
    const std::size_t first_line = order.find('l');
    ASSERT_NE(first_line, std::string::npos) << order;
    EXPECT_EQ(order.find("rr", first_line), std::string::npos) << order;
}

// With originals kept, the kits ready together are committed as a group: their record
// lines go to disk with one flush, not one a kit. The first kit waits until the workers
// have written all the kits they have room for, so that they are ready together.
TEST(RunFlushes, TheRecordIsFlushedOnceForEachGroupOfKitsReadyTogether) {
    test::TempDir dir;
    const fs::path uni = dir / "uni";
    constexpr std::size_t kits = 12;
    factory::make_many_kits(uni, kits);
    const fs::path template_path = dir / kTemplateName;
    factory::write_png(template_path, factory::make_template());

    struct WaitForWorkers : BatchObserver {
        void starting(std::size_t index, const fs::path&) override {
            if (index != 0) return;
            // Each of the six kits in hand: its new bytes and its original, flushed.
            for (int waited = 0; waited < 2000 && file_flushes() < 12; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        static std::size_t file_flushes() {
            const std::vector<test::flushes::Flush> now = test::flushes::seen_now();
            return static_cast<std::size_t>(std::count_if(now.begin(), now.end(), [](const auto& f) { return !f.folder; }));
        }
    };
    std::map<bool, std::size_t> record_flushes;
    for (const bool grouped : {false, true}) {
        const fs::path copy = dir / (grouped ? "grouped" : "one-by-one");
        fs::copy(uni, copy, fs::copy_options::recursive);
        fs::create_directories(copy.string() + "-orig");
        BatchRequest request{copy, false, template_path, platform::CodePage("UTF-8"), {}, false, copy.string() + "-orig"};
        request.tuning.workers = 4;  // six kits in hand
        request.tuning.group_commit = grouped;
        WaitForWorkers observer;
        seen.clear();
        ASSERT_EQ(run_batch(request, &observer).converted, kits);
        const FileKey record = id_of(fs::path(copy.string() + "-orig") / "varnick-run.record");
        record_flushes[grouped] = static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [&](const auto& f) { return !f.folder && f.id == record; }));
    }
    EXPECT_GE(record_flushes[false], kits) << "one flush a kit, without groups";
    EXPECT_LE(record_flushes[true], record_flushes[false] - 5) << "the first six kits ready together, one flush";
}

// A kit the user saves while a restore puts back its original (right before the original's
// copy is flushed, after the restore read the kit) stays as saved and is named.
TEST(RestoreFlushes, AKitSavedWhileItsOriginalIsPutBackIsLeftAndNamed) {
    test::TempDir dir;
    const fs::path uni = dir / "uni";
    factory::make_many_kits(uni, 2);
    const fs::path template_path = dir / kTemplateName;
    factory::write_png(template_path, factory::make_template());
    fs::create_directories(dir / "orig");
    BatchRequest request{uni, false, template_path, platform::CodePage("UTF-8"), {}, false, dir / "orig"};
    ASSERT_EQ(run_batch(request).converted, 2u);

    const std::vector<fs::path> kits{uni / "team000/home.png", uni / "team000/away.png"};
    std::vector<std::string> saved;
    test::flushes::before_next_file_flush = [&] {
        for (const fs::path& kit : kits) {
            saved.push_back(test::read_bytes(kit) + "saved");
            test::write_bytes(dir / "new", saved.back());
            fs::rename(dir / "new", kit);
        }
    };
    const RestoreResult result = restore_run(dir / "orig", false);
    ASSERT_EQ(saved.size(), 2u) << "the restore flushed nothing";
    EXPECT_EQ(result.status, RestoreResult::Status::completed) << result.error;
    EXPECT_EQ(result.put_back, 0u);
    EXPECT_EQ(result.left.size(), 2u);
    for (std::size_t i = 0; i < kits.size(); ++i) EXPECT_EQ(test::read_bytes(kits[i]), saved[i]);
}

}  // namespace
}  // namespace varnick
