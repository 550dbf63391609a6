// What a run flushes to disk, seen through the wrapped fsync (flush_wrap.hpp): every
// kit's bytes before its rename, and each folder's renames once, when the run ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <vector>

#include "flush_wrap.hpp"
#include "kit_conversion/batch_run.hpp"
#include "kit_factory.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::flushes::seen;

// Device and inode identify a folder whatever path leads to it, so paths can be matched with the
// ids in seen. A failed stat is reported but still returns, with the zeros st was initialised to.
std::pair<dev_t, ino_t> id_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino};
}

TEST(RunFlushes, EveryKitBeforeItsRenameAndEachFolderOnceWhenTheRunEnds) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "a run stopped after 4 kits" : "a whole run");
        test::TempDir dir;
        const fs::path uni = dir / "uni";
        factory::make_many_kits(uni, 8);  // two kits in each of four team folders
        const fs::path template_path = dir / kTemplateName;
        factory::write_png(template_path, factory::make_template());

        struct StopAfter : BatchObserver {
            std::size_t after = 0;
            std::vector<fs::path> started;
            void starting(std::size_t, const fs::path& kit) override { started.push_back(kit); }
            // A limit of 0 never cancels. With 4, this turns true once the fourth kit has started,
            // and that kit must still be finished for the count of 4 below.
            bool cancel_requested() override { return after != 0 && started.size() >= after; }
        } observer;
        observer.after = stopped ? 4 : 0;
        BatchRequest request{uni, false, template_path, platform::CodePage("UTF-8"), {}, false, {}};
        // Cleared after the fixtures are written, so that only flushes made during the run are
        // counted.
        seen.clear();
        const BatchResult result = run_batch(request, &observer);
        ASSERT_EQ(result.converted, stopped ? 4u : 8u);

        std::map<std::pair<dev_t, ino_t>, int> folder_flushes;
        std::size_t file_flushes = 0, last_file_flush = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i].folder) {
                ++folder_flushes[seen[i].id];
            } else {
                ++file_flushes;
                last_file_flush = i;
            }
        }
        EXPECT_EQ(file_flushes, result.converted);
        std::map<std::pair<dev_t, ino_t>, int> expected;
        // Assigning 1 instead of counting makes two kits of one folder share an entry: 4 kits
        // started give 2 folders, 8 give 4.
        for (const fs::path& kit : observer.started) expected[id_of(kit.parent_path())] = 1;
        EXPECT_EQ(expected.size(), stopped ? 2u : 4u);
        EXPECT_EQ(folder_flushes, expected) << "each folder a kit was replaced in, once";
        // Folder flushes may only come after the last file flush, so one at any earlier index is
        // an error.
        for (std::size_t i = 0; i < last_file_flush; ++i) EXPECT_FALSE(seen[i].folder) << "a folder flushed mid-run";
    }
}

}  // namespace
}  // namespace varnick
