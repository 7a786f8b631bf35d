#include "platform/ui/MessageBoxes.h"

#include <QPushButton>

namespace platform {

namespace {
constexpr char kConfirmationCaption[] = "確認";
}

void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // A button of our own: the standard one would read "&OK", with an accelerator.
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

void ShowConfirmation(const QString& text) {
    ShowMessageBox(QMessageBox::Question, QString::fromUtf8(kConfirmationCaption), text);
}

}  // namespace platform
