#include "gui/main_window.hpp"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <cmath>
#include <iostream>

#include "gui/dialogs.hpp"
#include "kit_conversion/batch_run.hpp"

namespace varnick::gui {
namespace {

constexpr int w = 400;
constexpr int h = 200;

std::filesystem::path to_path(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString to_text(const std::string& native) {
#ifdef _WIN32
    return QString::fromUtf8(native);
#else
    return QString::fromLocal8Bit(native);
#endif
}

template <typename Control>
Control* place(Control* control, int x, int y) {
    control->adjustSize();
    control->move(x, y);
    return control;
}

}  // namespace

QPoint window_position(int ws, int hs, int width, int height) {
    const double x = ws / 2.0 - width / 2.0;
    const double y = hs / 2.0 - height / 2.0;
    return {static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y))};
}

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
    setWindowTitle(app_name);
    setFixedSize(w, h);  // also forbids resizing
    if (const QScreen* screen = this->screen()) {
        move(window_position(screen->size().width(), screen->size().height(), w, h));
    }

    checkbox_model = new QCheckBox(QStringLiteral("Set model = 0"), this);
    selfolbtn = new QPushButton(QStringLiteral("Select an uni Folder"), this);
    follbl = new QLabel(this);
    follbl->hide();  // an empty label, never placed until a folder is chosen
    convkitbtn = new QPushButton(QStringLiteral("Convert Kits"), this);
    exitbtn = new QPushButton(QStringLiteral("Exit"), this);

    checkbox_model->setObjectName("checkbox_model");
    selfolbtn->setObjectName("selfolbtn");
    convkitbtn->setObjectName("convkitbtn");
    exitbtn->setObjectName("exitbtn");

    place(selfolbtn, 140, 50);
    place(convkitbtn, 160, 110);
    place(exitbtn, 180, 140);
    place(checkbox_model, 140, 80);

    connect(selfolbtn, &QPushButton::clicked, this, &MainWindow::select_a_folder);
    connect(checkbox_model, &QCheckBox::toggled, this, &MainWindow::on_check_toggled);
    connect(convkitbtn, &QPushButton::clicked, this, &MainWindow::startbtn);
    connect(exitbtn, &QPushButton::clicked, this, &QWidget::close);
}

void MainWindow::on_check_toggled(bool ticked) { check = ticked ? 1 : 0; }

void MainWindow::select_a_folder() {
    delete follbl;  // no path shows while the chooser is open; a gone label is a no-op
    folder_selected = dialogs_.choose_folder(this, QStringLiteral("Please select your uni"), QStringLiteral("."));
    if (folder_selected.isEmpty()) return;

    folder_selected = QDir::toNativeSeparators(folder_selected);
    follbl = new QLabel(folder_selected, this);
    follbl->setObjectName("follbl");
    place(follbl.data(), 0, 180);
    follbl->show();
}

void MainWindow::startbtn() {
    BatchRequest request;
    request.folder_selected = to_path(folder_selected);
    request.model0 = check == 1;
    const BatchResult result = run_batch(request);
    switch (result.status) {
        case BatchStatus::completed:
            dialogs_.information(this, app_name, kCompletedMessage);
            break;
        case BatchStatus::no_folder:
            dialogs_.error(this, app_name, kNoFolderMessage);
            break;
        case BatchStatus::no_template:
            dialogs_.error(this, app_name, kNoTemplateMessage);
            break;
        case BatchStatus::failed:
        case BatchStatus::cancelled:
            std::cerr << "varnick: " << result.error << std::endl;
            dialogs_.error(this, app_name,
                           QStringLiteral("The conversion stopped at a file:\n") + to_text(result.error));
            break;
    }
}

}  // namespace varnick::gui
