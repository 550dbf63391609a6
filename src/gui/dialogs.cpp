/*
 * Shows the window's folder chooser and message boxes with Qt; each call blocks until the user
 * answers, while a nested event loop keeps the window's timers and other events running.
 */
#include "gui/dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

namespace varnick::gui {

QString QtDialogs::choose_folder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

namespace {

void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
              const QString& detail) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // An empty detail sets no second text, so the box shows the main text alone.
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
    // Enter takes No, and Escape or closing the box gives No as well, so true needs a deliberate
    // Yes.
    box.setDefaultButton(QMessageBox::No);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace varnick::gui
