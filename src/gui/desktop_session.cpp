#include "gui/desktop_session.hpp"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varnick::gui {

// Windows and macOS always have a desktop; there a platform plugin that fails is a broken
// installation, which the toolkit's own message names better.
#if defined(_WIN32) || defined(__APPLE__)
#define VARNICK_DESKTOP_ALWAYS 1
#endif

#ifndef VARNICK_DESKTOP_ALWAYS
namespace {

QtMessageHandler previous_handler = nullptr;

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

void on_toolkit_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && message.contains(QStringLiteral("platform plugin"))) {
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
    if (is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || is_set("QT_QPA_PLATFORM")) return false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return false;
    }
    return true;
#endif
}

void report_unreachable_desktop() {
#ifndef VARNICK_DESKTOP_ALWAYS
    previous_handler = qInstallMessageHandler(on_toolkit_message);
#endif
}

void report_unreachable_desktop_off() {
#ifndef VARNICK_DESKTOP_ALWAYS
    qInstallMessageHandler(previous_handler);
#endif
}

}  // namespace varnick::gui
