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
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

#include "gui/dialogs.hpp"
#include "kit_conversion/batch_run.hpp"
#include "platform/console.hpp"
#include "platform/stop_request.hpp"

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

// Console text (UTF-8 on Windows, the locale's bytes elsewhere) for the window.
QString to_text(const std::string& console) {
#ifdef _WIN32
    return QString::fromUtf8(console);
#else
    return QString::fromLocal8Bit(console);
#endif
}

QString to_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

template <typename Control>
Control* place(Control* control, int x, int y) {
    control->adjustSize();
    control->move(x, y);
    return control;
}

// The progress box: as wide as the window, whatever the path in it, so that it never
// grows off the screen; its text lines are cut in the middle to fit.
constexpr int kProgressWidth = w;
constexpr int kProgressTextWidth = kProgressWidth - 60;

// `text` cut in the middle to the progress box's width: its end, the file, always shows.
QString fitted(const QProgressDialog& dialog, const QString& text) {
    return dialog.fontMetrics().elidedText(text, Qt::ElideMiddle, kProgressTextWidth);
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
            dialog_.setLabelText(
                QStringLiteral("Converting %1 of %2\n%3").arg(index + 1).arg(total_).arg(fitted(dialog_, name)));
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

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
    setWindowTitle(app_name);
    setFixedSize(w, h);  // also forbids resizing
    setAcceptDrops(true);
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

    // Signals cannot call into Qt; their handler only raises a flag, looked at here.
    auto* stop_poll = new QTimer(this);
    connect(stop_poll, &QTimer::timeout, this, &MainWindow::check_stop_request);
    stop_poll->start(100);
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

void MainWindow::on_check_toggled(bool ticked) { check = ticked ? 1 : 0; }

void MainWindow::select_a_folder() {
    delete follbl;  // no path shows while the chooser is open; a gone label is a no-op
    take_folder(dialogs_.choose_folder(this, QStringLiteral("Please select your uni"), QStringLiteral(".")));
}

namespace {

// The one local folder that `mime` carries, or empty.
QString dropped_folder(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();  // a copy: a reference into the returned list would dangle
    if (urls.size() != 1) return {};
    const QUrl& url = urls.front();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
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
    // A long path is cut in the middle, so that its end, the folder itself, always shows.
    follbl = new QLabel(fontMetrics().elidedText(folder_selected, Qt::ElideMiddle, w), this);
    follbl->setToolTip(folder_selected);
    follbl->setObjectName("follbl");
    place(follbl.data(), 0, 180);
    follbl->show();
}

void MainWindow::set_controls_enabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{checkbox_model, selfolbtn, convkitbtn, exitbtn}) {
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
    QWidget::closeEvent(event);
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
    const BatchResult result = run_with_progress(request);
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

}  // namespace

BatchResult MainWindow::run_with_progress(const BatchRequest& request) {
    running_ = true;
    // Disabling the controls takes the focus off the one that had it; it goes back there
    // when the run ends, whatever way, and not to the first control (the check box).
    const QPointer<QWidget> had_focus = focusWidget();
    set_controls_enabled(false);

    QProgressDialog progress(this);
    progress.setObjectName("progress");
    progress.setWindowTitle(app_name);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setFixedWidth(kProgressWidth);
    progress.setRange(0, 0);  // busy until the collection is complete
    progress.setLabelText(QStringLiteral("Looking for kits...\n") + fitted(progress, folder_selected));
    // Shown from the press on, with Cancel working while the files are collected.
    progress.adjustSize();
    centre_over(progress, *this);
    progress.show();

    ProgressBridge bridge(progress, folder_selected);
    cancel_run_ = [&] {
        bridge.cancel();
        progress.setLabelText(QStringLiteral("Cancelling after the files in hand...\n"));
        progress.show();  // stays until the run has stopped
    };
    connect(&progress, &QProgressDialog::canceled, &progress, [this] { cancel_run_(); });

    BatchResult result;
    QEventLoop loop;
    std::promise<void> finished;
    run_finished_ = finished.get_future().share();
    std::thread run([&] {
        result = run_batch(request, &bridge);
        finished.set_value();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    run.join();
    // Progress updates posted after the last file must not outlive the dialog.
    QCoreApplication::removePostedEvents(&progress);

    progress.hide();
    cancel_run_ = nullptr;
    set_controls_enabled(true);
    if (had_focus) had_focus->setFocus(Qt::OtherFocusReason);
    running_ = false;
    return result;
}

void MainWindow::show_result(const BatchResult& result) {
    switch (result.status) {
        case BatchStatus::completed:
            dialogs_.information(this, app_name, kCompletedMessage,
                                 to_text(run_summary(result, to_path(folder_selected))));
            break;
        case BatchStatus::no_folder:
            dialogs_.error(this, app_name, kNoFolderMessage);
            break;
        case BatchStatus::no_template:
            dialogs_.error(this, app_name, kNoTemplateMessage);
            break;
        case BatchStatus::cancelled:
            dialogs_.information(
                this, app_name,
                result.while_collecting
                    ? QStringLiteral("Conversion cancelled while looking for kits: no file was changed.")
                    : QStringLiteral("Conversion cancelled after %1 of %2 files.")
                          .arg(result.handled)
                          .arg(result.total));
            break;
        case BatchStatus::failed:
            platform::console_error() << "varnick: " << result.error << std::endl;
            dialogs_.error(this, app_name,
                           QStringLiteral("The conversion stopped at a file:\n") + to_text(result.error),
                           to_text(stop_advice(result)));
            break;
    }
}

}  // namespace varnick::gui
