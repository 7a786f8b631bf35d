#pragma once

#include <QWidget>

#include "image/Cimg.h"
#include "platform/ui/FileDialogs.h"
#include "ui_MainWindow.h"

// The controls of the stored layout (MainWindow.ui), made before anything
// else of the window.
class TForm1Layout : public QWidget, public Ui::TForm1 {
protected:
    TForm1Layout() { setupUi(this); }
};

// The main window: a picture and the three commands Open, Thin and Save.
// The window is always just large enough for its controls; the picture
// control is exactly as large as its picture.
class TForm1 : public TForm1Layout {
public:
    TForm1();

    platform::TOpenDialog OpenDialog1;
    platform::TSaveDialog SaveDialog1;

    // The commands. An error escaping one ends it and goes to the
    // application's error box.
    void Button1Click(QObject* Sender);  // Open
    void Button2Click(QObject* Sender);  // Save
    void Button3Click(QObject* Sender);  // Thin

    // Makes the picture black and white at the threshold, then publishes it.
    void Binarize(int threshold);
    // Thins the picture within the bounds of the raster Image1 shows.
    void Thin();

private:
    void Publish();
    void FitToControls();
    void OnClick(QPushButton* button, void (TForm1::*handler)(QObject*));

    // Made after the controls, destroyed before them.
    Cimg store;
};
