#include "gui/preview_window.hpp"

#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "kit_factory.hpp"
#include "run/batch_run.hpp"
#include "test_support.hpp"
#include "undo/run_record.hpp"

// The preview window over folders made here: its list against the real varnick-batch's
// dry run, the file it opens on, the arrow keys, the sheet it shows against a real run's,
// its controls' room, and its work stopped when it closes.

namespace fs = std::filesystem;
using varnick::gui::PreviewWindow;

namespace {

// The processor time this process has used, on all its threads, in milliseconds.
long long cpu_ms() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000LL + t.tv_usec / 1000; };
    return ms(used.ru_utime) + ms(used.ru_stime);
}

// An image shown by the window as the image library's 8-bit BGRA.
cv::Mat as_mat(const QImage& shown) {
    const QImage rgba = shown.convertToFormat(QImage::Format_RGBA8888);
    cv::Mat wrapped(rgba.height(), rgba.width(), CV_8UC4, const_cast<uchar*>(rgba.constBits()),
                    static_cast<size_t>(rgba.bytesPerLine()));
    cv::Mat bgra;
    cv::cvtColor(wrapped, bgra, cv::COLOR_RGBA2BGRA);
    return bgra;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<varnick::test::TempDir> dir_;
    QPointer<PreviewWindow> window_;

    fs::path uni() const { return dir_->path() / "uni"; }
    // Kits placed so that the collection's order is known whatever a folder's listing
    // order: one file per folder and suffix, the first kit to convert two folders down.
    void make_folder() {
        const fs::path u = uni();
        varnick::factory::write_png(u / "small.png", cv::Mat(256, 256, CV_8UC4, cv::Scalar(9, 99, 199, 255)));
        varnick::test::write_bytes(u / "config.txt", "model = 28\r\n");
        varnick::test::write_bytes(u / "a" / "notes.txt", "model = 28\r\n");
        varnick::factory::write_png(u / "a" / "b" / "home.png", varnick::factory::make_kit(1));
        varnick::factory::write_png(u / "a" / "b" / "c" / "away.png", varnick::factory::make_kit(2));
        varnick::factory::write_png(u / "a" / "b" / "c" / "d" / "third.png", varnick::factory::make_kit(3));
        varnick::factory::write_png(u / "kept" / "kit.png", varnick::factory::make_kit(4));
        varnick::test::write_bytes(varnick::record_path(u / "kept"), "");
    }
    varnick::BatchRequest request(bool model0 = true) const {
        varnick::BatchRequest request;
        request.folder_selected = uni();
        request.model0 = model0;
        request.template_path = dir_->path() / varnick::kTemplateName;
        return request;
    }
    void open(const varnick::BatchRequest& request) {
        window_ = new PreviewWindow(request);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.data()));
    }
    QStringList rows() const {
        QStringList lines;
        const auto& model = window_->model();
        for (int i = 0; i < model.rowCount(); ++i) lines << model.index(i).data().toString();
        return lines;
    }
    int current_row() const { return window_->list()->currentIndex().row(); }
    // The first of the window's controls that has less room than it asks for, lies partly
    // outside the window or overlaps another, by its class and name; empty for none.
    QString short_of_room() const {
        QList<QWidget*> controls;
        for (QWidget* child : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) controls << child;
        }
        // The list, two captions, two pictures, the status line and Close.
        if (controls.size() != 7) return QString("%1 controls").arg(controls.size());
        for (QWidget* a : controls) {
            const QString name = a->metaObject()->className() + QString(" ") + a->objectName();
            if (a->width() < a->sizeHint().width() || a->height() < a->sizeHint().height()) return name + " cut";
            if (!window_->rect().contains(a->geometry())) return name + " outside";
            for (QWidget* b : controls) {
                if (a != b && a->geometry().intersects(b->geometry())) return name + " overlaps";
            }
        }
        return {};
    }
    QStringList dry_run() const {
        std::string out;
        varnick::test::run_shell(
            "cd '" + dir_->path().string() + "' && '" + VARNICK_BATCH_EXE + "' --dry-run --model0 uni 2>/dev/null",
            out);
        QStringList lines = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
        lines.removeLast();  // "Dry run: nothing was changed."
        return lines;
    }

private slots:
    void init() {
        dir_ = std::make_unique<varnick::test::TempDir>();
        varnick::factory::write_png(dir_->path() / varnick::kTemplateName, varnick::factory::make_template());
    }
    void cleanup() {
        delete window_;
        dir_.reset();
    }

    void listsTheDryRunsLinesAndOpensOnTheFirstKitToConvert() {
        make_folder();
        open(request());
        QTRY_VERIFY_WITH_TIMEOUT(window_->plan_done(), 20000);
        const QStringList expected{"kept: passed by: it holds originals kept by Varnick",
                                   "small.png: log in log.txt: 256x256, 4 channels",
                                   "config.txt: rewrite the text file",
                                   "a/notes.txt: rewrite the text file",
                                   "a/b/home.png: convert",
                                   "a/b/c/away.png: convert",
                                   "a/b/c/d/third.png: convert"};
        QCOMPARE(rows(), expected);
        QCOMPARE(rows(), dry_run());
        QCOMPARE(current_row(), 4);
        QCOMPARE(window_->list()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window_->list()->selectionModel()->selectedRows().front().row(), 4);
    }

    void upAndDownMoveThroughTheList() {
        make_folder();
        open(request());
        QTRY_VERIFY_WITH_TIMEOUT(window_->plan_done(), 20000);
        QCOMPARE(current_row(), 4);
        QCOMPARE(window_->focusWidget(), window_->list());
        for (const auto& [key, row] : {std::pair{Qt::Key_Down, 5},
                                       {Qt::Key_Down, 6},
                                       {Qt::Key_Down, 6},
                                       {Qt::Key_Up, 5},
                                       {Qt::Key_Up, 4},
                                       {Qt::Key_Up, 3}}) {
            QTest::keyClick(window_->list(), key);
            QCOMPARE(current_row(), row);
        }
        // A text file has no picture; the pictures follow the pick.
        QTRY_COMPARE(window_->as_it_is()->text(), QString("A kit text file: a run rewrites its model lines."));
        QVERIFY(window_->sheet()->picture().isNull());
    }

    void showsTheKitAndTheSheetARunWrites() {
        make_folder();
        open(request());
        QTRY_VERIFY_WITH_TIMEOUT(window_->plan_done(), 20000);
        QTest::keyClick(window_->list(), Qt::Key_Down);  // a/b/c/away.png
        QTRY_VERIFY_WITH_TIMEOUT(!window_->sheet()->picture().isNull(), 10000);
        const cv::Mat kit = cv::imread((uni() / "a" / "b" / "c" / "away.png").string(), cv::IMREAD_UNCHANGED);
        QVERIFY(same_pixels(as_mat(window_->as_it_is()->picture()), kit));
        const cv::Mat shown = as_mat(window_->sheet()->picture());
        delete window_;

        std::string out;
        QCOMPARE(varnick::test::run_shell(
                     "cd '" + dir_->path().string() + "' && '" + VARNICK_BATCH_EXE + "' uni >/dev/null 2>&1", out),
                 0);
        const cv::Mat written = cv::imread((uni() / "a" / "b" / "c" / "away.png").string(), cv::IMREAD_UNCHANGED);
        QCOMPARE(written.cols, 1024);
        QVERIFY(same_pixels(shown, written));
    }

    void aKitLoggedOrBrokenSaysSoInPlaceOfTheSheet() {
        varnick::factory::write_png(uni() / "small.png", cv::Mat(256, 256, CV_8UC4, cv::Scalar(9, 99, 199, 255)));
        varnick::test::write_bytes(uni() / "a" / "broken.png", "not an image");
        open(request());
        QTRY_VERIFY_WITH_TIMEOUT(window_->plan_done(), 20000);
        QCOMPARE(current_row(), 0);  // nothing to convert: the first row
        QTRY_VERIFY(!window_->as_it_is()->picture().isNull());
        QTRY_COMPARE(window_->sheet()->text(), QString("A run writes no sheet for this file and leaves it as it is."));
        QTest::keyClick(window_->list(), Qt::Key_Down);
        QVERIFY(rows().at(1).startsWith("a/broken.png: stop here: "));
        QTRY_VERIFY(window_->sheet()->text().startsWith("A run would stop at this file: "));
        QVERIFY(window_->as_it_is()->text().startsWith("No picture: "));
    }

    // At the default font and at larger ones: every control as large as it asks to be,
    // inside the window, and overlapping none of the others.
    void everyControlHasTheRoomItAsksFor() {
        make_folder();
        const QFont before = QApplication::font();
        for (const int points : {0, 14, 20}) {
            if (points > 0) {
                QFont larger = before;
                larger.setPointSize(points);
                QApplication::setFont(larger);
            }
            open(request());
            QTRY_VERIFY_WITH_TIMEOUT(window_->plan_done(), 20000);
            // The last text (the status line's summary) may grow the window, which on a
            // real display takes a moment: the room is looked at once it has settled.
            QTRY_COMPARE_WITH_TIMEOUT(short_of_room(), QString(), 5000);
            delete window_;
        }
        QApplication::setFont(before);
    }

    // The list fills while the dry run goes on; closed then, the window stops its work
    // before it is gone: no thread goes on working (the image library's and the
    // toolkit's pools stay, idle), and the folder is as it was.
    void closingMidWayLeavesNothingRunning() {
        varnick::factory::make_many_kits(uni(), 400);
        // A whole dry run first, to show how long one takes and how busy it keeps the
        // processors.
        QElapsedTimer whole;
        whole.start();
        const long long cpu_before = cpu_ms();
        open(request());
        QTRY_VERIFY_WITH_TIMEOUT(window_->plan_done(), 60000);
        const qint64 whole_run = whole.elapsed();
        const long long busy_per_500ms = (cpu_ms() - cpu_before) * 500 / std::max<qint64>(whole_run, 1);
        delete window_;
        const auto contents = varnick::test::tree_state(uni(), true);

        open(request());
        QTRY_VERIFY_WITH_TIMEOUT(window_->model().rowCount() == 400 && current_row() == 0, 20000);
        QVERIFY2(!window_->plan_done(), "the list fills while the dry run goes on");
        QElapsedTimer took;
        took.start();
        window_->close();  // deleted on close, once the events are taken
        QTRY_VERIFY(window_.isNull());
        // It waits for the files in hand, not for the rest of the dry run.
        QVERIFY2(
            took.elapsed() < whole_run / 3,
            qPrintable(QString("closed in %1 ms; a whole dry run takes %2 ms").arg(took.elapsed()).arg(whole_run)));
        QCOMPARE(PreviewWindow::threads_working(), 0);
        // Half a second later the processors have done next to nothing: a tenth of what a
        // dry run would have done in it.
        const long long after_close = cpu_ms();
        QTest::qWait(500);
        const long long worked = cpu_ms() - after_close;
        QVERIFY2(worked < busy_per_500ms / 10,
                 qPrintable(QString("%1 ms of work in the half second after the close; a dry run does %2 ms")
                                .arg(worked)
                                .arg(busy_per_500ms)));
        QCOMPARE(varnick::test::tree_state(uni(), true), contents);
    }
};

QTEST_MAIN(PreviewWindowTest)
#include "preview_window_test.moc"
