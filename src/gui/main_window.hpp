#pragma once
// Varnick's one window: choose the uni folder, tick "Set model = 0", convert, exit.

#include <QCoreApplication>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <future>

class QAction;
class QCheckBox;
class QCloseEvent;
class QSettings;
class QDragEnterEvent;
class QDropEvent;
class QPushButton;

namespace varnick {
struct BatchRequest;
struct BatchResult;
struct RestoreResult;
}  // namespace varnick

namespace varnick::gui {

class Dialogs;
struct BoxText;

/// Where a window of `w` x `h` goes on a screen of `ws` x `hs`: centred, computed in real
/// numbers and cut toward zero.
QPoint window_position(int ws, int hs, int w, int h);

/// What the window remembers between starts, in the platform's settings store.
namespace setting {
inline constexpr char kKeepOriginals[] = "keep_originals";  ///< the "Keep the originals" box
inline constexpr char kSetModel[] = "set_model_0";            ///< the "Set model = 0" box
inline constexpr char kLastFolder[] = "last_folder";        ///< the last uni folder chosen
inline constexpr char kLastOriginals[] = "last_originals";  ///< the originals of the last run that kept them
}  // namespace setting

class MainWindow : public QWidget {
    // Its texts in the translations' context "MainWindow" (no moc needed).
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    /// `settings` keeps what the window remembers; an unreadable store gives the defaults.
    MainWindow(Dialogs& dialogs, QSettings& settings, QWidget* parent = nullptr);

    /// "Select an uni Folder": choose the uni folder and show its path.
    void select_a_folder();
    /// "Convert Kits": one batch run over the chosen folder.
    void startbtn();

    /// The arguments the program was started with (a folder dropped on its icon, "Open
    /// With" in a file manager): one folder is taken as if chosen; anything else is named
    /// in a message box and no folder is chosen. Call once the window shows.
    void open_from_outside(const QStringList& arguments);

    /// "Put Back…" → the last run: puts back the originals of the last run that kept them.
    void put_back_last_run();
    /// "Put Back…" → a folder of originals chosen in the chooser.
    void put_back_chosen();

    /// "Put Back..." → "Preview...": opens the preview of the folder shown, as a run with
    /// the boxes as they are would see it (one preview at a time).
    void open_preview();
    /// The preview open, if any.
    QWidget* preview() const { return preview_; }

    const QString& folder() const { return folder_selected; }

    /// The session is ending (a logout or shutdown): asks for a stop as a kill would and
    /// waits until the run in hand, if any, has wound down, so that no file is left half
    /// replaced when the process is ended.
    void wind_down();

protected:
    void closeEvent(QCloseEvent* event) override;
    /// One folder dropped from the file manager is taken as if chosen in the chooser; a
    /// file, several items or a drop during a run are refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// "Keep the originals" and "Put Back..." with its menu.
    void make_originals_controls();
    void on_check_toggled(bool ticked);
    void on_keep_toggled(bool ticked);
    /// Puts back the runs kept in `originals`, after asking, off the window's thread.
    void put_back(const QString& originals);
    void show_restore_result(const RestoreResult& result);
    /// Where the folder chooser opens: the last uni folder (or its parent, when it has
    /// gone), else the working folder.
    QString chooser_start() const;
    /// The steps after a choice: stores `chosen` (backslashes on Windows) and shows it in
    /// a new path label; with nothing chosen, no folder and no label.
    void take_folder(const QString& chosen);
    /// Runs the batch run off the window's thread, with a progress dialog once the files
    /// are collected; the window takes no input meanwhile.
    BatchResult run_with_progress(const BatchRequest& request);
    /// The window takes no input while a run or a restore lasts; returns the control that
    /// had the focus, which gets it back from end_busy().
    QPointer<QWidget> begin_busy();
    void end_busy(const QPointer<QWidget>& had_focus);
    /// Runs `job` on a thread of its own while the window's events go on; returns when it
    /// has ended. wind_down() waits for it.
    void run_off_thread(const std::function<void()>& job);
    void show_result(const BatchResult& result);
    /// An information box, and an error box, with the window's title.
    void inform(const BoxText& box);
    /// The box at the end of a completed run, which can open log.txt or show the folder.
    void after_run(const BoxText& box);
    void warn(const BoxText& box);
    void set_controls_enabled(bool enabled);
    /// Places the controls where they stand at the default font, lower or further right
    /// only where a larger font needs it, and grows the window to hold them all.
    void fit_controls();
    /// Where a control `control_width` wide whose left edge is at `x` left to right stands
    /// in the window's own direction: mirrored right to left.
    int mirrored_x(int x, int control_width) const;
    /// Looks for a stop asked for from outside (a kill, a closed terminal): closes the
    /// window when no run is in hand; a run sees it by itself and closes it when done.
    void check_stop_request();

    bool running_ = false;
    bool close_after_run_ = false;      ///< the close control was used during the run
    std::function<void()> cancel_run_;  ///< while a run lasts: what Cancel does
    std::shared_future<void> run_finished_;

    Dialogs& dialogs_;
    QSettings& settings_;
    QString folder_selected;
    QString originals_;  ///< the folder of originals of the run in hand, if it keeps them
    int check = 0;
    int label_top_ = 180;  ///< where the path label stands

    QCheckBox* checkbox_model;
    QPushButton* selfolbtn;
    QPointer<QLabel> follbl;
    QPushButton* convkitbtn;
    QPushButton* exitbtn;
    QCheckBox* checkbox_keep;
    QPushButton* putbackbtn;
    QAction* put_back_last_;
    QAction* preview_action_;
    QPointer<QWidget> preview_;
};

}  // namespace varnick::gui
