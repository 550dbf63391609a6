/*
 * Shows the plan of a batch run as a list and, for the row picked, the kit beside the sheet made
 * from it. Two worker threads do the slow part: one runs plan_folder and leaves its rows in a Feed
 * shared with the window, the other makes the pictures for one picked row at a time. A timer on
 * the window's thread empties the Feed into the list model, while finished pictures arrive as
 * queued calls, so neither worker touches a widget. Closing the window deletes it, and its
 * destructor cancels the plan and joins both threads.
 */
#include "gui/preview_window.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "gui/window_texts.hpp"
#include "run/messages.hpp"

namespace varnick::gui {

using preview::PlanRow;
using preview::Verdict;

// ---- the list ----

int PlanModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PlanModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const PlanRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return to_text(preview::plan_line(row, folder_));
        case Qt::ToolTipRole:
            return to_text(row.path);
        case Qt::ForegroundRole:
            // Not yet known, or never reached: in the colour of text that is only a hint.
            if (row.verdict == Verdict::pending || row.verdict == Verdict::not_reached) {
                return QPalette().brush(QPalette::PlaceholderText);
            }
            return {};
        default:
            return {};
    }
}

// An empty batch has to return early, because beginInsertRows needs a last row no smaller than the
// first. With 3 rows held and 2 added it announces rows 3 to 4.
void PlanModel::append(std::vector<PlanRow> rows) {
    if (rows.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (PlanRow& row : rows) rows_.push_back(std::move(row));
    endInsertRows();
}

// Each index must belong to a row already appended, as nothing here checks it. One dataChanged
// covers the span from the lowest to the highest index: for 7, 2 and 5 it reports 2 to 7, and the
// unchanged rows between are merely read again.
void PlanModel::decide(std::vector<std::pair<std::size_t, PlanRow>> rows) {
    if (rows.empty()) return;
    std::size_t low = rows.front().first;
    std::size_t high = low;
    for (auto& [index, row] : rows) {
        rows_[index] = std::move(row);
        low = std::min(low, index);
        high = std::max(high, index);
    }
    // The loop's binding hides the model's index() only inside the loop; this-> makes plain that
    // the method is meant.
    emit dataChanged(this->index(static_cast<int>(low)), this->index(static_cast<int>(high)));
}

// ---- the pictures ----

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PictureView::show_picture(const QImage& picture) {
    picture_ = picture;
    text_.clear();
    update();
}

// A null picture is what makes paintEvent draw the text, so the picture has to be dropped here.
void PictureView::show_text(const QString& text) {
    picture_ = QImage();
    text_ = text;
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    if (picture_.isNull()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text_);
        return;
    }
    // The largest size of the picture's own shape that fits: a 1024 x 512 picture in a 600 x 400
    // view is drawn 600 x 300, with the space left over split above and below.
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    QRect place(QPoint(0, 0), fitted);
    place.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, picture_);
}

PictureMaker::PictureMaker(std::filesystem::path template_path, Ready ready)
    : maker_(std::move(template_path)), ready_(std::move(ready)), thread_([this] { work(); }) {}

// The flag is set under the mutex so that the worker cannot miss it between testing its condition
// and going to sleep. A picture already being made is finished first, so the join can take that
// long.
PictureMaker::~PictureMaker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// There is one place for a waiting request, and a newer one replaces it. If 5 and 6 are asked for
// while 4 is being made, 5 is never made, so running quickly down the list builds no backlog.
void PictureMaker::ask(std::uint64_t ask, std::filesystem::path kit) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_.emplace(ask, std::move(kit));
    }
    changed_.notify_all();
}

void PictureMaker::work() {
    ++PreviewWindow::threads_working_;
    // Takes the thread off the count on whichever way work() is left.
    struct Ended {
        ~Ended() { --PreviewWindow::threads_working_; }
    } ended;
    for (;;) {
        std::pair<std::uint64_t, std::filesystem::path> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || asked_; });
            // A stop goes before a request still waiting, which is then dropped.
            if (stop_) return;
            job = std::move(*asked_);
            asked_.reset();
        }
        // Runs with the mutex released, so that ask() does not hold up the window while a picture
        // is being made.
        ready_(job.first, maker_.pictures(job.second));
    }
}

namespace {

// An 8-bit BGRA picture as the toolkit's image, in memory of its own; RGBA bytes mean
// the same on every machine.
QImage to_image(const cv::Mat& bgra) {
    // The null image given back here is what pictures_ready() takes as "no picture".
    if (bgra.empty()) return {};
    cv::Mat rgba;
    cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
    // The QImage built on rgba merely borrows its bytes, which go when this function returns;
    // copy() gives the result its own. The row length is passed along because it need not be four
    // times the width.
    return QImage(rgba.data, rgba.cols, rgba.rows, static_cast<qsizetype>(rgba.step), QImage::Format_RGBA8888).copy();
}

}  // namespace

// ---- the window ----

std::atomic<int> PreviewWindow::threads_working_{0};

// The mutex guards the rows and the result; cancel is atomic and is read without it. The result
// stays empty until the plan has ended.
struct PreviewWindow::Feed {
    std::mutex mutex;
    std::vector<PlanRow> added;
    std::vector<std::pair<std::size_t, PlanRow>> decided;
    std::optional<BatchResult> ended;
    std::atomic<bool> cancel{false};
};

// Hands plan_folder's reports to the window by copying each row into the Feed under its lock. The
// Feed must outlive the listener, which holds a bare reference.
class PreviewWindow::FeedListener : public preview::PlanListener {
public:
    explicit FeedListener(Feed& feed) : feed_(feed) {}
    void added(const PlanRow& row) override {
        std::lock_guard<std::mutex> lock(feed_.mutex);
        feed_.added.push_back(row);
    }
    void decided(std::size_t index, const PlanRow& row) override {
        std::lock_guard<std::mutex> lock(feed_.mutex);
        feed_.decided.emplace_back(index, row);
    }
    bool cancel_requested() override { return feed_.cancel; }

private:
    Feed& feed_;
};

PreviewWindow::PreviewWindow(const BatchRequest& request, QWidget* parent)
    : QWidget(parent, Qt::Window), folder_(request.folder_selected) {
    setObjectName("preview");
    // Closing therefore runs the destructor, which ends the threads; the window must be created
    // with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Preview of %1").arg(to_text(folder_)));

    model_ = new PlanModel(folder_, this);
    list_ = new QListView(this);
    list_->setObjectName("preview_list");
    list_->setModel(model_);
    list_->setUniformItemSizes(true);  // thousands of rows, one line each
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Key presses reach the list itself but mouse presses reach its viewport, so eventFilter() has
    // to watch both.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);

    auto* kit_caption = new QLabel(tr("The kit as it is"), this);
    auto* sheet_caption = new QLabel(tr("The sheet a run would write"), this);
    as_it_is_ = new PictureView(this);
    as_it_is_->setObjectName("preview_as_it_is");
    sheet_ = new PictureView(this);
    sheet_->setObjectName("preview_sheet");
    status_ = new QLabel(tr("Looking for kits..."), this);
    status_->setObjectName("preview_status");
    close_ = new QPushButton(tr("&Close"), this);
    close_->setObjectName("preview_close");
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // A kit is square and a sheet twice as wide as high: the sheet gets two thirds.
    auto* pictures = new QGridLayout;
    pictures->addWidget(kit_caption, 0, 0);
    pictures->addWidget(sheet_caption, 0, 1);
    pictures->addWidget(as_it_is_, 1, 0);
    pictures->addWidget(sheet_, 1, 1);
    pictures->setColumnStretch(0, 1);
    pictures->setColumnStretch(1, 2);
    pictures->setRowStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 2);
    layout->addLayout(pictures, 3);
    layout->addLayout(bottom);

    as_it_is_->show_text(tr("Pick a file in the list."));
    sheet_->show_text({});
    // Has to follow setModel(), which gives the list a new selection model.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { picked(current); });

    // Bounded by nine tenths of the usable screen: where 1000 x 700 is free, the window opens at
    // 900 x 630.
    QSize size(960, 720);
    if (const QScreen* screen = parent ? parent->screen() : this->screen()) {
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    resize(size);
    list_->setFocus(Qt::OtherFocusReason);

    // This callback runs on the maker's thread. It does the conversion there and posts copies to
    // the window's thread, since widgets may be used from that thread alone; a call still queued
    // when the window is destroyed is dropped.
    pictures_ = std::make_unique<PictureMaker>(
        request.template_path, [this](std::uint64_t ask, const preview::KitPictures& made) {
            const QImage kit = to_image(made.as_it_is);
            const QImage sheet = to_image(made.sheet);
            const QString kit_text = to_text(made.as_it_is_error);
            const QString sheet_text = to_text(made.sheet_error);
            QMetaObject::invokeMethod(
                this, [=] { pictures_ready(ask, kit, sheet, kit_text, sheet_text); }, Qt::QueuedConnection);
        });
    start_plan(request);
}

// The cancel flag comes before the join, which otherwise would last as long as the whole plan. The
// picture maker is ended here too, while the members its callback reaches through this still
// exist.
PreviewWindow::~PreviewWindow() {
    feed_->cancel = true;
    if (plan_thread_.joinable()) plan_thread_.join();
    pictures_.reset();
}

void PreviewWindow::start_plan(const BatchRequest& request) {
    feed_ = std::make_shared<Feed>();
    feed_timer_ = new QTimer(this);
    connect(feed_timer_, &QTimer::timeout, this, &PreviewWindow::take_feed);
    // Gathering rows for 50 ms at a time keeps a large folder from causing one list update per
    // row.
    feed_timer_->start(50);
    ++threads_working_;  // counted from here, so that no start goes unseen
    // The thread holds its own copy of the request, as the caller's may be gone before the plan
    // ends, and a share in the Feed.
    plan_thread_ = std::thread([feed = feed_, request] {
        struct Ended {
            ~Ended() { --threads_working_; }
        } ended;
        FeedListener listener(*feed);
        BatchResult result;
        // An exception leaving a thread's function would end the program, so it becomes a failed
        // result with no file named.
        try {
            result = preview::plan_folder(request, listener);
        } catch (const std::exception& e) {
            result.status = BatchStatus::failed;
            result.error = e.what();
        }
        std::lock_guard<std::mutex> lock(feed->mutex);
        // Set after the last row was reported, so the pass that finds the result also has the
        // remaining rows.
        feed->ended = result;
    });
}

// Swapping with empty containers keeps the lock short: the plan thread does not wait while the
// list is updated.
void PreviewWindow::take_feed() {
    std::vector<PlanRow> added;
    std::vector<std::pair<std::size_t, PlanRow>> decided;
    std::optional<BatchResult> ended;
    {
        std::lock_guard<std::mutex> lock(feed_->mutex);
        std::swap(added, feed_->added);
        std::swap(decided, feed_->decided);
        std::swap(ended, feed_->ended);
    }
    // Counts the rows still to be decided, the total in the status line; rows that arrive with
    // another verdict are left out. It must come before append(), which takes the rows away.
    for (const PlanRow& row : added) files_ += row.verdict == Verdict::pending;
    // Goes before decide(), since a row may be added and decided within the same pass.
    model_->append(std::move(added));
    std::optional<std::size_t> first_convert;
    for (const auto& [index, row] : decided) {
        // Rows may be decided out of order, so the lowest index of the pass is taken: of 9, 4 and
        // 6 it is 4. Once that is selected, a lower one in a later pass no longer moves the
        // selection.
        if (row.verdict == Verdict::convert && (!first_convert || index < *first_convert)) first_convert = index;
    }
    decided_ += decided.size();
    model_->decide(std::move(decided));
    if (pick_first_convert_ && first_convert) select_row(*first_convert);
    if (!ended) {
        // Until a file is found, the text set by the constructor stays.
        if (files_ > 0) status_->setText(tr("Looking at the files: %1 of %2").arg(decided_).arg(files_));
        return;
    }
    feed_timer_->stop();
    plan_ended(*ended);
}

void PreviewWindow::plan_ended(const BatchResult& result) {
    plan_done_ = true;
    switch (result.status) {
        case BatchStatus::completed:
            status_->setText(tr("A run would convert %1 kits, log %2 in log.txt and rewrite %3 text files.")
                                 .arg(result.converted)
                                 .arg(result.logged)
                                 .arg(result.text_rewritten));
            break;
        case BatchStatus::no_template:
            // The message is a constant from elsewhere, so it is looked up at run time in this
            // window's translation context.
            status_->setText(QCoreApplication::translate("PreviewWindow", kNoTemplateMessage));
            break;
        case BatchStatus::failed:
            // Without a file to name, as after an exception caught in the plan thread, the error
            // itself is shown.
            status_->setText(result.failed_file.empty()
                                 ? to_text(result.error)
                                 : tr("A run would stop at %1.").arg(to_text(shown_path(result.failed_file, folder_))));
            break;
        default:
            status_->clear();
            break;
    }
    // No kit to convert: the list opens on its first row.
    if (pick_first_convert_ && model_->size() > 0) select_row(0);
}

// Ends the automatic choice, then makes the row current, which leads to picked() through
// currentChanged. If the row is current already no signal comes, but its pictures were asked for
// when it became so.
void PreviewWindow::select_row(std::size_t row) {
    pick_first_convert_ = false;
    list_->setCurrentIndex(model_->index(static_cast<int>(row)));
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // Not the current row as such: the list makes its first row current by itself when
    // it gets the focus.
    const QEvent::Type type = event->type();
    // From the first key or click the choice is the user's, and no later pass moves it. The event
    // itself goes on to the list.
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) pick_first_convert_ = false;
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::picked(const QModelIndex& current) {
    if (!current.isValid()) return;
    const PlanRow& row = model_->row(static_cast<std::size_t>(current.row()));
    // Counted even for rows that need no pictures, so that late ones cannot cover their text: if
    // pick 7 is a kit and pick 8 a text file, the answer to 7 no longer matches and is dropped.
    ++asked_;
    if (row.verdict == Verdict::passed_by) {
        as_it_is_->show_text(tr("A folder of originals kept by Varnick: a run passes it by."));
        sheet_->show_text({});
        return;
    }
    if (is_kit_text(row.path)) {
        as_it_is_->show_text(tr("A kit text file: a run rewrites its model lines."));
        sheet_->show_text({});
        return;
    }
    as_it_is_->show_text(tr("Reading the kit..."));
    sheet_->show_text(tr("Making the sheet..."));
    pictures_->ask(asked_, row.path);
}

// The two halves are judged separately, so a kit can show beside a sheet that failed. A null sheet
// has two meanings: with an error text a run would stop at the file, without one it would leave
// the file alone.
void PreviewWindow::pictures_ready(std::uint64_t ask, const QImage& kit, const QImage& sheet, const QString& kit_text,
                                   const QString& sheet_text) {
    if (ask != asked_) return;  // another file was picked since
    if (!kit.isNull()) {
        as_it_is_->show_picture(kit);
    } else {
        as_it_is_->show_text(tr("No picture: %1").arg(kit_text));
    }
    if (!sheet.isNull()) {
        sheet_->show_picture(sheet);
    } else if (!sheet_text.isEmpty()) {
        sheet_->show_text(tr("A run would stop at this file: %1").arg(sheet_text));
    } else {
        sheet_->show_text(tr("A run writes no sheet for this file and leaves it as it is."));
    }
}

}  // namespace varnick::gui
