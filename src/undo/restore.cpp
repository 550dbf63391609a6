#include "undo/restore.hpp"

#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "platform/files.hpp"
#include "platform/held_folder.hpp"
#include "platform/stop_request.hpp"
#include "platform/native_path.hpp"
#include "undo/journal.hpp"
#include "undo/run_record.hpp"

namespace varnick {
namespace {

// The same bytes, permission bits and modification time.
bool same_file(const fs::path& a, const platform::Bytes& a_bytes, const fs::path& b, const platform::Bytes& b_bytes) {
    if (a_bytes != b_bytes) return false;
    std::error_code ec1, ec2, ec3, ec4;
    const bool same_perms = fs::status(a, ec1).permissions() == fs::status(b, ec2).permissions();
    const bool same_time = fs::last_write_time(a, ec3) == fs::last_write_time(b, ec4);
    return same_perms && same_time && !ec1 && !ec2 && !ec3 && !ec4;
}

// A recorded file's place: the folder it is in, reached from `top` without a link (LinkMet
// else), and its name there; no folder where it is gone.
struct Place {
    std::optional<platform::HeldFolder> folder;
    platform::NativeString name;
    fs::path path;
    bool missing() const { return !folder || platform::path_kind(path) == platform::PathKind::missing; }
};
Place place_of(const platform::HeldFolder& top, const std::string& recorded) {
    Place place;
    place.path = path_of_name(top.path(), recorded);
    place.name = place.path.filename().native();
    const fs::path folder = place.path.parent_path().lexically_relative(top.path());
    // A folder gone, or a file in its place: nothing of the runs' is there.
    if (platform::path_kind(platform::join(top.path(), folder.native())) != platform::PathKind::folder) return place;
    place.folder.emplace(top.below(folder));
    return place;
}

// What a place holds, read through its folder's handle: nothing where it is missing.
struct Held {
    std::optional<platform::Bytes> bytes;
    platform::FileStamp stamp;
};
Held read_place(const Place& place) {
    Held held;
    if (place.missing()) return held;
    Journal::at_step(Journal::Step::open, place.path);
    held.bytes.emplace();
    place.folder->read(place.name, *held.bytes, held.stamp);
    Journal::at_step(Journal::Step::read, place.path);
    return held;
}

// A file's generations and their originals, read once each as the walk needs them.
class History {
public:
    History(const RecordedFile& file, const platform::HeldFolder& kept) : file_(file), kept_(kept) {}

    const Generation& at(std::size_t i) const { return file_.generations[i]; }
    std::size_t size() const { return file_.generations.size(); }
    /// Generation `i`'s original (none for a file a run made, or where it is gone).
    const Held& original(std::size_t i) {
        auto found = originals_.find(i);
        if (found == originals_.end()) {
            Held held;
            if (!at(i).created) {
                places_.emplace(i, place_of(kept_, at(i).original));
                held = read_place(places_.at(i));
            }
            found = originals_.emplace(i, std::move(held)).first;
        }
        return found->second;
    }
    const Place& place(std::size_t i) const { return places_.at(i); }

    /// True when `now` (nothing: missing) is as generation `i` left the file: what one of
    /// its runs wrote (the log: and a line a stop cut short), or its original.
    bool left(std::size_t i, const std::optional<platform::Bytes>& now) {
        if (!now) return at(i).created;  // made by the chain, and not yet
        if (at(i).whole_part(now->data(), now->size())) return true;
        return !at(i).created && original(i).bytes == now;
    }

    /// The generation whose original a restore puts back for a file holding `now`: the
    /// newest, when it left the file so, and from there back while each one's original is
    /// what the generation before it wrote, so that a version the user made between runs
    /// is never passed over. Nothing when the newest did not leave the file so (changed
    /// since, if only to what an earlier generation wrote: the user's doing).
    std::optional<std::size_t> target(const std::optional<platform::Bytes>& now) {
        std::size_t i = size() - 1;
        if (!left(i, now)) return std::nullopt;
        while (i > 0 && !at(i).created && original(i).bytes) {
            const platform::Bytes& bytes = *original(i).bytes;
            if (at(i - 1).whole_part(bytes.data(), bytes.size()) != std::optional<std::uint64_t>(bytes.size())) break;
            --i;
        }
        return i;
    }

private:
    const RecordedFile& file_;
    const platform::HeldFolder& kept_;
    std::map<std::size_t, Held> originals_;
    std::map<std::size_t, Place> places_;
};

// Removes a file a run created, while it holds what a run wrote (empty only where the
// record says a run left it so), and still does right before.
RestoreAction remove_made(const Place& file, const Held& now, bool dry_run) {
    if (!now.bytes) return RestoreAction::as_before;
    if (dry_run) return RestoreAction::removed;
    Journal::at_step(Journal::Step::removal, file.path);
    file.folder->remove(file.name, platform::AsRead{now.stamp, &*now.bytes});
    return RestoreAction::removed;
}

// True when the file holding `now` is its original `kept` already: the same bytes, and
// the recorded look (or, where none is recorded, the copy's permissions and time).
bool as_original(const Place& file, const platform::Bytes& now, const Place& original, const platform::Bytes& kept,
                 const std::optional<platform::FileLook>& look) {
    if (!look) return same_file(file.path, now, original.path, kept);
    platform::FileLook there;
    return now == kept && platform::look_of(file.path, there) && platform::holds_look(*look, there);
}

// Puts a generation's original back over a file that holds what a run of the chain left,
// with the look the record keeps of it (or the copy's own, for a record without one).
RestoreAction put_back(const Place& file, const Held& now, const Place& original, const Held& kept,
                       const std::optional<platform::FileLook>& look, bool dry_run) {
    if (!kept.bytes) return RestoreAction::no_original;
    if (!now.bytes) return RestoreAction::gone;
    if (as_original(file, *now.bytes, original, *kept.bytes, look)) return RestoreAction::as_before;
    if (dry_run) return RestoreAction::put_back;
    // One saved since it was read, bytes or stamp, is left as it is (FileChanged).
    Journal::at_step(Journal::Step::rename, file.path);
    const platform::AsRead unchanged{now.stamp, &*now.bytes};
    if (!look) {
        file.folder->replace_like(file.name, kept.bytes->data(), kept.bytes->size(), original.path, unchanged);
        return RestoreAction::put_back;
    }
    const platform::FileLook got =
        file.folder->replace_as(file.name, kept.bytes->data(), kept.bytes->size(), *look, unchanged);
    return platform::holds_look(*look, got) ? RestoreAction::put_back : RestoreAction::put_back_inexactly;
}

// Both folders held for the whole restore: every file is reached from them, no link
// followed on the way. False, with `result` failed, where one cannot be opened.
bool hold(const fs::path& uni_folder, const fs::path& originals, std::optional<platform::HeldFolder>& uni,
          std::optional<platform::HeldFolder>& kept, RestoreResult& result) {
    try {
        uni.emplace(uni_folder);
        kept.emplace(originals);
        return true;
    } catch (const std::exception& e) {
        result.status = RestoreResult::Status::failed;
        result.failed_file = uni ? originals : uni_folder;
        result.error = platform::failure_line(result.failed_file, e.what());
        return false;
    }
}

// What the recorded file gets, reached from the held uni folder and folder of originals;
// one reached through a link is left.
RestoreAction action_for(const RecordedFile& recorded, const platform::HeldFolder& uni,
                         const platform::HeldFolder& kept, bool dry_run) {
    try {
        const Place at = place_of(uni, recorded.name);
        const Held now = read_place(at);
        History history(recorded, kept);
        const std::optional<std::size_t> target = history.target(now.bytes);
        if (!target) return now.bytes ? RestoreAction::changed : RestoreAction::gone;
        if (history.at(*target).created) return remove_made(at, now, dry_run);
        const Held& original = history.original(*target);
        return put_back(at, now, history.place(*target), original, history.at(*target).look, dry_run);
    } catch (const platform::LinkMet&) {
        return RestoreAction::link;
    }
}

void count(RestoreResult& result, const fs::path& file, RestoreAction action) {
    if (left_alone(action)) {
        result.left.push_back(file);
        return;
    }
    if (action == RestoreAction::put_back_inexactly) result.inexact.push_back(file);
    ++(action == RestoreAction::put_back || action == RestoreAction::put_back_inexactly ? result.put_back
       : action == RestoreAction::removed                                              ? result.removed
                                                                                       : result.as_before);
}

bool stop_asked(RestoreObserver& report) {
    return report.cancel_requested() || platform::stop_requested() != platform::StopReason::none;
}

void put_back_folder_times(const RunRecordContents& record) {
    for (const auto& [name, time] : record.folder_times) {
        try {
            const fs::path folder = path_of_name(record.uni, name);
            // Not ours to touch: reached through a link, or no folder (any more).
            if ((name != "." && link_below(record.uni, name)) ||
                platform::path_kind(folder) != platform::PathKind::folder) {
                continue;
            }
            (void)platform::set_folder_time(folder, time);
        } catch (const std::exception&) {
            // A garbled name: its folder keeps the time it has.
        }
    }
}

// The folders of the recorded files below the uni folder, by their recorded names, and of
// their originals below the folder of originals.
std::set<std::string> folders_of(const RunRecordContents& record, bool originals) {
    std::set<std::string> folders;
    for (const RecordedFile& file : record.files) {
        if (!originals) {
            folders.insert(folder_of_name(file.name));
            continue;
        }
        for (const Generation& chain : file.generations) {
            if (!chain.created) folders.insert(folder_of_name(chain.original));
        }
    }
    return folders;
}

// Removes what a stopped run or restore left in the folders the record names below `uni`
// and `originals` (only those reached without a link): temporary files made before
// `started`. Counts them.
std::size_t clear_leftovers(const RunRecordContents& record, const fs::path& originals, fs::file_time_type started) {
    std::size_t removed = 0;
    for (const fs::path& top : {record.uni, originals}) {
        for (const std::string& name : folders_of(record, top == originals)) {
            try {
                const platform::HeldFolder root(top);
                const fs::path folder = path_of_name(top, name);
                std::vector<fs::path> files;
                platform::list_folder(folder, [&](const platform::FolderEntry& entry) {
                    if (!entry.is_folder && platform::is_temp_name(entry.name)) files.push_back(folder / entry.name);
                });
                for (const fs::path& file : files) removed += remove_leftover_below(root, file, started) ? 1 : 0;
            } catch (const std::exception&) {
                // A garbled name or a folder that cannot be listed: nothing of ours to clear.
            }
        }
    }
    return removed;
}

// Why the record cannot be put back for the folders whose times it keeps, or empty: one
// names a file, which no run times. (A folder replaced by a link since is left as it is.)
std::string folder_refusal(const RunRecordContents& record) {
    for (const auto& [name, time] : record.folder_times) {
        if (name == ".") continue;
        const fs::path folder = path_of_name(record.uni, name);
        if (!link_below(record.uni, name) && platform::path_kind(folder) == platform::PathKind::other) {
            return "the record keeps the time of '" + platform::display(folder) +
                   "', which is not a folder a run can have changed; nothing was changed";
        }
    }
    return {};
}

// Why the uni folder a record names cannot be restored into; empty when it can.
std::string uni_refusal(const fs::path& uni, const fs::path& originals, bool moved) {
    if (platform::path_kind(uni) != platform::PathKind::folder) {
        if (moved) return "the folder to put the runs back into, '" + platform::display(uni) + "', is not there";
        return "the uni folder of the run, '" + platform::display(uni) +
               "', is not there; if it was moved or renamed, say where it is now: --restore " +
               platform::display(originals) + " --to FOLDER";
    }
    if (platform::is_within(originals, uni) || platform::is_within(uni, originals)) {
        return "the record in '" + platform::display(originals) + "' names the uni folder '" + platform::display(uni) +
               "', which is, holds or lies inside the folder of originals; no run keeps its originals so";
    }
    return {};
}

}  // namespace

bool left_alone(RestoreAction action) {
    return action == RestoreAction::changed || action == RestoreAction::gone || action == RestoreAction::no_original ||
           action == RestoreAction::link;
}

namespace {

// The record in `originals` when a restore can go by it, with `result` saying what it
// names; else nothing, with `result` saying why (refused()).
std::optional<RunRecordContents> plan(const fs::path& originals, RestoreResult& result,
                                      const std::optional<fs::path>& to) {
    std::optional<RunRecordContents> record;
    try {
        record = read_record(originals);
    } catch (const std::exception& e) {
        result.status = RestoreResult::Status::record_refused;
        result.error = e.what();
        return std::nullopt;
    }
    if (!record) {
        result.status = RestoreResult::Status::no_record;
        result.error = "'" + platform::display(originals) + "' holds no record of a run (no " + kRecordName + ")";
        return std::nullopt;
    }
    // Put back into where the uni folder is now: the same names below it.
    if (to) record->uni = *to;
    result.uni = record->uni;
    result.total = record->files.size();
    result.runs = record->runs.size();
    result.first_run = record->runs.front();
    result.error = uni_refusal(record->uni, originals, to.has_value());
    result.status = platform::path_kind(record->uni) != platform::PathKind::folder ? RestoreResult::Status::uni_missing
                                                                                  : RestoreResult::Status::record_refused;
    if (result.error.empty()) result.error = folder_refusal(*record);
    if (!result.error.empty()) return std::nullopt;
    result.status = RestoreResult::Status::completed;
    return record;
}

}  // namespace

RestoreResult restore_plan(const fs::path& originals, const std::optional<fs::path>& to) {
    RestoreResult result;
    (void)plan(originals, result, to);
    return result;
}

RestoreResult restore_run(const fs::path& originals, bool dry_run, RestoreObserver* observer,
                          const std::optional<fs::path>& to) {
    RestoreObserver none;
    RestoreObserver& report = observer ? *observer : none;
    // Only what was there before this restore started can be an earlier run's.
    const auto started = fs::file_time_type::clock::now();
    RestoreResult result;
    std::optional<platform::FolderLock> lock;
    try {
        if (!dry_run && platform::path_kind(originals) == platform::PathKind::folder) lock.emplace(originals);
    } catch (const platform::FolderInUse& e) {
        result.status = RestoreResult::Status::in_use;
        result.error = e.what();
        return result;
    } catch (const std::exception& e) {
        result.status = RestoreResult::Status::record_refused;
        result.error = e.what();
        return result;
    }
    const std::optional<RunRecordContents> record = plan(originals, result, to);
    if (!record) return result;
    if (!dry_run) result.leftovers_removed = clear_leftovers(*record, originals, started);
    report.collected(record->uni, result.total);
    std::optional<platform::HeldFolder> uni;
    std::optional<platform::HeldFolder> kept;
    if (!hold(record->uni, originals, uni, kept, result)) return result;
    for (std::size_t i = 0; i < record->files.size(); ++i) {
        if (stop_asked(report)) {
            result.status = RestoreResult::Status::cancelled;
            return result;
        }
        const RecordedFile& recorded = record->files[i];
        fs::path file;
        try {
            file = path_of_name(record->uni, recorded.name);
            const RestoreAction action = action_for(recorded, *uni, *kept, dry_run);
            count(result, file, action);
            report.handled(i, file, action);
        } catch (const platform::FileChanged&) {
            count(result, file, RestoreAction::changed);
            report.handled(i, file, RestoreAction::changed);
        } catch (const std::exception& e) {
            result.status = RestoreResult::Status::failed;
            result.failed_file = file.empty() ? record_path(originals) : file;
            result.error = platform::failure_line(result.failed_file, e.what());
            return result;
        }
        ++result.handled;
    }
    if (!dry_run) put_back_folder_times(*record);
    return result;
}

}  // namespace varnick
