#include "undo/run_record.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "kit/kit_files.hpp"
#include "platform/files.hpp"
#include "platform/held_folder.hpp"
#include "run/collection.hpp"

namespace varnick {
namespace {

// The first line, up to the version number.
constexpr char kFirstLinePrefix[] = "varnick run record ";
const std::string kFirstLine = kFirstLinePrefix + std::to_string(kRecordVersion);
constexpr char kHex[] = "0123456789abcdef";

// One field of a line: '%', tabs, line breaks and other control bytes as %XX.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        const int high = i + 2 < field.size() ? hex_value(field[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(field[i + 2]) : -1;
        if (low < 0) throw std::runtime_error("a name in the record is cut or garbled");
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// `text` cut at every `separator`: a line into its fields, a name into its parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

std::string hex32(std::uint32_t value) {
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) out[i] = kHex[value & 15];
    return out;
}

// A number of the record, in `base`: digits only, after a minus sign where `sign` allows one.
long long number(const std::string& text, int base, bool sign = false) {
    const std::size_t first = sign && !text.empty() && text[0] == '-' ? 1 : 0;
    std::size_t used = 0;
    long long value = 0;
    if (first < text.size() && std::isxdigit(static_cast<unsigned char>(text[first]))) {
        try {
            value = std::stoll(text, &used, base);
        } catch (const std::logic_error&) {
            used = 0;
        }
    }
    if (used == 0 || used != text.size()) throw std::runtime_error("a number in the record is garbled");
    return value;
}

constexpr char kUniItself[] = ".";

std::string folder_name(const fs::path& folder, const fs::path& uni) {
    if (folder.native() == uni.native()) return kUniItself;
    const std::string name = record_name(folder, uni);
    return name.empty() ? kUniItself : name;
}

[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error(why); }

// A field as we write it: unescaped, then escaped again, it must come back the same.
std::string field_text(const std::string& field) {
    std::string text = unescaped(field);
    if (escaped(text) != field) refuse("a name in the record is escaped as no run escapes it");
    return text;
}

bool has_control(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

// The parts of a name below the uni folder, each one a run can have met: not empty, not
// hidden (a run passes hidden entries by), no `..`.
std::vector<std::string> name_parts(const std::string& name) {
    const std::vector<std::string> parts = split(name, '/');
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") refuse("the record names a file outside the uni folder");
        if (part[0] == '.') refuse("the record names a hidden file, which no run changes");
#ifdef _WIN32
        if (part.find_first_of(":\\") != std::string::npos) refuse("the record names a file outside the uni folder");
#endif
    }
    return parts;
}

// A file a run can change: a kit texture or a kit text file no deeper than a run looks.
std::string file_name(const std::string& field) {
    std::string name = field_text(field);
    const std::vector<std::string> parts = name_parts(name);
    if (parts.size() > static_cast<std::size_t>(kMaxDepth) + 1)
        refuse("the record names a file deeper than a run looks");
    if (recorded_file_kind(name, true) == KitFileKind::none) {
        refuse("the record names a file that is neither a kit texture nor a text file");
    }
    return name;
}

// A folder a run can change: the uni folder or one no deeper than a run looks.
std::string folder_name_of(const std::string& field) {
    std::string name = field_text(field);
    if (name == kUniItself) return name;
    if (name_parts(name).size() > static_cast<std::size_t>(kMaxDepth)) {
        refuse("the record names a folder deeper than a run looks");
    }
    return name;
}

// Two spellings of one folder (links resolved), as a record written before its uni folder
// was recorded by its real path may hold.
bool same_folder(const fs::path& a, const fs::path& b) {
    return platform::is_within(a, b) && platform::is_within(b, a);
}

void read_run(const std::vector<std::string>& f, RunRecordContents& record) {
    const std::string started = field_text(f[1]);
    const std::string uni_text = field_text(f[2]);
    if (has_control(started)) refuse("a run line holds a control character");
    const fs::path uni(platform::native_of_utf8(uni_text));
    if (!uni.is_absolute()) refuse("the uni folder it names is not a full path");
    if (record.runs.empty()) {
        record.uni = uni;
    } else if (uni.native() != record.uni.native() && !same_folder(uni, record.uni)) {
        refuse("it names a second uni folder");
    }
    record.runs.push_back(started);
}

// Where the original of a generation that a `kept` line begins is: under the file's own
// name, which no earlier generation of it may have taken.
bool original_under_its_name(const RecordedFile& file) {
    return std::any_of(file.generations.begin(), file.generations.end(),
                       [&](const Generation& g) { return !g.created && g.original == file.name; });
}

// A `created`, `kept` or `again` line: the generation it begins, if any, added to `file`.
void read_generation(const std::string& kind, bool known, std::size_t run, RecordedFile& file) {
    const bool made = known && file.newest().created;
    if (kind == "created") {
        // Made again where the runs had made it (after a restore removed it) goes on with
        // that generation; made where an original was kept, the file was removed since.
        if (!made) file.generations.push_back(Generation{run, true, {}, {}, {}, {}});
        return;
    }
    if (!known) refuse("an original is recorded for a file no run changed before");
    if (file.newest().run == run) refuse("a run keeps a second original of one file");
    if (kind == "kept") {
        if (!made) refuse("an original of log.txt is recorded for a file no run made");
        if (original_under_its_name(file)) refuse("a second original of a file is recorded under its name");
        file.generations.push_back(Generation{run, false, file.name, {}, {}, {}});
    } else {
        file.generations.push_back(Generation{run, false, generation_original(run, file.name), {}, {}, {}});
    }
}

void read_line(const std::vector<std::string>& f, RunRecordContents& record,
               std::map<std::string, std::size_t>& index) {
    if (f[0] == "run" && f.size() == 3) return read_run(f, record);
    if (record.runs.empty()) refuse("a line comes before the first run");
    const std::size_t run = record.runs.size() - 1;
    // A file's first line: a whole file written begins a generation whose original is
    // under its own name.
    const auto file = [&](const std::string& name, bool& known) -> RecordedFile& {
        auto [at, added] = index.emplace(name, record.files.size());
        known = !added;
        if (added) record.files.push_back(RecordedFile{name, {}});
        return record.files[at->second];
    };
    bool known = false;
    if (f[0] == "folder" && f.size() == 3) {
        record.folder_times.emplace(folder_name_of(f[2]), static_cast<std::int64_t>(number(f[1], 10, true)));
    } else if ((f[0] == "created" || f[0] == "kept" || f[0] == "again") && f.size() == 2) {
        const std::string name = file_name(f[1]);
        if (f[0] != "again" && name != kLogName) refuse("only log.txt can be made by a run");
        RecordedFile& changed = file(name, known);
        read_generation(f[0], known, run, changed);
    } else if (f[0] == "look" && f.size() == 7) {
        RecordedFile& kept = file(file_name(f[6]), known);
        if (!known) kept.generations.push_back(Generation{run, false, kept.name, {}, {}, {}});
        if (kept.newest().created) refuse("a look is recorded for a file a run made, which has no original");
        platform::FileLook look;
        look.mode = static_cast<std::uint32_t>(number(f[1], 8));
        // No set-user-ID, set-group-ID or sticky bit: no run records one, and none comes
        // back from a record another may have written.
        if (look.mode > 0777) refuse("a look holds more than read, write and execute bits");
        look.owner = number(f[2], 10, true);
        look.group = number(f[3], 10, true);
        look.accessed = number(f[4], 10, true);
        look.modified = number(f[5], 10, true);
        kept.generations.back().look = look;
    } else if (f[0] == "wrote" && (f.size() == 5 || f.size() == 6)) {
        Checksum sum;
        sum.crc32 = static_cast<std::uint32_t>(number(f[1], 16));
        sum.adler32 = static_cast<std::uint32_t>(number(f[2], 16));
        sum.size = static_cast<std::uint64_t>(number(f[3], 10));
        RecordedFile& written = file(file_name(f[4]), known);
        if (!known) written.generations.push_back(Generation{run, false, written.name, {}, {}, {}});
        std::string appended = f.size() == 6 ? field_text(f[5]) : std::string();
        if (f.size() == 6 && (appended.empty() || appended.size() > sum.size))
            refuse("a line of the record is garbled");
        Generation& chain = written.generations.back();
        chain.written.push_back(sum);
        chain.appended.push_back(std::move(appended));
    } else {
        refuse("a line of the record is garbled");
    }
}

}  // namespace

Checksum Checksum::of(const void* data, std::size_t size) { return Checksum{}.then(data, size); }

Checksum Checksum::then(const void* data, std::size_t size) const {
    Checksum next;
    next.crc32 = libdeflate_crc32(crc32, data, size);
    next.adler32 = libdeflate_adler32(adler32, data, size);
    next.size = this->size + size;
    return next;
}

fs::path record_path(const fs::path& originals) {
    return platform::join(originals, platform::NativeString(kRecordName, kRecordName + sizeof kRecordName - 1));
}

std::string record_name(const fs::path& file, const fs::path& uni) {
    const platform::NativeString& whole = file.native();
    const platform::NativeString& base = uni.native();
    if (whole.compare(0, base.size(), base) != 0 || whole.size() <= base.size()) {
        throw std::runtime_error("'" + platform::display(file) + "' is not below the uni folder");
    }
    std::size_t start = base.size();
    while (start < whole.size() && (whole[start] == platform::kSeparator || whole[start] == '/')) ++start;
    platform::NativeString below = whole.substr(start);
    for (auto& c : below) {
        if (c == platform::kSeparator) c = '/';
    }
    return platform::utf8_of(below);
}

fs::path path_of_name(const fs::path& folder, const std::string& name) {
    if (name == kUniItself) return folder;
    platform::NativeString below;
    std::string part;
    const auto take = [&] {
        const bool bad = part.empty() || part == "." || part == ".." ||
#ifdef _WIN32
                         part.find_first_of(":\\") != std::string::npos ||
#endif
                         false;
        if (bad) throw std::runtime_error("the record names a file outside the uni folder");
        if (!below.empty()) below += platform::kSeparator;
        below += platform::native_of_utf8(part);
        part.clear();
    };
    for (const char c : name) {
        if (c == '/') {
            take();
        } else {
            part += c;
        }
    }
    take();
    return platform::join(folder, below);
}

std::string generation_original(std::size_t run, const std::string& name) {
    return ".varnick-run-" + std::to_string(run + 1) + "/" + name;
}

std::string folder_of_name(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string(kUniItself) : name.substr(0, slash);
}

std::optional<fs::path> link_below(const fs::path& folder, const std::string& name) {
    for (std::size_t end = 0; end != std::string::npos;) {
        end = name.find('/', end + 1);
        fs::path at = path_of_name(folder, name.substr(0, end));
        if (platform::is_link(at)) return at;
    }
    return std::nullopt;
}

namespace {

// Reads the record's lines one by one, each shown to `each` with its number; the bytes
// after the last line break are the cut last line. Only one line is held at a time.
class LineReader {
public:
    explicit LineReader(const fs::path& path) : in_(path) {}

    /// The next whole line into `line`; false at the end, with `line` holding what follows
    /// the last line break.
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            if (at_ == end_) {
                end_ = in_.read(buffer_, sizeof buffer_);
                at_ = 0;
                if (end_ == 0) return false;
            }
            const char* start = buffer_ + at_;
            const void* found = std::memchr(start, '\n', end_ - at_);
            const std::size_t take = found ? static_cast<const char*>(found) - start : end_ - at_;
            if (line.size() + take > kMaxRecordLine) refuse("a line is longer than any run writes");
            line.append(start, take);
            at_ += take;
            consumed_ += take;
            if (found) {
                ++at_;
                ++consumed_;
                return true;
            }
        }
    }

    std::uint64_t consumed() const { return consumed_; }

private:
    platform::InFile in_;
    char buffer_[65536];
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0;
};

// Refuses a first line that is not "varnick run record N" with N a version this one reads;
// the version else.
unsigned long check_version(const std::string& line) {
    const std::string prefix = kFirstLinePrefix;
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() == prefix.size() || line.size() > prefix.size() + 9 ||
        line[prefix.size()] == '0') {
        refuse("it is not a record of Varnick's runs");
    }
    unsigned long version = 0;
    for (std::size_t i = prefix.size(); i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') refuse("it is not a record of Varnick's runs");
        version = version * 10 + static_cast<unsigned long>(line[i] - '0');
    }
    if (version > kRecordVersion) {
        refuse("it was written by a newer Varnick (record version " + std::to_string(version) +
               "; this one reads up to " + std::to_string(kRecordVersion) + "): put it back with that version");
    }
    return version;
}

// True for what an earlier version left when it was stopped while it made the record:
// the first line or part of it, then at most part of the first run's line. No run had
// announced anything, so nothing was changed.
bool started_record(std::size_t whole_lines, const std::string& cut) {
    const std::string& first = kFirstLine;
    if (whole_lines == 0) return first.compare(0, cut.size(), cut) == 0;
    const std::string_view run = "run\t";
    const std::size_t n = std::min(cut.size(), run.size());
    return whole_lines == 1 && run.substr(0, n) == std::string_view(cut).substr(0, n);
}

// A run times only the folders of the files it changes, each before the file's own line:
// the time of a folder in which the record names no file (a run stopped between the two
// lines, or a record from elsewhere) is not put back.
void drop_empty_folders(RunRecordContents& record) {
    std::set<std::string> folders;
    for (const RecordedFile& file : record.files) folders.insert(folder_of_name(file.name));
    for (auto it = record.folder_times.begin(); it != record.folder_times.end();) {
        it = folders.count(it->first) != 0 ? std::next(it) : record.folder_times.erase(it);
    }
}

// The record's contents; nothing for a record an earlier version only started.
std::optional<RunRecordContents> read_lines(const fs::path& path) {
    auto reader = std::make_unique<LineReader>(path);
    RunRecordContents record;
    std::map<std::string, std::size_t> index;
    std::string line;
    std::uint64_t whole = 0;
    std::size_t line_number = 1;
    for (; reader->next(line); ++line_number, whole = reader->consumed()) {
        if (line_number == 1) {
            record.version = check_version(line);
            continue;
        }
        try {
            read_line(split(line, '\t'), record, index);
        } catch (const std::exception& e) {
            refuse("line " + std::to_string(line_number) + ": " + e.what());
        }
    }
    if (record.runs.empty() && started_record(line_number - 1, line)) return std::nullopt;
    if (line_number == 1) refuse("it is not a record of Varnick's runs");
    if (record.runs.empty()) refuse("it records no run");
    drop_empty_folders(record);
    record.whole_lines = whole;
    record.last_line_cut = !line.empty();
    return record;
}

}  // namespace

std::optional<RunRecordContents> read_record(const fs::path& originals) {
    const fs::path path = record_path(originals);
    const auto cannot = [&](const std::string& why) {
        return std::runtime_error("cannot read the record '" + platform::display(path) + "': " + why);
    };
    if (platform::is_link(path)) throw cannot("it is a link, which a run never makes");
    if (platform::path_kind(path) == platform::PathKind::missing) return std::nullopt;
    try {
        return read_lines(path);
    } catch (const std::exception& e) {
        throw cannot(e.what());
    }
}

void check_recordable(const fs::path& file, const fs::path& uni) {
    const std::string name = record_name(file, uni);
    if (file_name(escaped(name)) != name) refuse("the run record cannot name it so that it reads it back");
}

namespace {

// True when `tail` is the first part of `appended` or all of it, each byte either its
// own or a zero that a power cut left where the byte was lost.
bool cut_append(const unsigned char* tail, std::size_t size, const std::string& appended) {
    if (size > appended.size()) return false;
    for (std::size_t i = 0; i < size; ++i) {
        if (tail[i] != 0 && tail[i] != static_cast<unsigned char>(appended[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint64_t> Generation::whole_part(const void* data, std::size_t size) const {
    const Checksum sum = Checksum::of(data, size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::find(written.begin(), written.end(), sum) != written.end()) return size;
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
        if (written[i].size > size || i + 1 >= appended.size()) continue;
        const auto whole = static_cast<std::size_t>(written[i].size);
        if (cut_append(bytes + whole, size - whole, appended[i + 1]) && Checksum::of(data, whole) == written[i]) {
            return written[i].size;
        }
    }
    return std::nullopt;
}

std::string other_uni_problem(const RunRecordContents& record, const fs::path& originals, const fs::path& uni) {
    if (platform::is_within(record.uni, uni) && platform::is_within(uni, record.uni)) return {};
    return "the folder '" + platform::display(originals) + "' holds the originals of another uni folder, '" +
           platform::display(record.uni) + "'; choose another folder";
}

std::string record_problem(const fs::path& originals, const fs::path& uni) {
    try {
        const std::optional<RunRecordContents> record = read_record(originals);
        if (record) return other_uni_problem(*record, originals, uni);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The record held from its folder's handle: no name swapped for a link or another file
// after it was opened can take its lines.
struct RunRecord::File {
    explicit File(const fs::path& originals) : folder(originals) {}
    void open() {
        const platform::NativeString name(kRecordName, kRecordName + sizeof kRecordName - 1);
        std::optional<platform::HeldFile> held = platform::HeldFile::open(folder, name, false, false);
        if (!held) throw std::runtime_error("it is gone");
        out.emplace(std::move(*held));
    }
    // The record with its first line giving this version; `grown` says by how many bytes.
    void upgrade() {
        const platform::NativeString name(kRecordName, kRecordName + sizeof kRecordName - 1);
        platform::Bytes bytes;
        platform::FileStamp stamp;
        folder.read(name, bytes, stamp);
        const auto end = std::find(bytes.begin(), bytes.end(), static_cast<unsigned char>('\n'));
        if (end == bytes.end()) throw std::runtime_error("its first line is cut");
        const std::size_t first = static_cast<std::size_t>(end - bytes.begin());
        std::string upgraded = kFirstLine;
        upgraded.append(reinterpret_cast<const char*>(bytes.data()) + first,
                        bytes.size() - first);  // from the first line's end on
        grown = static_cast<std::int64_t>(kFirstLine.size()) - static_cast<std::int64_t>(first);
        folder.replace(name, upgraded.data(), upgraded.size(), platform::AsRead{stamp, &bytes}, nullptr);
    }
    platform::HeldFolder folder;
    std::optional<platform::HeldFile> out;
    std::int64_t grown = 0;
};

RunRecord::RunRecord(const fs::path& originals, const fs::path& uni, const std::string& started,
                     const RunRecordContents* earlier)
    : path_(record_path(originals)), uni_(uni) {
    if (earlier) {
        for (const auto& [name, time] : earlier->folder_times) folders_.insert(name);
    }
    const std::string run_line =
        "run\t" + escaped(started) + "\t" + escaped(platform::utf8_of(platform::real_folder(uni).native())) + "\n";
    try {
        file_ = std::make_unique<File>(originals);
        if (earlier) {
            // An earlier version's record takes this version's lines only under this
            // version's first line, so that the earlier Varnick refuses it as a newer one's
            // instead of misreading it: the whole record is made anew under it and renamed
            // over, through the folder held, so it is one or the other.
            if (earlier->version < kRecordVersion) file_->upgrade();
            file_->open();
            // A line cut short by a stop announced a change that never came: it goes, so
            // that the next line does not run on from it.
            if (earlier->last_line_cut) file_->out->cut(earlier->whole_lines + file_->grown);
            append(run_line.substr(0, run_line.size() - 1));
        } else {
            // Whole, flushed and its entry on disk before anything it announces.
            const std::string first = kFirstLine + "\n" + run_line;
            if (platform::path_kind(path_) != platform::PathKind::missing) {
                platform::replace_file(path_, first.data(), first.size());  // one only started
            } else if (!platform::create_new_file(path_, first.data(), first.size())) {
                throw std::runtime_error("a record appeared while this one was being made");
            }
            file_->open();
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot write the record of the run '" + platform::display(path_) + "': " + e.what());
    }
}

RunRecord::~RunRecord() {
    // A line left waiting (a look whose change never came) still tells the truth: written.
    if (pending_.empty() || !file_ || !file_->out) return;
    try {
        file_->out->append(pending_);
        file_->out->flush();
    } catch (...) {
        // A record that cannot be written now loses only that line; the copy keeps its own.
    }
}

void RunRecord::append(const std::string& line, bool flush) {
    // A line that waits for the next goes out with it, in one write.
    pending_ += line + "\n";
    if (!flush || held_) return;
    write_pending();
}

void RunRecord::release() {
    held_ = false;
    if (!pending_.empty()) write_pending();
}

void RunRecord::write_pending() {
    std::string lines;
    lines.swap(pending_);
    file_->out->append(lines);
    file_->out->flush();
}

void RunRecord::note_created(const fs::path& file) { append("created\t" + escaped(record_name(file, uni_))); }

void RunRecord::note_kept(const fs::path& file) { append("kept\t" + escaped(record_name(file, uni_))); }

void RunRecord::note_again(const fs::path& file) { append("again\t" + escaped(record_name(file, uni_))); }

void RunRecord::note_look(const fs::path& file, const platform::FileLook& look) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(look.mode & 0777));
    append(std::string("look\t") + mode + "\t" + std::to_string(static_cast<long long>(look.owner)) + "\t" +
           std::to_string(static_cast<long long>(look.group)) + "\t" +
           std::to_string(static_cast<long long>(look.accessed)) + "\t" +
           std::to_string(static_cast<long long>(look.modified)) + "\t" + escaped(record_name(file, uni_)),
           false);
}

void RunRecord::note_written(const fs::path& file, const Checksum& sum, std::string_view appended) {
    const std::string name = record_name(file, uni_);
    std::string line = "wrote\t" + hex32(sum.crc32) + "\t" + hex32(sum.adler32) + "\t" + std::to_string(sum.size) +
                       "\t" + escaped(name);
    if (!appended.empty()) line += "\t" + escaped(std::string(appended));
    append(line);
}

void RunRecord::note_folder(const fs::path& folder) {
    const std::string name = folder_name(folder, uni_);
    if (!folders_.insert(name).second) return;
    std::int64_t time = 0;
    if (!platform::folder_time(folder, time)) return;  // a time that cannot be read cannot be put back either
    append("folder\t" + std::to_string(static_cast<long long>(time)) + "\t" + escaped(name));
}

}  // namespace varnick
