/*
 * Shows the window's modal message boxes and its folder chooser, and hands files or folders to the
 * desktop. Building a box is kept apart from showing it: make_box() sets up the icon, texts and
 * standard buttons, and make_after_run_box() adds its own buttons to such a box. The methods of
 * QtDialogs then run the box with exec(), which returns once it is closed, and turn the button
 * pressed into a plain answer.
 */
#include "gui/dialogs.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPushButton>
#include <QUrl>

namespace varnick::gui {

QString QtDialogs::choose_folder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

std::unique_ptr<QMessageBox> make_box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                      const QString& text, const QString& detail,
                                      QMessageBox::StandardButtons buttons) {
    // The box also has a Qt parent, which deletes its children: the returned pointer must be
    // dropped before the parent goes.
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
    if (!detail.isEmpty()) box->setInformativeText(detail);
    return box;
}

AfterRunBox make_after_run_box(QWidget* parent, const QString& title, const QString& text, const QString& detail,
                               bool with_log) {
    // Both button pointers start null; without a log, `log` stays so, and after_run() tests for
    // that.
    AfterRunBox made{make_box(QMessageBox::Information, parent, title, text, detail, QMessageBox::Ok), nullptr,
                     nullptr};
    QMessageBox& box = *made.box;
    // Laid out as buttons that reset are, at the left on every system, so that OK stays
    // where it always was, at the right.
    if (with_log) {
        made.log = box.addButton(QCoreApplication::translate("Dialogs", "Open &log.txt"), QMessageBox::ResetRole);
    }
    // The box owns its buttons, so these pointers hold only while `made.box` lives.
    made.folder = box.addButton(QCoreApplication::translate("Dialogs", "Show the &Folder"), QMessageBox::ResetRole);
    box.setDefaultButton(QMessageBox::Ok);
    return made;
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    make_box(QMessageBox::Information, parent, title, text, detail, QMessageBox::Ok)->exec();
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    make_box(QMessageBox::Critical, parent, title, text, detail, QMessageBox::Ok)->exec();
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    const auto box =
        make_box(QMessageBox::Question, parent, title, text, detail, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    // Escape counts as No, the only button with a rejecting role, so it gives false.
    return box->exec() == QMessageBox::Yes;
}

Dialogs::AfterRun QtDialogs::after_run(QWidget* parent, const QString& title, const QString& text,
                                       const QString& detail, bool with_log) {
    const AfterRunBox made = make_after_run_box(parent, title, text, detail, with_log);
    made.box->exec();
    // For added buttons exec() returns an opaque value, so the button itself is compared.
    QAbstractButton* clicked = made.box->clickedButton();
    // Without the null test, a null `clicked` would match an absent log button.
    if (made.log && clicked == made.log) return AfterRun::open_log;
    if (clicked == made.folder) return AfterRun::show_folder;
    return AfterRun::ok;
}

// fromLocalFile() escapes the path, so that a '#' or '%' in a folder's name stays part of it.
void QtDialogs::open_on_desktop(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace varnick::gui
