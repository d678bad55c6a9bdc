/*
 * Qt Test suite that drives TSQLConnection, its data sets and their fields against real SQLite
 * files in a temporary directory. It covers opening and closing, statement execution, moving
 * through and reading result sets, integer conversion, SQLite's error messages, table listing,
 * locking, and other processes changing the file underneath. Each test builds a connection through
 * MakeConnection and observes it only through its public calls. Raised turns an expected exception
 * into its message, so a test can compare that message or just demand that something was thrown.
 * TestDb is used as a separate handle on the same path, to build fixtures or to hold a lock.
 */
#include "database.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTest>

#include <functional>
#include <optional>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Schema shared by most tests. The UNIQUE on N is what makes a repeated insert fail later on.
// statementsRunAsGiven expects sqlite_master to keep exactly this text, minus the trailing
// semicolon.
const QString CreateDiary =
    QStringLiteral("CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT );");

// A connection with the settings of the form, on `path`.
std::unique_ptr<TSQLConnection> MakeConnection(const QString& path)
{
    auto connection = std::make_unique<TSQLConnection>();
    connection->DriverName = QStringLiteral("Sqlite");
    connection->LoginPrompt = false;
    // FailIfMissing=False lets opening create a missing file, as openingCreatesTheFile checks;
    // failIfMissingTrueRefusesAMissingFile overrides it.
    connection->Params = {QStringLiteral("FailIfMissing=False"), QStringLiteral("ColumnMetaDataSupported=False")};
    // Database is added through SetParam rather than in the list, so Params holds three entries
    // afterwards; a later SetParam on an existing key must replace it and keep that count.
    connection->SetParam(QStringLiteral("Database"), path);
    return connection;
}

// What `f` raised as E: its message, or nothing when it returned normally.
template <typename E, typename F>
std::optional<QString> Raised(F&& f)
{
    // Only exceptions of type E are caught; any other type propagates to QtTest and fails the
    // test. An empty optional therefore means f returned, which QVERIFY(Raised<...>(...)) turns
    // into a demand that it throws.
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return std::nullopt;
}

} // namespace

// Each private slot is a test function run by QtTest; init runs before every one of them.
class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    // A pattern matching everything turns any Qt warning logged during a test into a failure of
    // that test.
    void init()
    {
        // Among them Qt's "connection is still in use" on a careless release.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void openingCreatesTheFile()
    {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("velm.s3db"));
        auto connection = MakeConnection(path);
        QVERIFY(!connection->Connected());
        // The file does not exist until SetConnected(true); with FailIfMissing false, opening
        // creates it on disk.
        connection->SetConnected(true);
        QVERIFY(connection->Connected());
        QVERIFY(QFileInfo(path).isFile());
        // The key is looked up without regard to case: "database" finds the value stored under
        // "Database".
        QCOMPARE(connection->Param(QStringLiteral("database")), path);
    }

    void failIfMissingTrueRefusesAMissingFile()
    {
        TestDir dir;
        // The space, '#' and '?' in the name must not change which file is opened or whether it is
        // created.
        const QString path = dir.file(QStringLiteral("missing #1?.s3db"));
        auto connection = MakeConnection(path);
        // The mixed-case value must still read as true, and SetParam replaces the existing
        // FailIfMissing entry, so the count stays at three.
        connection->SetParam(QStringLiteral("FailIfMissing"), QStringLiteral("tRUE"));
        QCOMPARE(connection->Params.size(), 3);
        const auto message = Raised<EDatabaseError>([&] { connection->SetConnected(true); });
        QVERIFY(message);
        QVERIFY2(message->contains(QLatin1String("unable to open database file")), qPrintable(*message));
        QVERIFY(!connection->Connected());
        // A refused open leaves no file behind.
        QVERIFY(!QFileInfo::exists(path));

        // The same file, once there, opens read-write.
        MakeConnection(path)->ExecuteDirect(QStringLiteral("CREATE TABLE t (x);"));
        // The same connection object opens after its earlier failure. The file was created by a
        // temporary connection, which the statement above opened on its own and released at the
        // semicolon. ExecuteDirect returns the number of changed rows, here 1.
        connection->SetConnected(true);
        QCOMPARE(connection->ExecuteDirect(QStringLiteral("INSERT INTO t VALUES (1);")), 1);
    }

    void connectedToggles()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        // Closing a connection that is already closed is accepted and leaves it closed.
        connection->SetConnected(false);
        QVERIFY(!connection->Connected());
        connection->SetConnected(true);
        // A TEMP table lives only as long as the SQLite session, so it shows whether a later
        // SetConnected reopened the database.
        connection->ExecuteDirect(QStringLiteral("CREATE TEMP TABLE t (x);"));
        // Setting the current value does nothing: the temporary table survives.
        connection->SetConnected(true);
        QVERIFY(connection->Connected());
        connection->ExecuteDirect(QStringLiteral("INSERT INTO t VALUES (1);"));
        connection->SetConnected(false);
        QVERIFY(!connection->Connected());
        // Closing twice is likewise a no-op.
        connection->SetConnected(false);
        QVERIFY(!connection->Connected());
        connection->SetConnected(true);
        QVERIFY(connection->Connected());
        // A new session: the temporary table went with the old one.
        QVERIFY(Raised<EDatabaseError>([&] { connection->ExecuteDirect(QStringLiteral("INSERT INTO t VALUES (1);")); }));
    }

    void statementsOpenAClosedConnection()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        // ExecuteDirect on a connection that was never opened opens it first.
        connection->ExecuteDirect(CreateDiary);
        QVERIFY(connection->Connected());
        connection->SetConnected(false);
        // Execute reopens a connection closed with SetConnected(false), and GetTableNames below
        // does the same.
        auto dataSet = connection->Execute(QStringLiteral("SELECT COUNT(*) FROM diary;"));
        QVERIFY(connection->Connected());
        // COUNT over an empty table still gives one row, holding 0.
        QCOMPARE(dataSet->Fields(0).AsInteger(), 0);
        connection->SetConnected(false);
        QStringList names;
        connection->GetTableNames(names, false);
        QVERIFY(connection->Connected());
        QCOMPARE(names, QStringList{QStringLiteral("diary")});
    }

    void statementsRunAsGiven()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        connection->ExecuteDirect(CreateDiary);
        // SQLite stores the CREATE text as it received it, so this comparison shows the statement
        // reached SQLite unchanged.
        auto dataSet = connection->Execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='diary';"));
        QCOMPARE(dataSet->FieldByName(QStringLiteral("sql")).AsString(),
                 QStringLiteral("CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT )"));
        dataSet->Close();

        // Texts that look like parameters stay texts; nothing is bound.
        const QString odd = QStringLiteral("? :a @b $c ?1 '' \" \\ \u65e5\u8a18 \t\n end ");
        QString literal = odd;
        // Only single quotes need doubling inside an SQLite string literal; the double quote and
        // the backslash are ordinary characters there.
        literal.replace(u'\'', QStringLiteral("''"));
        QCOMPARE(connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (1, '20260105', '") + literal
                                           + QStringLiteral("', NULL);")),
                 1);
        dataSet = connection->Execute(QStringLiteral("SELECT DAIMEI FROM diary WHERE N=1;"));
        QCOMPARE(dataSet->Fields(0).AsString(), odd);

        connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (2, '20260106', 'b', 'c');"));
        // UPDATE without WHERE changes both rows, giving 2; one that matches no row gives 0.
        QCOMPARE(connection->ExecuteDirect(QStringLiteral("UPDATE diary SET NAIYOU='x';")), 2);
        QCOMPARE(connection->ExecuteDirect(QStringLiteral("UPDATE diary SET NAIYOU='y' WHERE N=5;")), 0);
    }

    void resultSetReading()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        connection->ExecuteDirect(CreateDiary);
        // Rows go in out of HIDUKE order, with a NULL, an empty string and a value ending in
        // spaces and CR LF, so the read-back shows both the ordering and how each value survives.
        connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (3, '20260103', NULL, ' body \r\n');"));
        connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (-41, '20260101', '', 'x');"));
        connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (7, '20260102', 't', NULL);"));

        // Execute returns a set that already stands on its first row.
        auto dataSet = connection->Execute(QStringLiteral("SELECT * FROM diary ORDER BY HIDUKE;"));
        QVERIFY(!dataSet->IsEmpty());
        QVERIFY(!dataSet->Eof());
        QCOMPARE(dataSet->FieldCount(), 4);
        dataSet->First();  // already there: nothing happens
        QCOMPARE(dataSet->Fields(0).AsInteger(), -41);
        QCOMPARE(dataSet->Fields(0).AsString(), QStringLiteral("-41"));
        // FieldByName ignores ASCII case, while FieldName gives the column's name as the query
        // returned it.
        QCOMPARE(dataSet->FieldByName(QStringLiteral("n")).AsInteger(), -41);
        QCOMPARE(dataSet->FieldByName(QStringLiteral("Hiduke")).AsString(), QStringLiteral("20260101"));
        QCOMPARE(dataSet->FieldByName(QStringLiteral("hiduke")).FieldName(), QStringLiteral("HIDUKE"));
        // An empty string is not NULL: AsString gives an empty QString, and IsNull stays false.
        QCOMPARE(dataSet->FieldByName(QStringLiteral("DAIMEI")).AsString(), QString());
        QVERIFY(!dataSet->FieldByName(QStringLiteral("DAIMEI")).IsNull());

        QStringList seen;
        // The TField copied out of the set follows the current row, so reading it after each Next
        // gives that row's value.
        const TField number = dataSet->FieldByName(QStringLiteral("N"));
        for (; !dataSet->Eof(); dataSet->Next())
            seen << number.AsString() + u'/' + dataSet->FieldByName(QStringLiteral("DAIMEI")).AsString() + u'/'
                        + dataSet->FieldByName(QStringLiteral("NAIYOU")).AsString();
        // ORDER BY HIDUKE gives -41, 7, 3. NULL and '' both read as empty, and the trailing CR LF
        // is kept.
        QCOMPARE(seen, (QStringList{QStringLiteral("-41//x"), QStringLiteral("7/t/"), QStringLiteral("3// body \r\n")}));

        // At the end: moving on does nothing; reading or going back raises.
        dataSet->Next();
        // Next at the end leaves the set at Eof without raising.
        QVERIFY(dataSet->Eof());
        QVERIFY(Raised<EDatabaseError>([&] { dataSet->Fields(0).AsString(); }));
        // The held TField raises too, since it reads the set's current row.
        QVERIFY(Raised<EDatabaseError>([&] { number.AsInteger(); }));
        QVERIFY(Raised<EDatabaseError>([&] { dataSet->First(); }));
        // No such column, nor one found through a non-ASCII case change.
        const auto message = Raised<EDatabaseError>([&] { dataSet->FieldByName(QStringLiteral("HIDUKE2")); });
        // The message names the column that was asked for.
        QVERIFY(message);
        QVERIFY(message->contains(QLatin1String("HIDUKE2")));
        // Index 4 is one past the four columns.
        QVERIFY(Raised<EDatabaseError>([&] { dataSet->Fields(4); }));
        // After Close the set is empty and at its end, and even a name lookup raises; a second
        // Close is accepted.
        dataSet->Close();
        QVERIFY(dataSet->IsEmpty());
        QVERIFY(dataSet->Eof());
        QVERIFY(Raised<EDatabaseError>([&] { dataSet->FieldByName(QStringLiteral("N")); }));
        dataSet->Close();

        dataSet = connection->Execute(QStringLiteral("SELECT 1 AS \u00c4x, 2 AS \u00e4y;"));
        // The first alias differs from its lookup only in an ASCII letter's case and is found. The
        // second differs in the case of a non-ASCII letter and is not, so case folding covers
        // ASCII only.
        QCOMPARE(dataSet->FieldByName(QStringLiteral("\u00c4X")).AsInteger(), 1);
        QVERIFY(Raised<EDatabaseError>([&] { dataSet->FieldByName(QStringLiteral("\u00c4Y")); }));

        // MAX over no rows: one row holding NULL.
        connection->ExecuteDirect(QStringLiteral("CREATE TABLE e (N INTEGER);"));
        // MAX over an empty table yields one row holding NULL.
        dataSet = connection->Execute(QStringLiteral("SELECT MAX(N) FROM e ;"));
        QVERIFY(!dataSet->IsEmpty());
        // NULL reads as an empty string and as 0, whereas reading past the end raises.
        QVERIFY(dataSet->Fields(0).IsNull());
        QCOMPARE(dataSet->Fields(0).AsString(), QString());
        QCOMPARE(dataSet->Fields(0).AsInteger(), 0);

        // No row at all.
        dataSet = connection->Execute(QStringLiteral("SELECT * FROM diary WHERE HIDUKE='19990101';"));
        // A query that matches nothing gives a set that is empty and at its end from the start.
        QVERIFY(dataSet->IsEmpty());
        QVERIFY(dataSet->Eof());
        // First on such a set raises nothing and stays at the end.
        dataSet->First();
        QVERIFY(dataSet->Eof());
        // Column names are known without any row, so the lookup works, but reading a value raises.
        QCOMPARE(dataSet->FieldByName(QStringLiteral("naiyou")).FieldName(), QStringLiteral("NAIYOU"));
        QVERIFY(Raised<EDatabaseError>([&] { dataSet->FieldByName(QStringLiteral("NAIYOU")).AsString(); }));
    }

    void asInteger()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        // Indexes 0 to 9: both int32 bounds, one past the upper bound, text digits, text, two
        // reals, a blob, a negative integer and NULL.
        auto dataSet = connection->Execute(QStringLiteral(
            "SELECT 2147483647, -2147483648, 2147483648, '12', 'abc', 3.0, 4.5, x'00', -5, NULL;"));
        // Whether SQLite holds an integer, whatever AsInteger reads.
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            QCOMPARE(dataSet->Fields(i).IsInteger(), i <= 2 || i == 8);
        // AsInteger yields int32, so both bounds read exactly.
        QCOMPARE(dataSet->Fields(0).AsInteger(), 2147483647);
        QCOMPARE(dataSet->Fields(1).AsInteger(), int32_t(-2147483647 - 1));
        // 2147483648 is an SQLite integer, yet out of int32 range. AsString still shows it, while
        // AsInteger raises EConvertError instead of wrapping.
        QCOMPARE(dataSet->Fields(2).AsString(), QStringLiteral("2147483648"));
        QVERIFY(Raised<EConvertError>([&] { dataSet->Fields(2).AsInteger(); }));
        // Text made of digits converts ('12' gives 12); other text raises.
        QCOMPARE(dataSet->Fields(3).AsInteger(), 12);
        QVERIFY(Raised<EConvertError>([&] { dataSet->Fields(4).AsInteger(); }));
        // A real with no fraction converts (3.0 gives 3); 4.5 raises rather than rounding, and so
        // does the blob.
        QCOMPARE(dataSet->Fields(5).AsInteger(), 3);
        QVERIFY(Raised<EConvertError>([&] { dataSet->Fields(6).AsInteger(); }));
        QVERIFY(Raised<EConvertError>([&] { dataSet->Fields(7).AsInteger(); }));
        QCOMPARE(dataSet->Fields(8).AsString(), QStringLiteral("-5"));
    }

    void failingStatementsRaiseSqliteMessage()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        try {
            // The table does not exist yet, so preparing this statement fails.
            connection->Execute(QStringLiteral("SELECT MAX(N) FROM diary ;"));
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            // ClassName gives the exception type's name; ErrorCode 1 is SQLite's generic error
            // code.
            QCOMPARE(QString::fromLatin1(e.ClassName()), QStringLiteral("EDatabaseError"));
            QCOMPARE(e.Message(), QStringLiteral("no such table: diary"));
            QCOMPARE(e.ErrorCode(), 1);
        }
        // Each message is SQLite's own text, with nothing added.
        QCOMPARE(Raised<EDatabaseError>([&] { connection->ExecuteDirect(QStringLiteral("SELEC 1;")); }),
                 QStringLiteral("near \"SELEC\": syntax error"));
        connection->ExecuteDirect(CreateDiary);
        connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (1, 'a', 'b', 'c');"));
        QCOMPARE(Raised<EDatabaseError>(
                     [&] { connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (1, 'a', 'b', 'c');")); }),
                 QStringLiteral("UNIQUE constraint failed: diary.N"));
        QCOMPARE(Raised<EDatabaseError>([&] { connection->ExecuteDirect(CreateDiary); }),
                 QStringLiteral("table diary already exists"));
        // An empty statement raises as well. None of these failures closes the connection.
        QVERIFY(Raised<EDatabaseError>([&] { connection->ExecuteDirect(QString()); }));
        QVERIFY(connection->Connected());
    }

    void tableNames()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        // An empty database leaves the list as it was.
        QStringList names{QStringLiteral("kept")};
        // An empty database leaves the caller's list untouched rather than clearing it.
        connection->GetTableNames(names, false);
        QCOMPARE(names, QStringList{QStringLiteral("kept")});

        connection->ExecuteDirect(CreateDiary);
        // This name has blanks, a tab and a newline around it, yet is expected back as "padded".
        // The next name's trailing non-ASCII character is kept.
        connection->ExecuteDirect(QStringLiteral("CREATE TABLE \" \tpadded\n \" (x);"));
        connection->ExecuteDirect(QStringLiteral("CREATE TABLE \"DIARY\u3000\" (x);"));
        // The view, index, trigger and TEMP table must all stay out of the list.
        connection->ExecuteDirect(QStringLiteral("CREATE VIEW v AS SELECT * FROM diary;"));
        connection->ExecuteDirect(QStringLiteral("CREATE INDEX i ON diary (HIDUKE);"));
        connection->ExecuteDirect(QStringLiteral("CREATE TRIGGER g AFTER INSERT ON diary BEGIN SELECT 1; END;"));
        connection->ExecuteDirect(QStringLiteral("CREATE TEMP TABLE tmp (x);"));
        // With tables present, the list's earlier entries are replaced, not appended to.
        names = QStringList{QStringLiteral("old"), QStringLiteral("older")};
        connection->GetTableNames(names, false);
        // Sorting makes the check independent of GetTableNames' order; uppercase sorts before
        // lowercase.
        names.sort();
        QCOMPARE(names,
                 (QStringList{QStringLiteral("DIARY\u3000"), QStringLiteral("diary"), QStringLiteral("padded")}));
        // With system tables included, sqlite_master is added, giving four names.
        connection->GetTableNames(names, true);
        QCOMPARE(names.size(), 4);
        QVERIFY(names.contains(QStringLiteral("sqlite_master")));
    }

    void tableNamesOfAFileThatIsNoDatabase()
    {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("a.s3db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' do not form an SQLite header, so reading the schema fails.
        file.write(QByteArray(4096, 'x'));
        file.close();
        auto connection = MakeConnection(path);
        QStringList names{QStringLiteral("kept")};
        QCOMPARE(Raised<EDatabaseError>([&] { connection->GetTableNames(names, false); }),
                 QStringLiteral("file is not a database"));
        // The failed call leaves the caller's list as it was.
        QCOMPARE(names, QStringList{QStringLiteral("kept")});
    }

    void openingFails_data()
    {
        QTest::addColumn<QString>("name");
        // A directory sits where the file should be, or the file's directory does not exist. Both
        // fail even with FailIfMissing false.
        QTest::newRow("folder at the path") << QStringLiteral("folder.s3db");
        QTest::newRow("missing folder") << QStringLiteral("missing/a.s3db");
    }
    // Runs once per row of openingFails_data.
    void openingFails()
    {
        QFETCH(QString, name);
        TestDir dir;
        // The folder is made for every row, so the first row finds a directory at its path.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.s3db")));
        auto connection = MakeConnection(dir.file(name));
        const auto message = Raised<EDatabaseError>([&] { connection->SetConnected(true); });
        QCOMPARE(message, QStringLiteral("unable to open database file"));
        QVERIFY(!connection->Connected());
        QStringList names{QStringLiteral("kept")};
        // Every call that needs the database tries to open it and raises the same way, and the
        // connection stays closed.
        QVERIFY(Raised<EDatabaseError>([&] { connection->GetTableNames(names, false); }));
        QCOMPARE(names, QStringList{QStringLiteral("kept")});
        QVERIFY(Raised<EDatabaseError>([&] { connection->ExecuteDirect(CreateDiary); }));
        QVERIFY(Raised<EDatabaseError>([&] { connection->Execute(QStringLiteral("SELECT 1;")); }));
        QVERIFY(!connection->Connected());
    }

    void lockedDatabaseFailsAtOnce()
    {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("a.s3db"));
        auto connection = MakeConnection(path);
        connection->ExecuteDirect(CreateDiary);
        // Each operation below then starts from a closed connection while the other handle holds
        // its lock.
        connection->SetConnected(false);

        // A second connection, as another program would hold one.
        TestDb other(path);
        // BEGIN EXCLUSIVE takes the lock at once, so this connection can neither read nor write.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE;")));

        const std::function<void()> operations[] = {
            [&] { connection->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (1, 'a', 'b', 'c');")); },
            [&] { connection->Execute(QStringLiteral("SELECT MAX(N) FROM diary ;")); },
            [&] {
                QStringList names;
                connection->GetTableNames(names, false);
            },
        };
        for (const auto& operation : operations) {
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(Raised<EDatabaseError>(operation), QStringLiteral("database is locked"));
            // Under a second shows that the call fails straight away, without a busy timeout
            // making it wait and retry.
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        }

        // Once the lock is released, the same three operations succeed.
        QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
        for (const auto& operation : operations)
            operation();
    }

    // The connection's own read settings must neither reach the file nor hide what
    // another program commits between two queries, even when that makes the file
    // grow well past what the connection has read or cached of it.
    void queriesSeeWhatAnotherProcessCommitted()
    {
        // The sqlite3 command-line program plays the other process.
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        QVERIFY2(!sqlite3.isEmpty(), "sqlite3 is missing (scripts/setup test installs it)");
        TestDir dir;
        const QString path = dir.file(QStringLiteral("a.s3db"));
        {
            TestDb fixture(path);
            // The fixture's handle is released at the closing brace, before the connection under
            // test opens the file.
            QVERIFY(fixture.execAll({CreateDiary, QStringLiteral("INSERT INTO diary VALUES (1, '20240101', 'a', 'b');")}));
        }
        const auto bytes = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The file's bytes after setup, to show that opening, reading and closing change nothing
        // in it.
        const QByteArray before = bytes();

        auto connection = MakeConnection(path);
        const auto count = [&] {
            return connection->Execute(QStringLiteral("SELECT COUNT(*) AS C FROM diary;"))->FieldByName("C").AsInteger();
        };
        QCOMPARE(count(), 1);
        connection->SetConnected(false);
        QCOMPARE(bytes(), before);

        connection->SetConnected(true);
        QCOMPARE(count(), 1);
        // Each call runs one sqlite3 process with the path and the SQL as arguments. It waits up
        // to a minute and requires exit code 0.
        const auto other = [&](const QString& sql) {
            QProcess process;
            process.start(sqlite3, {path, sql});
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
        };
        // Some 4 MB more, then a change to the first page's row.
        other(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM k WHERE i < 4001) "
                             "INSERT INTO diary SELECT i, '20240102', 't', printf('%.1000c', 'x') FROM k;"));
        // k runs from 2 to 4001, adding 4000 rows of about 1000 bytes each; with row 1 that makes
        // 4001.
        QCOMPARE(count(), 4001);
        // Row 1 lies in the part of the file the connection already read, so the new value shows
        // that nothing stale is served.
        other(QStringLiteral("UPDATE diary SET DAIMEI = 'changed' WHERE N = 1;"));
        QCOMPARE(connection->Execute(QStringLiteral("SELECT DAIMEI FROM diary WHERE N = 1;"))->FieldByName("DAIMEI").AsString(),
                 QStringLiteral("changed"));
        // And a file that shrinks under the connection (a vacuum by another program).
        other(QStringLiteral("DELETE FROM diary WHERE N > 1; VACUUM;"));
        // After the DELETE and VACUUM only row 1 remains, still holding the value set above.
        QCOMPARE(count(), 1);
        QCOMPARE(connection->Execute(QStringLiteral("SELECT DAIMEI FROM diary;"))->FieldByName("DAIMEI").AsString(),
                 QStringLiteral("changed"));
    }

    // Another program may rewrite the diary in place while a query reads it (`cp` of a
    // backup truncates the file, then writes it back). A scan that meets the file cut
    // shorter must end in an error or in the right rows, never take the program down;
    // once the file is whole again, queries give the right answer. In a child process,
    // so that a signal ends the child and the test can tell.
    void scanOfAFileCutShorterUnderIt()
    {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("a.s3db"));
        // 4000 rows of about 1000 bytes push the file past 4 MB, as checked below, so cutting it
        // in half removes many rows' pages.
        const int entries = 4000;
        {
            TestDb fixture(path);
            // Each NAIYOU is the row number, a colon and 990 'x', which rightRows rebuilds to
            // check every row.
            QVERIFY(fixture.execAll({CreateDiary,
                                     QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                                                    "INSERT INTO diary SELECT i, '20240101', 't', printf('%d:%.990c', i, 'x') FROM k;")
                                         .arg(entries)}));
        }
        // The complete file, written back after the cut.
        QByteArray whole;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            whole = file.readAll();
        }
        QVERIFY(whole.size() > 4000000);

        // Reads the rows from where the scan stands; false on a wrong row or too few rows
        // without an error. An error counts as the query's failure.
        const auto rightRows = [&](TDataSet& scan, bool& failed) {
            int n = 0;
            failed = false;
            try {
                for (; !scan.Eof(); scan.Next()) {
                    ++n;
                    // The scan must give N = 1, 2, 3, ... in order, each with its own NAIYOU; any
                    // mismatch returns false at once.
                    if (scan.Fields(0).AsInteger() != n
                        || scan.Fields(1).AsString() != QString::number(n) + u':' + QString(990, u'x'))
                        return false;
                }
            } catch (const EDatabaseError&) {
                failed = true;
                // A caught error is an acceptable outcome, and failed tells the caller it
                // happened.
                return true;
            }
            // Without an error, the scan must have reached all 4000 rows.
            return n == entries;
        };

        // The scan runs in a child, and the parent only waits for its exit status.
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // The signal itself ends the child, without the test framework's handler.
            std::signal(SIGBUS, SIG_DFL);
            // SIGSEGV also goes back to its default action, for the same reason.
            std::signal(SIGSEGV, SIG_DFL);
            // 0 on success, otherwise the number of the first failure, as listed in the parent.
            int code = 0;
            {
                auto connection = MakeConnection(path);
                try {
                    // Execute leaves the scan on its first row, which was read before the file is
                    // cut.
                    auto scan = connection->Execute(QStringLiteral("SELECT N, NAIYOU FROM diary;"));
                    // Cut to half while the scan stands on its first row.
                    if (::truncate(QFile::encodeName(path).constData(), whole.size() / 2) != 0)
                        _exit(3);
                    bool failed = false;
                    // On the cut file, an error or all the right rows both pass, so failed is not
                    // checked here.
                    if (!rightRows(*scan, failed))
                        code = 4;
                } catch (const EDatabaseError&) {
                    code = 5; // the first row was there before the cut
                }
                // Written back whole, the file answers right again.
                QFile file(path);
                // ReadWrite opens without truncating, and writing whole from offset 0 restores the
                // original length and bytes.
                if (!file.open(QIODevice::ReadWrite) || file.write(whole) != whole.size())
                    _exit(6);
                file.close();
                // Same connection, new query. Now an error fails the check as well (7), and so
                // does a throw (8), unless an earlier code is already set.
                try {
                    auto scan = connection->Execute(QStringLiteral("SELECT N, NAIYOU FROM diary;"));
                    bool failed = false;
                    if (!rightRows(*scan, failed) || failed)
                        code = code ? code : 7;
                } catch (const EDatabaseError&) {
                    code = code ? code : 8;
                }
            }
            // _exit leaves the forked copy of the test runner without running its atexit handlers
            // or static destructors.
            _exit(code);
        }
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        // A child ended by a signal, whose handler was reset to the default, is reported with the
        // signal's name.
        QVERIFY2(!WIFSIGNALED(status), WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
        QVERIFY(WIFEXITED(status));
        // 4: a wrong row or too few; 5: no first row; 7, 8: no right answer once whole.
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void releasing()
    {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("a.s3db"));
        auto first = MakeConnection(path);
        auto second = MakeConnection(path);
        first->ExecuteDirect(CreateDiary);
        first->ExecuteDirect(QStringLiteral("INSERT INTO diary VALUES (1, 'a', 'b', 'c');"));
        // This set is never advanced, so it is still open when its connection is destroyed below.
        auto unread = first->Execute(QStringLiteral("SELECT * FROM diary;"));
        auto fromSecond = second->Execute(QStringLiteral("SELECT * FROM diary;"));
        QCOMPARE(fromSecond->FieldByName(QStringLiteral("N")).AsInteger(), 1);
        // Closing the connection ends its result sets.
        second->SetConnected(false);
        // Closing the connection ended this set: it is at its end, and reading raises.
        QVERIFY(fromSecond->Eof());
        QVERIFY(Raised<EDatabaseError>([&] { fromSecond->Fields(0).AsString(); }));
        // Released before its connection object goes.
        fromSecond.reset();
        // A result set may outlive its connection, and be released open.
        first.reset();
        // Next on a set whose connection object was destroyed raises.
        QVERIFY(Raised<EDatabaseError>([&] { unread->Next(); }));
        unread.reset();
        second.reset();
        // Every Qt connection went with its object.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    void otherDriverNameRaises()
    {
        TestDir dir;
        auto connection = MakeConnection(dir.file(QStringLiteral("a.s3db")));
        // A driver name other than SQLite's raises on opening and leaves the connection closed.
        connection->DriverName = QStringLiteral("Oracle");
        QVERIFY(Raised<EDatabaseError>([&] { connection->SetConnected(true); }));
        QVERIFY(!connection->Connected());
        // The driver name is matched without regard to case, so SQLITE works like the Sqlite set
        // in MakeConnection.
        connection->DriverName = QStringLiteral("SQLITE");
        connection->SetConnected(true);
        QVERIFY(connection->Connected());
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication and runs every private slot as a test.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
