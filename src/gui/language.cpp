#include "gui/language.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace varnick::gui {
namespace {

// Qt's own words that every translation of ours carries: the standard buttons of the
// window's boxes (Qt has no Indonesian of its own), and the direction the language is
// written in, which Qt reads from the translation ("RTL" turns the layout right to left).
[[maybe_unused]] constexpr const char* kQtWords[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"), QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&No"),
    //: "LTR" for a language written left to right, "RTL" for one written right to left
    QT_TRANSLATE_NOOP("QGuiApplication", "QT_LAYOUT_DIRECTION")};

// Where the window's own translations are built in (src/gui/CMakeLists.txt).
constexpr char kOwnTranslations[] = ":/i18n";

// Qt's own translation (qtbase_xx.qm) for `language`: beside the program, as the Windows
// zip carries it, else where the system's Qt keeps its translations.
void use_qt_translation(QCoreApplication& app, const QLocale& language) {
    auto* qt = new QTranslator(&app);
    for (const QString& folder :
         {QCoreApplication::applicationDirPath(), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (qt->load(language, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(qt);
            return;
        }
    }
    delete qt;
}

}  // namespace

void use_system_language(QCoreApplication& app) {
    auto* own = new QTranslator(&app);
    // QLocale() is the system's: its languages in the user's order of preference.
    if (!own->load(QLocale(), QStringLiteral("varnick"), QStringLiteral("_"), QString::fromUtf8(kOwnTranslations))) {
        delete own;
        return;
    }
    // Qt's first, ours after: the translator installed last is asked first, so that our
    // words for the standard buttons (Qt has no Indonesian) win over Qt's.
    use_qt_translation(app, QLocale(own->language()));
    QCoreApplication::installTranslator(own);
}

}  // namespace varnick::gui
