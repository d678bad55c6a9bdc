#include "application.h"

#include "controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cmath>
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

// The frame that a window asking for the given one can be shown with and used in, as
// Qt's own QWidget::restoreGeometry() places a restored window: its size at least the
// decorations (`margins`) around a client area of one point; a frame then wholly within
// a screen's available area comes back unchanged; any other is moved the shortest way
// wholly onto the screen it overlaps most (off every screen, the nearest one), made
// smaller where it is larger than that screen. Computed in 64 bits, so that any 32-bit
// request is defined.
QRect ShowableFrame(qint64 left, qint64 top, qint64 width, qint64 height, const QMargins& margins)
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        if (!screen->availableGeometry().isEmpty())
            areas << screen->availableGeometry();
    if (areas.isEmpty())
        areas << QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    const qint64 minWidth = qint64(margins.left()) + margins.right() + 1;
    const qint64 minHeight = qint64(margins.top()) + margins.bottom() + 1;
    width = std::clamp(width, minWidth, qMax(minWidth, qint64(QWIDGETSIZE_MAX)));
    height = std::clamp(height, minHeight, qMax(minHeight, qint64(QWIDGETSIZE_MAX)));

    auto within = [&](const QRect& r) {
        return left >= r.x() && top >= r.y() && left + width <= r.x() + qint64(r.width())
            && top + height <= r.y() + qint64(r.height());
    };
    // How much of the frame lies on the area, and how far it lies from it along each
    // axis (0 where they overlap).
    auto overlap = [&](const QRect& r) {
        const qint64 w = qMin(left + width, r.x() + qint64(r.width())) - qMax(left, qint64(r.x()));
        const qint64 h = qMin(top + height, r.y() + qint64(r.height())) - qMax(top, qint64(r.y()));
        return w > 0 && h > 0 ? double(w) * double(h) : 0.0;
    };
    auto distance = [&](const QRect& r) {
        const double dx = double(qMax<qint64>(0, qMax(r.x() - (left + width), left - (r.x() + qint64(r.width())))));
        const double dy = double(qMax<qint64>(0, qMax(r.y() - (top + height), top - (r.y() + qint64(r.height())))));
        return dx * dx + dy * dy;
    };
    if (std::any_of(areas.cbegin(), areas.cend(), within))
        return QRect(int(left), int(top), int(width), int(height));

    QRect target = areas.constFirst();
    for (const QRect& r : areas) {
        if (overlap(r) > overlap(target) || (overlap(target) == 0 && distance(r) < distance(target)))
            target = r;
    }
    width = qMin(width, qMax(minWidth, qint64(target.width())));
    height = qMin(height, qMax(minHeight, qint64(target.height())));
    // A frame larger than the screen even so keeps its top-left corner on it.
    left = qMax(qint64(target.x()), qMin(left, target.x() + qint64(target.width()) - width));
    top = qMax(qint64(target.y()), qMin(top, target.y() + qint64(target.height()) - height));
    return QRect(int(left), int(top), int(width), int(height));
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
    KeepSplittersInside();
    FrameChanged();
}

void TForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    FrameChanged();
}

void TForm::FrameChanged()
{
    if (FFramePending)
        FitFrame();
    else if (isVisible())
        FFrame = Held();
}

void TForm::KeepSplittersInside()
{
    for (TSplitter* splitter : findChildren<TSplitter*>(Qt::FindDirectChildrenOnly))
        splitter->KeepInside();
}

TForm::TBounds TForm::Bounds() const
{
    if (!isVisible())
        return FFrame;
    // Until the window manager has framed the window, the frame is what was asked for,
    // as far as it can be shown.
    if (FFramePending) {
        const QRect frame = ShowableFrame(FFrame.Left, FFrame.Top, FFrame.Width, FFrame.Height, Decorations());
        return {frame.x(), frame.y(), frame.width(), frame.height()};
    }
    return Held();
}

// At a fractional scale the client area and the decorations are rounded to pixels
// apart, so the frame reads back up to a point off what was set although nothing
// moved it. A number that differs by no more than that is still the one held; a
// larger difference is the user's or the system's move or resize, taken as it reads.
TForm::TBounds TForm::Held() const
{
    const QRect frame = frameGeometry();
    const qreal ratio = devicePixelRatioF();
    const int slack = ratio == std::floor(ratio) ? 0 : qCeil(1 / ratio);
    auto held = [slack](int kept, int read) { return qAbs(qint64(read) - kept) <= slack ? kept : read; };
    return {held(FFrame.Left, frame.x()), held(FFrame.Top, frame.y()), held(FFrame.Width, frame.width()),
            held(FFrame.Height, frame.height())};
}

QMargins TForm::Decorations() const
{
    const QRect client = geometry();
    const QRect outer = frameGeometry();
    return QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                    outer.bottom() - client.bottom());
}

void TForm::SetLeft(int value)
{
    TBounds bounds = Bounds();
    bounds.Left = value;
    SetBounds(bounds);
}

void TForm::SetTop(int value)
{
    TBounds bounds = Bounds();
    bounds.Top = value;
    SetBounds(bounds);
}

void TForm::SetWidth(int value)
{
    TBounds bounds = Bounds();
    bounds.Width = value;
    SetBounds(bounds);
}

void TForm::SetHeight(int value)
{
    TBounds bounds = Bounds();
    bounds.Height = value;
    SetBounds(bounds);
}

void TForm::SetBounds(const TBounds& bounds)
{
    FFrame = bounds;
    FFramePending = !isVisible();
    FitFrame();
}

// Places the client area so that the frame around it is the showable form of FFrame.
// Before the window is framed the margins are not known: the client then takes the
// whole frame, and the first move or resize after framing corrects it. The frame asked
// for is kept until then, so that the decorations count when it is adjusted; from then
// on the adjusted frame is what the window holds.
void TForm::FitFrame()
{
    const QRect client = geometry();
    const QRect outer = frameGeometry();
    const QMargins margins = Decorations();
    if (isVisible() && !margins.isNull())
        FFramePending = false;
    const QRect frame = ShowableFrame(FFrame.Left, FFrame.Top, FFrame.Width, FFrame.Height, margins);
    const bool framed = isVisible() && !FFramePending;
    if (framed)
        FFrame = {frame.x(), frame.y(), frame.width(), frame.height()};
    const QSize size(frame.width() - margins.left() - margins.right(), frame.height() - margins.top() - margins.bottom());
    // The move and resize below report back through moveEvent and resizeEvent, which
    // must not take the frame before both are asked for.
    const TBounds wanted = FFrame;
    if (outer.topLeft() != frame.topLeft())
        move(frame.topLeft());
    if (client.size() != size)
        resize(size);
    if (framed) {
        FFrame = wanted;
        // A list wider than any screen could show would keep the splitter out of the
        // user's reach in every window size.
        int widest = 0;
        for (const QScreen* screen : QGuiApplication::screens())
            widest = qMax(widest, screen->availableGeometry().width());
        for (TSplitter* splitter : findChildren<TSplitter*>(Qt::FindDirectChildrenOnly))
            splitter->LimitTo(widest - margins.left() - margins.right());
    }
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FFramePending) {
        FitFrame();
        // Without a window manager, or with one that draws no frame, no margins ever
        // come: stop waiting for them so that the user's own resizing is left alone.
        QTimer::singleShot(2000, this, [this] {
            if (FFramePending) {
                FFramePending = false;
                FitFrame();
            }
        });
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

namespace {
// Replaces the translator `installed` by one for the catalogue in the folder; none
// when the folder has nothing for the locale.
bool ReplaceTranslator(QPointer<QTranslator>& installed, const QLocale& locale, const QString& catalogue,
                       const QString& folder)
{
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, catalogue, QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
} // namespace

bool LoadTranslation(const QLocale& locale)
{
    static QPointer<QTranslator> qtTexts;
    static QPointer<QTranslator> ownTexts;
    // Qt's catalogue goes first, so that the program's own is searched before it.
    ReplaceTranslator(qtTexts, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return ReplaceTranslator(ownTexts, locale, QStringLiteral("velm"), QStringLiteral(":/i18n"));
}

void ShowMessage(const QString& text)
{
    showBox(text, QMessageBox::NoIcon);
}
