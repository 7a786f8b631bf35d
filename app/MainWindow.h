#pragma once

#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "image/Cimg.h"
#include "platform/ui/BackgroundWork.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollBox.h"
#include "ui_MainWindow.h"

class QShortcut;
struct ThinningProgress;

// The controls of the stored layout (MainWindow.ui), made before anything
// else of the window.
class TForm1Layout : public QWidget, public Ui::TForm1 {
protected:
    TForm1Layout() { setupUi(this); }
};

// The main window: a picture and the three commands Open, Thin and Save.
// The window is always just large enough for its controls; the picture
// control is exactly as large as its picture shown at its zoom, and shows in
// a scroll box cut to the screen when the screen has no room for all of it.
// A picture bigger than that room opens fitted to it, others at 100 %.
class TForm1 : public TForm1Layout {
public:
    TForm1();

    platform::TOpenDialog OpenDialog1;
    platform::TSaveDialog SaveDialog1;
    // Runs the thinning off the window's thread, with the progress box.
    platform::TBackgroundWork BackgroundWork1;

    // The commands. An error escaping one ends it and goes to the
    // application's error box. While Thin runs, none of them starts.
    void Button1Click(QObject* Sender);  // Open
    void Button2Click(QObject* Sender);  // Save
    void Button3Click(QObject* Sender);  // Thin

    // The picture the commands work on, for reading.
    const Cimg& Store() const noexcept { return store; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Open(const QString& fileName);
    // The two steps of Thin. They run on the thinning thread, and the store
    // is theirs alone until they end; neither publishes.
    void Binarize(int threshold);
    void Thin(int W, int H, ThinningProgress& progress);

    void KeepAsOpened();
    void Publish();
    void FitToControls();
    void FitScrollBox();
    void KeepOnScreen();
    QSize ClientRoom() const;
    void ScrollToTopLeft();

    void RunCommand(const std::function<void()>& command);
    void OnClick(QPushButton* button, void (TForm1::*handler)(QObject*));
    void AddShortcuts();
    void AddViewKeys();
    void ToggleView(platform::TImage::View view);

    // The arrow keys, each with the scroll bar it moves.
    std::vector<std::pair<QShortcut*, QScrollBar*>> scrollKeys;

    // The picture as the last Open gave it, to compare a thinning with.
    platform::TBitmap opened;
    // Made after the controls, destroyed before them.
    Cimg store;
};
