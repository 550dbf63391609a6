// Benchmark of batch runs. Prints figures; asserts nothing.
//   batch-bench [KITS [ROUNDS [--only-yardstick]]]     (default 200 kits, 5 rounds)
//   [VARNICK_BENCH_EARLIER=OTHER/varnick-batch] batch-bench KITS ROUNDS --scaling
//                                      runs on 1, 2, 4, 8 and all usable CPUs side by side
//                                      with the yardstick and the durable floor (and the
//                                      earlier build's first runs)
//   VARNICK_BENCH_EARLIER=OTHER/varnick-batch batch-bench KITS ROUNDS [--only-earlier]
//                                      also (or only) against an earlier build
// Generates a uni folder of KITS PES6 kits, then measures varnick-batch side by side with
// the yardstick (bench/yardstick.cpp), then over a fresh copy of it the same run with each speed-up turned off and with
// the image library's PNG reader and writer in place of ours, the program's start-up, a second run over the converted
// folder, where one kit's time goes, and the PNG writers and readers side by side.
#include <fcntl.h>
#include <sched.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <tuple>

#include "codecs/image_library.hpp"
#include "kit/kit_texture.hpp"
#include "kit_factory.hpp"
#include "platform/cpus.hpp"
#include "platform/files.hpp"
#include "png/inflaters.hpp"
#include "png/reader.hpp"
#include "png/writer.hpp"
#include "run/batch_run.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double wall = 0, cpu = 0, peak_mb = 0;
    long minor_faults = 0;
    int status = 0;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double cpu_seconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `body` in a child process so that its peak memory and CPU time are its own.
Figures measure(const std::function<int()>& body) {
    const auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Figures f;
    f.wall = seconds(Clock::now() - start);
    f.cpu = cpu_seconds(usage);
    f.peak_mb = usage.ru_maxrss / 1024.0;
    f.minor_faults = usage.ru_minflt;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

double folder_bytes(const fs::path& folder) {
    double total = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) total += static_cast<double>(e.file_size());
    }
    return total;
}

void fresh_copy(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
    // Let the copy's dirty pages reach the disk, so no run pays for another's writes.
    sync();
}

void print(const char* what, const Figures& f, int kits, double plain_wall) {
    std::printf("%-44s %7.2f s  %6.1f kits/s  CPU %6.2f s (%5.1f ms/kit)  peak %6.1f MB  %5.2f of plain%s\n", what,
                f.wall, kits / f.wall, f.cpu, 1000 * f.cpu / kits, f.peak_mb,
                plain_wall > 0 ? f.wall / plain_wall : 1.0, f.status == 0 ? "" : "  (FAILED)");
}

Figures run_variant(const fs::path& uni, const varnick::BatchTuning& tuning) {
    return measure([&] {
        varnick::BatchRequest request;
        request.folder_selected = uni;
        request.tuning = tuning;
        return varnick::run_batch(request).status == varnick::BatchStatus::completed ? 0 : 1;
    });
}

// Converted sheets of one kind of kit, on the template.
std::vector<cv::Mat> converted_sheets(std::size_t count, const std::function<cv::Mat(unsigned)>& kit) {
    std::vector<cv::Mat> sheets;
    for (std::size_t i = 0; i < count; ++i) {
        cv::Mat sheet =
            varnick::decode_template(varnick::platform::read_file(varnick::kTemplateName), varnick::kTemplateName);
        varnick::paste_pieces(kit(static_cast<unsigned>(i)), sheet);
        sheets.push_back(sheet);
    }
    return sheets;
}

// The image data of a PNG: its IDAT chunks' bodies joined, a zlib stream.
std::vector<unsigned char> image_data(const std::vector<unsigned char>& png) {
    std::vector<unsigned char> stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = varnick::factory::get_png_u32(&png[at]);
        if (std::equal(png.begin() + long(at) + 4, png.begin() + long(at) + 8, "IDAT")) {
            stream.insert(stream.end(), png.begin() + long(at) + 8, png.begin() + long(at + 8 + length));
        }
        at += 12 + length;
    }
    return stream;
}

// The rows exactly as our writer filters them before compressing: its level-0 stream
// inflated again.
std::vector<unsigned char> filtered_rows(const cv::Mat& sheet, varnick::PngFilter filter) {
    std::vector<unsigned char> png;
    varnick::PngWriter(0, filter).encode(sheet, png);
    const std::vector<unsigned char> stream = image_data(png);
    std::vector<unsigned char> rows((1 + 4 * std::size_t(sheet.cols)) * std::size_t(sheet.rows));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    libdeflate_zlib_decompress(d, stream.data(), stream.size(), rows.data(), rows.size(), nullptr);
    libdeflate_free_decompressor(d);
    return rows;
}

// One deflate candidate: compresses `rows` into `out` as a zlib stream; its size.
using Deflate = std::function<std::size_t(std::vector<unsigned char>& rows, std::vector<unsigned char>& out)>;

Deflate libdeflate_at(int level) {
    std::shared_ptr<libdeflate_compressor> c(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    return [c](std::vector<unsigned char>& rows, std::vector<unsigned char>& out) {
        return libdeflate_zlib_compress(c.get(), rows.data(), rows.size(), out.data(), out.size());
    };
}

Deflate igzip_at(int level) {
    const std::size_t sizes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                 ISAL_DEF_LVL3_DEFAULT};
    auto buffer = std::make_shared<std::vector<unsigned char>>(sizes[level]);
    auto stream = std::make_shared<isal_zstream>();
    return [=](std::vector<unsigned char>& rows, std::vector<unsigned char>& out) -> std::size_t {
        isal_deflate_stateless_init(stream.get());
        stream->level = static_cast<std::uint32_t>(level);
        stream->level_buf = buffer->empty() ? nullptr : buffer->data();
        stream->level_buf_size = static_cast<std::uint32_t>(buffer->size());
        stream->gzip_flag = IGZIP_ZLIB;
        stream->end_of_stream = 1;
        stream->next_in = rows.data();
        stream->avail_in = static_cast<std::uint32_t>(rows.size());
        stream->next_out = out.data();
        stream->avail_out = static_cast<std::uint32_t>(out.size());
        return isal_deflate_stateless(stream.get()) == COMP_OK ? stream->total_out : 0;
    };
}

// Our writer's choices side by side on three kinds of converted kits (with grain, smooth,
// PNG-8 with dithering): the whole encode of the image library's writer and of ours, and the
// compression step alone of each candidate (library, level, filter) on the same filtered rows.
// Sizes are against the image library's files of the same sheets.
void print_writers(std::size_t count) {
    const std::pair<const char*, std::function<cv::Mat(unsigned)>> kinds[] = {
        {"with grain", [](unsigned i) { return varnick::factory::make_kit(i); }},
        {"smooth", [](unsigned i) { return varnick::factory::make_kit(i, false); }},
        {"PNG-8, dithered",
         [](unsigned i) { return cv::imdecode(varnick::factory::palette_png_kit(i), cv::IMREAD_UNCHANGED); }}};
    for (const auto& [kind, kit] : kinds) {
        const std::vector<cv::Mat> sheets = converted_sheets(count, kit);
        auto per_sheet = [&](const std::function<std::size_t(const cv::Mat&, std::size_t)>& encode) {
            double bytes = 0;
            const auto t0 = Clock::now();
            for (std::size_t i = 0; i < sheets.size(); ++i) bytes += double(encode(sheets[i], i));
            const double n = double(sheets.size());
            return std::make_pair(1000 * seconds(Clock::now() - t0) / n, bytes / n);
        };
        std::vector<unsigned char> png;
        const auto [library_ms, library_bytes] = per_sheet([&](const cv::Mat& sheet, std::size_t) {
            cv::imencode(".png", sheet, png);
            return png.size();
        });
        varnick::PngWriter writer;
        const auto [ours_ms, ours_bytes] = per_sheet([&](const cv::Mat& sheet, std::size_t) {
            writer.encode(sheet, png);
            return png.size();
        });
        std::printf("\nPNG writers on %zu converted sheets, kits %s:\n", sheets.size(), kind);
        std::printf("  %-38s %6.2f ms/sheet         %8.0f bytes/sheet\n", "image library (libpng, zlib)", library_ms,
                    library_bytes);
        std::printf("  %-38s %6.2f ms/sheet (%.2f)  %8.0f bytes/sheet (%.2f)\n", "ours (igzip level 1, up)", ours_ms,
                    ours_ms / library_ms, ours_bytes, ours_bytes / library_bytes);
        std::printf("  the compression step alone:\n");
        const std::tuple<const char*, varnick::PngFilter, Deflate> candidates[] = {
            {"libdeflate level 1, up", varnick::PngFilter::up, libdeflate_at(1)},
            {"libdeflate level 2, up", varnick::PngFilter::up, libdeflate_at(2)},
            {"igzip level 0, up", varnick::PngFilter::up, igzip_at(0)},
            {"igzip level 1, up (ours)", varnick::PngFilter::up, igzip_at(1)},
            {"igzip level 2, up", varnick::PngFilter::up, igzip_at(2)},
            {"igzip level 3, up", varnick::PngFilter::up, igzip_at(3)},
            {"igzip level 1, sub", varnick::PngFilter::sub, igzip_at(1)},
            {"igzip level 1, none", varnick::PngFilter::none, igzip_at(1)},
        };
        for (const auto& [name, filter, deflate] : candidates) {
            std::vector<std::vector<unsigned char>> rows;
            for (const cv::Mat& sheet : sheets) rows.push_back(filtered_rows(sheet, filter));
            std::vector<unsigned char> out(rows[0].size() + rows[0].size() / 8 + 1024);
            const auto [ms, bytes] =
                per_sheet([&, &deflate = deflate](const cv::Mat&, std::size_t i) { return deflate(rows[i], out); });
            std::printf("    %-36s %6.2f ms/sheet          %8.0f bytes/sheet (%.2f)\n", name, ms, bytes,
                        bytes / library_bytes);
        }
    }
}

// Reading's two deflate jobs on kits: inflating the image data with each of our reader's
// inflaters and with the one it picks for the kit, and the chunks' CRC-32 with libdeflate
// and ISA-L.
void print_inflate_and_crc(const std::vector<std::vector<unsigned char>>& kits) {
    std::vector<std::vector<unsigned char>> streams;
    for (const auto& png : kits) streams.push_back(image_data(png));
    std::vector<unsigned char> rows(512 * (1 + 4 * 512));
    auto time_each = [&](const std::function<bool(const std::vector<unsigned char>&)>& job,
                         const std::vector<std::vector<unsigned char>>& inputs) {
        bool ok = true;
        const auto t0 = Clock::now();
        for (int round = 0; round < 5; ++round) {
            for (const auto& input : inputs) ok = job(input) && ok;
        }
        return std::make_pair(1000 * seconds(Clock::now() - t0) / (5.0 * double(inputs.size())), ok);
    };
    varnick::Inflaters inflaters;
    using Decoder =
        varnick::png_bytes::Refusal (varnick::Inflaters::*)(const varnick::StreamParts&, unsigned char*, std::size_t);
    auto inflating = [&](Decoder decoder) {
        return time_each(
            [&](const std::vector<unsigned char>& s) {
                const varnick::StreamParts parts = {{s.data(), s.size()}};
                return (inflaters.*decoder)(parts, rows.data(), rows.size()) == varnick::png_bytes::Refusal::none;
            },
            streams);
    };
    const auto [libdeflate_ms, libdeflate_ok] = inflating(&varnick::Inflaters::with_libdeflate);
    const auto [isal_ms, isal_ok] = inflating(&varnick::Inflaters::with_isal);
    const auto [picked_ms, picked_ok] = inflating(&varnick::Inflaters::inflate);
    std::printf(
        "  inflating a kit's image data: libdeflate %.2f ms, ISA-L %.2f ms (%.2f), the reader's pick %.2f ms "
        "(%.2f)%s\n",
        libdeflate_ms, isal_ms, isal_ms / libdeflate_ms, picked_ms, picked_ms / libdeflate_ms,
        libdeflate_ok && isal_ok && picked_ok ? "" : " (A STREAM WAS REFUSED)");
    std::uint32_t a = 0, b = 0;
    const auto [crc_libdeflate_ms, ok1] = time_each(
        [&](const std::vector<unsigned char>& png) { return (a ^= libdeflate_crc32(0, png.data(), png.size())), true; },
        kits);
    const auto [crc_isal_ms, ok2] = time_each(
        [&](const std::vector<unsigned char>& png) {
            return (b ^= crc32_gzip_refl(0, const_cast<unsigned char*>(png.data()), png.size())), true;
        },
        kits);
    std::printf("  CRC-32 over a whole kit file: libdeflate %.3f ms, ISA-L %.3f ms (%.2f)%s\n", crc_libdeflate_ms,
                crc_isal_ms, crc_isal_ms / crc_libdeflate_ms, a == b && ok1 && ok2 ? "" : " (THE SUMS DIFFER)");
}

// The shared objects the dynamic loader starts for one run of `command` (glibc's
// LD_DEBUG=files, written to files under `dir`).
int shared_objects(const fs::path& dir, const std::string& command) {
    const fs::path prefix = dir / "loader";
    std::system(("LD_DEBUG=files LD_DEBUG_OUTPUT='" + prefix.string() + "' " + command + " > /dev/null 2>&1").c_str());
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("loader.", 0) != 0) continue;
        const auto bytes = varnick::platform::read_file(entry.path());
        const std::string text(bytes.begin(), bytes.end());
        for (std::size_t at = 0; (at = text.find("calling init: ", at)) != std::string::npos; ++at) ++count;
        fs::remove(entry.path());
    }
    return count;
}

// Starting the program: the time to the first kit (a run of one ordinary kit, and of one kit
// the image library decodes, which loads its codec module), and the shared objects loaded.
void print_startup(const fs::path& dir, const std::string& cli) {
    const fs::path one = dir / "one", deep = dir / "deep";
    fs::create_directories(one);
    fs::create_directories(deep);
    cv::Mat sixteen;
    varnick::factory::make_kit(3, false).convertTo(sixteen, CV_16U, 257.0);
    auto fresh_kits = [&] {
        varnick::factory::write_png(one / "kit.png", varnick::factory::make_kit(3, false));
        varnick::factory::write_png(deep / "kit.png", sixteen);
    };
    Figures ordinary_kit{}, deep_kit{};
    for (int round = 0; round < 5; ++round) {  // the best of five: a start is short
        fresh_kits();
        const Figures a = measure([&] { return std::system(("'" + cli + "' one > /dev/null").c_str()) == 0 ? 0 : 1; });
        const Figures b = measure([&] { return std::system(("'" + cli + "' deep > /dev/null").c_str()) == 0 ? 0 : 1; });
        if (round == 0 || a.wall < ordinary_kit.wall) ordinary_kit = a;
        if (round == 0 || b.wall < deep_kit.wall) deep_kit = b;
    }
    std::printf(
        "  start to the end of one ordinary kit: wall %.3f s, CPU %.3f s; of one 16-bit kit (codec module "
        "loaded): wall %.3f s, CPU %.3f s\n",
        ordinary_kit.wall, ordinary_kit.cpu, deep_kit.wall, deep_kit.cpu);
    fresh_kits();
    const int empty_objects = shared_objects(dir, "'" + cli + "' '" + (dir / "empty").string() + "'");
    const int plain_objects = shared_objects(dir, "'" + cli + "' '" + one.string() + "'");
    const int deep_objects = shared_objects(dir, "'" + cli + "' '" + deep.string() + "'");
    std::printf("  shared objects loaded: %d by an empty run, %d by a run of plain kits, %d with the codec module\n",
                empty_objects, plain_objects, deep_objects);
}

// Holds the calling process to the first `cpus` of the CPUs it may use (0: all of them),
// as taskset does.
void hold_to_cpus(unsigned cpus) {
    if (cpus == 0) return;
    cpu_set_t may{}, held{};
    if (sched_getaffinity(0, sizeof may, &may) != 0) return;
    CPU_ZERO(&held);
    for (unsigned cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &may)) CPU_SET(cpu, &held), ++taken;
    }
    (void)sched_setaffinity(0, sizeof held, &held);
}

// `program` started as a user starts it, with `args`, in the working folder, on the first
// `cpus` usable CPUs (0: all); its output goes nowhere.
Figures run_program(const std::string& program, const std::vector<std::string>& args, unsigned cpus = 0) {
    return measure([&] {
        hold_to_cpus(cpus);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, 1) < 0 || dup2(quiet, 2) < 0) return 125;
        execv(program.c_str(), argv.data());
        return 127;
    });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// varnick-batch against the yardstick (the conversion with the image library alone, one
// kit at a time), both started as users start them, in turns on fresh copies of the same
// folder: a first run, then a second run over the converted folder; medians of `rounds`.
// Ratios are taken within this one measurement only.
void print_against_yardstick(const fs::path& dir, int kits, const std::string& cli, int rounds) {
    const fs::path uni = dir / "uni";
    struct Side {
        const char* name;
        std::string program;
        std::vector<double> first, again, faults;
        double bytes = 0;
    };
    Side sides[] = {{"yardstick (image library alone, 1 kit at a time)", VARNICK_YARDSTICK_EXE, {}, {}, {}},
                    {"varnick-batch", cli, {}, {}, {}}};
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            Side& side = sides[(round + turn) % 2];  // who goes first alternates
            fresh_copy(dir / "original", uni);
            const Figures first = run_program(side.program, {"uni"});
            side.bytes = folder_bytes(uni);
            const Figures again = run_program(side.program, {"uni"});
            if (first.status != 0 || again.status != 0) std::printf("  (%s FAILED)\n", side.name);
            side.first.push_back(first.wall);
            side.again.push_back(again.wall);
            side.faults.push_back(static_cast<double>(first.minor_faults));
        }
    }
    // Faults that grow with the kits: the same run over a quarter of them, against the whole.
    fresh_copy(dir / "quarter", uni);
    const Figures quarter = run_program(cli, {"uni"});
    const Side& y = sides[0];
    const Side& v = sides[1];
    std::printf("Side by side, %d rounds in turns on fresh copies, medians:\n", rounds);
    for (const Side& side : sides) {
        std::printf("  %-50s first run %6.2f s   again over the converted folder %6.2f s   %7.1f KB a kit\n", side.name,
                    median(side.first), median(side.again), side.bytes / kits / 1024);
    }
    const double faults = median(v.faults);
    std::printf(
        "  varnick-batch against the yardstick: first run %.3fx, again %.3fx, converted folder %.3fx the bytes\n",
        median(v.first) / median(y.first), median(v.again) / median(y.again), v.bytes / y.bytes);
    // Each round's two first runs come one right after the other: their ratio moves less
    // with the machine's speed than the medians do.
    std::vector<double> per_round;
    for (int round = 0; round < rounds; ++round) per_round.push_back(v.first[round] / y.first[round]);
    std::printf("  first run, each round's ratio: lowest %.3fx, median %.3fx, highest %.3fx\n",
                *std::min_element(per_round.begin(), per_round.end()), median(per_round),
                *std::max_element(per_round.begin(), per_round.end()));
    std::printf(
        "  varnick-batch minor page faults: %.0f in all, %.1f a kit; %.1f a kit beyond a run over %d kits (%ld)\n\n",
        faults, faults / kits, (faults - static_cast<double>(quarter.minor_faults)) / (kits - kits / 4), kits / 4,
        quarter.minor_faults);
}

// varnick-batch against an earlier build of it (VARNICK_BENCH_EARLIER names that build's
// varnick-batch), in turns on fresh copies of the same folder: first runs, plain and with
// every original kept (--backup); medians of `rounds`, and their ratios.
void print_against_earlier(const fs::path& dir, int kits, const std::string& cli, const std::string& earlier,
                           int rounds) {
    const fs::path uni = dir / "uni";
    struct Side {
        const char* name;
        std::string program;
        std::vector<double> plain, kept;
    };
    Side sides[] = {{"earlier varnick-batch", earlier, {}, {}}, {"this varnick-batch", cli, {}, {}}};
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            Side& side = sides[(round + turn) % 2];  // who goes first alternates
            fresh_copy(dir / "original", uni);
            const Figures plain = run_program(side.program, {"uni"});
            fresh_copy(dir / "original", uni);
            fs::remove_all(dir / "originals");
            const Figures kept = run_program(side.program, {"--backup", "originals", "uni"});
            if (plain.status != 0 || kept.status != 0) std::printf("  (%s FAILED)\n", side.name);
            side.plain.push_back(plain.wall);
            side.kept.push_back(kept.wall);
        }
    }
    std::printf("Against an earlier build, %d kits, %d rounds in turns on fresh copies, medians:\n", kits, rounds);
    for (const Side& side : sides) {
        std::printf("  %-24s first run %6.3f s   with --backup %6.3f s\n", side.name, median(side.plain),
                    median(side.kept));
    }
    std::printf("  this build against the earlier: first run %.3fx, with --backup %.3fx\n\n",
                median(sides[1].plain) / median(sides[0].plain), median(sides[1].kept) / median(sides[0].kept));
}

// The durable floor of a first run: from `threads` threads, each kit of `uni` read, its
// image data inflated (ISA-L), a sheet's worth of rows (twice the kit's) deflated with
// igzip at level 1, written beside the kit, flushed and renamed over it. No PNG is parsed
// or checked, no piece cut: what any converter that keeps every file whole pays at least.
int durable_floor(const fs::path& uni, unsigned threads) {
    std::vector<fs::path> kits;
    for (const auto& e : fs::recursive_directory_iterator(uni)) {
        if (e.is_regular_file() && e.path().extension() == ".png") kits.push_back(e.path());
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        Deflate deflate = igzip_at(1);
        std::vector<unsigned char> rows, doubled, out;
        for (std::size_t i = next++; i < kits.size(); i = next++) {
            const varnick::platform::Bytes bytes = varnick::platform::read_file(kits[i]);
            const std::vector<unsigned char> png(bytes.begin(), bytes.end());
            const std::vector<unsigned char> stream = image_data(png);
            rows.resize(512 * (1 + 4 * 512));
            inflate_state state;
            isal_inflate_init(&state);
            state.crc_flag = ISAL_ZLIB;
            state.next_in = const_cast<unsigned char*>(stream.data());
            state.avail_in = static_cast<std::uint32_t>(stream.size());
            state.next_out = rows.data();
            state.avail_out = static_cast<std::uint32_t>(rows.size());
            if (isal_inflate_stateless(&state) != ISAL_DECOMP_OK) failed = true;
            doubled.assign(rows.begin(), rows.end());
            doubled.insert(doubled.end(), rows.begin(), rows.end());
            out.resize(doubled.size() + doubled.size() / 2 + 1024);
            out.resize(deflate(doubled, out));
            const fs::path temp = kits[i].parent_path() / ("." + kits[i].filename().string() + ".floor");
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) || ::fsync(fd) != 0 ||
                ::close(fd) != 0 || ::rename(temp.c_str(), kits[i].c_str()) != 0) {
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return failed ? 1 : 0;
}

// varnick-batch on 1, 2, 4, 8 and all usable CPUs: first runs plain and with every original
// kept (--backup), a second run over the converted folder, and the durable floor on as many
// threads, in turns on fresh copies; the yardstick (one kit at a time) once a round. Medians
// of `rounds`; every ratio is taken within this one run.
// With `earlier` (an earlier build's varnick-batch), its first runs plain and with --backup
// beside them.
void print_scaling(const fs::path& dir, int kits, const std::string& cli, int rounds, const std::string& earlier) {
    const fs::path uni = dir / "uni";
    std::vector<unsigned> counts;
    const unsigned usable = varnick::platform::usable_cpus();
    for (unsigned n : {1u, 2u, 4u, 8u, usable}) {
        if (n <= usable && std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
    }
    struct Row {
        std::vector<double> plain, kept, again, floor, plain_mb, kept_mb, earlier_plain, earlier_kept;
    };
    std::map<unsigned, Row> rows;
    std::vector<double> yard_first, yard_again;
    for (int round = 0; round < rounds; ++round) {
        fresh_copy(dir / "original", uni);
        const Figures yf = run_program(VARNICK_YARDSTICK_EXE, {"uni"});
        const Figures ya = run_program(VARNICK_YARDSTICK_EXE, {"uni"});
        yard_first.push_back(yf.wall);
        yard_again.push_back(ya.wall);
        for (unsigned n : counts) {
            Row& row = rows[n];
            fresh_copy(dir / "original", uni);
            const Figures plain = run_program(cli, {"uni"}, n);
            const Figures again = run_program(cli, {"uni"}, n);
            fresh_copy(dir / "original", uni);
            fs::remove_all(dir / "originals");
            const Figures kept = run_program(cli, {"--backup", "originals", "uni"}, n);
            fresh_copy(dir / "original", uni);
            const Figures floor = measure([&] {
                hold_to_cpus(n);
                return durable_floor(uni, n);
            });
            if (plain.status != 0 || again.status != 0 || kept.status != 0 || floor.status != 0) {
                std::printf("  (a run on %u CPUs FAILED)\n", n);
            }
            row.plain.push_back(plain.wall);
            row.again.push_back(again.wall);
            row.kept.push_back(kept.wall);
            row.floor.push_back(floor.wall);
            row.plain_mb.push_back(plain.peak_mb);
            row.kept_mb.push_back(kept.peak_mb);
            if (earlier.empty()) continue;
            fresh_copy(dir / "original", uni);
            row.earlier_plain.push_back(run_program(earlier, {"uni"}, n).wall);
            fresh_copy(dir / "original", uni);
            fs::remove_all(dir / "originals");
            row.earlier_kept.push_back(run_program(earlier, {"--backup", "originals", "uni"}, n).wall);
        }
    }
    const double one_cpu = median(rows[counts.front()].plain);
    std::printf("Scaling, %d kits, %d rounds, medians (wall seconds); yardstick: first run %.3f s, again %.3f s\n",
                kits, rounds, median(yard_first), median(yard_again));
    std::printf("  %4s %8s %8s %8s %8s   %8s %8s %8s %8s %8s   %7s %7s\n", "CPUs", "first", "backup", "again",
                "floor", "speed-up", "bk/first", "fst/flr", "fst/yard", "agn/yard", "MB", "MB bk");
    for (unsigned n : counts) {
        const Row& r = rows[n];
        const double plain = median(r.plain), kept = median(r.kept), again = median(r.again), floor = median(r.floor);
        std::printf("  %4u %8.3f %8.3f %8.3f %8.3f   %7.2fx %7.3fx %7.3fx %7.3fx %7.3fx   %7.1f %7.1f\n", n, plain,
                    kept, again, floor, one_cpu / plain, kept / plain, plain / floor, plain / median(yard_first),
                    again / median(yard_again), median(r.plain_mb), median(r.kept_mb));
    }
    if (!earlier.empty()) {
        std::printf("  against the earlier build (%s):\n  %4s %8s %8s %8s %8s   %8s %8s %8s\n", earlier.c_str(), "CPUs",
                    "first", "backup", "earlier", "backup", "first", "backup", "speed-up");
        const double earlier_one = median(rows[counts.front()].earlier_plain);
        for (unsigned n : counts) {
            const Row& r = rows[n];
            const double plain = median(r.plain), kept = median(r.kept);
            const double ep = median(r.earlier_plain), ek = median(r.earlier_kept);
            std::printf("  %4u %8.3f %8.3f %8.3f %8.3f   %7.3fx %7.3fx %7.2fx\n", n, plain, kept, ep, ek, plain / ep,
                        kept / ek, earlier_one / ep);
        }
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int kits = argc > 1 ? std::atoi(argv[1]) : 200;
    varnick::quiet_image_library();
    char pattern[] = "/tmp/varnick-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    fs::current_path(dir);
    varnick::factory::write_png(varnick::kTemplateName, varnick::factory::make_template());
    varnick::factory::make_many_kits(dir / "original", kits);
    const fs::path uni = dir / "uni";
    const std::string cli = VARNICK_BATCH_EXE;

    std::printf("%d PES6 kits, %u cores, %u of them usable\n\n", kits, std::thread::hardware_concurrency(),
                varnick::platform::usable_cpus());
    varnick::factory::make_many_kits(dir / "quarter", kits / 4);
    if (argc > 3 && std::string(argv[3]) == "--scaling") {
        const char* earlier = std::getenv("VARNICK_BENCH_EARLIER");
        print_scaling(dir, kits, cli, argc > 2 ? std::atoi(argv[2]) : 5, earlier ? earlier : "");
        fs::current_path("/");
        fs::remove_all(dir);
        return 0;
    }
    const bool only_earlier = argc > 3 && std::string(argv[3]) == "--only-earlier";
    if (!only_earlier) print_against_yardstick(dir, kits, cli, argc > 2 ? std::atoi(argv[2]) : 5);
    if (const char* earlier = std::getenv("VARNICK_BENCH_EARLIER"); earlier && *earlier) {
        print_against_earlier(dir, kits, cli, earlier, argc > 2 ? std::atoi(argv[2]) : 5);
    }
    if (only_earlier) {
        fs::current_path("/");
        fs::remove_all(dir);
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "--only-yardstick") {
        fs::current_path("/");
        fs::remove_all(dir);
        return 0;
    }

    // Each speed-up switched off by name, one after the other.
    auto tuned = [](const std::function<void(varnick::BatchTuning&)>& set) {
        varnick::BatchTuning tuning;
        set(tuning);
        return tuning;
    };
    fresh_copy(dir / "original", uni);
    const Figures plain = run_variant(
        uni, tuned([](varnick::BatchTuning& t) { t.workers = 1, t.template_once = false, t.reuse_buffers = false; }));
    print("plain: 1 worker, template per kit, fresh mem", plain, kits, plain.wall);

    fresh_copy(dir / "original", uni);
    print("1 worker, template per kit, reused memory",
          run_variant(uni, tuned([](varnick::BatchTuning& t) { t.workers = 1, t.template_once = false; })), kits,
          plain.wall);
    fresh_copy(dir / "original", uni);
    print("1 worker, template once, reused memory",
          run_variant(uni, tuned([](varnick::BatchTuning& t) { t.workers = 1; })), kits, plain.wall);
    fresh_copy(dir / "original", uni);
    print("all cores, template per kit, reused memory",
          run_variant(uni, tuned([](varnick::BatchTuning& t) { t.template_once = false; })), kits, plain.wall);

    // The same fast run with the image library's PNG reader and writer (as before we had
    // our own), with one of ours, and with both, side by side; twice in turn, the better
    // of the two kept, so that a passing hiccup of the machine weighs less.
    struct Variant {
        const char* name;
        bool library_reader, library_writer;
        Figures best;
        double bytes = 0;
    };
    Variant variants[] = {
        {"all cores, library PNG reader and writer", true, true, {}},
        {"all cores, library PNG reader, our writer", true, false, {}},
        {"all cores, our PNG reader, library writer", false, true, {}},
        {"all cores, our PNG reader and writer", false, false, {}},
    };
    for (int round = 0; round < 2; ++round) {
        for (Variant& v : variants) {
            fresh_copy(dir / "original", uni);
            varnick::BatchTuning tuning;
            tuning.library_png_reader = v.library_reader;
            tuning.library_png_writer = v.library_writer;
            const Figures f = run_variant(uni, tuning);
            if (round == 0 || f.wall < v.best.wall) v.best = f;
            v.bytes = folder_bytes(uni);
        }
    }
    for (const Variant& v : variants) print(v.name, v.best, kits, plain.wall);
    const Variant& before = variants[0];
    const Variant& ours = variants[3];
    std::printf(
        "  ours against the library's reader and writer: wall %.2f, CPU %.2f; converted kits %.0f KB against %.0f KB "
        "(%.2f)\n",
        ours.best.wall / before.best.wall, ours.best.cpu / before.best.cpu, ours.bytes / kits / 1024,
        before.bytes / kits / 1024, ours.bytes / before.bytes);

    // What starting the program costs, whatever the folder holds.
    fs::create_directories(dir / "empty");
    const Figures start =
        measure([&] { return std::system(("'" + cli + "' empty > /dev/null").c_str()) == 0 ? 0 : 1; });
    print("varnick-batch over an empty folder (start-up)", start, kits, plain.wall);
    print_startup(dir, cli);

    fresh_copy(dir / "original", uni);
    const Figures full = measure([&] { return std::system(("'" + cli + "' uni > /dev/null").c_str()) == 0 ? 0 : 1; });
    print("varnick-batch (all cores, template once)", full, kits, plain.wall);
    const Figures second = measure([&] { return std::system(("'" + cli + "' uni > /dev/null").c_str()) == 0 ? 0 : 1; });
    print("varnick-batch again over the converted folder", second, kits, plain.wall);

    // Keeping every original first (--backup): the better of two runs each, against the
    // same run without it.
    Figures without{}, with{};
    for (int round = 0; round < 2; ++round) {
        fresh_copy(dir / "original", uni);
        const Figures a = measure([&] { return std::system(("'" + cli + "' uni > /dev/null").c_str()) == 0 ? 0 : 1; });
        fresh_copy(dir / "original", uni);
        fs::remove_all(dir / "originals");
        const Figures b = measure([&] {
            return std::system(("'" + cli + "' --backup originals uni > /dev/null 2>&1").c_str()) == 0 ? 0 : 1;
        });
        if (round == 0 || a.wall < without.wall) without = a;
        if (round == 0 || b.wall < with.wall) with = b;
    }
    print("varnick-batch", without, kits, plain.wall);
    print("varnick-batch --backup (every original kept)", with, kits, plain.wall);
    std::printf("  --backup against the same run without it: wall %.2f\n", with.wall / without.wall);

    // A 3.5 MB PNG that claims 30000 x 30000 pixels (3.6 GB decoded) among the kits.
    fresh_copy(dir / "original", uni);
    varnick::factory::write_png_bomb(uni / "bomb.png", 30000, 30000);
    std::printf("(a PNG bomb of %.1f MB is in the folder)\n", fs::file_size(uni / "bomb.png") / 1e6);
    const Figures bomb = measure([&] { return std::system(("'" + cli + "' uni > /dev/null").c_str()) == 0 ? 0 : 1; });
    print("varnick-batch with the PNG bomb among the kits", bomb, kits, plain.wall);

    // Where one kit's time goes, averaged over the kits, on one thread.
    fresh_copy(dir / "original", uni);
    const auto files = [&] {
        std::vector<fs::path> list;
        for (auto& e : fs::recursive_directory_iterator(uni)) {
            if (e.is_regular_file()) list.push_back(e.path());
        }
        return list;
    }();
    double t_read = 0, t_decode = 0, t_template = 0, t_paste = 0, t_encode = 0, t_write = 0;
    varnick::KitBuffers buffers;
    varnick::TemplateSheet sheet(varnick::kTemplateName);
    for (const fs::path& file : files) {
        auto t0 = Clock::now();
        varnick::platform::read_file_into(file, buffers.file);
        auto t1 = Clock::now();
        varnick::decode_kit(file.string(), buffers);
        auto t2 = Clock::now();
        sheet.prepare_target(buffers);  // copies the template only for the first kit, as a run does
        auto t3 = Clock::now();
        varnick::paste_pieces(buffers.decoded, buffers.img1);
        auto t4 = Clock::now();
        varnick::encode_sheet(file.string(), buffers);
        auto t5 = Clock::now();
        varnick::platform::replace_file(file, buffers.png.data(), buffers.png.size());
        auto t6 = Clock::now();
        t_read += seconds(t1 - t0), t_decode += seconds(t2 - t1), t_template += seconds(t3 - t2);
        t_paste += seconds(t4 - t3), t_encode += seconds(t5 - t4), t_write += seconds(t6 - t5);
    }
    const double n = static_cast<double>(files.size()) / 1000.0;
    std::printf(
        "\none kit, in ms: read %.2f  decode %.2f  copy template %.2f  cut+scale+paste %.2f  encode %.2f  "
        "write (with flush) %.2f\n",
        t_read / n, t_decode / n, t_template / n, t_paste / n, t_encode / n, t_write / n);
    std::printf("decode + encode alone: %.2f ms per kit; varnick-batch CPU per kit: %.2f ms (%.2fx)\n",
                (t_decode + t_encode) / n, 1000 * full.cpu / kits,
                (1000 * full.cpu / kits) / ((t_decode + t_encode) / n));

    print_writers(files.size() < 50 ? files.size() : 50);
    // The PNG readers side by side: on the kits as the image library writes them (one
    // filter for every row), and on the same kits with every filter type in turn, as
    // painting programs write them.
    std::vector<std::vector<unsigned char>> as_written, every_filter;
    for (std::size_t i = 0; i < files.size() && i < 50; ++i) {
        const cv::Mat kit = varnick::factory::make_kit(static_cast<unsigned>(i));
        std::vector<unsigned char> png;
        cv::imencode(".png", kit, png);
        as_written.push_back(png);
        every_filter.push_back(varnick::factory::encode_png(kit));
    }
    std::printf("\nPNG readers on %zu kits:\n", as_written.size());
    const std::pair<const char*, const std::vector<std::vector<unsigned char>>*> kit_sets[] = {
        {"as the image library writes them", &as_written}, {"every filter type in turn", &every_filter}};
    for (const auto& [set_name, set] : kit_sets) {
        double library_ms = 0;
        for (const bool library : {true, false}) {
            varnick::PngReader reader;
            cv::Mat out;
            std::size_t taken = 0;
            const auto t0 = Clock::now();
            for (const auto& png : *set) {
                if (!library && reader.decode(png.data(), png.size(), out)) {
                    ++taken;
                } else {
                    cv::imdecode(png, cv::IMREAD_UNCHANGED, &out);
                }
            }
            const double ms = 1000 * seconds(Clock::now() - t0) / static_cast<double>(set->size());
            if (library) library_ms = ms;
            std::printf("  %-34s %-34s %6.2f ms/kit (%.2f)  %zu of %zu taken by ours\n",
                        library ? "image library (libpng, zlib)" : "ours (libdeflate or ISA-L)", set_name, ms,
                        ms / library_ms, taken, set->size());
        }
    }

    std::printf("\nReading's deflate jobs, kits as the image library writes them:\n");
    print_inflate_and_crc(as_written);
    std::printf("The same, kits with every filter type in turn (zlib level 6):\n");
    print_inflate_and_crc(every_filter);

    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
