#pragma once
// The record that a folder of originals keeps beside them: which uni folder its runs
// worked on, every file they replaced with a checksum of what they wrote, and every file
// they created. It is appended to as a run goes, each line on disk before the change it
// announces, so that a run stopped at any point can still be put back.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/native_path.hpp"

namespace varnick {

namespace fs = std::filesystem;

/// What a file holds, in brief: two independent checksums and the size.
struct Checksum {
    std::uint32_t crc32 = 0;
    std::uint32_t adler32 = 1;
    std::uint64_t size = 0;

    static Checksum of(const void* data, std::size_t size);
    /// The checksum of what this stands for followed by `size` more bytes at `data`.
    Checksum then(const void* data, std::size_t size) const;
    bool operator==(const Checksum& o) const { return crc32 == o.crc32 && adler32 == o.adler32 && size == o.size; }
};

/// What the record says about one file below the uni folder.
struct RecordedFile {
    std::string name;               ///< below the uni folder, '/' between the parts
    bool created = false;           ///< a run made it and no later run kept an original of it
    std::vector<Checksum> written;  ///< what the runs wrote to it, in order
};

/// A whole record as read back.
struct RunRecordContents {
    fs::path uni;                                      ///< the uni folder of the runs
    std::vector<std::string> runs;                     ///< each run's start time
    std::vector<RecordedFile> files;                   ///< in the order the runs first changed them
    std::map<std::string, std::int64_t> folder_times;  ///< each changed folder's time before the first run
    std::uint64_t whole_lines = 0;                     ///< bytes up to the end of the last whole line
    bool last_line_cut = false;                        ///< bytes follow the last whole line
};

/// The record's file name in a folder of originals. Its suffix is not one a run
/// collects, so no kit's original can ever take its place.
inline constexpr char kRecordName[] = "varnick-run.record";

/// The record's path in `originals`.
fs::path record_path(const fs::path& originals);

/// The record's own name for the log's file, the only file a run can create.
inline constexpr char kLogName[] = "log.txt";

/// Reads the record in `originals`; nothing when there is none. Throws, naming the record
/// file and the line, when it cannot be read, is a link, or holds anything a run cannot
/// have written: a file that is not a kit texture or text file as far below the uni
/// folder as a run looks, a hidden part, a control character, a `..`, a created file
/// other than log.txt, a folder outside the uni folder, a second uni folder. A last line
/// cut short by a stop is ignored.
std::optional<RunRecordContents> read_record(const fs::path& originals);

/// A file's path below `uni` as the record names it, or the path a recorded name gives
/// below `folder`. The name is checked: no part of it may leave the folder.
std::string record_name(const fs::path& file, const fs::path& uni);
fs::path path_of_name(const fs::path& folder, const std::string& name);

/// The first link on the way from below `folder` down to the recorded `name` (the name's
/// own path included), or nothing.
std::optional<fs::path> link_below(const fs::path& folder, const std::string& name);

/// Appends the lines of one run to the record in `originals`, each flushed to disk
/// before the call returns.
class RunRecord {
public:
    /// Adds this run's first line (and the record's own, for the first run) after what
    /// `earlier` runs recorded; throws, naming the record, when it cannot be written.
    RunRecord(const fs::path& originals, const fs::path& uni, const std::string& started,
              const RunRecordContents* earlier);
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    /// `file` is about to be made by this run.
    void note_created(const fs::path& file);
    /// The original of `file`, which an earlier run created, is now in the folder of
    /// originals: from here on it is put back rather than removed.
    void note_kept(const fs::path& file);
    /// `file` is about to hold exactly what `sum` sums up.
    void note_written(const fs::path& file, const Checksum& sum);
    /// Before the first change in `folder`: its time, unless a run recorded it already.
    void note_folder(const fs::path& folder);

private:
    void append(const std::string& line);

    fs::path path_;
    fs::path uni_;
    std::set<std::string> folders_;  ///< folders whose time a run recorded
    struct File;
    std::unique_ptr<File> file_;
};

/// Why `originals` cannot take the originals of a run over `uni`, or empty: its record
/// names another uni folder.
std::string record_problem(const fs::path& originals, const fs::path& uni);

}  // namespace varnick
