// The program's window with nothing behind it: the same form's widgets, built by the
// form description and shown at the size a first start gives it, without the settings
// file, the database, the list or the fields' content. The start-up benchmark sets it
// beside velm to tell the cost of the program's own work from that of its widgets.
#include "Unit1.h"
#include "application.h"
#include "controls.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    TForm1 form;
    form.LoadForm();
    form.OnCreate = nullptr;
    form.OnClose = nullptr;
    // Where and how large a first start puts the window (the settings' defaults).
    form.SetLeft(0);
    form.SetTop(0);
    form.SetWidth(640);
    form.SetHeight(480);
    form.ListBox1->SetWidth(180);
    form.show();
    return QApplication::exec();
}
