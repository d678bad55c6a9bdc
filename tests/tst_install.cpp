// The install rule that scripts/run uses: the program goes where a clean-up of the
// sources does not reach, and a new install replaces the program and nothing else.
#include "testutil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// `cmake --install` of this build into `prefix`; gives its output on failure.
QString install(const QString& prefix)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(VELM_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAll()) + QStringLiteral("(install failed)");
    return {};
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    // Installed, the program keeps its files beside itself; installing a changed
    // program over it keeps the diary and the settings byte for byte.
    void reinstallKeepsTheData()
    {
        TestDir prefix;
        const QString exe = prefix.file(QStringLiteral("share/velm/velm"));
        const QString db = prefix.file(QStringLiteral("share/velm/velm.s3db"));
        const QString ini = prefix.file(QStringLiteral("share/velm/velm.ini"));
        const QString failure = install(prefix.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(QFileInfo(exe).isExecutable());

        QProcess p;
        p.setWorkingDirectory(prefix.path());
        p.start(exe, {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db), 20000);
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        {
            TestDb diary(db);
            QVERIFY(diary.exec(QStringLiteral("INSERT INTO diary VALUES (1, '20261212', 't', 'b');")));
        }
        QFile settings(ini);
        QVERIFY(settings.open(QIODevice::Append));
        settings.write("[Form]\nX=12\n");
        settings.close();
        const QByteArray dbBytes = readFile(db);
        const QByteArray iniBytes = readFile(ini);

        // A program that differs from the build stands in for an older version.
        QFile old(exe);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("#!/bin/sh\n");
        old.close();
        const QString again = install(prefix.path());
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QCOMPARE(QCryptographicHash::hash(readFile(exe), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(readFile(QStringLiteral(VELM_EXE)), QCryptographicHash::Sha256));
        QCOMPARE(readFile(db), dbBytes);
        QCOMPARE(readFile(ini), iniBytes);
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
