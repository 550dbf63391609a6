#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <string>

#include "codecs/image_library.hpp"
#include "gui/desktop_session.hpp"
#include "gui/dialogs.hpp"
#include "gui/language.hpp"
#include "gui/main_window.hpp"
#include "platform/stop_request.hpp"

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

int main(int argc, char** argv) {
    varnick::start_program("varnick");
    if (varnick::gui::lacks_desktop_session(argc, argv)) {
        std::fprintf(stderr, "%s\n", varnick::gui::no_desktop_line().c_str());
        return 2;
    }
    varnick::gui::report_unreachable_desktop(argc, argv);
    QApplication app(argc, argv);
    varnick::gui::report_unreachable_desktop_off();
    varnick::gui::use_system_language(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/varnick.png")));
    // Only now: until the toolkit has its display, its own messages about it must reach
    // the terminal.
    varnick::quiet_image_library();
    varnick::gui::QtDialogs dialogs;
    // The platform's own store: the registry on Windows, ~/.config/Varnick/ elsewhere.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnick"),
                       QStringLiteral("Varnick"));
    varnick::gui::MainWindow window(dialogs, settings);
#if QT_CONFIG(sessionmanager)
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.wind_down(); });
#endif
    window.show();
    // A folder dropped on the program's icon, or given by a file manager's "Open With".
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QTimer::singleShot(0, &window, [&window, arguments] { window.open_from_outside(arguments); });
    const int status = app.exec();
    const varnick::platform::StopReason stop = varnick::platform::stop_requested();
    return stop != varnick::platform::StopReason::none ? varnick::platform::stop_exit_code(stop) : status;
}
