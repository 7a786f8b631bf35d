#include "platform/ui/FileDialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace platform {

namespace {

// Centred across the owner's monitor, with a third of the room left above
// the frame and two thirds below.
QPoint DialogPosition(QSize frame, const QWidget* owner) {
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect monitor = screen->geometry();
    return monitor.topLeft() +
           QPoint((monitor.width() - frame.width()) / 2, (monitor.height() - frame.height()) / 3);
}

// Qt's dialog, placed centred on the owner's monitor a third of the way down
// (DialogPosition) instead of over the owner.
class PlacedFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        // The window is not on the screen yet, so it appears in its place.
        if (!event->spontaneous()) move(DialogPosition(frameGeometry().size(), parentWidget()));
    }
};

}  // namespace

QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}

bool TFileDialog::Execute() {
    PlacedFileDialog dialog(owner_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode_);
    // Open too takes any name: Qt would otherwise refuse one that does not
    // exist, where the program wants the load to fail and say so.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(filter_));
    dialog.setDefaultSuffix(defaultExt_);
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = chosen.first();
    return true;
}

}  // namespace platform
