#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace platform {

// A filter as the window's texts hold it, one string of
// "description|pattern|description|pattern…", as Qt's name filters, one entry
// per pair: "description (pattern)", the patterns of a pair separated by
// spaces instead of ";".
QStringList NameFilters(const QString& filter);

// A file dialog that remembers the full path chosen last and offers it again,
// so the next Open or Save starts where the user was; it has no read-only
// box. It opens centred across the monitor that holds its owner (the primary
// one without an owner), a third of the way down. Qt's own dialog (not the
// desktop's) is used, so it behaves the same everywhere and tests can drive
// it.
class TFileDialog {
public:
    const QString& FileName() const noexcept { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    // Appended, after a ".", to a chosen name that has no extension.
    void SetDefaultExt(const QString& ext) { defaultExt_ = ext; }

    // Shows the dialog modally. False when cancelled; the file name then
    // stays as it was.
    bool Execute();

protected:
    TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode) : owner_(owner), mode_(mode) {}

private:
    QWidget* owner_;
    QFileDialog::AcceptMode mode_;
    QString filter_;
    QString defaultExt_;
    QString fileName_;
};

// Accepts the name of a file that does not exist: opening it is what fails.
class TOpenDialog : public TFileDialog {
public:
    explicit TOpenDialog(QWidget* owner = nullptr) : TFileDialog(owner, QFileDialog::AcceptOpen) {}
};

// Replaces an existing file without asking.
class TSaveDialog : public TFileDialog {
public:
    explicit TSaveDialog(QWidget* owner = nullptr) : TFileDialog(owner, QFileDialog::AcceptSave) {}
};

}  // namespace platform
