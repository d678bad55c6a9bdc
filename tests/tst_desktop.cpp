// The real program in a real X server with a window manager, driven as a user would:
// mouse and keyboard through xdotool, effects read back from its two files.
#include "application.h"
#include "calendar.h"
#include "testutil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

namespace {

constexpr int Wait = 20000; // generous: the sanitizer build is slow to start and draw
constexpr int TopBand = 164;
constexpr int StatusBarHeight = 26;
constexpr int SplitterWidth = 5;
constexpr int DefaultListWidth = 180;

// The main window's caption.
const QString Caption = QStringLiteral("カレンダー");

// Lets a helper that failed a check end the calling test as well.
#define CHECKED(call)                    \
    do {                                 \
        call;                            \
        if (QTest::currentTestFailed())  \
            return;                      \
    } while (0)

using IniValues = QMap<QString, QString>; // "Section/Key" -> value

IniValues ParseIni(const QByteArray& bytes)
{
    IniValues values;
    QString section;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']'))
            section = line.mid(1, line.size() - 2);
        else if (const qsizetype eq = line.indexOf(u'='); eq > 0)
            values.insert(section + u'/' + line.left(eq), line.mid(eq + 1));
    }
    return values;
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The diary's rows as "N|HIDUKE|DAIMEI|NAIYOU", by number; a file that cannot be read
// gives one "<error: ...>" line. Opened read-only so that a missing file is never
// created here.
QStringList DiaryRows(const QString& path)
{
    return TestDb(path, TestDb::ReadOnly)
        .rows(QStringLiteral("SELECT N, HIDUKE, DAIMEI, NAIYOU FROM diary ORDER BY N"), QStringLiteral("|"));
}

// A diary made before the program first starts, with the program's own table.
bool MakeDiary(const QString& path, const QStringList& inserts)
{
    return TestDb(path).execAll(QStringList{DiaryTable} + inserts);
}

// A row as DiaryRows gives it.
QString Row(int number, const QString& day, const QString& title, const QString& body)
{
    return QStringList{QString::number(number), day, title, body}.join(u'|');
}

QString Day(const QDate& date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

// The session's accessibility service, as far as Qt asks it: where the accessibility
// bus is.
class AccessibilityBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    explicit AccessibilityBus(const QString& address) : FAddress(address) {}

public slots:
    QString GetAddress() const { return FAddress; }

private:
    QString FAddress;
};

// A screen reader's wish for a kind of events, as the accessibility registry lists it.
struct EventListener {
    QString bus;
    QString event;
};

QDBusArgument& operator<<(QDBusArgument& argument, const EventListener& listener)
{
    argument.beginStructure();
    argument << listener.bus << listener.event;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, EventListener& listener)
{
    argument.beginStructure();
    argument >> listener.bus >> listener.event;
    argument.endStructure();
    return argument;
}
Q_DECLARE_METATYPE(EventListener)

// The accessibility registry, as far as Qt asks it: a screen reader wants every event
// about objects.
class Registry : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.atspi.Registry")

public:
    explicit Registry(const QString& listener) : FListener(listener)
    {
        qDBusRegisterMetaType<EventListener>();
        qDBusRegisterMetaType<QList<EventListener>>();
    }

public slots:
    QList<EventListener> GetRegisteredEvents() const { return {{FListener, QStringLiteral("object:")}}; }

private:
    QString FListener;
};

// The objects whose names change, as the screen reader hears of them.
class NameChanges : public QObject {
    Q_OBJECT

public:
    QStringList heard;

public slots:
    void PropertyChange(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (!args.isEmpty() && args.at(0).toString() == QStringLiteral("accessible-name"))
            heard << message.path();
    }
};

// One run of the program in a folder of its own.
struct Velm {
    TestDir dir;
    QProcess process;
    QString window; // X id of the main window, once shown
    QStringList env; // NAME=value settings added to the program's environment
    QSize client;   // its client area when last measured

    QString exe() const { return dir.file(QStringLiteral("velm")); }
    QString ini() const { return dir.file(QStringLiteral("velm.ini")); }
    QString db() const { return dir.file(QStringLiteral("velm.s3db")); }

    ~Velm()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(Wait);
        }
    }
};

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void settingsRoundTrip();
    void unusableFrameAdjusted();
    void registerInsertsThenUpdates();
    void refusedInput_data();
    void refusedInput();
    void listClickSelectsDay();
    void nextMonthButton();
    void quitWritesNoSettings_data();
    void quitWritesNoSettings();
    void replacedExecutableKeepsItsSettingsFile();
    void noLeakUnderValgrind();
    void dayClickWhileTypingAYear();
    void storedFrameShown_data();
    void storedFrameShown();
    void readByAScreenReader();

private:
    QProcessEnvironment ToolEnvironment() const;
    QString Tool(const QString& program, const QStringList& args, int* exitCode = nullptr) const;
    QString Xdo(const QStringList& args) const { return Tool(QStringLiteral("xdotool"), args); }
    QStringList VisibleWindows(const Velm& v) const;
    QRect Frame(Velm& v) const;

    void Start(Velm& v, const QStringList& wrapper = {}, int timeout = Wait);
    void Activate(Velm& v);
    void Click(const Velm& v, int x, int y) const;
    void Type(const QString& text) const;
    void Key(const QString& key) const;
    void ClickTitle(const Velm& v) const;
    void ClickBody(const Velm& v) const;
    void ClickRegister(const Velm& v) const;
    void Finish(Velm& v, int timeout = Wait);

    QProcess FXvfb;
    QProcess FOpenbox;
    QString FDisplay;
    std::unique_ptr<TestDir> FRuntime;
    QPoint FNextMonth; // centre of the "next month" button inside a calendar
};

void TestDesktop::initTestCase()
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run scripts/setup test").arg(QLatin1String(tool))));

    FRuntime = std::make_unique<TestDir>();
    QFile::setPermissions(FRuntime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Xvfb picks a free display itself and writes its number to fd 3.
    const QString displayFile = FRuntime->file(QStringLiteral("display"));
    FXvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FXvfb.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$0\""),
                 displayFile});
    QVERIFY2(FXvfb.waitForStarted(Wait), "Xvfb does not start");
    QTRY_VERIFY_WITH_TIMEOUT(ReadBytes(displayFile).endsWith('\n'), Wait);
    FDisplay = u':' + QString::fromLatin1(ReadBytes(displayFile).trimmed());

    // A real window manager: without one the window is never activated nor framed.
    FOpenbox.setProcessEnvironment(ToolEnvironment());
    FOpenbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FOpenbox.setStandardOutputFile(QProcess::nullDevice());
    FOpenbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(FOpenbox.waitForStarted(Wait), "openbox does not start");
    QTRY_VERIFY_WITH_TIMEOUT(
        Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QStringLiteral("window id")),
        Wait);

    // The bar's buttons are sized by the style and font, the same here as in the program.
    TCalendar calendar;
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    auto* next = calendar.findChild<QToolButton*>(QStringLiteral("nextMonth"));
    QVERIFY(next);
    FNextMonth = next->geometry().center();
}

void TestDesktop::cleanupTestCase()
{
    for (QProcess* p : {&FOpenbox, &FXvfb}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

QProcessEnvironment TestDesktop::ToolEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    return env;
}

QString TestDesktop::Tool(const QString& program, const QStringList& args, int* exitCode) const
{
    QProcess p;
    p.setProcessEnvironment(ToolEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(Wait)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList TestDesktop::VisibleWindows(const Velm& v) const
{
    return Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(v.process.processId())})
        .split(u'\n', Qt::SkipEmptyParts);
}

// The window's outer frame in screen coordinates, as the settings file keeps it;
// also notes the client size, which places the controls.
QRect TestDesktop::Frame(Velm& v) const
{
    const QString info = Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), v.window});
    const QString extents = Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), v.window, QStringLiteral("_NET_FRAME_EXTENTS")});
    auto field = [&info](const char* label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
    if (!m.hasMatch())
        return {};
    const int left = m.captured(1).toInt(), right = m.captured(2).toInt();
    const int top = m.captured(3).toInt(), bottom = m.captured(4).toInt();
    v.client = QSize(field("Width"), field("Height"));
    return QRect(field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
                 v.client.width() + left + right, v.client.height() + top + bottom);
}

void TestDesktop::Start(Velm& v, const QStringList& wrapper, int timeout)
{
    if (!QFileInfo::exists(v.exe()))
        QVERIFY(QFile::copy(QStringLiteral(VELM_EXE), v.exe()));
    QProcessEnvironment env = ToolEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime->path());
    for (const QString& setting : v.env)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    v.process.setProcessEnvironment(env);
    v.process.setWorkingDirectory(v.dir.path());
    QStringList args = wrapper;
    args << v.exe();
    v.process.start(args.takeFirst(), args);
    QVERIFY2(v.process.waitForStarted(timeout), "the program does not start");
    const QStringList search{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(v.process.processId()),
                             QStringLiteral("--name"), Caption};
    QTRY_VERIFY2_WITH_TIMEOUT(!(v.window = Xdo(search).trimmed()).isEmpty()
                                  || v.process.state() == QProcess::NotRunning,
                              "no window", timeout);
    QVERIFY2(!v.window.isEmpty(), v.process.readAllStandardError().constData());
    QVERIFY2(!v.window.contains(u'\n'), "more than one main window");
    CHECKED(Activate(v));
}

void TestDesktop::Activate(Velm& v)
{
    Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), v.window});
    QTRY_COMPARE_WITH_TIMEOUT(Xdo({QStringLiteral("getactivewindow")}).trimmed(), v.window, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(Frame(v).isValid(), Wait);
}

// x, y inside the client area.
void TestDesktop::Click(const Velm& v, int x, int y) const
{
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), v.window, QString::number(x), QString::number(y),
         QStringLiteral("click"), QStringLiteral("1")});
}

void TestDesktop::Type(const QString& text) const
{
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
}

void TestDesktop::Key(const QString& key) const
{
    Xdo({QStringLiteral("key"), key});
}

void TestDesktop::ClickTitle(const Velm& v) const
{
    Click(v, DefaultListWidth + SplitterWidth + 60, TopBand + 11);
}

void TestDesktop::ClickBody(const Velm& v) const
{
    Click(v, DefaultListWidth + SplitterWidth + 60, TopBand + 22 + 40);
}

void TestDesktop::ClickRegister(const Velm& v) const
{
    Click(v, 2 + 40, v.client.height() - StatusBarHeight + 2 + 11);
}

void TestDesktop::Finish(Velm& v, int timeout)
{
    QVERIFY2(v.process.waitForFinished(timeout), "the program does not end");
    const QByteArray err = v.process.readAllStandardError();
    QVERIFY2(v.process.exitStatus() == QProcess::NormalExit, err.constData());
    QVERIFY2(v.process.exitCode() == 0, err.constData());
}

// First start creates both files; Ctrl+W writes the frame and the list width; the next
// start restores them, so an unchanged session writes back what it was given.
void TestDesktop::settingsRoundTrip()
{
    auto closeAndRead = [this](Velm& v, IniValues& ini) {
        Key(QStringLiteral("ctrl+w"));
        CHECKED(Finish(v));
        ini = ParseIni(ReadBytes(v.ini()));
    };
    auto frameOf = [](const IniValues& ini) {
        return QRect(ini.value(QStringLiteral("Form/X")).toInt(), ini.value(QStringLiteral("Form/Y")).toInt(),
                     ini.value(QStringLiteral("Form/W")).toInt(), ini.value(QStringLiteral("Form/H")).toInt());
    };
    TestDir shared;
    IniValues ini;

    // First start, defaults, plain close.
    QRect frame;
    {
        Velm v;
        CHECKED(Start(v));
        QCOMPARE(ReadBytes(v.ini()), QByteArray("\xEF\xBB\xBF"));
        QCOMPARE(DiaryRows(v.db()), QStringList());
        frame = Frame(v);
        QVERIFY(frame.isValid());
        CHECKED(closeAndRead(v, ini));
        QCOMPARE(frameOf(ini), frame);
        QCOMPARE(ini.value(QStringLiteral("LBox/W")).toDouble(), double(DefaultListWidth));
        QVERIFY(QFile::copy(v.ini(), shared.file(QStringLiteral("velm.ini"))));
    }

    // Second start: the stored frame comes back; move, resize and drag the splitter.
    {
        Velm v;
        QVERIFY(QFile::copy(shared.file(QStringLiteral("velm.ini")), v.ini()));
        CHECKED(Start(v));
        QTRY_COMPARE_WITH_TIMEOUT(Frame(v), frame, Wait);
        Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), v.window, QStringLiteral("100"),
             QStringLiteral("80")});
        Xdo({QStringLiteral("windowsize"), QStringLiteral("--sync"), v.window, QStringLiteral("700"),
             QStringLiteral("500")});
        QTRY_COMPARE_WITH_TIMEOUT((Frame(v), v.client), QSize(700, 500), Wait); // Frame() measures it
        const int y = TopBand + 60;
        const QString w = v.window;
        Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), w, QString::number(DefaultListWidth + 2),
             QString::number(y), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QStringLiteral("--window"), w, QString::number(DefaultListWidth + 27), QString::number(y),
             QStringLiteral("mousemove"), QStringLiteral("--window"), w, QString::number(DefaultListWidth + 52),
             QString::number(y), QStringLiteral("mouseup"), QStringLiteral("1")});
        frame = Frame(v);
        QVERIFY(frame.isValid());
        CHECKED(closeAndRead(v, ini));
        QCOMPARE(frameOf(ini), frame);
        QCOMPARE(ini.value(QStringLiteral("LBox/W")).toDouble(), double(DefaultListWidth + 50));
        QFile::remove(shared.file(QStringLiteral("velm.ini")));
        QVERIFY(QFile::copy(v.ini(), shared.file(QStringLiteral("velm.ini"))));
    }

    // Third start, nothing changed: what is written at close is what was restored.
    {
        Velm v;
        QVERIFY(QFile::copy(shared.file(QStringLiteral("velm.ini")), v.ini()));
        CHECKED(Start(v));
        QTRY_COMPARE_WITH_TIMEOUT(Frame(v), frame, Wait);
        const IniValues given = ini;
        CHECKED(closeAndRead(v, ini));
        QCOMPARE(ini, given);
    }
}

// A stored frame the window could not be shown with: no width, a height and corner far
// beyond the screen. The window is mapped on the screen with the smallest frame that
// holds a client area, as tall as the screen, moved in from the right; it answers
// Ctrl+W, and the close stores that frame. The list is no wider than the window.
void TestDesktop::unusableFrameAdjusted()
{
    const QRect screen(0, 0, 1280, 1024); // Xvfb's screen; openbox reserves none of it
    Velm v;
    {
        QFile file(v.ini());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Form]\nX=2147483647\nY=-2147483648\nW=0\nH=2147483647\n[LBox]\nW=3e9\n");
    }
    CHECKED(Start(v));
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = Frame(v)).isValid() && v.client.width() == 1, Wait);
    QCOMPARE(frame.height(), screen.height());
    QCOMPARE(frame.topLeft(), QPoint(screen.width() - frame.width(), 0));
    QVERIFY(screen.contains(frame));

    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
    const IniValues ini = ParseIni(ReadBytes(v.ini()));
    QCOMPARE(QRect(ini.value(QStringLiteral("Form/X")).toInt(), ini.value(QStringLiteral("Form/Y")).toInt(),
                   ini.value(QStringLiteral("Form/W")).toInt(), ini.value(QStringLiteral("Form/H")).toInt()),
             frame);
    QCOMPARE(ini.value(QStringLiteral("LBox/W")), QStringLiteral("0"));
}

// A save inserts the day's entry with the body's lines joined by LF; a second save of
// the same day changes that row instead of adding one.
void TestDesktop::registerInsertsThenUpdates()
{
    Velm v;
    CHECKED(Start(v));
    const QString today = Day(QDate::currentDate());
    ClickTitle(v);
    Type(QStringLiteral("First entry"));
    ClickBody(v);
    Type(QStringLiteral("line one"));
    Key(QStringLiteral("Return"));
    Type(QStringLiteral("line two"));
    ClickRegister(v);
    QTRY_COMPARE_WITH_TIMEOUT(DiaryRows(v.db()), QStringList{Row(1, today, "First entry", "line one\nline two")},
                              Wait);

    ClickTitle(v);
    Key(QStringLiteral("ctrl+a"));
    Type(QStringLiteral("Second title"));
    ClickRegister(v);
    QTRY_COMPARE_WITH_TIMEOUT(DiaryRows(v.db()), QStringList{Row(1, today, "Second title", "line one\nline two")},
                              Wait);
    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
}

void TestDesktop::refusedInput_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("titleRefused"); // else the body is the refused field
    QTest::newRow("blank title") << "   " << "body" << true;
    QTest::newRow("quote in title") << "it's" << "body" << true;
    QTest::newRow("blank body") << "title" << "  " << false;
    QTest::newRow("double quote in body") << "title" << "say \"hi\"" << false;
}

// Refused input opens a modal box and stores nothing; once the box is closed with
// Return the offending field has the focus, so what is typed next replaces it there.
void TestDesktop::refusedInput()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, titleRefused);
    Velm v;
    CHECKED(Start(v));
    ClickTitle(v);
    Type(title);
    ClickBody(v);
    Type(body);
    ClickRegister(v);
    QTRY_COMPARE_WITH_TIMEOUT(VisibleWindows(v).size(), 2, Wait);
    QCOMPARE(DiaryRows(v.db()), QStringList());
    // Return must reach the box, so wait until the window manager has given it the focus.
    QTRY_VERIFY_WITH_TIMEOUT(VisibleWindows(v).contains(Xdo({QStringLiteral("getactivewindow")}).trimmed())
                                 && Xdo({QStringLiteral("getactivewindow")}).trimmed() != v.window,
                             Wait);
    Key(QStringLiteral("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(VisibleWindows(v).size(), 1, Wait);
    QCOMPARE(DiaryRows(v.db()), QStringList());

    Key(QStringLiteral("ctrl+a"));
    Type(QStringLiteral("Fixed"));
    ClickRegister(v);
    const QString fixed = QStringLiteral("Fixed");
    const QString stored = Row(1, Day(QDate::currentDate()), titleRefused ? fixed : title, titleRefused ? body : fixed);
    QTRY_COMPARE_WITH_TIMEOUT(DiaryRows(v.db()), QStringList{stored},
                              Wait);
    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
}

// A click on a list line makes its day the current one: the next save changes that
// day's row.
void TestDesktop::listClickSelectsDay()
{
    const QDate today = QDate::currentDate();
    const QDate listed(today.year(), today.month(), today.day() == 6 ? 16 : 6);
    Velm v;
    QVERIFY(MakeDiary(v.db(), {QStringLiteral("INSERT INTO diary VALUES (7, '%1', 'Old', 'old body');").arg(Day(listed))}));
    CHECKED(Start(v));
    Click(v, 20, TopBand + 8); // the only line
    ClickTitle(v);
    Key(QStringLiteral("ctrl+a"));
    Type(QStringLiteral("New"));
    ClickRegister(v);
    QTRY_COMPARE_WITH_TIMEOUT(DiaryRows(v.db()), QStringList{Row(7, Day(listed), "New", "old body")}, Wait);
    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
}

// The centre calendar's next-month button moves the current date a month on, the day
// clipped to that month's length.
void TestDesktop::nextMonthButton()
{
    Velm v;
    CHECKED(Start(v));
    const int calendarLeft = (v.client.width() - 182) / 2;
    Click(v, calendarLeft + FNextMonth.x(), FNextMonth.y());
    ClickTitle(v);
    Type(QStringLiteral("Next"));
    ClickBody(v);
    Type(QStringLiteral("month"));
    ClickRegister(v);
    const QString day = Day(QDate::currentDate().addMonths(1));
    QTRY_COMPARE_WITH_TIMEOUT(DiaryRows(v.db()), QStringList{Row(1, day, "Next", "month")}, Wait);
    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
}

void TestDesktop::quitWritesNoSettings_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+Q") << "ctrl+q";
    QTest::newRow("SIGTERM") << "SIGTERM";
}

// Quitting ends the process cleanly without the close handler: the settings file stays
// as the start-up left it although the window was moved.
void TestDesktop::quitWritesNoSettings()
{
    QFETCH(QString, how);
    Velm v;
    CHECKED(Start(v));
    const QByteArray before = ReadBytes(v.ini());
    const QRect frame = Frame(v);
    Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), v.window, QStringLiteral("150"),
         QStringLiteral("120")});
    QTRY_VERIFY_WITH_TIMEOUT(Frame(v).topLeft() != frame.topLeft(), Wait);
    if (how == QLatin1String("SIGTERM"))
        QCOMPARE(::kill(static_cast<pid_t>(v.process.processId()), SIGTERM), 0);
    else
        Key(how);
    CHECKED(Finish(v));
    QCOMPARE(ReadBytes(v.ini()), before);
}

// An upgrade replaces the executable while it runs; the close still writes the
// settings file the program started with.
void TestDesktop::replacedExecutableKeepsItsSettingsFile()
{
    Velm v;
    CHECKED(Start(v));
    const QString copy = v.dir.file(QStringLiteral("velm.new"));
    QVERIFY(QFile::copy(v.exe(), copy));
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(v.exe()).constData()) == 0);
    const QRect frame = Frame(v);
    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
    const IniValues ini = ParseIni(ReadBytes(v.ini()));
    QCOMPARE(ini.value(QStringLiteral("Form/W")).toInt(), frame.width());
    QCOMPARE(ini.value(QStringLiteral("Form/H")).toInt(), frame.height());
    QCOMPARE(QDir(v.dir.path()).entryList(QDir::Files), (QStringList{"velm", "velm.ini", "velm.s3db"}));
}

// One start and close under memcheck: no definite leak and no memory error whose
// innermost frames are in the program's own sources. Libraries' own leaks are theirs.
void TestDesktop::noLeakUnderValgrind()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("valgrind does not run the AddressSanitizer build");
#endif
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        QSKIP("valgrind is not installed");
    constexpr int ErrorExit = 97;
    constexpr int SlowWait = 180000;
    Velm v;
    const QString log = v.dir.file(QStringLiteral("memcheck.%p.log"));
    CHECKED(Start(v,
                  {valgrind, QStringLiteral("--tool=memcheck"), QStringLiteral("--leak-check=full"),
                   QStringLiteral("--errors-for-leak-kinds=definite"),
                   QStringLiteral("--error-exitcode=%1").arg(ErrorExit), QStringLiteral("--num-callers=30"),
                   QStringLiteral("--fullpath-after="), QStringLiteral("--log-file=") + log},
                  SlowWait));
    const qint64 pid = v.process.processId();
    Key(QStringLiteral("ctrl+w"));
    QVERIFY2(v.process.waitForFinished(SlowWait), "the program does not end under valgrind");
    QCOMPARE(v.process.exitStatus(), QProcess::NormalExit);
    // The libraries' own findings alone may give the error exit; ours are sought below.
    QVERIFY2(v.process.exitCode() == 0 || v.process.exitCode() == ErrorExit,
             qPrintable(QStringLiteral("exit code %1").arg(v.process.exitCode())));

    const QString report = QString::fromUtf8(ReadBytes(QString(log).replace(QStringLiteral("%p"), QString::number(pid))));
    QVERIFY2(report.contains(QStringLiteral("ERROR SUMMARY")), "no memcheck report");

    // A record is ours when one of its innermost frames is in our sources; deeper down
    // the stack only passes through our code (every stack ends in the start-up routine)
    // into a library that keeps memory of its own.
    const QString root = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absolutePath().section(u'/', 0, -2);
    const QRegularExpression ours(QStringLiteral("\\((%1/(src|platform)/[^:]+):\\d+\\)")
                                      .arg(QRegularExpression::escape(root)));
    const QRegularExpression frame(QStringLiteral("^==\\d+==\\s+(at|by) 0x"));
    constexpr int Innermost = 4;
    QStringList found;
    for (const QString& record : report.split(QRegularExpression(QStringLiteral("\\n==\\d+== \\n")))) {
        const QStringList lines = record.split(u'\n');
        const auto head = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            static const QRegularExpression start(QStringLiteral("^==\\d+== \\S"));
            return start.match(line).hasMatch();
        });
        if (head == lines.end())
            continue;
        const QString what = *head;
        const bool leak = what.contains(QStringLiteral(" lost in loss record"));
        if (leak && !what.contains(QStringLiteral("definitely lost")))
            continue;
        if (!leak && !what.contains(QRegularExpression(QStringLiteral("Invalid|uninitialised|Mismatched|overlap"))))
            continue;
        int depth = 0;
        for (const QString& line : lines) {
            if (!frame.match(line).hasMatch() || line.contains(QStringLiteral("vgpreload")))
                continue;
            if (++depth > Innermost)
                break;
            if (ours.match(line).hasMatch()) {
                found << record;
                break;
            }
        }
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

// A click on a day of the centre calendar while its year box holds a year typed: the
// press closes the box and turns the page to that year before the release, so the
// click takes the year and picks no day. The next save goes to the day then shown.
void TestDesktop::dayClickWhileTypingAYear()
{
    const QDate today = QDate::currentDate();
    const QDate later = today.addYears(3);
    // A calendar like the program's, in its language, tells where things are. The
    // day clicked shows a day other than `later`'s at its place on the later page.
    LoadTranslation(QLocale());
    TCalendar calendar;
    calendar.SetDate({today, QTime(0, 0)});
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    auto* grid = calendar.findChild<QWidget*>(QStringLiteral("dayGrid"));
    auto* year = calendar.findChild<QToolButton*>(QStringLiteral("yearButton"));
    QVERIFY(grid && year);
    QDate clicked;
    for (int day = 1; day <= 28 && !clicked.isValid(); ++day) {
        const QDate d(today.year(), today.month(), day);
        const QRect cell = calendar.CellRect(d);
        calendar.SetDate({later, QTime(0, 0)});
        if (d.day() != today.day() && calendar.CellRect(later) != cell)
            clicked = d;
        calendar.SetDate({today, QTime(0, 0)});
    }
    QVERIFY(clicked.isValid());
    const QPoint cell = grid->geometry().topLeft() + calendar.CellRect(clicked).center();

    Velm v;
    CHECKED(Start(v));
    const int calendarLeft = (v.client.width() - 182) / 2;
    Click(v, calendarLeft + year->geometry().center().x(), year->geometry().center().y());
    Type(QString::number(later.year()));
    Click(v, calendarLeft + cell.x(), cell.y());
    ClickTitle(v);
    Type(QStringLiteral("Year"));
    ClickBody(v);
    Type(QStringLiteral("typed"));
    ClickRegister(v);
    QTRY_COMPARE_WITH_TIMEOUT(DiaryRows(v.db()), QStringList{Row(1, Day(later), "Year", "typed")}, Wait);
    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
}

void TestDesktop::storedFrameShown_data()
{
    QTest::addColumn<QString>("scale"); // QT_SCALE_FACTOR
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("shown"); // in points of that scale

    // Xvfb's screen of 1280 x 1024 pixels, openbox reserving none of it: 853 x 682
    // points at scale 1.5, 640 x 512 at scale 2.
    QTest::newRow("wholly on the screen") << "1" << QRect(300, 200, 640, 480) << QRect(300, 200, 640, 480);
    QTest::newRow("wholly on the screen, scale 1.5") << "1.5" << QRect(100, 80, 640, 480) << QRect(100, 80, 640, 480);
    QTest::newRow("title bar above the screen") << "1" << QRect(100, -400, 640, 480) << QRect(100, 0, 640, 480);
    QTest::newRow("a corner on the screen") << "1" << QRect(-600, -440, 640, 480) << QRect(0, 0, 640, 480);
    QTest::newRow("stored at scale 1, shown at 2") << "2" << QRect(600, 100, 1200, 900) << QRect(0, 0, 640, 512);
}

// A stored frame wholly on the screen is shown and stored again exactly as read, at a
// fractional scale too. One partly off the screen is moved, title bar and borders
// included, wholly onto it, and made smaller where it is larger; the close stores that.
void TestDesktop::storedFrameShown()
{
    QFETCH(QString, scale);
    QFETCH(QRect, stored);
    QFETCH(QRect, shown);
    Velm v;
    v.env << QStringLiteral("QT_SCALE_FACTOR=") + scale;
    {
        QFile file(v.ini());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Form]\nX=%1\nY=%2\nW=%3\nH=%4\n")
                       .arg(stored.x())
                       .arg(stored.y())
                       .arg(stored.width())
                       .arg(stored.height())
                       .toUtf8());
    }
    CHECKED(Start(v));
    // In pixels, to a pixel or two where points are fractions of them.
    const double factor = scale.toDouble();
    const int slack = scale == QLatin1String("1") ? 0 : 2;
    const QRect pixels(qRound(shown.x() * factor), qRound(shown.y() * factor), qRound(shown.width() * factor),
                       qRound(shown.height() * factor));
    auto near = [&](const QRect& frame) {
        return qAbs(frame.left() - pixels.left()) <= slack && qAbs(frame.top() - pixels.top()) <= slack
            && qAbs(frame.right() - pixels.right()) <= slack && qAbs(frame.bottom() - pixels.bottom()) <= slack;
    };
    QRect frame;
    QTRY_VERIFY2_WITH_TIMEOUT(near(frame = Frame(v)),
                              qPrintable(QStringLiteral("%1,%2 %3x%4")
                                             .arg(frame.x())
                                             .arg(frame.y())
                                             .arg(frame.width())
                                             .arg(frame.height())),
                              Wait);
    QVERIFY(QRect(0, 0, 1280, 1024).contains(frame));

    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
    const IniValues ini = ParseIni(ReadBytes(v.ini()));
    QCOMPARE(QRect(ini.value(QStringLiteral("Form/X")).toInt(), ini.value(QStringLiteral("Form/Y")).toInt(),
                   ini.value(QStringLiteral("Form/W")).toInt(), ini.value(QStringLiteral("Form/H")).toInt()),
             shown);
}

// What a screen reader finds in the window over AT-SPI, the desktop's accessibility
// bus (here a bus of the test's own): the fields and the month list by their names, and
// a status bar. Each object as "role|name", the whole tree from the application down.
void TestDesktop::readByAScreenReader()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    QVERIFY2(!daemon.isEmpty(), "dbus-daemon is missing: run scripts/setup test");
    QProcess bus;
    bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY2(bus.waitForStarted(Wait), "dbus-daemon does not start");
    const std::unique_ptr<QProcess, void (*)(QProcess*)> stopBus(&bus, [](QProcess* p) {
        p->terminate();
        p->waitForFinished(5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), Wait);
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();

    // The bus serves as the session's and as the accessibility bus, which the session's
    // accessibility service names; Qt's bridge then comes up as when a screen reader runs.
    QDBusConnection reader = QDBusConnection::connectToBus(address, QStringLiteral("screenreader"));
    const std::unique_ptr<QDBusConnection, void (*)(QDBusConnection*)> disconnect(
        &reader, [](QDBusConnection*) { QDBusConnection::disconnectFromBus(QStringLiteral("screenreader")); });
    QVERIFY(reader.isConnected());
    AccessibilityBus service(address);
    QVERIFY(reader.registerObject(QStringLiteral("/org/a11y/bus"), &service, QDBusConnection::ExportAllSlots));
    QVERIFY(reader.registerService(QStringLiteral("org.a11y.Bus")));
    Registry registry(reader.baseService());
    QVERIFY(reader.registerObject(QStringLiteral("/org/a11y/atspi/registry"), &registry,
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(reader.registerService(QStringLiteral("org.a11y.atspi.Registry")));
    // A day of the diary, to register again with the mouse alone: while a screen reader
    // listens, Qt first passes each key to the registry (here the test) and delivers it
    // on the answer, later than a click made after it.
    Velm v;
    QVERIFY(MakeDiary(v.db(), {QStringLiteral("INSERT INTO diary VALUES (1, '%1', 'Walk', 'by the river');")
                                   .arg(Day(QDate::currentDate()))}));
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Qt's accessibility bridge keeps memory to the end; the other runs look for leaks.
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", sanitizer + ":detect_leaks=0");
    Start(v);
    qputenv("ASAN_OPTIONS", sanitizer);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (QTest::currentTestFailed())
        return;
    // The program's connection is the one that answers for the application's object.
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
    QString program;
    auto call = [&](const QString& path, const QString& interface, const QString& method,
                    const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(program, path, interface, method);
        m.setArguments(args);
        // The program may ask the test's registry something meanwhile: keep serving it.
        const QDBusMessage reply = reader.call(m, QDBus::BlockWithGui, Wait);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().first()
                                                                                          : QVariant();
    };
    auto role = [&](const QString& path) { return call(path, accessible, QStringLiteral("GetRoleName")).toString(); };
    auto name = [&](const QString& path) {
        const QVariant value = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {accessible, QStringLiteral("Name")});
        return qvariant_cast<QDBusVariant>(value).variant().toString();
    };
    auto findProgram = [&] {
        for (const QString& connection : reader.interface()->registeredServiceNames().value()) {
            program = connection;
            if (connection.startsWith(u':') && connection != reader.baseService()
                && role(root) == QStringLiteral("application"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findProgram(), Wait);

    QStringList objects;
    std::function<void(const QString&, int)> walk = [&](const QString& path, int depth) {
        objects << role(path) + u'|' + name(path);
        // A calendar's days are cells of its table, of no concern here.
        if (depth > 12 || objects.last().startsWith(QStringLiteral("table|")))
            return;
        const QDBusArgument children = qvariant_cast<QDBusArgument>(call(path, accessible, QStringLiteral("GetChildren")));
        QStringList paths;
        children.beginArray();
        while (!children.atEnd()) {
            QString connection;
            QDBusObjectPath child;
            children.beginStructure();
            children >> connection >> child;
            children.endStructure();
            paths << child.path();
        }
        children.endArray();
        for (const QString& child : paths)
            walk(child, depth + 1);
    };
    walk(root, 0);

    for (const QString& expected : {QStringLiteral("text|題名"), QStringLiteral("text|本文"),
                                    QStringLiteral("list|その月の日記"), QStringLiteral("status bar|")})
        QVERIFY2(objects.contains(expected), qPrintable(objects.join(u'\n')));

    // The outcome of registering is heard from the status bar, by its new name.
    NameChanges changes;
    QVERIFY(reader.connect(program, QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                           QStringLiteral("PropertyChange"), &changes, SLOT(PropertyChange(QDBusMessage))));
    // Slower to start while a screen reader listens, the window may have been measured
    // before the window manager framed it.
    CHECKED(Activate(v));
    Click(v, 20, TopBand + 8); // the day's line in the list
    ClickRegister(v);
    auto heardFromTheBar = [&] {
        return std::any_of(changes.heard.begin(), changes.heard.end(), [&](const QString& path) {
            return role(path) == QStringLiteral("status bar") && name(path) == QStringLiteral("○変更登録出来ました");
        });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(heardFromTheBar(), qPrintable(changes.heard.join(u'\n')), Wait);
    Key(QStringLiteral("ctrl+w"));
    CHECKED(Finish(v));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
