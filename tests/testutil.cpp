/*
 * Helpers for the test suites: temporary folders, named SQLite connections, a closer for message
 * boxes, and scoped changes to the process's file-size limit and user identity. Each TestDb
 * connection takes a fresh name from a counter and keeps the text of its last error for
 * comparisons. FileSizeLimit and Unprivileged change process-wide state in their constructors and
 * undo it in their destructors, so each should live only for the scope of the test that needs it.
 */
#include "testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDirIterator>
#include <QTimer>

#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

// QTemporaryDir fills in the trailing Xs itself and removes the folder with everything in it when
// destroyed.
TestDir::TestDir() : FDir(QDir::tempPath() + QStringLiteral("/velm-test-XXXXXX")) {}

const QString DiaryTable
    = QStringLiteral("CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT );");

TestDb::TestDb(const QString& path, Mode mode)
{
    static int serial = 0;
    // Names run "testdb-1", "testdb-2" and so on, so no two objects share a connection name.
    FName = QStringLiteral("testdb-%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    db.setDatabaseName(path);
    if (mode == ReadOnly) {
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // Checked first so that a missing file leaves the connection closed with a clear message.
        if (!QFileInfo::exists(path)) {
            FLastError = QStringLiteral("no file ") + path;
            return;
        }
    }
    if (!db.open())
        FLastError = db.lastError().text();
}

TestDb::~TestDb()
{
    // Passing false only fetches the connection without opening it; it is closed before its name
    // is removed.
    QSqlDatabase::database(FName, false).close();
    QSqlDatabase::removeDatabase(FName);
}

bool TestDb::isOpen() const
{
    return QSqlDatabase::database(FName, false).isOpen();
}

bool TestDb::exec(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(FName, false));
    if (query.exec(sql)) {
        FLastError.clear();
        return true;
    }
    FLastError = query.lastError().text();
    qWarning() << sql << FLastError;
    return false;
}

bool TestDb::execAll(const QStringList& statements)
{
    for (const QString& sql : statements) {
        if (!exec(sql))
            return false;
    }
    return true;
}

QStringList TestDb::rows(const QString& sql, const QString& separator, const QString& null)
{
    const QSqlDatabase db = QSqlDatabase::database(FName, false);
    if (!db.isOpen()) {
        // Keeps an earlier message, such as the constructor's "no file …", over the driver's.
        if (FLastError.isEmpty())
            FLastError = db.lastError().text();
        return {QStringLiteral("<error: not open: %1>").arg(FLastError)};
    }
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        FLastError = query.lastError().text();
        return {QStringLiteral("<error: %1>").arg(FLastError)};
    }
    FLastError.clear();
    QStringList result;
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i)
            columns << (query.isNull(i) ? null : query.value(i).toString());
        result << columns.join(separator);
    }
    return result;
}

QStringList CloseBoxes(const std::function<void()>& action)
{
    QStringList texts;
    QTimer timer;
    // Polls every 5 ms; the timer only fires while action runs an event loop, as a modal box does
    // while it is open.
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        // The text is read before the first button closes the box.
        box->buttons().constFirst()->click();
    });
    timer.start();
    action();
    timer.stop();
    return texts;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit = {};
    // Only the soft limit changes; the hard limit stays, and the old soft value is kept for the
    // destructor.
    getrlimit(RLIMIT_FSIZE, &limit);
    FOldSoft = qint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        qFatal("setrlimit(RLIMIT_FSIZE) failed");
    // SIGXFSZ would otherwise end the process; while it is ignored, the oversized write fails with
    // EFBIG.
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(FOldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, FOldHandler);
}

Unprivileged::Unprivileged(const QString& folder)
{
    // Any user but root is already bound by permission bits, so nothing is changed.
    if (geteuid() != 0)
        return;
    // Everything under it changes owner: only a test's own folder may be given away.
    const QString temp = QDir(QDir::tempPath()).canonicalPath() + u'/';
    if (!QDir(folder).canonicalPath().startsWith(temp))
        qFatal("%s is not inside %s", qPrintable(folder), qPrintable(temp));
    const struct passwd* nobody = getpwnam("nobody");
    if (!nobody)
        qFatal("no user nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const auto give = [uid, gid](const QString& path) {
        // lchown changes a symbolic link itself, never the file it points to.
        if (lchown(QFile::encodeName(path).constData(), uid, gid) != 0)
            qFatal("cannot give %s to nobody", qPrintable(path));
    };
    give(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        give(it.next());
    // The real ids too, or access() would still answer for root; the saved ones stay
    // root's, the way back.
    if (setresgid(gid, gid, -1) != 0 || setresuid(uid, uid, -1) != 0)
        qFatal("cannot become nobody");
    FDropped = true;
}

Unprivileged::~Unprivileged()
{
    // Root's user id comes back first, because only root may then set the group back.
    if (FDropped && (setresuid(0, 0, -1) != 0 || setresgid(0, 0, -1) != 0))
        qFatal("cannot become root again");
}
