#pragma once
// The preview of a uni folder: the files a run would collect, each with the dry run's
// verdict, and for the one picked the kit as it is beside the sheet a run would write.
// Nothing is written. The list is made by a dry run on a thread of its own and fills as
// it goes; the pictures of the picked file are made on another, only for that file.

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "preview/plan.hpp"
#include "preview/sheet.hpp"
#include "run/batch_run.hpp"

class QLabel;
class QListView;
class QPushButton;
class QTimer;

namespace varnick::gui {

/// The list's rows, as the dry run gives them.
class PlanModel : public QAbstractListModel {
public:
    explicit PlanModel(std::filesystem::path folder, QObject* parent = nullptr)
        : QAbstractListModel(parent), folder_(std::move(folder)) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void append(std::vector<preview::PlanRow> rows);
    /// Gives rows their verdicts: each pair is a row's number and the row now.
    void decide(std::vector<std::pair<std::size_t, preview::PlanRow>> rows);
    const preview::PlanRow& row(std::size_t index) const { return rows_[index]; }
    std::size_t size() const { return rows_.size(); }

private:
    std::filesystem::path folder_;
    std::vector<preview::PlanRow> rows_;
};

/// A picture scaled to fit, its proportions kept; a text in its place when there is none.
class PictureView : public QWidget {
public:
    explicit PictureView(QWidget* parent = nullptr);
    void show_picture(const QImage& picture);
    void show_text(const QString& text);
    const QImage& picture() const { return picture_; }
    const QString& text() const { return text_; }

    QSize sizeHint() const override { return {200, 120}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QString text_;
};

/// Makes the pictures of one file at a time on a thread of its own; asked for another
/// file, it drops the one it was asked for before, if not begun.
class PictureMaker {
public:
    using Ready = std::function<void(std::uint64_t ask, const preview::KitPictures& pictures)>;
    /// `ready` is called on the maker's thread.
    PictureMaker(std::filesystem::path template_path, Ready ready);
    /// Waits for the file in hand, if any, and ends the thread.
    ~PictureMaker();
    PictureMaker(const PictureMaker&) = delete;
    PictureMaker& operator=(const PictureMaker&) = delete;

    void ask(std::uint64_t ask, std::filesystem::path kit);

private:
    void work();

    preview::SheetMaker maker_;
    Ready ready_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::pair<std::uint64_t, std::filesystem::path>> asked_;
    bool stop_ = false;
    std::thread thread_;
};

class PreviewWindow : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(PreviewWindow)

public:
    /// Opens over `request.folder_selected`, as a run with `request` would see it; starts
    /// the dry run at once. A window of its own, above `parent`.
    explicit PreviewWindow(const BatchRequest& request, QWidget* parent = nullptr);
    /// Stops the dry run and the pictures in hand, and waits for both.
    ~PreviewWindow() override;

    QListView* list() const { return list_; }
    const PlanModel& model() const { return *model_; }
    PictureView* as_it_is() const { return as_it_is_; }
    PictureView* sheet() const { return sheet_; }
    /// True once the dry run has ended (or stopped).
    bool plan_done() const { return plan_done_; }
    /// The threads of all previews that are still working (the dry run's and the
    /// pictures'); none once every preview is gone.
    static int threads_working() { return threads_working_; }

protected:
    /// A key or a click in the list is the user's pick: from then on the first kit to
    /// convert is no longer picked for them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// What the dry run's thread leaves for the window's, taken in batches by a timer.
    struct Feed;
    class FeedListener;

    void start_plan(const BatchRequest& request);
    void take_feed();
    void plan_ended(const BatchResult& result);
    void picked(const QModelIndex& current);
    void pictures_ready(std::uint64_t ask, const QImage& kit, const QImage& sheet, const QString& kit_text,
                        const QString& sheet_text);
    void select_row(std::size_t row);

    std::filesystem::path folder_;
    PlanModel* model_;
    QListView* list_;
    PictureView* as_it_is_;
    PictureView* sheet_;
    QLabel* status_;
    QPushButton* close_;
    QTimer* feed_timer_;

    std::shared_ptr<Feed> feed_;
    std::thread plan_thread_;
    bool plan_done_ = false;
    std::size_t files_ = 0;    ///< the files collected
    std::size_t decided_ = 0;  ///< the rows given their verdicts
    /// Until the user picks a file, the first kit a run would convert is picked for them.
    bool pick_first_convert_ = true;
    std::uint64_t asked_ = 0;
    std::unique_ptr<PictureMaker> pictures_;
    static std::atomic<int> threads_working_;

    friend class PictureMaker;
};

}  // namespace varnick::gui
