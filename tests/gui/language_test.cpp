// The window in the system's language, loaded as the program loads it: CTest runs this
// program once for each language, with the system's language set in the environment
// (LANGUAGE, LC_ALL or LANG) and the translation that must come of it in
// VARNICK_TEST_LANGUAGE ("en" for none). In each, the window, every box and the progress
// box show their whole texts (each widget's size hint within its geometry) without two
// controls on top of each other; the texts are translated (English for "en"); Arabic is
// laid out right to left, mirrored.

#include "gui/language.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTranslator>
#include <QtTest>
#include <functional>

#include "gui/dialogs.hpp"
#include "gui/main_window.hpp"
#include "gui/preview_window.hpp"
#include "kit_factory.hpp"
#include "gui/window_texts.hpp"
#include "run/messages.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace varnick::gui;
using varnick::gui::MainWindow;

namespace {

// Records the boxes the window asks for; answers nothing.
class RecordingDialogs : public varnick::gui::Dialogs {
public:
    QString choose_folder(QWidget*, const QString&, const QString&) override { return {}; }
    void information(QWidget*, const QString&, const QString& text, const QString& detail) override {
        boxes.push_back({text, detail});
    }
    void error(QWidget*, const QString&, const QString& text, const QString& detail) override {
        boxes.push_back({text, detail});
    }
    bool question(QWidget*, const QString&, const QString& text, const QString& detail) override {
        boxes.push_back({text, detail});
        return false;
    }
    AfterRun after_run(QWidget*, const QString&, const QString& text, const QString& detail, bool) override {
        boxes.push_back({text, detail});
        return AfterRun::ok;
    }
    void open_on_desktop(const QString&) override {}

    std::vector<BoxText> boxes;
};

// The window's controls and their English texts, as the program has always shown them.
const std::pair<const char*, const char*> kControls[] = {
    {"selfolbtn", "&Select an uni Folder"},   {"checkbox_model", "Set &model = 0"},
    {"checkbox_keep", "&Keep the originals"}, {"convkitbtn", "&Convert Kits"},
    {"putbackbtn", "&Put Back..."},           {"exitbtn", "E&xit"}};

QString control_text(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    return {};
}

// What `make` gives with no translation installed: the English it is translated from.
template <typename Make>
auto in_english(Make make) {
    QList<QTranslator*> installed = QCoreApplication::instance()->findChildren<QTranslator*>();
    for (QTranslator* t : installed) QCoreApplication::removeTranslator(t);
    auto english = make();
    for (QTranslator* t : installed) QCoreApplication::installTranslator(t);
    return english;
}

// Every problem of layout under `top`: a visible widget whose geometry does not hold its
// size hint (for a label that wraps, the height its width needs), and two visible sibling
// widgets that overlap.
QStringList layout_faults(const QWidget* top) {
    QStringList faults;
    const auto name = [](const QWidget* w) {
        const QString text = control_text(w);
        const auto* label = qobject_cast<const QLabel*>(w);
        return QStringLiteral("%1 %2 '%3'")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), label ? label->text() : text);
    };
    // A window that grows to hold a long text must still fit on the screen.
    if (const QScreen* screen = top->screen(); screen && !screen->availableGeometry().contains(top->frameGeometry())) {
        faults << QStringLiteral("%1x%2 is larger than the screen").arg(top->width()).arg(top->height());
    }
    QList<const QWidget*> all{top};
    for (const QWidget* w : top->findChildren<QWidget*>()) {
        if (w->isVisible() && !w->isWindow() && w->window() == top) all << w;
    }
    for (const QWidget* w : all) {
        const QSize hint = w->sizeHint();
        if (!hint.isValid() || w == top) continue;
        const QRect g = w->geometry();
        const bool wraps = w->hasHeightForWidth();
        const bool too_narrow = wraps ? w->minimumSizeHint().width() > g.width() : hint.width() > g.width();
        const int needed = wraps ? w->heightForWidth(g.width()) : hint.height();
        if (too_narrow || needed > g.height()) {
            faults << QStringLiteral("%1 needs %2x%3, has %4x%5")
                          .arg(name(w))
                          .arg(wraps ? w->minimumSizeHint().width() : hint.width())
                          .arg(needed)
                          .arg(g.width())
                          .arg(g.height());
        }
    }
    for (int i = 1; i < all.size(); ++i) {
        for (int j = i + 1; j < all.size(); ++j) {
            const QWidget* w = all[i];
            const QWidget* v = all[j];
            if (v->parentWidget() != w->parentWidget()) continue;
            if (w->geometry().intersects(v->geometry())) faults << name(w) + " overlaps " + name(v);
        }
    }
    return faults;
}

}  // namespace

class LanguageTest : public QObject {
    Q_OBJECT

    QString language_;  ///< the translation the system's language must give; "en" for none
    bool english() const { return language_ == QStringLiteral("en"); }
    bool right_to_left() const { return language_ == QStringLiteral("ar"); }

    std::unique_ptr<varnick::test::TempDir> dir_;
    std::unique_ptr<QSettings> settings_;
    RecordingDialogs dialogs_;

    std::unique_ptr<MainWindow> shown_window() {
        auto window = std::make_unique<MainWindow>(dialogs_, *settings_);
        window->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window.get())); }();
        return window;
    }
    // `box` shown, and laid out as the user sees it.
    void check_box(QWidget& box, const QString& what) {
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QStringList faults = layout_faults(&box);
        QVERIFY2(faults.isEmpty(), qPrintable(what + ": " + faults.join("; ")));
        if (right_to_left()) QCOMPARE(box.layoutDirection(), Qt::RightToLeft);
    }
    // The box that `text` makes, checked as it shows, and its text translated.
    void check_text(const std::function<BoxText()>& make, const QString& what) {
        const BoxText text = make();
        const BoxText source = in_english(make);
        if (english()) {
            QCOMPARE(text.text, source.text);
        } else {
            QVERIFY2(text.text != source.text, qPrintable(what + " is not translated: " + text.text));
            if (!source.detail.isEmpty() && source.detail != text.detail) QVERIFY(!text.detail.isEmpty());
        }
        const auto box = varnick::gui::make_box(QMessageBox::Information, nullptr, varnick::app_name, text.text,
                                                text.detail, QMessageBox::Ok);
        check_box(*box, what);
        if (right_to_left()) {
            // The icon stands right of the text, as the whole box is mirrored.
            const auto* icon = box->findChild<QLabel*>("qt_msgboxex_icon_label");
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            QVERIFY(icon && label);
            QVERIFY2(icon->x() > label->x(), qPrintable(what));
        }
    }

private slots:
    // The preview over a folder of a kit to convert, an image of another shape and a kit
    // text file, once its list is whole: every text in this language, none cut, and in
    // Arabic laid out right to left.
    void the_preview_is_translated_and_whole() {
        const fs::path folder = dir_->path() / "preview";
        varnick::factory::write_png(folder / "team" / "home.png", varnick::factory::make_kit(1));
        varnick::factory::write_png(folder / "small.png", cv::Mat(64, 64, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
        varnick::test::write_bytes(folder / "config.txt", "model = 28\r\n");
        varnick::factory::write_png(dir_->path() / varnick::kTemplateName, varnick::factory::make_template());
        varnick::BatchRequest request;
        request.folder_selected = folder;
        request.model0 = true;
        request.template_path = dir_->path() / varnick::kTemplateName;
        PreviewWindow preview(request);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        const auto* close = preview.findChild<QPushButton*>("preview_close");
        const auto* status = preview.findChild<QLabel*>("preview_status");
        QVERIFY(close && status);
        // The dry run's summary, which names log.txt in every language, says it is whole.
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("log.txt")), 60000);
        QCOMPARE(preview.model().size(), std::size_t{3});
        QTest::qWait(200);  // the picked kit's pictures laid out
        const QStringList faults = layout_faults(&preview);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        QCOMPARE(close->text() == QStringLiteral("&Close"), english());
        QCOMPARE(status->text().startsWith(QStringLiteral("A run would")), english());
        QCOMPARE(preview.windowTitle().startsWith(QStringLiteral("Preview of")), english());
        QCOMPARE(preview.layoutDirection(), right_to_left() ? Qt::RightToLeft : Qt::LeftToRight);
    }

    void initTestCase() {
        language_ = qEnvironmentVariable("VARNICK_TEST_LANGUAGE");
        QVERIFY2(!language_.isEmpty(), "VARNICK_TEST_LANGUAGE names the translation the environment gives");
        varnick::gui::use_system_language(*QCoreApplication::instance());
        dir_ = std::make_unique<varnick::test::TempDir>();
        settings_ = std::make_unique<QSettings>(QString::fromStdString((dir_->path() / "settings.ini").string()),
                                                QSettings::IniFormat);
    }

    void the_system_language_chooses_the_translation() {
        const QList<QTranslator*> installed = QCoreApplication::instance()->findChildren<QTranslator*>();
        if (english()) {
            QVERIFY(installed.isEmpty());
            return;
        }
        // Ours, and Qt's own for its dialogs where Qt has one (it has no Indonesian), in
        // the same language ("es" ours, "es_ES" Qt's).
        QStringList languages;
        for (const QTranslator* t : installed) languages << t->language();
        QCOMPARE(installed.size(), language_ == QStringLiteral("id") ? 1 : 2);
        QVERIFY2(languages.contains(language_), qPrintable(languages.join(", ")));
        for (const QString& language : languages) {
            QVERIFY2(QLocale(language).language() == QLocale(language_).language(), qPrintable(language));
        }
        QCOMPARE(QGuiApplication::layoutDirection(), right_to_left() ? Qt::RightToLeft : Qt::LeftToRight);
    }

    void the_window_is_translated_and_whole() {
        const auto window = shown_window();
        for (const auto& [name, source] : kControls) {
            const QString text = control_text(window->findChild<QWidget*>(name));
            if (english()) {
                QCOMPARE(text, QString(source));
            } else {
                QVERIFY2(!text.isEmpty() && text != QString(source), qPrintable(QString(name) + ": " + text));
            }
        }
        QCOMPARE(window->windowTitle(), QString("Varnick"));
        const QStringList faults = layout_faults(window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        // Every control inside the window.
        for (const auto& [name, source] : kControls) {
            QVERIFY2(window->rect().contains(window->findChild<QWidget*>(name)->geometry()), name);
        }
    }

    void right_to_left_the_window_is_mirrored() {
        const auto window = shown_window();
        const auto at = [&](const char* name) { return window->findChild<QWidget*>(name)->geometry(); };
        QCOMPARE(window->layoutDirection(), right_to_left() ? Qt::RightToLeft : Qt::LeftToRight);
        // "Put Back..." begins its row and "Keep the originals" follows "Set model = 0": at
        // the left left to right, at the right right to left.
        const bool mirrored = right_to_left();
        QCOMPARE(at("putbackbtn").x() > at("exitbtn").x(), mirrored);
        QCOMPARE(at("checkbox_model").x() > at("checkbox_keep").x(), mirrored);
        // As far from the window's right edge as from its left edge when not mirrored.
        const int lead = mirrored ? window->width() - 1 - at("putbackbtn").right() : at("putbackbtn").left();
        QCOMPARE(lead, 10);
    }

    void the_put_back_menu_is_translated_and_whole() {
        const auto window = shown_window();
        auto* menu = window->findChild<QMenu*>("putbackmenu");
        QVERIFY(menu);
        menu->popup(window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY2(menu->width() >= menu->sizeHint().width(), qPrintable(QString::number(menu->width())));
        const QMap<QString, QString> sources{{"put_back_last", QString(varnick::kPutBackKept)},
                                             {"put_back_chosen", "Put Back from a Folder of Originals..."},
                                             {"preview_action", "Preview..."}};
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            QVERIFY2(sources.contains(action->objectName()), qPrintable(action->objectName()));
            QCOMPARE(action->text() == sources.value(action->objectName()), english());
        }
        if (right_to_left()) QCOMPARE(menu->layoutDirection(), Qt::RightToLeft);
        menu->hide();
    }

    void the_path_shown_fits() {
        const auto window = shown_window();
        const QString folder = QString::fromStdString((dir_->path() / "uni").string());
        fs::create_directories(dir_->path() / "uni");
        window->open_from_outside({folder});
        const auto* label = window->findChild<QLabel*>("follbl");
        QVERIFY(label);
        QVERIFY(window->rect().contains(label->geometry()));
        const QStringList faults = layout_faults(window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        if (right_to_left()) QCOMPARE(label->geometry().right(), window->width() - 1);
    }

    // The boxes the window itself words: wrong arguments, no folder chosen.
    void the_window_s_own_boxes_are_translated_and_whole() {
        const auto window = shown_window();
        dialogs_.boxes.clear();
        window->open_from_outside({QStringLiteral("a"), QStringLiteral("b")});
        window->open_from_outside({QString::fromStdString((dir_->path() / "not there").string())});
        window->startbtn();  // no folder chosen
        QCOMPARE(dialogs_.boxes.size(), std::size_t(3));
        const std::vector<BoxText> shown = dialogs_.boxes;
        const auto english_boxes = in_english([&] {
            RecordingDialogs dialogs;
            MainWindow english_window(dialogs, *settings_);
            english_window.open_from_outside({QStringLiteral("a"), QStringLiteral("b")});
            english_window.open_from_outside({QString::fromStdString((dir_->path() / "not there").string())});
            english_window.startbtn();
            return dialogs.boxes;
        });
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown[i].text == english_boxes[i].text, english());
            const auto box = varnick::gui::make_box(QMessageBox::Critical, window.get(), varnick::app_name,
                                                    shown[i].text, shown[i].detail, QMessageBox::Ok);
            check_box(*box, shown[i].text);
        }
    }

    void every_box_of_a_run_and_a_restore_is_translated_and_whole() {
        varnick::BatchResult run;
        run.total = 12;
        run.handled = 5;
        run.converted = 4;
        run.logged = 1;
        run.error = "uni/003 Eagles/kit.png: cannot be decoded";
        varnick::RestoreResult restore;
        restore.uni = "uni";
        restore.runs = 3;
        restore.first_run = "2026-12-01 10:00:00";
        restore.total = 40;
        restore.handled = 17;
        restore.error = "uni/kit.png: permission denied";
        varnick::RestoreResult left = restore;
        for (int i = 0; i < 12; ++i) left.left.push_back("uni/" + std::to_string(i) + ".png");
        left.inexact = {"uni/a.png"};
        const auto with = [](varnick::RestoreResult r, varnick::RestoreResult::Status status) {
            r.status = status;
            return r;
        };
        using Status = varnick::RestoreResult::Status;
        const std::pair<const char*, std::function<BoxText()>> boxes[] = {
            {"completed", [&] { return completed_box(run, "uni", {}); }},
            {"completed, originals kept", [&] { return completed_box(run, "uni", "uni (originals 1)"); }},
            {"cancelled while collecting",
             [&] {
                 auto r = run;
                 r.while_collecting = true;
                 return cancelled_box(r, {});
             }},
            {"cancelled", [&] { return cancelled_box(run, "uni (originals 1)"); }},
            {"stopped", [&] { return stopped_box(run, "uni (originals 1)"); }},
            {"no record", [&] { return nothing_put_back_box("keep", true, {}); }},
            {"nothing put back", [&] { return nothing_put_back_box("keep", false, "keep/record: line 3"); }},
            {"no template", [&] { return no_template_box({"a/template_pes5_1024x512.png"}); }},
            {"nothing kept", [&] { return nothing_kept_box("uni"); }},
            {"question, one run",
             [&] {
                 auto r = restore;
                 r.runs = 1;
                 return put_back_question(r, "keep");
             }},
            {"question, runs", [&] { return put_back_question(restore, "keep"); }},
            {"question, elsewhere", [&] { return put_back_elsewhere_question("old uni", "uni"); }},
            {"put back", [&] { return restore_box(with(restore, Status::completed)); }},
            {"put back, some left", [&] { return restore_box(with(left, Status::completed)); }},
            {"put back cancelled", [&] { return restore_box(with(restore, Status::cancelled)); }},
            {"put back failed", [&] { return restore_box(with(restore, Status::failed)); }},
        };
        for (const auto& [what, make] : boxes) check_text(make, what);
    }

    void the_buttons_of_the_boxes_are_translated_and_whole() {
        const auto question = varnick::gui::make_box(QMessageBox::Question, nullptr, varnick::app_name, "?", {},
                                                     QMessageBox::Yes | QMessageBox::No);
        check_box(*question, "question");
        const QString yes = question->button(QMessageBox::Yes)->text();
        const QString no = question->button(QMessageBox::No)->text();
        QCOMPARE(yes == QStringLiteral("&Yes"), english());
        QCOMPARE(no, QCoreApplication::translate("QPlatformTheme", "&No"));  // "No" in Spanish and Italian too

        const varnick::gui::AfterRunBox after =
            varnick::gui::make_after_run_box(nullptr, varnick::app_name, "done", "4 kits converted", true);
        check_box(*after.box, "after a run");
        QCOMPARE(after.log->text() == QStringLiteral("Open &log.txt"), english());
        QCOMPARE(after.folder->text() == QStringLiteral("Show the &Folder"), english());
        QAbstractButton* ok = after.box->button(QMessageBox::Ok);
        // OK at the right and the others at the left; mirrored right to left.
        QCOMPARE(ok->mapToGlobal(QPoint()).x() < after.folder->mapToGlobal(QPoint()).x(), right_to_left());
    }

    void the_progress_boxes_are_translated_and_whole() {
        const auto window = shown_window();
        QProgressDialog progress(window.get());
        // What the run's progress box says, in turn, with a long path cut to fit.
        const QString path = QString::fromStdString((dir_->path() / std::string(200, 'k')).string());
        progress.setFixedWidth(window->width());
        progress.setRange(0, 0);
        for (const char* label : {"Looking for kits...\n", "Cancelling after the files in hand...\n",
                                  "Putting back the originals...\n", "Converting %1 of %2\n%3"}) {
            const QString translated = QCoreApplication::translate("MainWindow", label);
            QCOMPARE(translated == QString(label), english());
            progress.setLabelText(translated.contains(QStringLiteral("%3"))
                                      ? translated.arg(12345).arg(12345).arg(path.left(30))
                                      : translated + path.left(30));
            progress.adjustSize();
            check_box(progress, label);
        }
        // Its Cancel button, worded by the window.
        const QString cancel = QCoreApplication::translate("MainWindow", "Cancel");
        QCOMPARE(cancel == QStringLiteral("Cancel"), english());
        progress.setCancelButtonText(cancel);
        check_box(progress, "Cancel");
    }
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
