/*
 * Starts the diary's window for a test. The constructor points the executable path into the test's
 * temporary folder, start fixes the present moment and creates and shows the form, run drives the
 * event loop behind a timeout, and the destructor frees the form and clears both overrides.
 */
#include "formfixture.h"

#include <QApplication>
#include <QTimer>

void MakeApplication()
{
    // Static, because the application keeps argc and argv for its whole life, which here is the
    // process's.
    static int argc = 1;
    static char name[] = "velm";
    static char* argv[] = {name, nullptr};
    static TApplication application(argc, argv);
    application.Initialize();
}

FormFixture::FormFixture()
{
    SetExePathForTesting(exePath());
}

FormFixture::~FormFixture()
{
    Application->FreeMainForm();
    SetNowForTesting({});
    SetExePathForTesting(QString());
}

TForm1* FormFixture::start(const TDateTime& now, bool show)
{
    SetNowForTesting([now] { return now; });
    Application->CreateForm(Form1);
    // The recorded form could not be made into the main window; the caller gets null.
    if (!Application->CreateMainForm())
        return nullptr;
    if (show) {
        Form1->show();
        QApplication::setActiveWindow(Form1);
    }
    return Form1;
}

int FormFixture::run(const std::function<void()>& during)
{
    QTimer::singleShot(0, during);
    // A loop that nothing ends would hang the suite: give up after a while.
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 99 marks a run ended by the guard, not by the test.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    return Application->Run();
}
