#pragma once
// The window speaks the system's language where it has a translation of its own
// (translations/varnick_*.ts, built into the program), and English otherwise.

class QCoreApplication;

namespace varnick::gui {

/// Installs the window's translation for the system's languages (on Linux LANGUAGE, then
/// LC_ALL, LC_MESSAGES and LANG; on Windows the user's display language), and, for the
/// same language, Qt's own for its standard buttons and dialogs; nothing for a language
/// without one of ours, so that the window stays wholly English. An Arabic translation
/// turns the layout right to left. Call once, right after the application is made.
void use_system_language(QCoreApplication& app);

}  // namespace varnick::gui
