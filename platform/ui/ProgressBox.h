#pragma once

#include <QDialog>
#include <QString>

class QProgressBar;

namespace platform {

// How far work has come, as a progress box shows it: value out of maximum on
// the bar (a maximum of 0 makes it a busy bar), and the bar's text in
// QProgressBar's format ("%p%" is the percentage).
struct ProgressReading {
    int value = 0;
    int maximum = 0;
    QString format;
};

// A small box with a line of text, a progress bar and a button that cancels.
// Esc and the window's close box cancel too; all of them reject the dialog.
class TProgressBox : public QDialog {
public:
    TProgressBox(QWidget* owner, const QString& caption, const QString& text,
                 const QString& cancelCaption);

    void SetProgress(const ProgressReading& reading);

private:
    QProgressBar* bar_;
};

}  // namespace platform
