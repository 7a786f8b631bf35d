#include "platform/ui/MessageBoxes.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace platform {

namespace {
constexpr char kConfirmationCaption[] = "確認";

// Qt wraps a message box's text so that the box stays within 500 pixels; the
// text should wrap at half the screen's width instead. The text asks for its
// whole width, or half the screen's when that is less, and Qt's own sizing
// of the box then wraps it there.
void WrapAtHalfTheScreen(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return;
    box.ensurePolished();
    const int half = box.screen()->geometry().width() / 2;
    label->setMinimumWidth(std::min(label->sizeHint().width(), half));
}

}  // namespace

void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // A button of our own: the standard one would read "&OK", with an accelerator.
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    WrapAtHalfTheScreen(box);
    box.exec();
}

void ShowConfirmation(const QString& text) {
    ShowMessageBox(QMessageBox::Question, QString::fromUtf8(kConfirmationCaption), text);
}

}  // namespace platform
