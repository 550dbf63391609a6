#include "gui/main_window.hpp"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <opencv2/imgcodecs.hpp>

#include "gui/dialogs.hpp"
#include "gui/preview_window.hpp"
#include "gui/window_texts.hpp"
#include "kit_factory.hpp"
#include "platform/files.hpp"
#include "platform/stop_request.hpp"
#include "run/batch_run.hpp"
#include "run/messages.hpp"
#include "undo/restore.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using varnick::gui::MainWindow;

// Answers the chooser from a script and records every box shown.
class ScriptedDialogs : public varnick::gui::Dialogs {
public:
    struct Box {
        QString kind, title, text, detail;
    };
    QString choose_folder(QWidget* parent, const QString& title, const QString& start) override {
        chooser_calls.push_back({title, start});
        label_while_choosing = parent->findChild<QLabel*>("follbl") != nullptr;
        QString answer = answers.empty() ? QString() : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
    void information(QWidget*, const QString& title, const QString& text, const QString& detail) override {
        boxes.push_back({"information", title, text, detail});
    }
    void error(QWidget*, const QString& title, const QString& text, const QString& detail) override {
        boxes.push_back({"error", title, text, detail});
    }
    bool question(QWidget*, const QString& title, const QString& text, const QString& detail) override {
        boxes.push_back({"question", title, text, detail});
        return yes;
    }
    AfterRun after_run(QWidget*, const QString& title, const QString& text, const QString& detail,
                       bool with_log) override {
        boxes.push_back({"information", title, text, detail});
        offered_log.push_back(with_log);
        return after;
    }
    void open_on_desktop(const QString& path) override { opened.push_back(path); }

    AfterRun after = AfterRun::ok;   ///< how every box at the end of a run is closed
    std::vector<bool> offered_log;   ///< whether each such box offered "Open log.txt"
    std::vector<QString> opened;     ///< what the desktop was asked to open

    std::deque<QString> answers;
    std::vector<std::pair<QString, QString>> chooser_calls;
    std::vector<Box> boxes;
    bool label_while_choosing = false;
    bool yes = true;  ///< the answer to every question
};

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<varnick::test::TempDir> dir_;
    std::unique_ptr<varnick::test::WorkingFolder> here_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<QSettings> settings_;
    // Declared last, so it is destroyed first: the window is built on dialogs_ and *settings_ and
    // must not outlive them.
    std::unique_ptr<MainWindow> window_;

    // The file sits in the test's own folder, so the settings of whoever runs the tests are
    // neither read nor changed.
    QString settings_file() const { return QString::fromStdString((dir_->path() / "settings.ini").string()); }
    // A new window, as at the next start of the program: settings read anew from the file.
    void restart() {
        // The old window goes before the settings object it was built on is replaced.
        window_.reset();
        settings_ = std::make_unique<QSettings>(settings_file(), QSettings::IniFormat);
        window_ = std::make_unique<MainWindow>(dialogs_, *settings_);
        window_->show();
        // Focus and visibility are checked by many tests, so nothing goes on until the window is
        // really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    QCheckBox* keep_box() { return window_->findChild<QCheckBox*>("checkbox_keep"); }
    // Opens "Put Back..." from the keyboard and takes the menu's entry number `row` (from
    // 0) with the arrow keys and Return.
    void put_back_by_keyboard(int row) {
        // The menu runs its own event loop: the keys go to it once it shows.
        auto* menu = window_->findChild<QMenu*>("putbackmenu");
        QVERIFY(menu);
        // Some versions of the toolkit show it from the key press and wait in it, others show
        // it and go on: either way the keys reach it from the timer.
        QTimer poll;
        bool taken = false;
        // Each tick does nothing until the menu is visible, then stops the timer first, so that
        // the keys are sent once.
        connect(&poll, &QTimer::timeout, menu, [&] {
            if (!menu->isVisible()) return;
            poll.stop();
            // No entry is selected when the menu opens, so row 0 takes one Down and row 1 takes
            // two.
            for (int i = 0; i <= row; ++i) QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
            taken = true;
        });
        // Started before the key press: if that press waits inside the menu's own loop, nothing
        // after it would run until the menu closes.
        poll.start(10);
        button("putbackbtn")->setFocus();
        QTest::keyClick(button("putbackbtn"), Qt::Key_Space);
        // Needed where the key press returns at once; the wait lets the timer fire, for up to five
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(taken, 5000);
        poll.stop();
    }
    // The folders beside the uni folder that hold its originals.
    std::vector<fs::path> originals_folders() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir_->path())) {
            if (e.path().filename().string().rfind("uni (originals ", 0) == 0) found.push_back(e.path());
        }
        return found;
    }

    QPushButton* button(const char* name) { return window_->findChild<QPushButton*>(name); }
    // A control's text as the window shows it: without the '&' that marks its Alt key.
    static QString shown(QString text) { return text.remove(QChar('&')); }
    QList<QLabel*> path_labels() {
        QList<QLabel*> shown;
        for (QLabel* label : window_->findChildren<QLabel*>()) {
            if (label->isVisible()) shown.push_back(label);
        }
        return shown;
    }
    QString uni() const { return QString::fromStdString((dir_->path() / "uni").string()); }
    void choose(const QString& answer) {
        dialogs_.answers.push_back(answer);
        QTest::mouseClick(button("selfolbtn"), Qt::LeftButton);
    }
    void convert() { QTest::mouseClick(button("convkitbtn"), Qt::LeftButton); }

    // The uni folder's PES6 kits after a stopped run: converted (1024 wide) or untouched
    // (512), with any other width and any temporary file named.
    struct KitWidths {
        int converted = 0, untouched = 0;
        QStringList other, temporary;
    };
    // Walks the whole tree and sorts the kits by width alone. The temporary files are noted before
    // the extension is looked at, so one is caught whatever its name ends in.
    KitWidths kit_widths() const {
        KitWidths kits;
        for (const auto& entry : fs::recursive_directory_iterator(dir_->path() / "uni")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".varnick-", 0) == 0) kits.temporary << QString::fromStdString(name);
            // small.png is 256 pixels wide and broken.png is no image, so neither can count as
            // converted or untouched.
            if (entry.path().extension() != ".png" || name == "small.png" || name == "broken.png") continue;
            // A file that cannot be decoded gives an empty picture with 0 columns and so ends up
            // in other, by name.
            const int cols = cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED).cols;
            if (cols == 1024) {
                ++kits.converted;
            } else if (cols == 512) {
                ++kits.untouched;
            } else {
                kits.other << QString::fromStdString(entry.path().string());
            }
        }
        return kits;
    }
    // Written to the folder the test works in, where the window looks for it. It is not part of
    // init, so that a test about the missing template need only leave this call out.
    void add_template() {
        varnick::factory::write_png(dir_->path() / varnick::kTemplateName, varnick::factory::make_template());
    }

private slots:
    // The order matters: the folder must exist before it becomes the working folder, and the tree
    // and a clean script must be ready before the window is made.
    void init() {
        dir_ = std::make_unique<varnick::test::TempDir>();
        here_ = std::make_unique<varnick::test::WorkingFolder>(dir_->path());
        varnick::factory::make_sample_uni(dir_->path() / "uni");
        // Assigned in place rather than made anew, so the object keeps its address while earlier
        // answers and boxes are dropped.
        dialogs_ = ScriptedDialogs();
        restart();
    }
    // The reverse of init: the window goes before its settings, and the settings before the folder
    // that holds their file.
    void cleanup() {
        window_.reset();
        settings_.reset();
        here_.reset();
        dir_.reset();
    }

    // Tab goes through the controls as they stand on the screen, top to bottom and left to
    // right; each has an Alt key of its own, which works; "Set model = 0" is remembered.
    void tabbingFollowsTheScreenAndEveryControlHasItsAltKey() {
        const std::vector<QWidget*> order{button("selfolbtn"), window_->findChild<QCheckBox*>("checkbox_model"),
                                          keep_box(),          button("convkitbtn"),
                                          button("putbackbtn"), button("exitbtn")};
        order.front()->setFocus();
        QTRY_COMPARE(window_->focusWidget(), order.front());
        for (std::size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(window_->focusWidget(), Qt::Key_Tab);
            QCOMPARE(window_->focusWidget(), order[i]);
        }
        QSet<QChar> keys;
        for (QWidget* control : order) {
            const QString text = control->property("text").toString();
            QCOMPARE(text.count('&'), 1);
            const QChar key = text[text.indexOf('&') + 1].toLower();
            QVERIFY2(!keys.contains(key), qPrintable(text));
            keys.insert(key);
            QCOMPARE(QKeySequence::mnemonic(text), QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode()))));
        }
        // (The keys themselves are pressed under a window manager: scripts/window-check.sh.)
        window_->findChild<QCheckBox*>("checkbox_model")->click();
        restart();
        QVERIFY(window_->findChild<QCheckBox*>("checkbox_model")->isChecked());
        QVERIFY(!keep_box()->isChecked());
        // Ticked from the start, it is the run's: the model lines are rewritten.
        add_template();
        choose(uni());
        convert();
        QVERIFY(varnick::test::read_bytes(dir_->path() / "uni/001 Lions FC/config.txt").find("model = 0\r\n") !=
                std::string::npos);
        window_->findChild<QCheckBox*>("checkbox_model")->click();
        restart();
        QVERIFY(!window_->findChild<QCheckBox*>("checkbox_model")->isChecked());
    }

    // At larger fonts the window grows to what its controls need: no text is cut and no
    // control covers another; at the default font it stays 400 x 200 (the test below).
    void atALargerFontNoTextIsCut() {
        const QFont before = QApplication::font();
        struct Restore {
            QFont font;
            ~Restore() { QApplication::setFont(font); }
        } restore{before};
        for (const int points : {14, 20}) {
            QFont larger = before;
            larger.setPointSize(points);
            QApplication::setFont(larger);
            restart();
            choose(uni());  // the path label too
            QList<QWidget*> all{button("selfolbtn"), window_->findChild<QCheckBox*>("checkbox_model"), keep_box(),
                                button("convkitbtn"), button("putbackbtn"), button("exitbtn")};
            all += path_labels().front();
            QVERIFY(window_->width() >= 400 && window_->height() >= 200);
            for (QWidget* a : all) {
                QVERIFY2(a->width() >= a->sizeHint().width() && a->height() >= a->sizeHint().height(),
                         qPrintable(a->objectName()));
                QVERIFY2(window_->rect().contains(a->geometry()), qPrintable(a->objectName()));
                for (QWidget* b : all) {
                    if (a != b) QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(a->objectName() + " " + b->objectName()));
                }
            }
        }
        QApplication::setFont(before);
        restart();
        QCOMPARE(window_->size(), QSize(400, 200));
    }

    void showsTheControlsWhereTheyBelong() {
        QCOMPARE(window_->windowTitle(), QString("Varnick"));
        QCOMPARE(window_->size(), QSize(400, 200));
        QCOMPARE(window_->minimumSize(), QSize(400, 200));
        QCOMPARE(window_->maximumSize(), QSize(400, 200));
        struct Control {
            const char* name;
            QString text;
            QPoint pos;
        };
        for (const Control& c :
             {Control{"selfolbtn", "Select an uni Folder", {140, 50}},
              Control{"convkitbtn", "Convert Kits", {160, 110}}, Control{"exitbtn", "Exit", {180, 140}}}) {
            QPushButton* b = button(c.name);
            QVERIFY2(b, c.name);
            QCOMPARE(shown(b->text()), c.text);
            QCOMPARE(b->pos(), c.pos);
        }
        auto* box = window_->findChild<QCheckBox*>("checkbox_model");
        QVERIFY(box);
        QCOMPARE(shown(box->text()), QString("Set model = 0"));
        QCOMPARE(box->pos(), QPoint(140, 80));
        QVERIFY(!box->isChecked());
        // The new controls: beside and below the old ones, overlapping none, inside the window.
        QCOMPARE(shown(keep_box()->text()), QString("Keep the originals"));
        QCOMPARE(keep_box()->pos().y(), 80);
        QVERIFY(!keep_box()->isChecked());
        QCOMPARE(shown(button("putbackbtn")->text()), QString("Put Back..."));
        QCOMPARE(button("putbackbtn")->pos(), QPoint(10, 140));
        const QList<QWidget*> all{box,        button("selfolbtn"), button("convkitbtn"), button("exitbtn"),
                                  keep_box(), button("putbackbtn")};
        for (QWidget* a : all) {
            QVERIFY2(QRect(0, 0, 400, 180).contains(a->geometry()), qPrintable(a->objectName()));
            for (QWidget* b : all) {
                QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " overlaps " + b->objectName()));
            }
        }
        QVERIFY(path_labels().isEmpty());
    }

    // The position is half of what the window leaves free: (1920 - 400) / 2 = 760 and (1080 - 200)
    // / 2 = 440. Halves are cut toward zero, not rounded down: 965 / 2 gives 482, and -1 / 2 gives
    // 0 rather than -1. A screen smaller than the window may give a negative position, as (300 -
    // 400) / 2 = -50.
    void centresTheWindow_data() {
        QTest::addColumn<int>("ws");
        QTest::addColumn<int>("hs");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("1920x1080") << 1920 << 1080 << QPoint(760, 440);
        QTest::newRow("1365x767") << 1365 << 767 << QPoint(482, 283);
        QTest::newRow("300 wide gives -50") << 300 << 200 << QPoint(-50, 0);
        QTest::newRow("399 wide gives -0.5, cut to 0") << 399 << 199 << QPoint(0, 0);
    }
    void centresTheWindow() {
        QFETCH(int, ws);
        QFETCH(int, hs);
        QFETCH(QPoint, expected);
        QCOMPARE(varnick::gui::window_position(ws, hs, 400, 200), expected);
    }

    void choosingShowsThePathAndASecondChoiceReplacesIt() {
        choose("/first/uni");
        // With nothing chosen before, the chooser starts in ".", the working folder. The path
        // given back need not exist: "/first/uni" is taken as it stands.
        QCOMPARE(dialogs_.chooser_calls.back(), qMakePair(QString("Please select your uni"), QString(".")));
        QCOMPARE(path_labels().size(), 1);
        QCOMPARE(path_labels().front()->text(), QDir::toNativeSeparators("/first/uni"));
        QCOMPARE(path_labels().front()->pos(), QPoint(0, 180));

        choose("/second/uni");
        QVERIFY(!dialogs_.label_while_choosing);  // the old label went as the chooser opened
        // One label after two choices shows that the old one was replaced and not covered by the
        // new.
        QCOMPARE(path_labels().size(), 1);
        QCOMPARE(path_labels().front()->text(), QDir::toNativeSeparators("/second/uni"));
        QCOMPARE(window_->folder(), QDir::toNativeSeparators("/second/uni"));
    }

    void aLongPathIsCutInTheMiddleWithTheWholePathAsTooltip() {
        // 14 + 8 x 22 + 12 = 202 characters, far more than fit in 400 pixels. The folder's own
        // name comes last, and the cut must leave it readable.
        const QString long_path = "/home/someone/" + QString("very long folder name/").repeated(8) + "the real uni";
        choose(long_path);
        QCOMPARE(path_labels().size(), 1);
        QLabel* label = path_labels().front();
        QVERIFY2(label->text().endsWith("the real uni"), qPrintable(label->text()));
        QVERIFY(label->text().contains(QChar(0x2026)));  // the ellipsis
        QVERIFY(label->sizeHint().width() <= window_->width());
        QCOMPARE(label->toolTip(), QDir::toNativeSeparators(long_path));
        // The shortening is for display alone: the folder used for the run keeps the whole path.
        QCOMPARE(window_->folder(), QDir::toNativeSeparators(long_path));
    }

    void aFolderWithoutKitsSaysSoUnderTheCompletionText() {
        add_template();
        fs::create_directories(dir_->path() / "nothing here");
        choose(QString::fromStdString((dir_->path() / "nothing here").string()));
        convert();
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        // A run over no kits still counts as completed, so the usual text appears and the detail
        // carries the warning.
        QCOMPARE(dialogs_.boxes[0].text, QString("All of your kits were converted please check log.txt for more info"));
        QCOMPARE(dialogs_.boxes[0].detail,
                 "No kit textures were found in " + QString::fromStdString((dir_->path() / "nothing here").string()));
    }

    void cancellingClearsTheChoiceBeforeAndAfterAChoice() {
        // Cancelling with nothing chosen must leave the window as it was; the second half of the
        // test cancels after a choice, which has to drop it.
        choose("");
        QVERIFY(path_labels().isEmpty());
        convert();
        QCOMPARE(dialogs_.boxes.back().text, QString("Please select your uni folder!"));

        choose(uni());
        choose("");
        QVERIFY(path_labels().isEmpty());
        QVERIFY(window_->folder().isEmpty());
        // With the template in place, the missing folder is the one thing left to complain about.
        add_template();
        convert();
        // The first box came from the earlier convert, so one new box was shown here.
        QCOMPARE(dialogs_.boxes.size(), size_t(2));
        QCOMPARE(dialogs_.boxes.back().kind, QString("error"));
        QCOMPARE(dialogs_.boxes.back().text, QString("Please select your uni folder!"));
    }

    void convertWithNeitherFolderNorTemplateShowsOnlyTheFolderMessage() {
        convert();
        // Both things are missing, and the folder is asked about first; one box shows that the
        // check stops there.
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].title, QString("Varnick"));
        QCOMPARE(dialogs_.boxes[0].kind, QString("error"));
        QCOMPARE(dialogs_.boxes[0].text, QString("Please select your uni folder!"));
    }

    void aFolderWithoutTemplateShowsTemplateNotFoundAndTouchesNothing() {
        const fs::path kit = dir_->path() / "uni/001 Lions FC/home.png";
        const std::string before = varnick::test::read_bytes(kit);
        choose(uni());
        convert();
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].kind, QString("error"));
        QCOMPARE(dialogs_.boxes[0].text, QString("Template not found!"));
        // Its details: every place looked in, the working folder first, and where to put it.
        const QString detail = dialogs_.boxes[0].detail;
        const QString here = QString::fromStdString((dir_->path() / varnick::kTemplateName).string());
        QVERIFY2(detail.startsWith("Varnick looked for " + here + ", "), qPrintable(detail));
        QVERIFY2(detail.endsWith("\n\nPut template_pes5_1024x512.png in the folder Varnick was started from, or "
                                 "beside the program."),
                 qPrintable(detail));
        QCOMPARE(varnick::test::read_bytes(kit), before);
        QCOMPARE(path_labels().size(), 1);
    }

    void aFullRunConvertsAndShowsTheInformationBox() {
        add_template();
        choose(uni());
        // Ticking this makes the run take in config.txt as well, which is where the one rewritten
        // text file below comes from.
        QTest::mouseClick(window_->findChild<QCheckBox*>("checkbox_model"), Qt::LeftButton);
        convert();
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].kind, QString("information"));
        QCOMPARE(dialogs_.boxes[0].title, QString("Varnick"));
        QCOMPARE(dialogs_.boxes[0].text, QString("All of your kits were converted please check log.txt for more info"));
        // The sample tree's five kits split into four converted and small.png, whose size does not
        // fit and which is logged.
        QCOMPARE(dialogs_.boxes[0].detail, QString("4 kits converted, 1 logged in log.txt, 1 text file rewritten"));
        const cv::Mat out = cv::imread((dir_->path() / "uni/001 Lions FC/home.png").string(), cv::IMREAD_UNCHANGED);
        QCOMPARE(out.cols, 1024);
        QVERIFY(varnick::test::read_bytes(dir_->path() / "uni/001 Lions FC/config.txt").find("model = 0\r\n") !=
                std::string::npos);
    }

    void aRunThatFailsShowsTheErrorBoxAndTheWindowStaysUsable() {
        add_template();
        varnick::test::write_bytes(dir_->path() / "uni/broken.png", "no image here");
        choose(uni());
        QTest::mouseClick(window_->findChild<QCheckBox*>("checkbox_model"), Qt::LeftButton);
        convert();
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].kind, QString("error"));
        QCOMPARE(dialogs_.boxes[0].title, QString("Varnick"));
        QVERIFY2(dialogs_.boxes[0].text.contains(uni() + "/broken.png"), qPrintable(dialogs_.boxes[0].text));
        // The seven files are the five sample kits, broken.png and config.txt. How many were done
        // before the broken one is left open, so just the words around that number are checked.
        QVERIFY2(dialogs_.boxes[0].detail.startsWith("Stopped after ") &&
                     dialogs_.boxes[0].detail.contains(" of 7 files: the files before this one are converted"),
                 qPrintable(dialogs_.boxes[0].detail));
        QVERIFY(window_->isVisible());
        // The box and the chosen folder keep their state after the failure, so a second try needs
        // no new choices.
        QVERIFY(window_->findChild<QCheckBox*>("checkbox_model")->isChecked());
        QCOMPARE(path_labels().size(), 1);
        QCOMPARE(window_->folder(), uni());

        // With the cause gone, the same window runs again and ends normally; the kits converted
        // before the failure are no obstacle.
        fs::remove(dir_->path() / "uni/broken.png");
        convert();
        QCOMPARE(dialogs_.boxes.back().kind, QString("information"));
    }

    void aRunShowsProgressAndCancelStopsBetweenFiles() {
        add_template();
        // 30 more kits and the sample's five make the 35 in the texts below; config.txt stays out
        // because "Set model = 0" is not ticked.
        varnick::factory::make_many_kits(dir_->path() / "uni/more", 30);
        choose(uni());
        QStringList labels;
        int cancelled_at = -1;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = window_->findChild<QProgressDialog*>("progress");
            // The progress box may not exist yet, or may exist hidden, at any given tick.
            if (!progress || !progress->isVisible()) return;
            QVERIFY(!button("convkitbtn")->isEnabled());  // no input to the window meanwhile
            // The timer ticks many times on one file, so a label is kept once.
            if (!labels.contains(progress->labelText())) labels << progress->labelText();
            // Waiting for a value of 2 makes sure that some files are done, and the test on
            // cancelled_at presses Cancel just once.
            if (cancelled_at < 0 && progress->value() >= 2) {
                cancelled_at = progress->value();
                QPushButton* cancel = progress->findChild<QPushButton*>();
                QVERIFY(cancel && cancel->text() == "Cancel");
                cancel->click();
            }
        });
        // Must run before convert, which does not return until the run is over; the ticks arrive
        // while the run handles events.
        poll.start(1);
        convert();
        poll.stop();

        QVERIFY(cancelled_at >= 2);
        // The label has two lines, the count and then the path, so the pattern spans the line
        // break and wants the file name whole at the end.
        const QRegularExpression converting("^Converting \\d+ of 35\n.+\\.png$");
        QVERIFY2(!labels.filter(converting).isEmpty(), qPrintable(labels.join(" | ")));
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].kind, QString("information"));
        QCOMPARE(dialogs_.boxes[0].title, QString("Varnick"));
        const QRegularExpression text("^Conversion cancelled after (\\d+) of 35 files\\.$");
        const auto match = text.match(dialogs_.boxes[0].text);
        QVERIFY2(match.hasMatch(), qPrintable(dialogs_.boxes[0].text));
        // The file in work is finished before the run stops, so the count may be higher than the
        // value seen at the click, but not lower.
        QVERIFY(match.captured(1).toInt() >= cancelled_at);
        QVERIFY(match.captured(1).toInt() < 35);
        QVERIFY(button("convkitbtn")->isEnabled());
    }

    // A kill or a logout (SIGTERM, SIGHUP; on Windows the end of the session) during a
    // run: it winds down as on Cancel, no box waits for an answer, and the window closes.
    void aStopFromOutsideWindsTheRunDownAndClosesTheWindow() {
        add_template();
        varnick::factory::make_many_kits(dir_->path() / "uni/more", 30);
        choose(uni());
        QTimer poll;
        int asked_at = -1;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = window_->findChild<QProgressDialog*>("progress");
            if (asked_at < 0 && progress && progress->isVisible() && progress->value() >= 2) {
                asked_at = progress->value();
                // Asked for through the same call that stands behind a real signal or session end,
                // without sending one to the test process.
                varnick::platform::request_stop(varnick::platform::StopReason::terminate);
            }
        });
        poll.start(1);
        convert();
        poll.stop();
        // The request is kept outside the window, so it would still stand for the windows of the
        // tests that follow.
        varnick::platform::clear_stop_request();

        QVERIFY(asked_at >= 2);
        QVERIFY(!window_->isVisible());
        // With a session ending nobody is there to answer, so even the "cancelled" box must be
        // left out.
        QCOMPARE(dialogs_.boxes.size(), size_t(0));
        const KitWidths kits = kit_widths();
        // The stop waits for the file in work, so no temporary file is left and no kit has an odd
        // width.
        QVERIFY2(kits.temporary.isEmpty(), qPrintable(kits.temporary.join(", ")));
        QVERIFY2(kits.other.isEmpty(), qPrintable(kits.other.join(", ")));
        QVERIFY(kits.converted >= asked_at);
        // Some kits must be untouched, or the run simply finished before the stop had any effect.
        QVERIFY(kits.untouched > 0);
    }

    void aStopFromOutsideWhileIdleClosesTheWindow() {
        varnick::platform::request_stop(varnick::platform::StopReason::hangup);
        // The window learns of the request from its event loop and not inside the call, so the
        // check is repeated while events are handled.
        QTRY_VERIFY(!window_->isVisible());
        varnick::platform::clear_stop_request();
        QCOMPARE(dialogs_.boxes.size(), size_t(0));
    }

    // Space on "Convert Kits", the box dismissed, Space again: the focus is back on the
    // button whatever way the run ended, so the second Space never ticks "Set model = 0".
    void theFocusGoesBackToTheButtonWhateverWayTheRunEnds_data() {
        QTest::addColumn<QString>("ending");
        // These are the five ways a press of the button can end; each becomes its own row and so
        // gets a fresh window.
        for (const char* ending : {"completed", "cancelled", "error", "no folder", "no template"}) {
            QTest::newRow(ending) << QString(ending);
        }
    }
    void theFocusGoesBackToTheButtonWhateverWayTheRunEnds() {
        QFETCH(QString, ending);
        // Each ending is made by leaving out or spoiling one thing; "cancelled" needs nothing here
        // and is brought about by the timer.
        if (ending != "no template") add_template();
        if (ending == "error") varnick::test::write_bytes(dir_->path() / "uni/broken.png", "no image here");
        if (ending != "no folder") choose(uni());
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = window_->findChild<QProgressDialog*>("progress");
            // For the other endings the timer ticks without effect. Here it cancels as soon as the
            // progress box can be seen.
            if (ending == "cancelled" && progress && progress->isVisible()) progress->cancel();
        });
        poll.start(1);
        QPushButton* convert_button = button("convkitbtn");
        convert_button->setFocus();
        QTest::keyClick(convert_button, Qt::Key_Space);
        // Stopped before the second Space, so that the run it starts is not cancelled as well.
        poll.stop();
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        // What a window manager gives the focus to when it activates the window again.
        QCOMPARE(window_->focusWidget(), convert_button);
        auto* box = window_->findChild<QCheckBox*>("checkbox_model");
        QTest::keyClick(window_->focusWidget(), Qt::Key_Space);
        QVERIFY(!box->isChecked());
        // The second Space went to the button again: it started another attempt, and that brought
        // a second box.
        QCOMPARE(dialogs_.boxes.size(), size_t(2));
    }

    // A 250-character path: the box keeps its width, stays on a 1024-pixel screen, Cancel
    // in sight, and the file's name at the end of the shortened path.
    void theProgressBoxFitsAnyPath() {
        add_template();
        // Two levels of long team folders, then the kits' own: within the four levels.
        const std::string long_name(110, 'x');
        const fs::path deep = dir_->path() / "uni" / ("a" + long_name) / ("b" + long_name);
        // The kits lie below two folder names of 111 characters, 222 together before the temporary
        // folder and the file name are added. The last check of the test makes sure that more than
        // 250 is reached.
        varnick::factory::make_many_kits(deep, 2);
        choose(uni());
        QStringList cut;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = window_->findChild<QProgressDialog*>("progress");
            // The box also shows "Looking for kits..." before the first file, which has no path to
            // shorten.
            if (!progress || !progress->isVisible() || !progress->labelText().startsWith("Converting")) return;
            const QString label = progress->labelText();
            // Labels that fit uncut prove nothing here, and a label already measured is not
            // measured again.
            if (!label.contains(QChar(0x2026)) || cut.contains(label)) return;  // the ellipsis
            cut << label;
            const QRect box = progress->frameGeometry();
            QCOMPARE(progress->width(), window_->width());
            // On Wayland the compositor places windows and boxes, and the program never learns where.
            if (QGuiApplication::platformName() != QLatin1String("wayland")) {
                QVERIFY2(box.left() >= 0 && box.right() < 1024, qPrintable(QString::number(box.right())));
                QVERIFY2(std::abs(box.center().x() - window_->frameGeometry().center().x()) <= 2,  // centred
                         qPrintable(QString("%1 %2").arg(box.center().x()).arg(window_->frameGeometry().center().x())));
            }
            QPushButton* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel->isVisible());
            // The button's rectangle is moved into the box's coordinates first, since a nested
            // widget's own position counts from its parent.
            QVERIFY(progress->rect().contains(QRect(cancel->mapTo(progress, QPoint(0, 0)), cancel->size())));
        });
        poll.start(1);
        convert();
        poll.stop();
        // The checks on size and place sit inside the timer; without this one the test would pass
        // even if they had not run at all.
        QVERIFY2(!cut.isEmpty(), "no shortened path was seen");
        for (const QString& label : cut) QVERIFY2(label.endsWith(".png"), qPrintable(label));
        QVERIFY(deep.string().size() > 250);
    }

    // Cancel while a large tree is still being walked: the run ends there, nothing handed
    // on, and the box says so instead of "All of your kits were converted".
    void cancelWhileLookingForKitsEndsWithoutTheCompletionBox() {
        add_template();
        const fs::path tree = dir_->path() / "tree";
        // Four nested levels of 8 make 8 x 8 x 8 x 8 = 4096 folders at the bottom, enough for the
        // walk to last until the timer gets in.
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (int c = 0; c < 8; ++c)
                    for (int d = 0; d < 8; ++d) {
                        fs::create_directories(tree / std::to_string(a) / std::to_string(b) / std::to_string(c) /
                                               std::to_string(d));
                    }
        // A kit that is no image: had the run gone on to convert it, an error box would appear
        // instead of the one expected.
        varnick::test::write_bytes(tree / "7/7/7/7/kit.png", "no image here");
        choose(QString::fromStdString(tree.string()));
        QString cancelled_on;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = window_->findChild<QProgressDialog*>("progress");
            if (cancelled_on.isEmpty() && progress && progress->isVisible()) {
                cancelled_on = progress->labelText();
                progress->findChild<QPushButton*>()->click();
            }
        });
        // An interval of 0 ticks each time events are handled, to catch the box in its first
        // phase.
        poll.start(0);
        convert();
        poll.stop();
        // Confirms that Cancel was pressed during the walk and not later, when the text in the box
        // would be a different one.
        QVERIFY2(cancelled_on.startsWith("Looking for kits..."), qPrintable(cancelled_on));
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].kind, QString("information"));
        QCOMPARE(dialogs_.boxes[0].text, QString("Conversion cancelled while looking for kits: no file was changed."));
        QVERIFY(button("convkitbtn")->isEnabled());
    }

    // The window's close control during a run asks for a cancel as the box's own close
    // does: the run winds down between files, then the window closes, no box shown.
    void theCloseControlDuringARunWindsItDownThenCloses() {
        add_template();
        varnick::factory::make_many_kits(dir_->path() / "uni/more", 30);
        choose(uni());
        int closed_at = -1;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = window_->findChild<QProgressDialog*>("progress");
            if (closed_at < 0 && progress && progress->isVisible() && progress->value() >= 2) {
                closed_at = progress->value();
                // The close is asked for from inside the run, so it must be put off: the window's
                // objects are still in use further up the call stack.
                window_->close();
                QVERIFY(window_->isVisible());  // not before the run has wound down
            }
        });
        poll.start(1);
        convert();
        poll.stop();
        QVERIFY(closed_at >= 2);
        QVERIFY(!window_->isVisible());
        // The user has asked for the window to go, so the run ends without the "cancelled" box
        // that the Cancel button brings.
        QCOMPARE(dialogs_.boxes.size(), size_t(0));
        const KitWidths kits = kit_widths();
        QVERIFY(kits.converted >= closed_at - 1);  // the sample's one kit of another shape is logged
        QVERIFY(kits.untouched > 0);
    }

    // A folder dropped from the file manager is taken as the chooser's answer would be; a
    // file, two folders, or anything during a run are refused (no drop cursor).
    bool drop(const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(200, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &dropped);
        return dropped.isAccepted();
    }
    void aDroppedFolderIsTakenAsAChosenOne() {
        // A first choice is made so that the refusals below can be shown to leave it alone, and
        // the accepted drop to replace it.
        choose("/first/uni");
        const QString team = uni() + "/001 Lions FC";
        QVERIFY(!drop({QUrl::fromLocalFile(team + "/home.png")}));
        QVERIFY(!drop({QUrl::fromLocalFile(uni()), QUrl::fromLocalFile(team)}));
        // A web address is refused although it looks like a folder, because it names nothing on
        // this machine.
        QVERIFY(!drop({QUrl("https://example.org/uni")}));
        QCOMPARE(window_->folder(), QDir::toNativeSeparators("/first/uni"));

        QVERIFY(drop({QUrl::fromLocalFile(uni())}));
        QCOMPARE(window_->folder(), QDir::toNativeSeparators(uni()));
        QCOMPARE(path_labels().size(), 1);
        QCOMPARE(path_labels().front()->text(), QDir::toNativeSeparators(uni()));
        QCOMPARE(path_labels().front()->pos(), QPoint(0, 180));

        // Converted like a chosen one; a drop during the run is refused.
        add_template();
        varnick::factory::make_many_kits(dir_->path() / "uni/more", 10);
        // 0 means not tried yet, 1 refused and -1 taken, so the final check also fails if the
        // timer never saw the progress box.
        int refused = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = window_->findChild<QProgressDialog*>("progress");
            if (refused == 0 && progress && progress->isVisible()) {
                refused = drop({QUrl::fromLocalFile(team)}) ? -1 : 1;
            }
        });
        poll.start(1);
        convert();
        poll.stop();
        QCOMPARE(refused, 1);
        // The drop tried during the run named the team folder; the choice must still be the one
        // the run began with.
        QCOMPARE(window_->folder(), QDir::toNativeSeparators(uni()));
        QCOMPARE(dialogs_.boxes.back().text,
                 QString("All of your kits were converted please check log.txt for more info"));
        QCOMPARE(cv::imread((dir_->path() / "uni/001 Lions FC/home.png").string(), cv::IMREAD_UNCHANGED).cols, 1024);
    }

    // Ticked from the keyboard, the box keeps the originals of a run beside the uni
    // folder, names that folder under the completion text, and "Put Back..." then gives
    // back the whole tree: names, bytes, permissions, times.
    void keepingTheOriginalsAndPuttingThemBackFromTheWindow() {
        add_template();
        fs::permissions(dir_->path() / "uni/001 Lions FC/home.png", fs::perms(0640));
        const auto before = varnick::test::tree_state(dir_->path() / "uni");
        const std::string home_before = varnick::test::read_bytes(dir_->path() / "uni/001 Lions FC/home.png");
        choose(uni());
        keep_box()->setFocus();
        QTest::keyClick(keep_box(), Qt::Key_Space);
        QVERIFY(keep_box()->isChecked());
        button("convkitbtn")->setFocus();
        QTest::keyClick(button("convkitbtn"), Qt::Key_Space);

        const std::vector<fs::path> kept = originals_folders();
        QCOMPARE(kept.size(), size_t(1));
        const QString folder = QString::fromStdString(kept.front().string());
        QVERIFY(QRegularExpression(R"(uni \(originals \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\)$)").match(folder).hasMatch());
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(
            dialogs_.boxes[0].text,
            "All of your kits were converted please check log.txt for more info\nThe originals are kept beside the uni folder, in " + folder);
        QCOMPARE(varnick::test::read_bytes(kept.front() / "001 Lions FC/home.png"), home_before);
        QVERIFY(varnick::test::tree_state(dir_->path() / "uni") != before);

        put_back_by_keyboard(0);  // "Put Back Everything Since the First Kept Run"
        QCOMPARE(dialogs_.boxes.size(), size_t(3));
        QCOMPARE(dialogs_.boxes[1].kind, QString("question"));
        QVERIFY2(dialogs_.boxes[1].text.contains(uni()), qPrintable(dialogs_.boxes[1].text));
        QCOMPARE(dialogs_.boxes[2].text, "The originals were put back in " + uni() + ".");
        QCOMPARE(dialogs_.boxes[2].detail,
                 QString("4 originals put back, 1 file made by the run removed, 0 files already as before"));
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), before);
        QCOMPARE(window_->focusWidget(), button("putbackbtn"));
    }

    // Two runs from the window keep their originals in one folder, the first run's; Put Back
    // then puts back both, and the question says so.
    void twoRunsFromTheWindowArePutBackTogether() {
        add_template();
        const auto before = varnick::test::tree_state(dir_->path() / "uni");
        choose(uni());
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        convert();  // logs the converted kits as 1024x512: changes only log.txt
        QCOMPARE(originals_folders().size(), size_t(1));
        put_back_by_keyboard(0);
        const auto question = std::find_if(dialogs_.boxes.begin(), dialogs_.boxes.end(),
                                           [](const auto& box) { return box.kind == QString("question"); });
        QVERIFY(question != dialogs_.boxes.end());
        QVERIFY2(question->text.contains("2 runs since"), qPrintable(question->text));
        QCOMPARE(dialogs_.boxes.back().text, "The originals were put back in " + uni() + ".");
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), before);
        QCOMPARE(window_->findChild<QAction*>("put_back_last")->text(),
                 QString("Put Back Everything Since the First Kept Run"));
    }

    // A kit updated between two runs from the window (a new version dropped in) does not
    // stop the second run, and Put Back gives the update back: the window's one folder of
    // originals never locks.
    void anUpdatedKitBetweenTwoRunsFromTheWindowComesBackAsUpdated() {
        add_template();
        choose(uni());
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        const fs::path kit = dir_->path() / "uni/001 Lions FC/home.png";
        varnick::factory::write_png(kit, varnick::factory::make_kit(42));
        const std::string updated = varnick::test::read_bytes(kit);
        convert();
        QVERIFY2(dialogs_.boxes.back().text.startsWith("All of your kits were converted"),
                 qPrintable(dialogs_.boxes.back().text + "\n" + dialogs_.boxes.back().detail));
        QVERIFY(varnick::test::read_bytes(kit) != updated);  // converted by the second run
        QCOMPARE(originals_folders().size(), size_t(1));
        put_back_by_keyboard(0);
        QCOMPARE(dialogs_.boxes.back().text, "The originals were put back in " + uni() + ".");
        QVERIFY(varnick::test::read_bytes(kit) == updated);
    }

    // The box at the end of a run opens log.txt, or shows the folder, with the desktop's own
    // program; "Open log.txt" is offered only where there is a log.
    void theBoxAfterARunOpensTheLogOrShowsTheFolder() {
        add_template();
        choose(uni());
        dialogs_.after = varnick::gui::Dialogs::AfterRun::open_log;
        convert();
        const QString log = QString::fromStdString((dir_->path() / "uni" / "log.txt").string());
        QCOMPARE(dialogs_.offered_log, std::vector<bool>{true});
        QCOMPARE(dialogs_.opened, std::vector<QString>{log});
        dialogs_.after = varnick::gui::Dialogs::AfterRun::show_folder;
        convert();
        QCOMPARE(dialogs_.opened, (std::vector<QString>{log, uni()}));

        const fs::path clean = dir_->path() / "clean";
        varnick::factory::write_png(clean / "Team/home.png", varnick::factory::make_kit(1));
        choose(QString::fromStdString(clean.string()));
        dialogs_.after = varnick::gui::Dialogs::AfterRun::ok;
        convert();
        QCOMPARE(dialogs_.offered_log, (std::vector<bool>{true, true, false}));
        QCOMPARE(dialogs_.opened.size(), size_t(2));
    }

    // A uni folder moved since its runs: Put Back from its folder of originals offers the
    // folder shown, and on Yes puts the runs back there.
    void aMovedFolderIsPutBackIntoTheFolderShown() {
        add_template();
        const auto before = varnick::test::tree_state(dir_->path() / "uni");
        choose(uni());
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        const fs::path kept = originals_folders().front();
        fs::rename(dir_->path() / "uni", dir_->path() / "moved");
        const QString moved = QString::fromStdString((dir_->path() / "moved").string());
        choose(moved);
        dialogs_.answers.push_back(QString::fromStdString(kept.string()));
        put_back_by_keyboard(1);  // "Put Back from a Folder of Originals..."
        const auto offer = std::find_if(dialogs_.boxes.begin(), dialogs_.boxes.end(), [](const auto& box) {
            return box.kind == QString("question") && box.text.contains("is not there");
        });
        QVERIFY(offer != dialogs_.boxes.end());
        QVERIFY2(offer->text.contains(moved + "?"), qPrintable(offer->text));
        QCOMPARE(dialogs_.boxes.back().text, "The originals were put back in " + moved + ".");
        QCOMPARE(varnick::test::tree_state(dir_->path() / "moved"), before);
    }

    // With two uni folders converted, Put Back acts on the folder shown, not the last run's;
    // for a folder nothing was kept for, it says so and changes nothing. A folder named
    // with a trailing separator keeps its originals beside it all the same.
    void putBackActsOnTheFolderShown() {
        add_template();
        const fs::path second = dir_->path() / "second";
        varnick::factory::make_sample_uni(second);
        const auto first_before = varnick::test::tree_state(dir_->path() / "uni");
        choose(uni());
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        window_->open_from_outside({QString::fromStdString(second.string()) + "/"});
        convert();
        QVERIFY(fs::is_directory(originals_folders().front()));
        QCOMPARE(dialogs_.boxes.back().kind, QString("information"));
        const auto second_converted = varnick::test::tree_state(second);

        choose(uni());
        put_back_by_keyboard(0);
        const auto question = std::find_if(dialogs_.boxes.begin(), dialogs_.boxes.end(),
                                           [](const auto& box) { return box.kind == QString("question"); });
        QVERIFY(question != dialogs_.boxes.end());
        QVERIFY2(question->text.contains(uni() + "?"), qPrintable(question->text));
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), first_before);
        QCOMPARE(varnick::test::tree_state(second), second_converted);

        fs::create_directories(dir_->path() / "third");
        choose(QString::fromStdString((dir_->path() / "third").string()));
        const std::size_t boxes = dialogs_.boxes.size();
        put_back_by_keyboard(0);
        QCOMPARE(dialogs_.boxes.size(), boxes + 1);
        QCOMPARE(dialogs_.boxes.back().text, "No run over '" + QString::fromStdString((dir_->path() / "third").string()) +
                                                 "' kept its originals: there is nothing to put back.");
        QCOMPARE(varnick::test::tree_state(second), second_converted);
    }

    // After a restart the last run is still there to put back, and any folder of
    // originals can be chosen; "No" to the question changes nothing.
    void puttingBackAfterARestartAndFromAChosenFolder() {
        add_template();
        const auto before = varnick::test::tree_state(dir_->path() / "uni");
        choose(uni());
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        // Kept so that "No" can be compared with the converted state, not with the first one.
        const auto converted = varnick::test::tree_state(dir_->path() / "uni");
        restart();
        QVERIFY(keep_box()->isChecked());  // the box survives the restart

        dialogs_.yes = false;
        // The new window was given no folder, so the last run must be found from what the old one
        // saved.
        put_back_by_keyboard(0);
        QCOMPARE(dialogs_.boxes.back().kind, QString("question"));
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), converted);

        dialogs_.yes = true;
        // The chooser for originals goes through the same script as the one for the uni folder, so
        // the queue serves both.
        dialogs_.answers.push_back(QString::fromStdString(originals_folders().front().string()));
        put_back_by_keyboard(1);  // "Put Back from a Folder of Originals..."
        QCOMPARE(dialogs_.chooser_calls.back().first, QString("Please select a folder of originals"));
        QCOMPARE(dialogs_.boxes.back().text, "The originals were put back in " + uni() + ".");
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), before);

        // A folder that holds no originals: said so, nothing touched.
        dialogs_.answers.push_back(uni());
        // The uni folder itself is offered as if it held originals. It has no record of a run, so
        // an error is shown and nothing is put back.
        put_back_by_keyboard(1);
        QCOMPARE(dialogs_.boxes.back().kind, QString("error"));
        QVERIFY2(dialogs_.boxes.back().text.contains("holds no originals kept by Varnick"),
                 qPrintable(dialogs_.boxes.back().text));
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), before);

        // A folder of originals from elsewhere whose record names what no run writes (a
        // hidden file): refused, naming the line, before the question; nothing touched.
        const fs::path pack = dir_->path() / "pack";
        varnick::test::write_bytes(pack / "varnick-run.record", "varnick run record 1\nrun\t2026-01-01 00:00:00\t" +
                                                                    uni().toStdString() + "\ncreated\t.profile\n");
        const std::size_t questions = dialogs_.boxes.size();
        dialogs_.answers.push_back(QString::fromStdString(pack.string()));
        put_back_by_keyboard(1);
        // Exactly one more box, and it is the error, so the question was not asked before the
        // record had been checked.
        QCOMPARE(dialogs_.boxes.size(), questions + 1);
        QCOMPARE(dialogs_.boxes.back().kind, QString("error"));
        QVERIFY2(dialogs_.boxes.back().detail.contains("line 3: the record names a hidden file"),
                 qPrintable(dialogs_.boxes.back().detail));
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), before);
    }

    // A folder of originals that another run or restore holds: Put Back says it is in use
    // and changes nothing; once it is free, Put Back works.
    void aFolderOfOriginalsInUseIsNotPutBack() {
        add_template();
        const auto before = varnick::test::tree_state(dir_->path() / "uni");
        choose(uni());
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        const auto converted = varnick::test::tree_state(dir_->path() / "uni");
        {
            varnick::platform::FolderLock held(originals_folders().front());
            put_back_by_keyboard(0);
            QCOMPARE(dialogs_.boxes.back().kind, QString("error"));
            QVERIFY2(dialogs_.boxes.back().detail.contains("is in use by another run or restore"),
                     qPrintable(dialogs_.boxes.back().detail));
            QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), converted);
        }
        put_back_by_keyboard(0);
        QCOMPARE(varnick::test::tree_state(dir_->path() / "uni"), before);
    }

    // A run that changes nothing leaves no folder of originals behind, and no line about one.
    void aRunThatChangesNothingLeavesNoFolderOfOriginals() {
        add_template();
        // The ".." leads out of uni again, so the empty folder is made beside it and not inside.
        fs::create_directories(dir_->path() / "uni/../nothing here");
        choose(QString::fromStdString((dir_->path() / "nothing here").string()));
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        // The whole text is compared, so a second line about kept originals would fail here
        // although the box was ticked.
        QCOMPARE(dialogs_.boxes[0].text, QString("All of your kits were converted please check log.txt for more info"));
        // A folder of originals would be made beside the chosen one, which is directly in the
        // test's folder, so one level is searched.
        for (const auto& e : fs::directory_iterator(dir_->path())) {
            QVERIFY2(e.path().filename().string().find("(originals") == std::string::npos, e.path().c_str());
        }
    }

    // Settings that cannot be read, or hold nonsense, start the window as the first time.
    void unreadableOrCorruptSettingsGiveTheDefaults_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("nonsense") << QByteArray("\x01\xff[[[keep_originals=maybe\n\0\0garbage");
        QTest::newRow("not a yes") << QByteArray("[General]\nkeep_originals=maybe\nlast_folder=\\0\n");
        // Empty contents are the sign for the test to put a folder where the settings file should
        // be, so that it cannot be opened as a file.
        QTest::newRow("a folder in its place") << QByteArray();
    }
    void unreadableOrCorruptSettingsGiveTheDefaults() {
        QFETCH(QByteArray, contents);
        // Window and settings are closed before the file is spoiled, since a QSettings object
        // still alive could write its own values over it when destroyed.
        window_.reset();
        settings_.reset();
        if (contents.isEmpty()) {
            fs::create_directories(settings_file().toStdString());
        } else {
            varnick::test::write_bytes(settings_file().toStdString(), contents.toStdString());
        }
        restart();
        QVERIFY(!keep_box()->isChecked());
        // The chooser is opened just to record where it starts, then cancelled.
        choose("");
        // Compared as folders and not as text, so "." and the full path of the working folder
        // count as the same place.
        QCOMPARE(QDir(dialogs_.chooser_calls.back().second), QDir("."));  // the working folder
    }

    // The chooser opens in the last uni folder chosen, or its parent once it has gone.
    void theChooserStartsWhereTheKitsWereLastTime() {
        choose(uni());
        // The first call has no earlier folder to start from; the second shows that the choice is
        // remembered within the same window.
        choose(uni());
        QCOMPARE(dialogs_.chooser_calls[0].second, QString("."));
        QCOMPARE(QDir(dialogs_.chooser_calls[1].second), QDir(uni()));
        // Moved away after it was saved, so the restarted window reads a path that no longer
        // exists and has to fall back one level.
        fs::rename(dir_->path() / "uni", dir_->path() / "moved");
        restart();
        choose("");
        QCOMPARE(QDir(dialogs_.chooser_calls.back().second), QDir(QString::fromStdString(dir_->path().string())));
    }

    // A folder given when the program starts is chosen; anything else is named.
    void aFolderGivenAtTheStartIsChosen() {
        window_->open_from_outside({uni()});
        QCOMPARE(window_->folder(), QDir::toNativeSeparators(uni()));
        QCOMPARE(path_labels().size(), 1);
        QCOMPARE(path_labels().front()->text(), QDir::toNativeSeparators(uni()));
        QVERIFY(dialogs_.boxes.empty());

        // The new window starts with no folder chosen: the saved one serves as the chooser's
        // starting place and is not taken as a choice.
        restart();
        const QString kit = uni() + "/001 Lions FC/home.png";
        window_->open_from_outside({kit});
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].kind, QString("error"));
        QCOMPARE(dialogs_.boxes[0].text, "'" + QDir::toNativeSeparators(kit) + "' is not a folder.");
        QVERIFY(window_->folder().isEmpty());
        QVERIFY(path_labels().isEmpty());
        // Two folders are refused with a box even though both are valid, as the window works on
        // one at a time.
        window_->open_from_outside({uni(), uni()});
        QCOMPARE(dialogs_.boxes.size(), size_t(2));
        QVERIFY(window_->folder().isEmpty());
        // Starting the program without a folder is the ordinary case and must bring no message, so
        // the count stays at two.
        window_->open_from_outside({});
        QCOMPARE(dialogs_.boxes.size(), size_t(2));
    }

    // Where the originals cannot go (beside a drive's root), nothing is touched.
    void aUniFolderWithoutRoomBesideItStopsBeforeAnyKit() {
        add_template();
        // The root has no parent to hold a folder of originals. It is set through
        // open_from_outside, as a folder named at the start would be.
        window_->open_from_outside({"/"});
        QTest::mouseClick(keep_box(), Qt::LeftButton);
        convert();
        // One box shows that the run ended at this check; the walk through the whole file system
        // from "/" must not begin.
        QCOMPARE(dialogs_.boxes.size(), size_t(1));
        QCOMPARE(dialogs_.boxes[0].kind, QString("error"));
        QCOMPARE(dialogs_.boxes[0].text, QString("The originals cannot be kept: no kit was touched."));
        QVERIFY2(dialogs_.boxes[0].detail.contains("a drive's root"), qPrintable(dialogs_.boxes[0].detail));
    }

    // "Preview..." is the last entry of the Put Back menu, there once a folder is chosen;
    // it previews the folder shown as a run with the boxes as they are would see it, and
    // goes when the window closes or a run begins.
    void previewOpensFromThePutBackMenuOnceAFolderIsChosen() {
        auto* menu = window_->findChild<QMenu*>("putbackmenu");
        auto* entry = window_->findChild<QAction*>("preview_action");
        QVERIFY(menu && entry);
        QCOMPARE(menu->actions().back(), entry);
        QCOMPARE(entry->text(), QString("Preview..."));
        emit menu->aboutToShow();
        QVERIFY(!entry->isEnabled());
        choose(uni());
        emit menu->aboutToShow();
        QVERIFY(entry->isEnabled());
        QCOMPARE(window_->size(), QSize(400, 200));

        window_->findChild<QCheckBox*>("checkbox_model")->setChecked(true);
        add_template();
        entry->trigger();
        auto* preview = dynamic_cast<varnick::gui::PreviewWindow*>(window_->preview());
        QVERIFY(preview && preview->isVisible());
        QVERIFY(preview->windowTitle().contains(uni()));
        QTRY_VERIFY_WITH_TIMEOUT(preview->plan_done(), 20000);
        QStringList lines;
        for (int i = 0; i < preview->model().rowCount(); ++i) lines << preview->model().index(i).data().toString();
        QVERIFY2(lines.contains("001 Lions FC/config.txt: rewrite the text file"), qPrintable(lines.join("\n")));
        QCOMPARE(lines.size(), 6);

        // Once more: the one open before goes, a new one comes.
        const QPointer<QWidget> first = preview;
        entry->trigger();
        QVERIFY(first.isNull());
        QPointer<QWidget> second = window_->preview();
        QVERIFY(second);
        convert();
        QVERIFY(second.isNull());
        entry->trigger();
        second = window_->preview();
        QVERIFY(second && second->isVisible());
        QTest::mouseClick(button("exitbtn"), Qt::LeftButton);
        QVERIFY(second.isNull());
    }

    void exitClosesTheWindow() {
        QTest::mouseClick(button("exitbtn"), Qt::LeftButton);
        QVERIFY(!window_->isVisible());
    }

    // The window's own words for a run and a restore, word for word (the words it shares
    // with the command line are held by the core's wording test).
    void theBoxesOfARunSayWhatItDid() {
        using namespace varnick::gui;
        varnick::BatchResult result;
        result.handled = 4;
        result.total = 9;
        result.error = "'uni/a.png': cannot read it";
        QCOMPARE(cancelled_box(result, {}).text, QString("Conversion cancelled after 4 of 9 files."));
        QCOMPARE(cancelled_box(result, {}).detail, QString());
        QCOMPARE(cancelled_box(result, "keep").detail,
                 QString("The originals of the files it changed are kept in keep; \"Put Back...\" puts them back."));
        result.while_collecting = true;
        QCOMPARE(cancelled_box(result, {}).text,
                 QString("Conversion cancelled while looking for kits: no file was changed."));
        QCOMPARE(stopped_box(result, {}).text,
                 QString("The conversion stopped at a file:\n'uni/a.png': cannot read it"));
        QVERIFY(stopped_box(result, "keep")
                    .detail.endsWith(
                        "\n\nThe originals of the files it changed are kept in keep; \"Put Back...\" puts them back."));
        QCOMPARE(completed_box(result, "uni", {}).text, QString(varnick::kCompletedMessage));
        QCOMPARE(completed_box(result, "uni", "keep").text,
                 QString(varnick::kCompletedMessage) + "\nThe originals are kept beside the uni folder, in keep");
    }

    void theBoxesOfARestoreSayWhatItDid() {
        using namespace varnick::gui;
        QCOMPARE(nothing_put_back_box("keep", true, "x").text,
                 QString("'keep' holds no originals kept by Varnick: nothing was put back."));
        QCOMPARE(nothing_put_back_box("keep", true, "x").detail, QString());
        QCOMPARE(nothing_put_back_box("keep", false, "line 3: garbled").text, QString("Nothing was put back."));
        QCOMPARE(nothing_put_back_box("keep", false, "line 3: garbled").detail, QString("line 3: garbled"));
        varnick::RestoreResult plan;
        plan.runs = 2;
        plan.total = 5;
        plan.uni = "uni";
        plan.first_run = "2026-12-31 20:00:00.123456";
        QCOMPARE(put_back_question(plan, "keep").text,
                 QString("Put back the originals of 2 runs since 2026-12-31 20:00:00 in uni?"));
        QCOMPARE(put_back_question(plan, "keep").detail,
                 QString("5 files the runs changed get their originals from keep back; log.txt goes if a run made it. "
                         "A file changed since the runs is left as it is."));
        plan.runs = 1;
        QCOMPARE(put_back_question(plan, "keep").text,
                 QString("Put back the originals of the run of 2026-12-31 20:00:00 in uni?"));
        varnick::RestoreResult result;
        result.uni = "uni";
        QCOMPARE(restore_box(result).text, QString("The originals were put back in uni."));
        for (int i = 0; i < 12; ++i) result.left.push_back("uni/" + std::to_string(i) + ".png");
        QVERIFY2(restore_box(result).text.startsWith("The originals were put back in uni, but for files changed since "
                                                     "the run, which were left as they are:\nuni/0.png\n"),
                 qPrintable(restore_box(result).text));
        QVERIFY(restore_box(result).text.endsWith("\nuni/9.png\nand 2 more"));
        result.inexact = {"uni/a.png"};
        QVERIFY2(restore_box(result).text.endsWith(
                     "\nand 2 more\nThe file system did not take the recorded permissions or times of:\nuni/a.png"),
                 qPrintable(restore_box(result).text));
        result.left.clear();
        QCOMPARE(restore_box(result).text,
                 QString("The originals were put back in uni.\nThe file system did not take the recorded permissions "
                         "or times of:\nuni/a.png"));
        QVERIFY(restore_box(result).detail.contains("1 original put back without the permissions or times"));
        result.status = varnick::RestoreResult::Status::cancelled;
        result.handled = 3;
        result.total = 8;
        QCOMPARE(restore_box(result).text, QString("Putting back stopped after 3 of 8 files."));
        QCOMPARE(restore_box(result).detail,
                 QString("Put back again for the rest; the files put back already are then found as before."));
        result.status = varnick::RestoreResult::Status::failed;
        result.error = "'uni/a.png': cannot write it";
        QCOMPARE(restore_box(result).text, QString("Putting back stopped at a file:\n'uni/a.png': cannot write it"));
        QCOMPARE(restore_box(result).detail, QString("The files before it are put back. Mend it and put back again; "
                                                     "the files put back already are then found as before."));
    }
};

// Supplies the main function, which creates the application object that widgets need and then runs
// the test slots. The .moc file after it holds the generated code for the class, needed because
// Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
