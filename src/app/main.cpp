#include <QApplication>
#include <QIcon>

#include "app/decoder_limit.hpp"
#include "gui/dialogs.hpp"
#include "gui/main_window.hpp"
#include "kit_conversion/kit_texture.hpp"

int main(int argc, char** argv) {
    varnick::cap_decoder_pixels(argv);
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/varnick.png")));
    varnick::quiet_image_library();
    varnick::gui::QtDialogs dialogs;
    varnick::gui::MainWindow window(dialogs);
    window.show();
    return app.exec();
}
