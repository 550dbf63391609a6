#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/files.hpp"
#include "platform/files_detail.hpp"
#include "platform/native_path.hpp"

namespace varnick::platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " '" + display(path) + "'");
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    /// Closes now and reports the result, so that a failed close is not lost.
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

void write_all(int fd, const unsigned char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write", path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void read_whole_file(const fs::path& path, Bytes& out, FileId* id) {
    // O_NONBLOCK keeps a FIFO that carries a kit's name from hanging the run.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) fail(errno, "cannot open", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail(errno, "cannot read", path);
    if (S_ISDIR(st.st_mode)) fail(EISDIR, "cannot read", path);
    if (!S_ISREG(st.st_mode)) fail(EINVAL, "not a regular file:", path);
    if (id) *id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};

    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(got + 4096);  // the file may have grown
        ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot read", path);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
}

void replace_file(const fs::path& path, const void* data, std::size_t size) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        target = fs::canonical(path, ec);
        if (ec) fail(ec.value(), "cannot follow the link", path);
    }

    // Opening for writing (without truncating) tells a read-only or denied file apart
    // before anything is written.
    struct stat st {};
    {
        Fd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
        if (probe.get() < 0) fail(errno, "cannot open for writing", path);
        if (::fstat(probe.get(), &st) != 0) fail(errno, "cannot open for writing", path);
        if (!S_ISREG(st.st_mode)) fail(EINVAL, "not a regular file:", path);
    }

    fs::path folder = target.parent_path();
    std::string temp_name =
        (folder.empty() ? std::string(".") : folder.native()) + "/" + std::string(kTempPrefix) + "XXXXXX";
    Fd temp(::mkstemp(temp_name.data()));
    if (temp.get() < 0) fail(errno, "cannot create a temporary file beside", path);
    try {
        write_all(temp.get(), static_cast<const unsigned char*>(data), size, path);
        // Keep the owner where we may (a run as root over a user's kits); only root can.
        if (::geteuid() == 0) (void)!::fchown(temp.get(), st.st_uid, st.st_gid);
        if (::fchmod(temp.get(), st.st_mode & 07777) != 0) fail(errno, "cannot set the permissions of", path);
        if (::fsync(temp.get()) != 0) fail(errno, "cannot flush", path);
        if (temp.close() != 0) fail(errno, "cannot write", path);
        if (::rename(temp_name.c_str(), target.c_str()) != 0) fail(errno, "cannot replace", path);
    } catch (...) {
        ::unlink(temp_name.c_str());
        throw;
    }
    // Make the rename itself durable; the file is already whole either way.
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

AppendFile::AppendFile(const fs::path& path)
    : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) fail(errno, "cannot open", path);
}

AppendFile::~AppendFile() { ::close(fd_); }

void AppendFile::write(std::string_view data) {
    write_all(fd_, reinterpret_cast<const unsigned char*>(data.data()), data.size(), path_);
}

FileId file_id(const fs::path& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_regular_file(const fs::path& path) noexcept {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace varnick::platform
