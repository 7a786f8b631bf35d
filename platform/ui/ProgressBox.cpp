/*
 * Builds a dialog of a text line, a bar and a cancel button, which only rejects the dialog,
 * leaving it to the owner of the work to react.
 */
#include "platform/ui/ProgressBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {
constexpr int kBarWidth = 300;
}

TProgressBox::TProgressBox(QWidget* owner, const QString& caption, const QString& text,
                           const QString& cancelCaption)
    : QDialog(owner), bar_(new QProgressBar) {
    setWindowTitle(caption);
    auto* cancel = new QPushButton(cancelCaption);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bar_->setMinimumWidth(kBarWidth);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text));
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    // Keeps the box at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TProgressBox::SetProgress(const ProgressReading& reading) {
    // The maximum goes first because the bar ignores a value outside its range: 150 of 200 would
    // be dropped while the maximum is still 100.
    bar_->setMaximum(reading.maximum);
    bar_->setValue(reading.value);
    bar_->setFormat(reading.format);
}

}  // namespace platform
