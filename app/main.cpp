#include "app/MainWindow.h"
#include "platform/ui/Application.h"

int main(int argc, char* argv[]) {
    platform::TApplication Application(argc, argv);
    // An error escaping start-up is shown like a command's; then the program
    // ends as usual.
    Application.Guard([&] {
        TForm1 Form1;
        Form1.show();
        Application.exec();
    });
    return 0;
}
