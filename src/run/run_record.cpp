/*
 * Keeps the text record that lets runs be undone: a heading, then tab-separated lines for runs,
 * folder times, the log's origin and written checksums. RunRecord appends and flushes line by
 * line, while read_record turns the whole lines back into RunRecordContents. Since a restore acts
 * on the paths named here, the reader refuses names and lines outside what a run can write.
 * record_name gives an escaped name for a line, but path_of_name expects it unescaped, as
 * field_text returns it. A later run with the same originals passes the contents read earlier to
 * the RunRecord constructor.
 */
#include "run/run_record.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "platform/files.hpp"
#include "run/collection.hpp"

namespace varnick {
namespace {

constexpr char kFirstLine[] = "varnick run record 1";
constexpr char kHex[] = "0123456789abcdef";

// One field of a line: '%', tabs, line breaks and other control bytes as %XX.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // The unsigned value keeps bytes from 0x80 up, as in UTF-8 names, out of the control range
        // and the table index non-negative. A tab becomes %09 and a percent sign %25.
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
        // Both digits must lie inside the field: "%2" has size 2, so i + 2 < 2 fails and it is
        // refused, while "%25" gives 2 * 16 + 5 = 37, the percent sign.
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
    // Starting with one empty piece means the result is never empty, so read_line may look at f[0]
    // even for a blank line. Two separators in a row give an empty piece between them.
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
    // std::stoll would skip leading spaces and take a sign, so the first character is checked
    // here. Trailing text shows as used falling short of the size: "12x" gives 2 of 3 and is
    // refused.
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
    // Compared first because record_name throws when nothing lies below the uni folder; a mere
    // trailing separator gives an empty name instead, which also means the folder itself.
    if (folder.native() == uni.native()) return kUniItself;
    const std::string name = record_name(folder, uni);
    return name.empty() ? kUniItself : name;
}

[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error(why); }

// A field as we write it: unescaped, then escaped again, it must come back the same.
std::string field_text(const std::string& field) {
    std::string text = unescaped(field);
    // "%41" decodes to "A", which escaped leaves as "A", so it is refused. This leaves one
    // spelling for each name.
    if (escaped(text) != field) refuse("a name in the record is escaped as no run escapes it");
    return text;
}

bool has_control(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

bool ends_with(const std::string& text, const std::string& suffix, bool any_case) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[text.size() - suffix.size() + i];
        if (any_case ? std::tolower(static_cast<unsigned char>(c)) != suffix[i] : c != suffix[i]) return false;
    }
    return true;
}

// The parts of a name below the uni folder, each one a run can have met: not empty, not
// hidden (a run passes hidden entries by), no `..`, no control character.
std::vector<std::string> name_parts(const std::string& name) {
    const std::vector<std::string> parts = split(name, '/');
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") refuse("the record names a file outside the uni folder");
        if (part[0] == '.') refuse("the record names a hidden file, which no run changes");
        if (has_control(part)) refuse("the record names a file with a control character");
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
    // Four folder levels and the file name make five parts: "a/b/c/d/k.png" passes, one folder
    // more does not.
    if (parts.size() > static_cast<std::size_t>(kMaxDepth) + 1)
        refuse("the record names a file deeper than a run looks");
    if (!ends_with(name, ".png", true) && !ends_with(name, ".txt", false)) {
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

void read_run(const std::vector<std::string>& f, RunRecordContents& record) {
    const std::string started = field_text(f[1]);
    const std::string uni_text = field_text(f[2]);
    if (has_control(started)) refuse("a run line holds a control character");
    const fs::path uni(platform::native_of_utf8(uni_text));
    if (!uni.is_absolute()) refuse("the uni folder it names is not a full path");
    // The first run sets the folder for the whole record, and later runs must spell it the same
    // way, since names are stored relative to it alone.
    if (record.runs.empty()) {
        record.uni = uni;
    } else if (uni.native() != record.uni.native()) {
        refuse("it names a second uni folder");
    }
    record.runs.push_back(started);
}

void read_line(const std::vector<std::string>& f, RunRecordContents& record,
               std::map<std::string, std::size_t>& index) {
    // Finds the entry for a name or adds one at the end, so files keep the order in which the
    // record first mentions them. A new entry starts as not created, which a restore treats as
    // replaced.
    const auto file = [&](const std::string& name) -> RecordedFile& {
        auto [at, added] = index.emplace(name, record.files.size());
        if (added) record.files.push_back(RecordedFile{name, false, {}});
        return record.files[at->second];
    };
    if (f[0] == "run" && f.size() == 3) return read_run(f, record);
    if (record.runs.empty()) refuse("a line comes before the first run");
    if (f[0] == "folder" && f.size() == 3) {
        record.folder_times.emplace(folder_name_of(f[2]), static_cast<std::int64_t>(number(f[1], 10, true)));
    } else if ((f[0] == "created" || f[0] == "kept") && f.size() == 2) {
        const std::string name = file_name(f[1]);
        if (name != kLogName) refuse("only log.txt can be made by a run");
        // Looked up before file() is called, because that call adds the name and would make it
        // known.
        const bool known = index.count(name) != 0;
        RecordedFile& log = file(name);
        // Made again after a restore removed it; kept once the user made one of their own.
        if (f[0] == "created" && known && !log.created) refuse("log.txt is recorded as made after its original");
        if (f[0] == "kept" && !log.created) refuse("an original of log.txt is recorded for a file no run made");
        log.created = f[0] == "created";
    } else if (f[0] == "wrote" && f.size() == 5) {
        Checksum sum;
        sum.crc32 = static_cast<std::uint32_t>(number(f[1], 16));
        sum.adler32 = static_cast<std::uint32_t>(number(f[2], 16));
        sum.size = static_cast<std::uint64_t>(number(f[3], 10));
        // Sums pile up instead of replacing one another, so a restore can recognise the result of
        // an earlier write too. For a replaced file this line alone makes the entry.
        file(file_name(f[4])).written.push_back(sum);
    } else {
        refuse("a line of the record is garbled");
    }
}

}  // namespace

Checksum Checksum::of(const void* data, std::size_t size) { return Checksum{}.then(data, size); }

// Continues the running sums, so of(a).then(b) equals the sum of a followed by b; the sum after an
// append needs only the added bytes.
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
    // A text comparison without looking at the disk, so both paths must be spelled alike. The
    // folder itself is refused too, having nothing below it.
    if (whole.compare(0, base.size(), base) != 0 || whole.size() <= base.size()) {
        throw std::runtime_error("'" + platform::display(file) + "' is not below the uni folder");
    }
    // With uni "/u" and file "/u/a/k.png", start moves from 2 to 3 and "a/k.png" remains.
    std::size_t start = base.size();
    while (start < whole.size() && (whole[start] == platform::kSeparator || whole[start] == '/')) ++start;
    platform::NativeString below = whole.substr(start);
    for (auto& c : below) {
        if (c == platform::kSeparator) c = '/';
    }
    return escaped(platform::utf8_of(below));
}

fs::path path_of_name(const fs::path& folder, const std::string& name) {
    if (name == kUniItself) return folder;
    platform::NativeString below;
    std::string part;
    // Checks and adds one part; it runs at each slash and once more after the loop for the last
    // part, so an empty name or a trailing slash throws.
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

std::optional<fs::path> link_below(const fs::path& folder, const std::string& name) {
    // Tests each leading piece from the outside in: for "a/b/k.png" that is "a", "a/b" and the
    // whole name. The last round has end at npos, where substr takes everything. The folder given
    // is not itself tested unless the name is ".".
    for (std::size_t end = 0; end != std::string::npos;) {
        end = name.find('/', end + 1);
        fs::path at = path_of_name(folder, name.substr(0, end));
        if (platform::is_link(at)) return at;
    }
    return std::nullopt;
}

std::optional<RunRecordContents> read_record(const fs::path& originals) {
    const fs::path path = record_path(originals);
    const auto cannot = [&](const std::string& why) {
        return std::runtime_error("cannot read the record '" + platform::display(path) + "': " + why);
    };
    if (platform::is_link(path)) throw cannot("it is a link, which a run never makes");
    if (platform::path_kind(path) == platform::PathKind::missing) return std::nullopt;
    const platform::Bytes bytes = platform::read_file(path);
    const std::string text(bytes.begin(), bytes.end());
    RunRecordContents record;
    std::map<std::string, std::size_t> index;
    std::size_t at = 0;
    std::size_t line_number = 1;
    try {
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++line_number) {
            const std::string line = text.substr(at, end - at);
            if (line_number == 1) {
                if (line != kFirstLine) refuse("it is not a record of Varnick's runs");
                continue;
            }
            try {
                read_line(split(line, '\t'), record, index);
            } catch (const std::exception& e) {
                refuse("line " + std::to_string(line_number) + ": " + e.what());
            }
        }
        if (line_number == 1) refuse("it is not a record of Varnick's runs");
        if (record.runs.empty()) refuse("it records no run");
    } catch (const std::exception& e) {
        throw cannot(e.what());
    }
    // After the loop, at is the offset behind the last line break. With 100 bytes and the last
    // break at offset 79 it is 80, and the 20 bytes after it count as a cut line.
    record.whole_lines = at;
    record.last_line_cut = at != text.size();
    return record;
}

std::string record_problem(const fs::path& originals, const fs::path& uni) {
    try {
        const std::optional<RunRecordContents> record = read_record(originals);
        if (record && !(platform::is_within(record->uni, uni) && platform::is_within(uni, record->uni))) {
            return "the folder '" + platform::display(originals) + "' holds the originals of another uni folder, '" +
                   platform::display(record->uni) + "'; choose another folder";
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

struct RunRecord::File {
    explicit File(const fs::path& path) : out(path, false) {}
    platform::AppendFile out;
};

RunRecord::RunRecord(const fs::path& originals, const fs::path& uni, const std::string& started,
                     const RunRecordContents* earlier)
    : path_(record_path(originals)), uni_(uni) {
    // Folders timed by earlier runs count as noted, so their times from before the first change
    // are not followed by later ones.
    if (earlier) {
        for (const auto& [name, time] : earlier->folder_times) folders_.insert(name);
    }
    try {
        // A line cut short by a stop announced a change that never came: it goes, so that
        // the next line does not run on from it.
        if (earlier && earlier->last_line_cut) {
            platform::cut_file(path_, earlier->whole_lines);
        }
        file_ = std::make_unique<File>(path_);
        if (!earlier) append(kFirstLine);
        append("run\t" + escaped(started) + "\t" + escaped(platform::utf8_of(uni.native())));
        // The record's own entry is on disk before anything it announces.
        if (!earlier) platform::sync_folder(originals);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot write the record of the run '" + platform::display(path_) + "': " + e.what());
    }
}

// Defaulted here because File is complete only in this file, and deleting file_ needs it complete.
RunRecord::~RunRecord() = default;

void RunRecord::append(const std::string& line) {
    // The break goes out in the same write as the text, since read_record takes a line without one
    // as cut. Flushing before returning lets the caller make its change with the line already
    // handed on.
    file_->out.write(line + "\n");
    file_->out.flush();
}

void RunRecord::note_created(const fs::path& file) {
    const std::string name = record_name(file, uni_);
    append("created\t" + name);
}

void RunRecord::note_kept(const fs::path& file) { append("kept\t" + record_name(file, uni_)); }

void RunRecord::note_written(const fs::path& file, const Checksum& sum) {
    const std::string name = record_name(file, uni_);
    // The order of fields must match read_line, which takes both sums as hexadecimal and the size
    // as decimal.
    append("wrote\t" + hex32(sum.crc32) + "\t" + hex32(sum.adler32) + "\t" + std::to_string(sum.size) + "\t" + name);
}

void RunRecord::note_folder(const fs::path& folder) {
    const std::string name = folder_name(folder, uni_);
    // Only the first call for a folder goes on, so it must come before the run's first change
    // there. The name is entered even when the time then cannot be read, and such a folder is not
    // tried again.
    if (!folders_.insert(name).second) return;
    std::int64_t time = 0;
    if (!platform::folder_time(folder, time)) return;  // a time that cannot be read cannot be put back either
    append("folder\t" + std::to_string(static_cast<long long>(time)) + "\t" + name);
}

}  // namespace varnick
