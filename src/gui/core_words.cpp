#include "gui/core_words.hpp"

#include <QCoreApplication>

#include "run/messages.hpp"

namespace varnick::gui {
namespace {

constexpr bool same(const char* a, const char* b) { return *a == *b && (*a == '\0' || same(a + 1, b + 1)); }

// Each verdict the window shows, spelled out for lupdate in the context "Messages" and
// held to the core's own words by the compiler: a change there fails the build here.
static_assert(same(kNoFolderMessage, QT_TRANSLATE_NOOP("Messages", "Please select your uni folder!")));
static_assert(same(kNoTemplateMessage, QT_TRANSLATE_NOOP("Messages", "Template not found!")));
static_assert(same(kCompletedMessage, QT_TRANSLATE_NOOP("Messages",
                                                        "All of your kits were converted please check "
                                                        "log.txt for more info")));
static_assert(same(kOriginalsRefused,
                   QT_TRANSLATE_NOOP("Messages", "The originals cannot be kept: no kit was touched.")));
static_assert(same(kPutBackKept, QT_TRANSLATE_NOOP("Messages", "Put Back Everything Since the First Kept Run")));
static_assert(same(kFoundAsBefore,
                   QT_TRANSLATE_NOOP("Messages", "the files put back already are then found as before.")));

}  // namespace

QString core_words(const char* english) { return QCoreApplication::translate("Messages", english); }

}  // namespace varnick::gui
