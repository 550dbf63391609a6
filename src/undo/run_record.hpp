#pragma once
// The record that a folder of originals keeps beside them: which uni folder its runs
// worked on, every file they replaced with a checksum of what they wrote, and every file
// they created. It is appended to as a run goes, each line on disk before the change it
// announces, so that a run stopped at any point can still be put back.
//
// Its grammar. Lines end in LF; fields are separated by one tab. A field escapes '%',
// every byte below 0x20 and DEL (0x7F) as '%' and two lower-case hex digits, and nothing
// else; names are a file's parts below the uni folder joined by '/', as utf8_of gives them.
//
//   varnick run record VERSION     the first line; VERSION a decimal number, today
//                                  kRecordVersion; a newer one is refused as a newer
//                                  Varnick's, anything else as no record of Varnick's
//   run     START  UNI             a run began at START (a local timestamp) over the uni
//                                  folder UNI (its real path); every other line belongs
//                                  to the run above it, and all runs name one UNI
//   folder  TIME   NAME            the folder NAME ("." the uni folder) had the
//                                  modification time TIME (the system's units) before
//                                  the first change in it
//   created NAME                   the run is about to make NAME (log.txt only), which
//                                  has no original: where an earlier run kept one, the
//                                  file was removed since, and a new generation begins
//   kept    NAME                   the user made NAME anew where a run had made it: its
//                                  original, NAME below the folder of originals, begins
//                                  a new generation (only where no original is kept there)
//   again   NAME                   NAME changed since the runs before left it: the run
//                                  keeps what it holds now as the original of a new
//                                  generation, at GENERATIONS/NAME below the folder of
//                                  originals, GENERATIONS being ".varnick-run-" and the
//                                  run's number, from 1 in the record's order (version 2)
//   look    MODE OWNER GROUP ACCESSED MODIFIED NAME
//                                  the original of NAME that the run has just kept (of the
//                                  generation the lines above began) had the permission
//                                  bits MODE (octal, 0777 at most), the owner and group (-1: none the
//                                  system sets) and times (the system's units) given, which
//                                  a restore gives it back (version 2; a record without it
//                                  takes them from the copy in the folder of originals)
//   wrote   CRC ADLER SIZE NAME [APPENDED]
//                                  NAME is about to hold bytes of this CRC-32, Adler-32
//                                  (8 hex digits each) and SIZE; with APPENDED, by adding
//                                  those bytes to what it holds (the log)
//
// A last line without its LF is a line a stop cut short: it announced nothing that
// happened, and the next run cuts it off.
//
// Generations. A file's runs form chains: a chain begins with the first run that changed
// the file, and every later run that found the file as the chain left it (or as its
// original, a change a stop kept from coming) goes on with it. A run that finds it changed
// otherwise (the user saved it, between runs or while a run was replacing it, which that
// run left as saved) begins a new generation with an original of its own, so that no
// ordinary event makes a folder of originals refuse a run.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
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

/// One chain of runs over a file: the run that began it and what it kept, and what the
/// runs of the chain wrote.
struct Generation {
    std::size_t run = 0;            ///< the run that began it, from 0 in the record's order
    bool created = false;           ///< that run made the file: it has no original
    std::string original;           ///< where its original is below the folder of originals
    std::optional<platform::FileLook> look;  ///< its original's permissions, owner and times, where recorded
    std::vector<Checksum> written;  ///< what the runs wrote to it, in order
    /// For each write an append (the log): the bytes it added; empty for a whole file.
    std::vector<std::string> appended;

    /// When `size` bytes at `data` are what the chain's runs left in the file, the size of
    /// the part a run wrote whole: all of it when it holds what a run wrote; for a file
    /// that runs append to (the log), what a run wrote followed by the first part of the
    /// next append, which a stop or power cut cut short (a byte a power cut lost may read
    /// as a zero). Nothing for anything else.
    std::optional<std::uint64_t> whole_part(const void* data, std::size_t size) const;
};

/// What the record says about one file below the uni folder.
struct RecordedFile {
    std::string name;                     ///< below the uni folder, '/' between the parts
    std::vector<Generation> generations;  ///< the oldest first; never empty

    const Generation& newest() const { return generations.back(); }
};

/// Where the original of the file `name` is kept below the folder of originals for the
/// generation that run `run` (from 0) began with an `again` line. No recorded name has a
/// hidden part, so no file's first original can take the place.
std::string generation_original(std::size_t run, const std::string& name);

/// A whole record as read back.
struct RunRecordContents {
    fs::path uni;                                      ///< the uni folder of the runs
    std::vector<std::string> runs;                     ///< each run's start time
    std::vector<RecordedFile> files;                   ///< in the order the runs first changed them
    std::map<std::string, std::int64_t> folder_times;  ///< each changed folder's time before the first run
    std::uint64_t whole_lines = 0;                     ///< bytes up to the end of the last whole line
    bool last_line_cut = false;                        ///< bytes follow the last whole line
    unsigned long version = 0;                         ///< of its first line
};

/// The version of the record this Varnick writes, and the newest it reads.
inline constexpr unsigned long kRecordVersion = 2;

/// The record's file name in a folder of originals. Its suffix is not one a run
/// collects, so no kit's original can ever take its place.
inline constexpr char kRecordName[] = "varnick-run.record";

/// The record's path in `originals`.
fs::path record_path(const fs::path& originals);

/// The longest line a record may hold: room for the longest path any system gives, escaped.
inline constexpr std::size_t kMaxRecordLine = std::size_t(1) << 20;

/// Reads the record in `originals`; nothing when there is none. Throws, naming the record
/// file and the line, when it cannot be read, is a link, or holds anything a run cannot
/// have written: a file that is not a kit texture or text file as far below the uni
/// folder as a run looks, a hidden part, a `..`, a created file
/// other than log.txt, a folder outside the uni folder, a second uni folder, a line longer
/// than kMaxRecordLine; a record that is not a regular file is refused at once. A last line
/// cut short by a stop is ignored. It is read piece by piece: its size costs no memory.
/// A record that an earlier version stopped while making it, before its first run's line
/// was whole, announces nothing: it counts as none, and the first run replaces it.
std::optional<RunRecordContents> read_record(const fs::path& originals);

/// Throws, saying why, when the record could not hold the file `file` below `uni` so that
/// a restore reads it back: a run changes no file it could not put back.
void check_recordable(const fs::path& file, const fs::path& uni);

/// A file's path below `uni` as the record names it (its parts joined by '/', as
/// platform::utf8_of gives them: any name the system can give comes back whole), or the
/// path a recorded name gives below `folder`. The name is checked: no part of it may leave
/// the folder. The original of a file is kept under this same name below the folder of
/// originals; only the record's lines escape it.
std::string record_name(const fs::path& file, const fs::path& uni);
fs::path path_of_name(const fs::path& folder, const std::string& name);

/// The folder of the recorded file `name`, as the record names folders ("." for the uni
/// folder itself).
std::string folder_of_name(const std::string& name);

/// The first link on the way from below `folder` down to the recorded `name` (the name's
/// own path included), or nothing.
std::optional<fs::path> link_below(const fs::path& folder, const std::string& name);

/// Appends the lines of one run to the record in `originals`, each flushed to disk
/// before the call returns (but a look line, which goes with the next).
class RunRecord {
public:
    /// Adds this run's first line after what `earlier` runs recorded; throws, naming the
    /// record, when it cannot be written. The first run's record is whole from its first
    /// byte: its own line and the run's are written under a temporary name, flushed and
    /// then given the record's name. The uni folder is recorded by its real path.
    RunRecord(const fs::path& originals, const fs::path& uni, const std::string& started,
              const RunRecordContents* earlier);
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    /// `file` is about to be made by this run.
    void note_created(const fs::path& file);
    /// The original of `file`, which an earlier run created, is now in the folder of
    /// originals under its own name: from here on it is put back rather than removed.
    void note_kept(const fs::path& file);
    /// `file` changed since the runs before left it; its original for this run is now
    /// kept at generation_original().
    void note_again(const fs::path& file);
    /// The original of `file` just kept had the look `look`. The line goes to disk with
    /// the next one (the change's own line, flushed before the change): a stop before it
    /// only leaves the restore to take the look from the copy.
    void note_look(const fs::path& file, const platform::FileLook& look);
    /// `file` is about to hold exactly what `sum` sums up: all of it new, or what it holds
    /// followed by the `appended` bytes.
    void note_written(const fs::path& file, const Checksum& sum, std::string_view appended = {});
    /// Before the first change in `folder`: its time, unless a run recorded it already.
    void note_folder(const fs::path& folder);

    /// While held, every line waits in memory; release() writes them all, in one write, and
    /// flushes them once (a group of changes announced together).
    void hold() { held_ = true; }
    void release();

private:
    void append(const std::string& line, bool flush = true);
    void write_pending();

    fs::path path_;
    fs::path uni_;
    std::set<std::string> folders_;  ///< folders whose time a run recorded
    std::string pending_;            ///< lines that go to disk with the next
    bool held_ = false;              ///< lines wait for release()
    struct File;
    std::unique_ptr<File> file_;
};

/// Why `originals` cannot take the originals of a run over `uni`, or empty: its record
/// names another uni folder.
std::string record_problem(const fs::path& originals, const fs::path& uni);
/// The same for the record `record` of `originals`, as read.
std::string other_uni_problem(const RunRecordContents& record, const fs::path& originals, const fs::path& uni);

}  // namespace varnick
