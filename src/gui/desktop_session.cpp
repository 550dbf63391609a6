#include "gui/desktop_session.hpp"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32) && !defined(__APPLE__)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <string>
#endif

namespace varnick::gui {

// Windows and macOS always have a desktop; there a platform plugin that fails is a broken
// installation, which the toolkit's own message names better.
#if defined(_WIN32) || defined(__APPLE__)
#define VARNICK_DESKTOP_ALWAYS 1
#endif

#ifndef VARNICK_DESKTOP_ALWAYS
namespace {

QtMessageHandler previous_handler = nullptr;
int saved_argc = 0;
char** saved_argv = nullptr;

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The value after `option` (or `-option`) among the arguments, or null.
const char* argument_after(int argc, char** argv, const char* option) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') ++arg;
        if (std::strcmp(arg, option) == 0) return argv[i + 1];
    }
    return nullptr;
}

// Whether a local socket at `path` answers (a leading '@' names an abstract one).
bool socket_answers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@') {
        address.sun_path[0] = '\0';
    } else {
        ++length;  // the ending null
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return answers;
}

// Whether the X display `name` (":0", "unix:1.0", "host:10.0") may be reached. Only local
// ones are tried; another host's display counts as reachable, so that the toolkit's own
// message, which names it, stays.
bool x_display_reachable(const char* name) {
    const std::string display = name;
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return true;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return socket_answers("@" + path) || socket_answers(path);
}

bool wayland_display_reachable() {
    if (const char* socket_fd = std::getenv("WAYLAND_SOCKET"); socket_fd && *socket_fd) {
        char* end = nullptr;
        const long fd = std::strtol(socket_fd, &end, 10);
        return *end == '\0' && fd >= 0 && fd <= INT_MAX && fcntl(static_cast<int>(fd), F_GETFD) != -1;
    }
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    if (name[0] == '/') return socket_answers(name);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && socket_answers(std::string(runtime) + "/" + name);
}

// Whether the toolkit failed for want of a desktop session: it was to show the window on
// X11 or Wayland, and no display it could use answers. Any other failure of its platform
// plugin (a library missing, say) is its own to report.
bool failed_for_want_of_a_display() {
    const char* platform = argument_after(saved_argc, saved_argv, "-platform");
    if (!platform) platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0) {
        return false;
    }
    const char* x_display = argument_after(saved_argc, saved_argv, "-display");
    if (!x_display) x_display = std::getenv("DISPLAY");
    const bool x_reachable = x_display && *x_display && x_display_reachable(x_display);
    return !x_reachable && !wayland_display_reachable();
}

void on_toolkit_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && message.contains(QStringLiteral("platform plugin")) && failed_for_want_of_a_display()) {
        std::fprintf(stderr, "%s\n", no_desktop_line().c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    if (previous_handler) previous_handler(type, context, message);
}

}  // namespace
#endif

std::string no_desktop_line() {
    return "varnick: the window needs a desktop session, and none could be reached (DISPLAY or WAYLAND_DISPLAY); "
           "to convert from a terminal, use varnick-batch (varnick-batch --help)";
}

bool lacks_desktop_session(int argc, char** argv) {
#ifdef VARNICK_DESKTOP_ALWAYS
    (void)argc, (void)argv;
    return false;
#else
    if (is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || is_set("WAYLAND_SOCKET") || is_set("QT_QPA_PLATFORM")) {
        return false;
    }
    return !argument_after(argc, argv, "-platform") && !argument_after(argc, argv, "-display");
#endif
}

void report_unreachable_desktop(int argc, char** argv) {
#ifdef VARNICK_DESKTOP_ALWAYS
    (void)argc, (void)argv;
#else
    saved_argc = argc;
    saved_argv = argv;
    previous_handler = qInstallMessageHandler(on_toolkit_message);
#endif
}

void report_unreachable_desktop_off() {
#ifndef VARNICK_DESKTOP_ALWAYS
    qInstallMessageHandler(previous_handler);
#endif
}

}  // namespace varnick::gui
