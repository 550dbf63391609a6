#include "gui/main_window.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

#include "gui/core_words.hpp"
#include "gui/dialogs.hpp"
#include "gui/preview_window.hpp"
#include "gui/window_texts.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/local_clock.hpp"
#include "platform/stop_request.hpp"
#include "undo/backup.hpp"
#include "run/batch_run.hpp"
#include "run/messages.hpp"
#include "undo/restore.hpp"
#include "undo/run_record.hpp"

namespace varnick::gui {
namespace {

constexpr int w = 400;
constexpr int h = 200;
constexpr int kKeepX = 250;  ///< "Keep the originals", beside "Set model = 0"

// The progress box: as wide as the window, whatever the path in it, so that it never
// grows off the screen; its text lines are cut in the middle to fit.
// `text` cut in the middle to the progress box's width (the window's): its end, the file,
// always shows.
QString fitted(const QProgressDialog& dialog, const QString& text) {
    return dialog.fontMetrics().elidedText(text, Qt::ElideMiddle, dialog.width() - 60);
}

// Carries the run's progress from its thread to the progress dialog, and Cancel back.
class ProgressBridge : public BatchObserver {
public:
    ProgressBridge(QProgressDialog& dialog, QString folder) : dialog_(dialog), folder_(std::move(folder)) {}

    void collected(std::size_t total) override {
        QMetaObject::invokeMethod(&dialog_, [this, total] {
            total_ = static_cast<int>(total);
            dialog_.setRange(0, std::max(total_, 1));
            dialog_.setValue(0);
        });
    }
    void starting(std::size_t index, const std::filesystem::path& file) override {
        QString name = to_text(file);
        if (name.startsWith(folder_)) name = name.mid(folder_.size() + 1);
        QMetaObject::invokeMethod(&dialog_, [this, index, name] {
            if (cancelled_) return;
            dialog_.setLabelText(MainWindow::tr("Converting %1 of %2\n%3")
                                     .arg(index + 1)
                                     .arg(total_)
                                     .arg(fitted(dialog_, name)));
            dialog_.setValue(static_cast<int>(index));
        });
    }
    bool cancel_requested() override { return cancelled_; }  // stops from outside: see run_batch
    void cancel() { cancelled_ = true; }

private:
    QProgressDialog& dialog_;
    QString folder_;
    int total_ = 0;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

QPoint window_position(int ws, int hs, int width, int height) {
    const double x = ws / 2.0 - width / 2.0;
    const double y = hs / 2.0 - height / 2.0;
    return {static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y))};
}

namespace {

// A setting that is true only when stored as true: anything else, a store that cannot be
// read included, is the default.
bool stored_true(const QSettings& settings, const char* key) {
    return settings.value(key).toString() == QStringLiteral("true");
}

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, QSettings& settings, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), settings_(settings) {
    setWindowTitle(app_name);
    setFixedSize(w, h);  // also forbids resizing
    setAcceptDrops(true);
    if (const QScreen* screen = this->screen()) {
        move(window_position(screen->size().width(), screen->size().height(), w, h));
    }

    // Each control has an Alt key (the '&' marks its letter; the text shown is the same).
    checkbox_model = new QCheckBox(tr("Set &model = 0"), this);
    selfolbtn = new QPushButton(tr("&Select an uni Folder"), this);
    follbl = new QLabel(this);
    follbl->hide();  // an empty label, never placed until a folder is chosen
    convkitbtn = new QPushButton(tr("&Convert Kits"), this);
    exitbtn = new QPushButton(tr("E&xit"), this);

    checkbox_model->setObjectName("checkbox_model");
    selfolbtn->setObjectName("selfolbtn");
    convkitbtn->setObjectName("convkitbtn");
    exitbtn->setObjectName("exitbtn");


    connect(selfolbtn, &QPushButton::clicked, this, &MainWindow::select_a_folder);
    // Remembered between starts, as "Keep the originals" is.
    checkbox_model->setChecked(stored_true(settings_, setting::kSetModel));
    check = checkbox_model->isChecked() ? 1 : 0;
    connect(checkbox_model, &QCheckBox::toggled, this, &MainWindow::on_check_toggled);
    connect(convkitbtn, &QPushButton::clicked, this, &MainWindow::startbtn);
    connect(exitbtn, &QPushButton::clicked, this, &QWidget::close);

    make_originals_controls();
    // Tabbing follows the screen: top to bottom, and left to right on a row.
    for (const auto& [before, after] : std::initializer_list<std::pair<QWidget*, QWidget*>>{
             {selfolbtn, checkbox_model},
             {checkbox_model, checkbox_keep},
             {checkbox_keep, convkitbtn},
             {convkitbtn, putbackbtn},
             {putbackbtn, exitbtn}}) {
        setTabOrder(before, after);
    }
    fit_controls();

    // Signals cannot call into Qt; their handler only raises a flag, looked at here.
    auto* stop_poll = new QTimer(this);
    connect(stop_poll, &QTimer::timeout, this, &MainWindow::check_stop_request);
    stop_poll->start(100);
}

void MainWindow::make_originals_controls() {
    checkbox_keep = new QCheckBox(tr("&Keep the originals"), this);
    checkbox_keep->setObjectName("checkbox_keep");
    checkbox_keep->setToolTip(
        tr("Before converting, copy every file the run changes into a folder beside the uni folder"));
    checkbox_keep->setChecked(stored_true(settings_, setting::kKeepOriginals));
    connect(checkbox_keep, &QCheckBox::toggled, this, &MainWindow::on_keep_toggled);

    putbackbtn = new QPushButton(tr("&Put Back..."), this);
    putbackbtn->setObjectName("putbackbtn");
    putbackbtn->setToolTip(tr("Put back the originals that a run kept"));
    auto* menu = new QMenu(putbackbtn);
    menu->setObjectName("putbackmenu");
    put_back_last_ = menu->addAction(core_words(kPutBackKept), this, &MainWindow::put_back_last_run);
    put_back_last_->setObjectName("put_back_last");
    menu->addAction(tr("Put Back from a Folder of Originals..."), this, &MainWindow::put_back_chosen)
        ->setObjectName("put_back_chosen");
    // In this menu, not as a button of its own, so that the window stays as it is.
    menu->addSeparator();
    preview_action_ =
        menu->addAction(QCoreApplication::translate("PreviewWindow", "Preview..."), this, &MainWindow::open_preview);
    preview_action_->setObjectName("preview_action");
    // For the folder shown (which says so when nothing is kept for it); with none shown,
    // the last run's while its folder is there.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        const QString last = settings_.value(setting::kLastOriginals).toString();
        put_back_last_->setEnabled(!folder_selected.isEmpty() || (!last.isEmpty() && QFileInfo(last).isDir()));
        preview_action_->setEnabled(!folder_selected.isEmpty());
    });
    putbackbtn->setMenu(menu);
}

void MainWindow::fit_controls() {
    // Rows top to bottom, each control with the x it has at the default font.
    struct Row {
        int y;
        std::vector<std::pair<QWidget*, int>> controls;
    };
    const Row rows[] = {{50, {{selfolbtn, 140}}},
                        {80, {{checkbox_model, 140}, {checkbox_keep, kKeepX}}},
                        {110, {{convkitbtn, 160}}},
                        {140, {{putbackbtn, 10}, {exitbtn, 180}}}};
    // At the default font each row's controls end above the next row and before the next
    // control, so that these rules change nothing there; a larger font (or a longer text)
    // moves a control only as far as the one above or before it needs.
    int below = 0;
    int right = 0;
    for (const Row& row : rows) {
        const int y = std::max(row.y, below);
        int after = 0;
        for (const auto& [control, x] : row.controls) {
            control->adjustSize();
            control->move(std::max(x, after == 0 ? 0 : after + 12), y);
            after = control->geometry().right();
            below = std::max(below, control->geometry().bottom() + 1);
            right = std::max(right, after + 1);
        }
    }
    label_top_ = std::max(180, below);
    // Grown, with a margin beyond the rightmost control; at the default font it fits as it is.
    const int width = right > w ? right + 10 : w;
    const int label_bottom = label_top_ + fontMetrics().height();
    const int height = label_bottom > h ? label_bottom + 4 : h;
    if (width != w || height != h) {
        setFixedSize(width, height);
        if (const QScreen* screen = this->screen()) {
            move(window_position(screen->size().width(), screen->size().height(), width, height));
        }
    }
    // Right to left (Arabic), the whole window is mirrored: each row starts at the right.
    for (const Row& row : rows) {
        for (const auto& [control, x] : row.controls) {
            control->move(mirrored_x(control->x(), control->width()), control->y());
        }
    }
}

int MainWindow::mirrored_x(int x, int control_width) const {
    return layoutDirection() == Qt::RightToLeft ? width() - x - control_width : x;
}

void MainWindow::check_stop_request() {
    if (!running_ && platform::stop_requested() != platform::StopReason::none) close();
}

void MainWindow::wind_down() {
    platform::request_stop(platform::StopReason::terminate);
    // The run's thread never waits for this one, so blocking here cannot deadlock; the
    // system allows an ending session a few seconds, a run stops within one file.
    if (running_ && run_finished_.valid()) run_finished_.wait_for(std::chrono::seconds(20));
}

void MainWindow::on_check_toggled(bool ticked) {
    check = ticked ? 1 : 0;
    settings_.setValue(setting::kSetModel, ticked ? QStringLiteral("true") : QStringLiteral("false"));
    settings_.sync();
}

void MainWindow::on_keep_toggled(bool ticked) {
    settings_.setValue(setting::kKeepOriginals, ticked ? QStringLiteral("true") : QStringLiteral("false"));
    settings_.sync();
}

QString MainWindow::chooser_start() const {
    const QString last = settings_.value(setting::kLastFolder).toString();
    if (!last.isEmpty()) {
        const QFileInfo folder(last);
        if (folder.isDir()) return folder.absoluteFilePath();
        const QFileInfo parent(folder.absolutePath());
        if (parent.isDir()) return parent.absoluteFilePath();
    }
    return QStringLiteral(".");
}

void MainWindow::select_a_folder() {
    delete follbl;  // no path shows while the chooser is open; a gone label is a no-op
    take_folder(dialogs_.choose_folder(this, tr("Please select your uni"), chooser_start()));
}

void MainWindow::open_from_outside(const QStringList& arguments) {
    if (arguments.isEmpty()) return;
    if (arguments.size() == 1 && QFileInfo(arguments.front()).isDir()) {
        delete follbl;
        // "uni/", as Tab completion gives it, is the folder uni.
        take_folder(QDir::cleanPath(QFileInfo(arguments.front()).absoluteFilePath()));
        return;
    }
    const QString named = arguments.size() == 1 ? QDir::toNativeSeparators(arguments.front()) : arguments.join(", ");
    dialogs_.error(this, app_name,
                   arguments.size() == 1
                       ? tr("'%1' is not a folder.").arg(named)
                       : tr("Give Varnick one uni folder, not %1 items.").arg(arguments.size()),
                   tr("Choose the uni folder with \"Select an uni Folder\"."));
}

namespace {

// The one local folder that `mime` carries, or empty.
QString dropped_folder(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();  // a copy: a reference into the returned list would dangle
    if (urls.size() != 1) return {};
    const QUrl& url = urls.front();
    if (!url.isLocalFile()) return {};
    const QString path = QDir::cleanPath(url.toLocalFile());
    return QFileInfo(path).isDir() ? path : QString();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!running_ && !dropped_folder(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();  // no drop cursor
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString folder = dropped_folder(event->mimeData());
    if (running_ || folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    delete follbl;
    take_folder(folder);
}

void MainWindow::take_folder(const QString& chosen) {
    folder_selected = chosen;
    if (folder_selected.isEmpty()) return;

    folder_selected = QDir::toNativeSeparators(folder_selected);
    settings_.setValue(setting::kLastFolder, folder_selected);
    settings_.sync();
    // A long path is cut in the middle, so that its end, the folder itself, always shows.
    follbl = new QLabel(fontMetrics().elidedText(folder_selected, Qt::ElideMiddle, width()), this);
    follbl->setToolTip(folder_selected);
    follbl->setObjectName("follbl");
    follbl->adjustSize();
    follbl->move(mirrored_x(0, follbl->width()), label_top_);
    follbl->show();
}

void MainWindow::set_controls_enabled(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{checkbox_model, selfolbtn, convkitbtn, exitbtn, checkbox_keep, putbackbtn}) {
        control->setEnabled(enabled);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A run ends between files only: the close control asks for a cancel, as the progress
    // box's own close does, and the window closes once the run has wound down.
    if (running_) {
        event->ignore();
        close_after_run_ = true;
        if (cancel_run_) cancel_run_();
        return;
    }
    delete preview_;  // its work stops with it
    QWidget::closeEvent(event);
}

void MainWindow::open_preview() {
    if (running_ || folder_selected.isEmpty()) return;
    delete preview_;
    BatchRequest request;
    request.folder_selected = to_path(folder_selected);
    request.model0 = check == 1;
    request.template_path = find_template();
    auto* window = new PreviewWindow(request, this);
    preview_ = window;
    window->show();
}

void MainWindow::startbtn() {
    if (running_) return;
    BatchRequest request;
    request.folder_selected = to_path(folder_selected);
    request.model0 = check == 1;
    request.template_path = find_template();
    // A missing folder or template needs no progress box: straight to its message.
    if (const BatchStatus status = check_request(request); status != BatchStatus::completed) {
        BatchResult refused;
        refused.status = status;
        show_result(refused);
        return;
    }
    // The preview shows the folder before the run: outdated by it.
    delete preview_;
    originals_.clear();
    if (checkbox_keep->isChecked()) {
        try {
            // One folder for every run over this uni folder, as --backup DIR used again.
            request.backup_folder =
                originals_folder_for(request.folder_selected, name_stamp(platform::local_timestamp_now()));
        } catch (const std::exception& e) {
            dialogs_.error(this, app_name, core_words(kOriginalsRefused),
                           to_text(std::string(e.what())) +
                               tr("\n\nChoose a uni folder whose parent folder can take a new folder, "
                                   "or untick \"Keep the originals\"."));
            return;
        }
        originals_ = to_text(request.backup_folder);
    }
    const BatchResult result = run_with_progress(request);
    if (!originals_.isEmpty()) {
        // A run stopped before it changed anything leaves no folder behind.
        // Another run holding the folder may have only begun its record: not ours to remove.
        if (result.status != BatchStatus::in_use && discard_if_unused(to_path(originals_))) {
            originals_.clear();
        } else {
            settings_.setValue(setting::kLastOriginals, originals_);
            settings_.sync();
        }
    }
    const platform::StopReason reason = platform::stop_requested();
    if (reason != platform::StopReason::none || close_after_run_) {
        // Stopped from outside or closed: no box that nobody will answer, only the console.
        if (result.status == BatchStatus::failed) {
            platform::console_error() << "varnick: " << result.error << std::endl;
        } else if (result.status == BatchStatus::cancelled && reason != platform::StopReason::none) {
            platform::console_error() << "varnick: " << interrupted_advice(result, platform::stop_name(reason))
                                      << std::endl;
        }
        close_after_run_ = false;
        close();
        return;
    }
    show_result(result);
}

namespace {

// Centred over `window` and kept on its screen.
void centre_over(QWidget& box, const QWidget& window) {
    QRect place(QPoint(0, 0), box.size());
    place.moveCenter(window.frameGeometry().center());
    if (const QScreen* screen = window.screen()) {
        const QRect room = screen->availableGeometry();
        place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() - place.width())));
        place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() - place.height())));
    }
    box.move(place.topLeft());
}

// The progress box of a run or a restore: as wide as the window, centred over it, busy
// until told more; shown at once. Not modal: the window's controls are off meanwhile, and
// the toolkit would drop the close a window manager sends to a window a modal box blocks
// (the title bar's close must reach the window, which asks for a cancel).
void show_progress(QProgressDialog& progress, QWidget& window, const QString& label, const QString& path) {
    progress.setObjectName("progress");
    progress.setWindowTitle(app_name);
    progress.setWindowModality(Qt::NonModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setFixedWidth(window.width());
    progress.setRange(0, 0);
    progress.setLabelText(label + fitted(progress, path));
    progress.adjustSize();
    centre_over(progress, window);
    progress.show();
}

}  // namespace

QPointer<QWidget> MainWindow::begin_busy() {
    running_ = true;
    // Disabling the controls takes the focus off the one that had it; it goes back there
    // when the work ends, whatever way, and not to the first control (the check box).
    const QPointer<QWidget> had_focus = focusWidget();
    set_controls_enabled(false);
    return had_focus;
}

void MainWindow::end_busy(const QPointer<QWidget>& had_focus) {
    set_controls_enabled(true);
    if (had_focus) had_focus->setFocus(Qt::OtherFocusReason);
    running_ = false;
}

void MainWindow::run_off_thread(const std::function<void()>& job) {
    QEventLoop loop;
    std::promise<void> finished;
    run_finished_ = finished.get_future().share();
    std::thread work([&] {
        job();
        finished.set_value();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    work.join();
}

BatchResult MainWindow::run_with_progress(const BatchRequest& request) {
    const QPointer<QWidget> had_focus = begin_busy();
    QProgressDialog progress(this);
    progress.setCancelButtonText(tr("Cancel"));
    // Shown from the press on, with Cancel working while the files are collected.
    show_progress(progress, *this, tr("Looking for kits...\n"), folder_selected);

    ProgressBridge bridge(progress, folder_selected);
    cancel_run_ = [&] {
        bridge.cancel();
        progress.setLabelText(tr("Cancelling after the files in hand...\n"));
        progress.show();  // stays until the run has stopped
    };
    connect(&progress, &QProgressDialog::canceled, &progress, [this] { cancel_run_(); });

    BatchResult result;
    run_off_thread([&] { result = run_batch(request, &bridge); });
    // Progress updates posted after the last file must not outlive the dialog.
    QCoreApplication::removePostedEvents(&progress);

    progress.hide();
    cancel_run_ = nullptr;
    end_busy(had_focus);
    return result;
}

void MainWindow::show_result(const BatchResult& result) {
    switch (result.status) {
        case BatchStatus::completed:
            after_run(completed_box(result, folder_selected, originals_));
            break;
        case BatchStatus::no_folder:
            dialogs_.error(this, app_name, core_words(kNoFolderMessage));
            break;
        case BatchStatus::no_template:
            warn(no_template_box(template_places()));
            break;
        case BatchStatus::cancelled:
            inform(cancelled_box(result, originals_));
            break;
        case BatchStatus::in_use:
        case BatchStatus::originals_refused:
            platform::console_error() << "varnick: " << result.error << std::endl;
            dialogs_.error(this, app_name, core_words(kOriginalsRefused), to_text(result.error));
            break;
        case BatchStatus::failed:
            platform::console_error() << "varnick: " << result.error << std::endl;
            warn(stopped_box(result, originals_));
            break;
    }
}

void MainWindow::put_back_last_run() {
    if (folder_selected.isEmpty()) {
        put_back(settings_.value(setting::kLastOriginals).toString());
        return;
    }
    std::optional<std::filesystem::path> kept;
    try {
        kept = originals_folder_of(to_path(folder_selected));
    } catch (const std::exception&) {
        // A folder that cannot be looked beside holds nothing kept either.
    }
    if (!kept) {
        inform(nothing_kept_box(folder_selected));
        return;
    }
    put_back(to_text(*kept));
}

void MainWindow::put_back_chosen() {
    const QString last = settings_.value(setting::kLastOriginals).toString();
    const QString start = last.isEmpty() ? chooser_start() : QFileInfo(last).absolutePath();
    const QString chosen = dialogs_.choose_folder(this, tr("Please select a folder of originals"), start);
    if (!chosen.isEmpty()) put_back(QDir::toNativeSeparators(chosen));
}

void MainWindow::put_back(const QString& originals) {
    if (running_ || originals.isEmpty()) return;
    const std::filesystem::path folder = to_path(originals);
    // What a restore would do, asked of the restore itself.
    RestoreResult plan = restore_plan(folder);
    // The runs' uni folder gone (moved, renamed): offered the folder shown instead.
    std::optional<std::filesystem::path> to;
    if (plan.status == RestoreResult::Status::uni_missing && !folder_selected.isEmpty() &&
        QFileInfo(folder_selected).isDir()) {
        const BoxText offer = put_back_elsewhere_question(to_text(plan.uni), folder_selected);
        if (!dialogs_.question(this, app_name, offer.text, offer.detail)) return;
        to = to_path(folder_selected);
        plan = restore_plan(folder, to);
    }
    if (RestoreResult::refused(plan.status)) {
        warn(nothing_put_back_box(originals, plan.status == RestoreResult::Status::no_record, plan.error));
        return;
    }
    const BoxText question = put_back_question(plan, originals);
    if (!dialogs_.question(this, app_name, question.text, question.detail)) return;
    const QPointer<QWidget> had_focus = begin_busy();
    QProgressDialog progress(this);
    progress.setCancelButton(nullptr);  // a restore is short, and a stopped one is run again
    show_progress(progress, *this, tr("Putting back the originals...\n"), originals);
    RestoreResult result;
    run_off_thread([&] { result = restore_run(folder, false, nullptr, to); });
    progress.hide();
    end_busy(had_focus);
    if (close_after_run_ || platform::stop_requested() != platform::StopReason::none) {
        close_after_run_ = false;
        close();
        return;
    }
    show_restore_result(result);
}

void MainWindow::show_restore_result(const RestoreResult& result) {
    const bool failed = result.status == RestoreResult::Status::failed;
    if (failed) platform::console_error() << "varnick: " << result.error << std::endl;
    const BoxText box = restore_box(result);
    if (failed || RestoreResult::refused(result.status)) {
        warn(box);
    } else {
        inform(box);
    }
}

void MainWindow::after_run(const BoxText& box) {
    const QString log = to_text(conversion_log(to_path(folder_selected)));
    const bool with_log = QFileInfo(log).isFile();
    switch (dialogs_.after_run(this, app_name, box.text, box.detail, with_log)) {
        case Dialogs::AfterRun::open_log:
            dialogs_.open_on_desktop(log);
            break;
        case Dialogs::AfterRun::show_folder:
            dialogs_.open_on_desktop(folder_selected);
            break;
        case Dialogs::AfterRun::ok:
            break;
    }
}

void MainWindow::inform(const BoxText& box) { dialogs_.information(this, app_name, box.text, box.detail); }

void MainWindow::warn(const BoxText& box) { dialogs_.error(this, app_name, box.text, box.detail); }

}  // namespace varnick::gui
