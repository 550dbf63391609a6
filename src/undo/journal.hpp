#pragma once
// The one writer of a run into the uni folder: the kits it replaces (their originals kept
// and the change recorded first, when the run keeps originals), the lines it appends to
// the conversion log, and the leftovers it removes. The uni folder is held open for the
// whole run, and what is written is reached from it without following a link: the log is
// opened by its handle's folder, checked by what was opened rather than by its name, and
// appended to through the one handle it was read by.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.hpp"
#include "platform/held_folder.hpp"
#include "undo/backup.hpp"

namespace varnick {

namespace fs = std::filesystem;

/// What a worker did ahead for the replacement of a file (Journal::stage): its new bytes
/// written beside it, or why that failed, which the replacement throws when it comes to
/// its write. Empty: the replacement writes them itself.
struct Staged {
    std::optional<platform::StagedFile> file;
    std::exception_ptr error;
    /// With originals kept, the file's original written ahead too, for Backup::keep.
    std::optional<platform::PreparedFile> original;
};

class Journal {
public:
    /// Holds `uni` open until destroyed; `backup`, where the originals go, may be null.
    Journal(const fs::path& uni, Backup* backup);

    const fs::path& uni() const { return path_; }

    /// Throws, naming the file and the link, when `file` leads out of the uni folder or
    /// into the folder of originals through a link; nothing was changed.
    void check_within(const fs::path& file) const;

    /// Replaces `file`, which held `original` when it was read as `read`, with `size` bytes
    /// at `data`; its original is kept and the new bytes recorded first when the run keeps
    /// originals. A file saved since it was read is left as it is (FileChanged), whether
    /// the save comes before its original is kept or after: its stamp and bytes are
    /// compared with what was read before the original is kept and right before the rename.
    /// Given `later`, its folder's flush is left to it.
    /// With `ahead`, what a worker staged for it (stage()) is renamed over it instead.
    void replace(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                 const void* data, std::size_t size, platform::FolderSyncs* later, Staged* ahead = nullptr);
    /// The two halves of replace(): the checks, the original kept and the change recorded;
    /// then the new bytes put in place. With originals kept, the record's lines go to disk
    /// before the second half (or, while the record is held, at release_record()).
    void announce(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                  const void* data, std::size_t size, Staged* ahead);
    void put_in_place(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                      const void* data, std::size_t size, platform::FolderSyncs* later, Staged* ahead);

    /// While held, the record's lines wait in memory; released, they are written and
    /// flushed at once: a group of announced replacements costs one flush.
    void hold_record();
    void release_record();

    /// What replace() does before its rename, for `file`, which holds `original` and is to
    /// hold the `size` bytes at `data`: written beside it and flushed, by the calling
    /// thread, and with originals kept, its original too (Backup::prepare_original).
    /// Nothing where the replacement must write them itself (a kit reached through a
    /// link, a uni folder not held since the start). A failure is kept in it, for
    /// replace() to throw when it comes to its write. Safe on any thread, alongside the
    /// others and the journal's own work.
    Staged stage(const fs::path& file, const platform::Bytes& original, const void* data,
                 std::size_t size) const noexcept;

    /// Appends the line `build` gives (encoded, its line end included) to the conversion
    /// log, made when missing. The log's original is kept first; with originals kept each
    /// line is on disk before the record announces the next. A log that is a link is
    /// refused (LinkMet); one replaced by another file since this run first appended
    /// to it, while the run keeps originals, is left (FileChanged). Nothing is written then.
    void append_log(const std::function<std::string()>& build);

    /// The points of a write at which a test may act on the folder (swap a name for a
    /// link, save a file): right after a file is read and right before it is opened,
    /// renamed or removed.
    enum class Step { read, open, rename, removal };
    using Seam = std::function<void(Step, const fs::path&)>;
    /// Puts `seam` in place for every journal (nothing: none); for tests.
    static void set_seam(Seam seam);
    /// Shows the seam, if any, that `file` is at `step` (a restore's steps go there too).
    static void at_step(Step step, const fs::path& file);

private:
    void appended(platform::HeldFile& log, const std::string& line);
    /// The uni folder held, opened now if it could not be at the start.
    const platform::HeldFolder& held();
    /// The folder of `file`, reached from the held uni folder without a link (the last one
    /// is kept: a run goes folder by folder); nothing where a link is on the way.
    const platform::HeldFolder* folder_of(const fs::path& file);
    /// folder_of `file` where `file` is no link; else nothing, once `file` is checked to
    /// lead nowhere outside (check_within).
    const platform::HeldFolder* folder_within(const fs::path& file);

    fs::path path_;
    std::optional<platform::HeldFolder> uni_;
    bool held_from_start_ = false;  ///< uni_ opened at the start: it never changes after
    mutable std::optional<fs::path> real_uni_;        ///< the uni folder's real path, once looked up
    mutable std::optional<fs::path> real_originals_;  ///< the folder of originals', once looked up
    Backup* backup_;
    std::optional<platform::FileId> log_;  ///< the log this run has appended to
    std::optional<std::pair<fs::path, platform::HeldFolder>> folder_;  ///< the last kit's folder, by its path below uni
};

/// Without originals kept, before a run's first line: a last line without its end that
/// begins as a run's lines begin (a stopped run's, cut short) is cut off; any other gets
/// its line end, so that every line the run adds is whole and on a line of its own.
void mend_last_line(platform::HeldFile& log);

/// The conversion log of a run over `folder_selected`: log.txt directly in it.
fs::path conversion_log(const fs::path& folder_selected);

/// Removes `hidden`, a leftover temporary file below the folder `root` holds (as
/// platform::remove_leftover_temp says), when it is reached from `root` without a link;
/// true when it was removed.
bool remove_leftover_below(const platform::HeldFolder& root, const fs::path& hidden,
                           fs::file_time_type before) noexcept;

}  // namespace varnick
