// The real executable, offscreen: where its files go, how it ends, and how a failed
// start-up is reported.
#include "testutil.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A copy of the executable in a folder of its own, as a user would install it.
struct Installed {
    TestDir dir;
    QString exe = dir.file(QStringLiteral("bin/velm"));
    QString db = dir.file(QStringLiteral("bin/velm.s3db"));
    QString ini = dir.file(QStringLiteral("bin/velm.ini"));

    Installed()
    {
        QDir().mkpath(dir.file(QStringLiteral("bin")));
        QDir().mkpath(dir.file(QStringLiteral("elsewhere")));
        QFile::copy(QStringLiteral(VELM_EXE), exe);
    }

    // Started by a relative path from another folder, as from a shell.
    void start(QProcess& p)
    {
        p.setWorkingDirectory(dir.file(QStringLiteral("elsewhere")));
        p.setProgram(QStringLiteral("../bin/velm"));
        p.start();
    }
};

bool finished(QProcess& p)
{
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit;
}
} // namespace

class TestVelm : public QObject {
    Q_OBJECT

private slots:
    // Quitting from outside ends the program with 0 and skips the close: the settings
    // file keeps what the start-up wrote. The files lie beside the executable, not in
    // the folder the program was started from.
    void quitSignals_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void quitSignals()
    {
        QFETCH(int, signo);
        Installed app;
        QProcess p;
        app.start(p);
        QVERIFY(p.waitForStarted());
        // The settings file is written before the database is opened, and that before
        // the window shows; by then the signal handlers are in place.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app.db), 20000);
        ::kill(static_cast<pid_t>(p.processId()), signo);
        QVERIFY(finished(p));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(readFile(app.ini), QByteArray("\xEF\xBB\xBF"));
        QVERIFY(QDir(app.dir.file(QStringLiteral("elsewhere"))).isEmpty());
    }

    void startUpFailures_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("errorClass");
        // An SQLite header over pages that make no sense.
        const QByteArray damaged = QByteArray("SQLite format 3\0", 16) + QByteArray("\x10\x00\x01\x01", 4)
            + QByteArray(8172, '\xA5');
        QTest::newRow("folder at the database") << "velm.s3db" << QByteArray() << "EDatabaseError";
        QTest::newRow("not a database") << "velm.s3db" << QByteArray(4096, 'x') << "EDatabaseError";
        QTest::newRow("damaged database") << "velm.s3db" << damaged << "EDatabaseError";
        QTest::newRow("folder at the settings file") << "velm.ini" << QByteArray() << "EFOpenError";
        QTest::newRow("full disk at the settings file") << "velm.ini" << QByteArray("[Form]\nX=7\n") << "EFCreateError";
    }
    // A start-up that fails reports the error's class on standard error, ends with 1,
    // and leaves the file that stopped it byte for byte.
    void startUpFailures()
    {
        QFETCH(QString, blocked);
        QFETCH(QByteArray, content);
        QFETCH(QString, errorClass);
        Installed app;
        const QString path = app.dir.file(QStringLiteral("bin/") + blocked);
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QProcess p;
        if (errorClass == "EFCreateError") {
            // Writes past the file's present size fail, as on a full disk.
            const rlim_t size = rlim_t(content.size());
            p.setChildProcessModifier([size] {
                const struct rlimit limit = {size, size};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_IGN);
            });
        }
        app.start(p);
        QVERIFY(finished(p));
        QCOMPARE(p.exitCode(), 1);
        const QString report = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(report.contains(errorClass), qPrintable(report));
        if (!content.isEmpty())
            QCOMPARE(readFile(path), content);
        else
            QVERIFY(QFileInfo(path).isDir());
    }
};

QTEST_GUILESS_MAIN(TestVelm)
#include "tst_velm.moc"
