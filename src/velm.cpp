// The start-up routine.
#include "Unit1.h"
#include "application.h"

// Builds the application, records Form1 with CreateForm, then runs the event loop and returns its
// exit code.
static int velm(int argc, char* argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    Application->CreateForm(Form1);
    return Application->Run();
}

int main(int argc, char* argv[])
{
    return velm(argc, argv);
}
