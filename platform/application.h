// The application object, forms, the error box and the wiring of event handlers.
#pragma once

#include "rtl.h"

#include <QWidget>

#include <functional>
#include <memory>

class QApplication;
class QLocale;
class QSocketNotifier;

using TObject = QObject;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A top-level window. The form description sets its handlers; Close() is the one road
// by which the window closes, whether through a button, the title bar or Ctrl+W.
class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);

    std::function<void(TObject* sender)> OnCreate;
    std::function<void(TObject* sender)> OnShow;
    std::function<void(TObject* sender, TCloseAction& action)> OnClose;

    // Presets the action to hiding and runs OnClose; an error there leaves Close with
    // the window open. Hiding the main form ends the application.
    void Close();

    // The window's outer frame, title bar included, in screen pixels. Set before the
    // window is shown, the frame is fitted once the window manager has framed it.
    // Until shown it reads as set; a frame that could not be shown or used is adjusted
    // when the window is shown, and reads as adjusted from there on.
    int Left() const { return Bounds().Left; }
    int Top() const { return Bounds().Top; }
    int Width() const { return Bounds().Width; }
    int Height() const { return Bounds().Height; }
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Four plain numbers: a frame as set may lie anywhere in the 32-bit range, where
    // the edges of a QRect would overflow.
    struct TBounds {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Height = 0;
    };
    TBounds Bounds() const;
    // The frame held once the window is framed, against what the window reports.
    TBounds Held() const;
    // Follows a move or resize of the window.
    void FrameChanged();
    void KeepSplittersInside();
    // The window manager's frame around the client area; none before it has framed it.
    QMargins Decorations() const;
    void SetBounds(const TBounds& bounds);
    void FitFrame();

    TBounds FFrame;
    // The frame asked for before the window manager framed the window.
    bool FFramePending = false;
};

class TApplication : public QObject {
    Q_OBJECT

public:
    // Makes the Qt application object unless one exists already (as under a test).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();

    // Records the form class and the global that will refer to it; Run makes it.
    template <class T> void CreateForm(T*& reference)
    {
        FFormFactory = [&reference]() -> TForm* {
            auto* form = new T;
            reference = form; // the global refers to the form before any of it runs
            form->LoadForm();
            return form;
        };
        FClearReference = [&reference] { reference = nullptr; };
    }

    // Makes the recorded form and runs its creation handler; an error there is reported
    // on standard error and gives false, with no window left behind.
    bool CreateMainForm();
    // Creates the main form when it is not made yet, shows it and runs the event loop.
    // The exit code: 0 after closing or quitting, 1 when the start-up failed.
    int Run();

    TForm* MainForm() const { return FMainForm; }
    // Releases the main form, and so its components; the global is cleared.
    void FreeMainForm();
    // Ends the event loop; the main form's close handler does not run.
    void Terminate();

    // Runs an event handler so that an error leaving it is shown in the error box and
    // goes no further: no exception may unwind through Qt's own frames.
    void Guard(const std::function<void()>& handler) noexcept;
    void ShowException(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadSignal();

    std::unique_ptr<QApplication> FOwnApp;
    std::function<TForm*()> FFormFactory;
    std::function<void()> FClearReference;
    TForm* FMainForm = nullptr;
    QSocketNotifier* FSignalNotifier = nullptr;
};

extern TApplication* Application;

// Connects a signal of a control to an event handler of the form; the handler is given
// the control as its sender and runs guarded by the application object.
template <class Sender, class Signal, class Form>
void Wire(Sender* sender, Signal signal, Form* form, void (Form::*handler)(TObject*))
{
    QObject::connect(sender, signal, form, [sender, form, handler] {
        Application->Guard([&] { (form->*handler)(sender); });
    });
}

// Installs the program's own translation for the locale (built in under :/i18n) in
// place of the one installed before. Without one for the locale (English, C) the texts
// stay as written and the result is false. Qt's own texts (a text field's context menu,
// a box's buttons) come from the translation installed with Qt, where there is one.
bool LoadTranslation(const QLocale& locale);

// A modal box with the text and one button that closes it; returns once it is closed.
void ShowMessage(const QString& text);
