// The settings file as the window uses it: read at start-up, written at close.
#include "formfixture.h"

#include "controls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>

#include <optional>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kMark("\xEF\xBB\xBF");

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The settings file as a close writes it into a file that held no other keys.
QByteArray closeWrites(const QRect& frame, const QString& listWidth)
{
    return kMark
        + QStringLiteral("[Form]\nX=%1\nY=%2\nW=%3\nH=%4\n\n[LBox]\nW=%5\n\n")
              .arg(frame.x())
              .arg(frame.y())
              .arg(frame.width())
              .arg(frame.height())
              .arg(listWidth)
              .toUtf8();
}

QRect frameOf(const TForm* form)
{
    return QRect(form->Left(), form->Top(), form->Width(), form->Height());
}

// A database with its table in place, so that only the settings can fail the start-up.
void makeDatabase(const QString& path)
{
    TestDb db(path);
    QVERIFY(db.isOpen());
    QVERIFY(db.exec(DiaryTable));
}

// A copy of the real executable under `name` in the test's folder.
QString installExe(const TestDir& dir, const QString& name)
{
    const QString exe = dir.file(name);
    if (!QFile::copy(QStringLiteral(VELM_EXE), exe))
        qWarning("cannot copy the executable to %s", qPrintable(exe));
    return exe;
}

// Waits for the program to end by itself; a program that does not is killed, so that
// a hang fails the test instead of the suite.
bool ended(QProcess& p)
{
    if (p.state() == QProcess::NotRunning || p.waitForFinished(30000))
        return true;
    p.kill();
    p.waitForFinished();
    return false;
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MakeApplication(); }

    // With no settings file the window takes the defaults, not the form's design size;
    // the start-up creates the file, and the first close fills it.
    void firstStartAndClose()
    {
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        QCOMPARE(frameOf(form), QRect(0, 0, 640, 480));
        QCOMPARE(form->frameGeometry(), QRect(0, 0, 640, 480));
        QCOMPARE(form->ListBox1->Width(), 180.0f);
        QCOMPARE(form->ListBox1->width(), 180);
        QCOMPARE(readBytes(f.iniPath()), kMark);

        QStringList boxes;
        QCOMPARE(f.run([&] {
            boxes = CloseBoxes([&] {
                form->move(120, 80);
                QTest::mouseClick(form->Button2, Qt::LeftButton);
            });
        }),
                 0);
        QCOMPARE(boxes, QStringList());
        QCOMPARE(readBytes(f.iniPath()),
                 kMark + "[Form]\nX=120\nY=80\nW=640\nH=480\n\n[LBox]\nW=180\n\n");
    }

    // What a close stores, the next start restores: the same outer frame (and so the
    // same client area) and the list's single-precision width to the bit.
    void closeThenStartRestores()
    {
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        QRect frame;
        QSize client;
        QCOMPARE(f.run([&] {
            form->move(30, 40);
            form->resize(700, 500);
            form->ListBox1->SetWidth(185.3f);
            frame = form->frameGeometry();
            client = form->size();
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        }),
                 0);
        QVERIFY(frame != QRect(0, 0, 640, 480));
        const QByteArray written = closeWrites(frame, QStringLiteral("185.300003051758"));
        QCOMPARE(readBytes(f.iniPath()), written);

        form = f.start();
        QVERIFY(form);
        QCOMPARE(frameOf(form), frame);
        QCOMPARE(form->frameGeometry(), frame);
        QCOMPARE(form->size(), client);
        QCOMPARE(form->ListBox1->Width(), 185.3f);
        // The start-up rewrites the file, to the same bytes.
        QCOMPARE(readBytes(f.iniPath()), written);
    }

    void storedValuesApplied_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<float>("listWidth");
        // Whether the window system shows the frame as asked: it may pull a window onto
        // the screen or give it a least size.
        QTest::addColumn<bool>("shownAsAsked");

        QTest::newRow("all keys") << QByteArray("[Form]\nX=100\nY=80\nW=700\nH=500\n[LBox]\nW=185.5\n")
                                  << QRect(100, 80, 700, 500) << 185.5f << true;
        QTest::newRow("missing keys") << QByteArray("[Form]\nY=33\n") << QRect(0, 33, 640, 480) << 180.0f << true;
        QTest::newRow("one bad value") << QByteArray("[Form]\nX=10\nY=20\nW=640.5\nH=300\n[LBox]\nW=200\n")
                                       << QRect(10, 20, 640, 300) << 200.0f << true;
        QTest::newRow("off every screen") << QByteArray("[Form]\nX=30000\nY=20000\n")
                                          << QRect(30000, 20000, 640, 480) << 180.0f << false;
        QTest::newRow("negative position") << QByteArray("[Form]\nX=-50\nY=-20\n") << QRect(-50, -20, 640, 480)
                                           << 180.0f << false;
        QTest::newRow("zero sizes") << QByteArray("[Form]\nW=0\nH=0\n[LBox]\nW=0\n") << QRect(0, 0, 0, 0) << 0.0f
                                    << false;
        QTest::newRow("negative sizes") << QByteArray("[Form]\nX=5\nY=6\nW=-10\nH=-20\n[LBox]\nW=-5\n")
                                        << QRect(5, 6, -10, -20) << 0.0f << false;
    }
    // The stored values go to the window unchanged; what the window system then makes
    // of them is what the window reports from there on.
    void storedValuesApplied()
    {
        QFETCH(QByteArray, content);
        QFETCH(QRect, frame);
        QFETCH(float, listWidth);
        QFETCH(bool, shownAsAsked);
        FormFixture f;
        writeBytes(f.iniPath(), content);

        TForm1* form = nullptr;
        const QStringList boxes = CloseBoxes([&] { form = f.start(TDateTime{QDate(2026, 3, 18), QTime(10, 30)}, false); });
        QCOMPARE(boxes, QStringList());
        QVERIFY(form);
        QCOMPARE(frameOf(form), frame);
        QCOMPARE(form->ListBox1->Width(), listWidth);
        QCOMPARE(form->ListBox1->width(), qRound(listWidth));

        form->show();
        if (shownAsAsked) {
            QVERIFY(QTest::qWaitForWindowExposed(form));
            QCOMPARE(form->frameGeometry(), frame);
        } else {
            QTest::qWait(50);
        }
        QCOMPARE(frameOf(form), form->frameGeometry());
        QCOMPARE(form->ListBox1->Width(), listWidth);
    }

    void unusableFrameAdjustedOnShow_data()
    {
        // Qt's offscreen platform has one screen of 800 x 800 and frames a window with 2
        // points on each side, so the smallest frame that holds a client area is 5 x 5.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QString>("listWidth");

        // However small the window, the list keeps its width for when it grows again.
        QTest::newRow("zero size") << QByteArray("[Form]\nX=10\nY=20\nW=0\nH=0\n") << QRect(10, 20, 5, 5) << "180";
        QTest::newRow("negative size") << QByteArray("[Form]\nX=5\nY=6\nW=-10\nH=-20\n[LBox]\nW=-5\n")
                                       << QRect(5, 6, 5, 5) << "0";
        QTest::newRow("one point") << QByteArray("[Form]\nX=0\nY=0\nW=1\nH=1\n") << QRect(0, 0, 5, 5) << "180";
        QTest::newRow("largest size") << QByteArray("[Form]\nX=0\nY=0\nW=2147483647\nH=2147483647\n")
                                      << QRect(0, 0, 800, 800) << "180";
        QTest::newRow("largest X") << QByteArray("[Form]\nX=2147483647\n") << QRect(160, 0, 640, 480) << "180";
        QTest::newRow("smallest X") << QByteArray("[Form]\nX=-2147483648\nY=7\n") << QRect(0, 7, 640, 480)
                                    << "180";
        QTest::newRow("largest Y") << QByteArray("[Form]\nX=3\nY=2147483647\n") << QRect(3, 320, 640, 480)
                                   << "180";
        QTest::newRow("Y $80000000") << QByteArray("[Form]\nX=0\nY=$80000000\n") << QRect(0, 0, 640, 480) << "180";
        QTest::newRow("off the right edge") << QByteArray("[Form]\nX=800\nY=50\n") << QRect(160, 50, 640, 480)
                                            << "180";
        QTest::newRow("off the bottom edge") << QByteArray("[Form]\nX=30\nY=800\n") << QRect(30, 320, 640, 480)
                                             << "180";
        QTest::newRow("far off") << QByteArray("[Form]\nX=30000\nY=20000\n") << QRect(160, 320, 640, 480)
                                 << "180";
        // A frame partly on the screen is moved wholly onto it.
        QTest::newRow("one point on the screen") << QByteArray("[Form]\nX=799\nY=799\n")
                                                 << QRect(160, 320, 640, 480) << "180";
        QTest::newRow("top above the screen") << QByteArray("[Form]\nX=100\nY=-400\n") << QRect(100, 0, 640, 480)
                                              << "180";
        QTest::newRow("all at once")
            << QByteArray("[Form]\nX=2147483647\nY=-2147483648\nW=0\nH=2147483647\n[LBox]\nW=1e39\n")
            << QRect(795, 0, 5, 800) << "0";
        // A list no screen could show is narrowed to keep the splitter inside the window:
        // 640 - 2 - 2 - 5 = 631. One that a screen could show keeps its width.
        QTest::newRow("list 3e9 wide") << QByteArray("[Form]\n[LBox]\nW=3e9\n") << QRect(0, 0, 640, 480) << "631";
        QTest::newRow("list 1e39 wide") << QByteArray("[Form]\n[LBox]\nW=1e39\n") << QRect(0, 0, 640, 480) << "631";
        QTest::newRow("list wider than the window") << QByteArray("[Form]\n[LBox]\nW=700.5\n") << QRect(0, 0, 640, 480)
                                                    << "700.5";
        QTest::newRow("list -5 wide") << QByteArray("[Form]\n[LBox]\nW=-5\n") << QRect(0, 0, 640, 480) << "0";
    }
    // A stored frame that could not be shown or used is adjusted when the window is
    // shown: the window is on a screen, answers Ctrl+W, and the close stores the frame
    // and list width it was given.
    void unusableFrameAdjustedOnShow()
    {
        QFETCH(QByteArray, content);
        QFETCH(QRect, frame);
        QFETCH(QString, listWidth);
        FormFixture f;
        writeBytes(f.iniPath(), content);
        TForm1* form = f.start(TDateTime{QDate(2026, 3, 18), QTime(10, 30)}, false);
        QVERIFY(form);

        bool exposed = false;
        QRect held;
        QRect shown;
        QMargins decorations;
        QList<QRect> screens;
        const int code = f.run([&] {
            exposed = QTest::qWaitForWindowExposed(form);
            // The frame may settle a little after the first exposure.
            [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return form->frameGeometry() == frame; }, 5000);
            held = frameOf(form);
            shown = form->frameGeometry();
            const QRect client = form->geometry();
            decorations = QMargins(client.left() - shown.left(), client.top() - shown.top(),
                                   shown.right() - client.right(), shown.bottom() - client.bottom());
            for (const QScreen* screen : QGuiApplication::screens())
                screens << screen->availableGeometry();
            QApplication::setActiveWindow(form);
            QTest::keyClick(form, Qt::Key_W, Qt::ControlModifier);
        });
        QCOMPARE(code, 0);
        QVERIFY(exposed);
        QCOMPARE(decorations, QMargins(2, 2, 2, 2));
        QCOMPARE(screens, QList<QRect>{QRect(0, 0, 800, 800)});
        QVERIFY(screens.constFirst().intersects(shown));
        QCOMPARE(held, frame);
        QCOMPARE(shown, frame);
        QCOMPARE(readBytes(f.iniPath()), closeWrites(frame, listWidth));
    }

    void listWidthKeptInANarrowWindow_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("narrowTo"); // the client width the user drags the window to; 0 for none
        QTest::addColumn<QString>("listWidth");

        QTest::newRow("tiny frame") << QByteArray("[Form]\nW=10\nH=10\n[LBox]\nW=200\n") << 0 << "200";
        QTest::newRow("narrow frame") << QByteArray("[Form]\nW=150\n[LBox]\nW=200.5\n") << 0 << "200.5";
        QTest::newRow("narrowed by hand") << QByteArray("[LBox]\nW=200.5\n") << 150 << "200.5";
    }
    // A window too narrow for the list squeezes it only while it is so: the list comes
    // back to its width when the window grows again, and the close stores that width.
    void listWidthKeptInANarrowWindow()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, narrowTo);
        QFETCH(QString, listWidth);
        FormFixture f;
        writeBytes(f.iniPath(), content);
        TForm1* form = f.start(TDateTime{QDate(2026, 3, 18), QTime(10, 30)}, false);
        QVERIFY(form);

        bool splitterInside = false;
        int squeezed = -1;
        int grown = -1;
        float widthWhileSqueezed = 0;
        const int code = f.run([&] {
            QVERIFY(QTest::qWaitForWindowExposed(form));
            if (narrowTo > 0)
                form->resize(narrowTo, form->height());
            // The splitter stays inside the window, so the list is what is left of it.
            splitterInside = form->Splitter1->geometry().right() < form->width();
            squeezed = form->ListBox1->width();
            widthWhileSqueezed = form->ListBox1->Width();
            form->resize(700, 500);
            grown = form->ListBox1->width();
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        });
        QCOMPARE(code, 0);
        QVERIFY(splitterInside);
        QVERIFY2(squeezed < 200, qPrintable(QString::number(squeezed)));
        QCOMPARE(QString::number(double(widthWhileSqueezed), 'g', 15), listWidth);
        QCOMPARE(grown, qRound(listWidth.toDouble()));
        const QByteArray written = readBytes(f.iniPath());
        QVERIFY2(written.contains("[LBox]\nW=" + listWidth.toUtf8() + '\n'), written.constData());
    }

    // A close replaces the five values and keeps everything else, including what another
    // writer added to the file while the window was open.
    void otherKeysSurviveAClose()
    {
        FormFixture f;
        writeBytes(f.iniPath(), "[Other]\nname=value\n\n[Form]\nX=10\nExtra=1\n");
        TForm1* form = f.start();
        QVERIFY(form);
        QCOMPARE(readBytes(f.iniPath()), kMark + "[Other]\nname=value\n\n[Form]\nX=10\nExtra=1\n\n");

        QRect frame;
        QStringList boxes;
        QCOMPARE(f.run([&] {
            QFile file(f.iniPath());
            QVERIFY(file.open(QIODevice::Append));
            file.write("[Added]\nk=v\n");
            file.close();
            boxes = CloseBoxes([&] {
                frame = form->frameGeometry();
                QTest::mouseClick(form->Button2, Qt::LeftButton);
            });
        }),
                 0);
        QCOMPARE(boxes, QStringList());
        QCOMPARE(frame.topLeft(), QPoint(10, 0));
        QCOMPARE(readBytes(f.iniPath()),
                 kMark
                     + QStringLiteral("[Other]\nname=value\n\n[Form]\nX=10\nExtra=1\nY=0\nW=%1\nH=%2\n\n"
                                      "[Added]\nk=v\n\n[LBox]\nW=180\n\n")
                           .arg(frame.width())
                           .arg(frame.height())
                           .toUtf8());
    }

    void quitWritesNothing_data()
    {
        QTest::addColumn<bool>("quitKey");
        QTest::newRow("Ctrl+Q") << true;
        QTest::newRow("Terminate") << false;
    }
    // Only a close stores the values: after quitting the file holds what the start-up wrote.
    void quitWritesNothing()
    {
        QFETCH(bool, quitKey);
        FormFixture f;
        writeBytes(f.iniPath(), "; window\n[Form]\nX = 10\n");
        TForm1* form = f.start();
        QVERIFY(form);
        const QByteArray afterStart = readBytes(f.iniPath());
        QCOMPARE(afterStart, kMark + "[Form]\nX=10\n\n");

        QCOMPARE(f.run([&] {
            form->move(200, 150);
            form->ListBox1->SetWidth(250);
            if (quitKey)
                QTest::keyClick(form, Qt::Key_Q, Qt::ControlModifier);
            else
                Application->Terminate();
        }),
                 0);
        QCOMPARE(readBytes(f.iniPath()), afterStart);
    }

    void symbolicLinkKept_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("exists");
        QTest::newRow("live link") << "dot/velm.ini" << true;
        QTest::newRow("dangling link") << "dot/velm.ini" << false;
        QTest::newRow("dangling link into a missing folder") << "missing/velm.ini" << false;
    }
    // A settings file kept elsewhere through a symbolic link (as under version control)
    // is written where the link points; the link stays a link. A target that cannot be
    // made fails the start-up, as any file that cannot be written.
    void symbolicLinkKept()
    {
        QFETCH(QString, target);
        QFETCH(bool, exists);
        FormFixture f;
        const QString targetPath = f.dir().file(target);
        QVERIFY(QDir().mkpath(f.dir().file(QStringLiteral("dot"))));
        if (exists)
            writeBytes(targetPath, "[Form]\nX=7\n\n[Mine]\nkept=1\n");
        QVERIFY(QFile::link(target, f.iniPath()));
        const auto isLink = [&] { return QFileInfo(f.iniPath()).isSymLink() && QFile::symLinkTarget(f.iniPath()) == targetPath; };

        TForm1* form = f.start();
        QVERIFY(isLink());
        if (target.startsWith(QStringLiteral("missing"))) {
            QVERIFY(!form);
            QVERIFY(!QFileInfo::exists(targetPath));
            return;
        }
        QVERIFY(form);
        QCOMPARE(readBytes(targetPath), exists ? kMark + "[Form]\nX=7\n\n[Mine]\nkept=1\n\n" : kMark);

        QRect frame;
        QCOMPARE(f.run([&] {
            form->move(30, 40);
            frame = form->frameGeometry();
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        }),
                 0);
        QVERIFY(isLink());
        const QByteArray mine = exists ? "[Mine]\nkept=1\n\n" : "";
        QCOMPARE(readBytes(targetPath),
                 kMark
                     + QStringLiteral("[Form]\nX=%1\nY=%2\nW=%3\nH=%4\n\n%5[LBox]\nW=180\n\n")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(QString::fromUtf8(mine))
                           .toUtf8());
    }

    void notARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a device") << "device";
    }
    // Something at the settings path that is no file ends the start-up at once, as an
    // unreadable file does, instead of waiting on it for ever.
    void notARegularFile()
    {
        QFETCH(QString, kind);
        TestDir dir;
        const QString exe = installExe(dir, QStringLiteral("velm"));
        const QString ini = dir.file(QStringLiteral("velm.ini"));
        if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(ini));
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), ini));

        QProcess p;
        p.start(exe, {});
        QVERIFY(ended(p));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString report = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(report.contains(QStringLiteral("EFOpenError")) && report.contains(ini), qPrintable(report));
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("velm.s3db"))));
    }

    // The settings file's name is the executable's with ".ini": a name of 250 bytes
    // leaves no room for a longer temporary name beside it. Both the first start, which
    // makes the file, and the next, which rewrites it, succeed.
    void longExecutableName()
    {
        TestDir dir;
        const QString name(250, u'v');
        const QString exe = installExe(dir, name);
        const QString db = dir.file(name + QStringLiteral(".s3db"));
        const QString ini = dir.file(name + QStringLiteral(".ini"));
        for (int run = 0; run < 2; ++run) {
            QProcess p;
            p.start(exe, {});
            QVERIFY(p.waitForStarted());
            // The settings are written before the database is made, and that once the
            // program answers SIGTERM.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db) || p.state() == QProcess::NotRunning, 20000);
            if (p.state() != QProcess::NotRunning)
                ::kill(pid_t(p.processId()), SIGTERM);
            QVERIFY(ended(p));
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(QStringLiteral("%1 %2 %3").arg(p.exitStatus()).arg(p.exitCode()).arg(QString::fromLocal8Bit(p.readAllStandardError()))));
            QCOMPARE(readBytes(ini), kMark);
            QVERIFY(QFile::remove(db)); // the next start's sign that it is up
        }
    }

    void startUpEndsWhenTheFileCannotBeWritten_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder at the path") << "folder";
        QTest::newRow("read-only file") << "read-only file";
        QTest::newRow("missing file, read-only folder") << "read-only folder";
        QTest::newRow("full disk") << "full disk";
    }
    // The start-up always writes the file back, so a file it cannot write ends the
    // start-up before the database is touched, and leaves the file as it was.
    void startUpEndsWhenTheFileCannotBeWritten()
    {
        QFETCH(QString, cause);
        FormFixture f;
        const QString dir = f.dir().path();
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        const QByteArray old = "[Form]\nX=7\n";
        if (cause == "folder") {
            QVERIFY(QDir().mkdir(f.iniPath()));
        } else if (cause == "read-only file" || cause == "full disk") {
            writeBytes(f.iniPath(), old);
            if (cause == "read-only file")
                QVERIFY(QFile::setPermissions(f.iniPath(), QFile::ReadOwner));
        } else {
            makeDatabase(f.dbPath());
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        }
        const bool hadDatabase = QFile::exists(f.dbPath());
        // Permission bits do not stop root: run as another user then.
        std::optional<Unprivileged> user;
        if (cause.startsWith("read-only"))
            user.emplace(dir);
        std::optional<FileSizeLimit> limit;
        if (cause == "full disk")
            limit.emplace(old.size());

        Application->CreateForm(Form1);
        QVERIFY(!Application->CreateMainForm());
        limit.reset();
        QVERIFY(!Form1);
        QVERIFY(!Application->MainForm());
        QCOMPARE(QFile::exists(f.dbPath()), hadDatabase);
        if (cause == "read-only file" || cause == "full disk")
            QCOMPARE(readBytes(f.iniPath()), old);
        if (cause == "read-only folder")
            QVERIFY(!QFile::exists(f.iniPath()));
    }

    void closeErrorKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder at the path") << "folder";
        QTest::newRow("read-only file") << "read-only file";
        QTest::newRow("full disk") << "full disk";
    }
    // A settings file that cannot be written at close is reported in the error box and
    // keeps the window open, the file as it was; once it can be written again, the
    // next close stores.
    void closeErrorKeepsTheWindow()
    {
        QFETCH(QString, cause);
        FormFixture f;
        writeBytes(f.iniPath(), "[Form]\nX=7\n\n[Mine]\nkept=1\n");
        std::optional<Unprivileged> user;
        if (cause == "read-only file")
            user.emplace(f.dir().path());
        TForm1* form = f.start();
        QVERIFY(form);
        const QByteArray afterStart = readBytes(f.iniPath());
        QStringList failed;
        QStringList closed;
        bool stillOpen = false;
        QByteArray afterFailure;
        QRect frame;
        QCOMPARE(f.run([&] {
            std::optional<FileSizeLimit> limit;
            if (cause == "folder") {
                QVERIFY(QFile::remove(f.iniPath()));
                QVERIFY(QDir().mkdir(f.iniPath()));
            } else if (cause == "read-only file") {
                QVERIFY(QFile::setPermissions(f.iniPath(), QFile::ReadOwner));
            } else {
                limit.emplace(afterStart.size());
            }
            failed = CloseBoxes([&] { QTest::mouseClick(form->Button2, Qt::LeftButton); });
            stillOpen = form->isVisible() && Form1 == form;
            limit.reset();
            if (cause == "folder")
                QVERIFY(QDir().rmdir(f.iniPath()));
            else
                afterFailure = readBytes(f.iniPath());
            if (cause == "read-only file")
                QVERIFY(QFile::setPermissions(f.iniPath(), QFile::ReadOwner | QFile::WriteOwner));
            frame = form->frameGeometry();
            closed = CloseBoxes([&] { QTest::mouseClick(form->Button2, Qt::LeftButton); });
        }),
                 0);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.constFirst().contains(f.iniPath()), qPrintable(failed.constFirst()));
        QVERIFY(stillOpen);
        if (cause != "folder")
            QCOMPARE(afterFailure, afterStart);
        QCOMPARE(closed, QStringList());
        QVERIFY(!Form1);
        if (cause == "folder")
            QCOMPARE(readBytes(f.iniPath()), closeWrites(frame, QStringLiteral("180")));
        else
            QCOMPARE(readBytes(f.iniPath()),
                     kMark + QStringLiteral("[Form]\nX=%1\nY=%2\nW=%3\nH=%4\n\n[Mine]\nkept=1\n\n[LBox]\nW=180\n\n")
                                 .arg(frame.x())
                                 .arg(frame.y())
                                 .arg(frame.width())
                                 .arg(frame.height())
                                 .toUtf8());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
