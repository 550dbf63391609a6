#pragma once
// The modal dialogs of the window behind a small seam, so that tests can answer them.

#include <QMessageBox>
#include <QString>
#include <memory>

class QPushButton;
class QWidget;

namespace varnick::gui {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// A modal folder chooser; the chosen folder's full path, or "" when cancelled.
    virtual QString choose_folder(QWidget* parent, const QString& title, const QString& start) = 0;
    /// A modal information box with one OK button; `detail`, when given, is a second,
    /// smaller text under the main one.
    virtual void information(QWidget* parent, const QString& title, const QString& text,
                             const QString& detail = {}) = 0;
    /// A modal error box with one OK button, with an optional smaller `detail`.
    virtual void error(QWidget* parent, const QString& title, const QString& text, const QString& detail = {}) = 0;
    /// A modal question with Yes and No (the default); true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text, const QString& detail = {}) = 0;

    /// What the box at the end of a run was closed with.
    enum class AfterRun { ok, open_log, show_folder };
    /// The information box at the end of a run: OK (the default), and "Open log.txt" where
    /// `with_log` is set, and "Show the Folder".
    virtual AfterRun after_run(QWidget* parent, const QString& title, const QString& text, const QString& detail,
                               bool with_log) = 0;
    /// Opens `path` (a file or a folder) with the desktop's own program for it.
    virtual void open_on_desktop(const QString& path) = 0;
};

/// The message boxes QtDialogs shows, made but not yet shown (tests look at their layout):
/// `text` with the smaller `detail` under it, when given, and `buttons`.
std::unique_ptr<QMessageBox> make_box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                      const QString& text, const QString& detail,
                                      QMessageBox::StandardButtons buttons);
/// The box at the end of a run, with its buttons "Open log.txt" (where `with_log`) and
/// "Show the Folder".
struct AfterRunBox {
    std::unique_ptr<QMessageBox> box;
    QPushButton* log;     ///< null without a log
    QPushButton* folder;
};
AfterRunBox make_after_run_box(QWidget* parent, const QString& title, const QString& text, const QString& detail,
                               bool with_log);

/// The real Qt dialogs.
class QtDialogs : public Dialogs {
public:
    QString choose_folder(QWidget* parent, const QString& title, const QString& start) override;
    void information(QWidget* parent, const QString& title, const QString& text, const QString& detail) override;
    void error(QWidget* parent, const QString& title, const QString& text, const QString& detail) override;
    bool question(QWidget* parent, const QString& title, const QString& text, const QString& detail) override;
    AfterRun after_run(QWidget* parent, const QString& title, const QString& text, const QString& detail,
                       bool with_log) override;
    void open_on_desktop(const QString& path) override;
};

}  // namespace varnick::gui
