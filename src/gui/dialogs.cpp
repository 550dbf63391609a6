#include "gui/dialogs.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace varnick::gui {

QString QtDialogs::choose_folder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

namespace {

void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
              const QString& detail) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

}  // namespace

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    show_box(QMessageBox::Information, parent, title, text, detail);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    show_box(QMessageBox::Critical, parent, title, text, detail);
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    return box.exec() == QMessageBox::Yes;
}

Dialogs::AfterRun QtDialogs::after_run(QWidget* parent, const QString& title, const QString& text,
                                       const QString& detail, bool with_log) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    // Laid out as buttons that reset are, at the left on every system, so that OK stays
    // where it always was, at the right.
    QPushButton* log = with_log ? box.addButton(QStringLiteral("Open &log.txt"), QMessageBox::ResetRole) : nullptr;
    QPushButton* folder = box.addButton(QStringLiteral("Show the &Folder"), QMessageBox::ResetRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (log && box.clickedButton() == log) return AfterRun::open_log;
    if (box.clickedButton() == folder) return AfterRun::show_folder;
    return AfterRun::ok;
}

void QtDialogs::open_on_desktop(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace varnick::gui
