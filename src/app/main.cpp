/*
 * Runs the window program from start to exit code. A missing desktop session ends it with 2 before
 * QApplication is built, and a session manager's request to commit data is passed to the window's
 * wind_down().
 */
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>

#include "gui/desktop_session.hpp"
#include "gui/dialogs.hpp"
#include "gui/main_window.hpp"
#include "kit_conversion/image_library.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/stop_request.hpp"

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

int main(int argc, char** argv) {
    varnick::platform::restrict_library_search();
    if (varnick::gui::lacks_desktop_session(argc, argv)) {
        std::fprintf(stderr, "%s\n", varnick::gui::no_desktop_line().c_str());
        return 2;
    }
    for (const std::string& note : varnick::prepare_library_environment())
        std::fprintf(stderr, "varnick: %s\n", note.c_str());
    varnick::gui::report_unreachable_desktop(argc, argv);
    QApplication app(argc, argv);
    varnick::gui::report_unreachable_desktop_off();
    app.setWindowIcon(QIcon(QStringLiteral(":/varnick.png")));
    varnick::quiet_image_library();
    varnick::platform::install_stop_handlers();
    // Declared before the window and so destroyed after it.
    varnick::gui::QtDialogs dialogs;
    varnick::gui::MainWindow window(dialogs);
#if QT_CONFIG(sessionmanager)
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.wind_down(); });
#endif
    window.show();
    const int status = app.exec();
    const varnick::platform::StopReason stop = varnick::platform::stop_requested();
    // A stop request outranks the event loop's own status: a window ended by a signal exits with
    // that stop's code even where exec() returned 0.
    return stop != varnick::platform::StopReason::none ? varnick::platform::stop_exit_code(stop) : status;
}
