// Makes the pictures of the README from the program itself:
//   doc-images OUT_FOLDER
// window.png (the window with a folder chosen), kit-before.png and kit-after.png (one
// kit converted by the real conversion on the shipped template's colours).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSettings>
#include <iostream>

#include "gui/dialogs.hpp"
#include "gui/main_window.hpp"
#include "kit_factory.hpp"
#include "run/batch_run.hpp"
#include "run/commit.hpp"

namespace {

// Answers each dialog at once with a fixed value, so the window can be driven from main without a
// user: the folder choice is a constant path, and a question gets no.
class FixedDialogs : public varnick::gui::Dialogs {
public:
    QString choose_folder(QWidget*, const QString&, const QString&) override { return "/home/me/PES/kits/uni"; }
    void information(QWidget*, const QString&, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&, const QString&) override { return false; }
    AfterRun after_run(QWidget*, const QString&, const QString&, const QString&, bool) override {
        return AfterRun::ok;
    }
    void open_on_desktop(const QString&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication is made, because Qt picks its platform plugin there;
    // offscreen lets the window be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "Usage: doc-images OUT_FOLDER\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    fs::create_directories(out);
    try {
        FixedDialogs dialogs;
        // Lies inside the output folder, so the finished kit can later be moved out by a plain
        // rename.
        const fs::path work = out / ".work";
        fs::create_directories(work);
        // The window as a first start shows it: settings of its own, in the work folder.
        QSettings settings(QString::fromStdString((work / "settings.ini").string()), QSettings::IniFormat);
        varnick::gui::MainWindow window(dialogs, settings);
        window.show();
        window.select_a_folder();
        // save reports failure by returning false, so it is turned into an exception to reach the
        // handler below and give exit code 1.
        if (!window.grab().save(QString::fromStdString((out / "window.png").string()))) {
            throw std::runtime_error("cannot save window.png");
        }

        varnick::factory::write_png(work / varnick::kTemplateName, varnick::factory::make_template());
        // Seed 7 without grain gives a flat kit. It is written twice: one copy stays as the
        // "before" picture, the other is converted in place.
        const cv::Mat kit = varnick::factory::make_kit(7, false);
        varnick::factory::write_png(out / "kit-before.png", kit);
        varnick::factory::write_png(work / "kit.png", kit);
        varnick::ConversionContext context{work, work / varnick::kTemplateName, varnick::platform::CodePage("UTF-8")};
        varnick::TemplateSheet sheet(context.template_path);
        varnick::KitBuffers buffers;
        // The conversion is an argument, so it has finished and the buffers have been through it
        // before commit_kit starts.
        varnick::commit_kit(work / "kit.png", varnick::convertir_kit_pes5(work / "kit.png", sheet, buffers), buffers,
                            context);
        // Has to precede remove_all, which deletes whatever is still in the work folder.
        fs::rename(work / "kit.png", out / "kit-after.png");
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::cerr << "doc-images: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
