#pragma once
// The core's verdicts (run/messages.hpp) that the window shows as its own words, in the
// window's language. The core's other texts (a file's error, a run's summary, the advice
// after a stop, where the template was looked for) are the command line's and the log's
// too, and stay English inside a translated box.

#include <QString>

namespace varnick::gui {

/// `english`, one of the core's verdicts marked in core_words.cpp, in the window's language.
QString core_words(const char* english);

}  // namespace varnick::gui
