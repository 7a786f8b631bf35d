#pragma once

#include <QMessageBox>
#include <QString>

namespace platform {

// A modal box with one "OK" button that Enter and Esc both press. It is
// application modal: the program's other windows are disabled while it is
// open. The text is plain, so a file name is shown as it stands, and wraps
// at half the screen's width.
void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

// The confirmation box: caption "確認", the question-mark icon.
void ShowConfirmation(const QString& text);

}  // namespace platform
