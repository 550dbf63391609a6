#pragma once
// The modal dialogs of the window behind a small seam, so that tests can answer them.

#include <QString>

class QWidget;

namespace varnick::gui {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// A modal folder chooser; the chosen folder's full path, or "" when cancelled.
    virtual QString choose_folder(QWidget* parent, const QString& title, const QString& start) = 0;
    /// A modal information box with one OK button.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    /// A modal error box with one OK button.
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
};

/// The real Qt dialogs.
class QtDialogs : public Dialogs {
public:
    QString choose_folder(QWidget* parent, const QString& title, const QString& start) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace varnick::gui
