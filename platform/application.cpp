#include "application.h"

#include "controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the pipe.
void onQuitSignal(int signo)
{
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void showBox(const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Ctrl+W is the close-window command; it takes the same road as the close button.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, [this] { Application->Guard([this] { Close(); }); });
}

void TForm::Close()
{
    TCloseAction action = TCloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == TCloseAction::caNone)
        return;
    hide();
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The window system asks; Close decides, and keeps the window when its handler fails.
    event->ignore();
    Application->Guard([this] { Close(); });
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeDocked(this);
    if (FFramePending)
        FitFrame();
}

void TForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (FFramePending)
        FitFrame();
}

QRect TForm::FrameRect() const
{
    // Until the window manager has framed the window, the frame is what was asked for.
    return FFramePending || !isVisible() ? FFrame : frameGeometry();
}

void TForm::SetLeft(int value)
{
    SetFrame(QRect(value, Top(), Width(), Height()));
}

void TForm::SetTop(int value)
{
    SetFrame(QRect(Left(), value, Width(), Height()));
}

void TForm::SetWidth(int value)
{
    SetFrame(QRect(Left(), Top(), value, Height()));
}

void TForm::SetHeight(int value)
{
    SetFrame(QRect(Left(), Top(), Width(), value));
}

void TForm::SetFrame(const QRect& frame)
{
    FFrame = frame;
    FFramePending = !isVisible();
    FitFrame();
}

// Places the client area so that the frame around it is FFrame. Before the window is
// framed the margins are not known: the client then takes the whole frame, and the
// first move or resize after framing corrects it.
void TForm::FitFrame()
{
    const QRect client = geometry();
    const QRect outer = frameGeometry();
    const QMargins margins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                           outer.bottom() - client.bottom());
    if (isVisible() && !margins.isNull())
        FFramePending = false;
    const QSize size(qMax(0, FFrame.width() - margins.left() - margins.right()),
                     qMax(0, FFrame.height() - margins.top() - margins.bottom()));
    if (outer.topLeft() != FFrame.topLeft())
        move(FFrame.topLeft());
    if (client.size() != size)
        resize(size);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FFramePending) {
        FitFrame();
        // Without a window manager, or with one that draws no frame, no margins ever
        // come: stop waiting for them so that the user's own resizing is left alone.
        QTimer::singleShot(2000, this, [this] { FFramePending = false; });
    }
    if (OnShow && !event->spontaneous())
        Application->Guard([this] { OnShow(this); });
}

TApplication::TApplication(int& argc, char** argv)
{
    ParamStr(0); // the executable's path as it is now, before anything can replace it
    if (!QApplication::instance())
        FOwnApp = std::make_unique<QApplication>(argc, argv);
    Application = this;
    // The session manager's end of the session reaches the application as a Quit
    // event, which Qt would turn into closing every window.
    qApp->installEventFilter(this);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        Terminate();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TApplication::~TApplication()
{
    FreeMainForm();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    QApplication::setQuitOnLastWindowClosed(false);
    LoadTranslation(QLocale());

    // Quitting from outside (logging out, shutting down, Ctrl+C in a terminal) ends the
    // loop without closing the window, as the quit command does.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        struct sigaction sa = {};
        sa.sa_handler = onQuitSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int signo : {SIGTERM, SIGHUP, SIGINT})
            sigaction(signo, &sa, nullptr);
        // A file size limit makes a write fail, as a full disk does, instead of
        // ending the program.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    if (signalPipe[0] >= 0 && !FSignalNotifier) {
        FSignalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(FSignalNotifier, &QSocketNotifier::activated, this, &TApplication::ReadSignal);
    }
}

void TApplication::ReadSignal()
{
    char byte;
    if (::read(signalPipe[0], &byte, 1) == 1)
        Terminate();
}

bool TApplication::CreateMainForm()
{
    TForm* form = nullptr;
    QString className;
    QString message;
    try {
        form = FFormFactory();
        FMainForm = form;
        if (form->OnCreate)
            form->OnCreate(form);
        // Ctrl+Q is the quit command: it ends the application without closing the window.
        auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), form);
        quitKey->setContext(Qt::ApplicationShortcut);
        connect(quitKey, &QShortcut::activated, this, &TApplication::Terminate);
        return true;
    } catch (const Exception& e) {
        className = QString::fromLatin1(e.ClassName());
        message = e.Message();
    } catch (const std::exception& e) {
        className = QStringLiteral("std::exception");
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        className = QStringLiteral("unknown");
    }
    FMainForm = form;
    FreeMainForm();
    std::fprintf(stderr, "velm: start-up failed: %s: %s\n", qPrintable(className), message.toLocal8Bit().constData());
    return false;
}

int TApplication::Run()
{
    if (!FMainForm && !CreateMainForm())
        return 1;
    FMainForm->show();
    const int code = QApplication::exec();
    // The application releases the form, and the form its components, on the way out.
    FreeMainForm();
    return code;
}

void TApplication::FreeMainForm()
{
    delete FMainForm;
    FMainForm = nullptr;
    if (FClearReference)
        FClearReference();
}

void TApplication::Terminate()
{
    QCoreApplication::exit(0);
}

void TApplication::Guard(const std::function<void()>& handler) noexcept
{
    try {
        handler();
        return;
    } catch (const Exception& e) {
        ShowException(e.Message());
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
}

void TApplication::ShowException(const QString& message)
{
    showBox(message, QMessageBox::Critical);
}

bool LoadTranslation(const QLocale& locale)
{
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("velm"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void ShowMessage(const QString& text)
{
    showBox(text, QMessageBox::NoIcon);
}
