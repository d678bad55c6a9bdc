// The window's database connection and its table `diary`: creation at start-up,
// the table check, locking, reconnecting and closing.
#include "formfixture.h"

#include "database.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

// The table's definition as SQLite keeps it in sqlite_master: the statement's text
// without its closing semicolon, which SQLite never stores.
const QString kCreate
    = QStringLiteral("CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT )");
// Status text that Label1 shows when the table cannot be made; the rows with a view or an index
// named diary expect it after start-up, and the locked case expects it after MakeDBTable1.
const QString kCannotCreate = QStringLiteral("◆DBテーブルが作成出来ません");
const QString kCannotConnect = QStringLiteral("◆データベース(DB)に接続出来ません");

// Lists only real tables, never views or indexes, in the order they were made, each row as "name |
// sql". That is the form the expected lists below are written in.
QStringList Tables(const QString& path)
{
    return TestDb(path).rows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY rowid"));
}

} // namespace

class TestDiaryDb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MakeApplication(); }

    // Starts from no file at all, so the connection itself has to create the database file before
    // the table can be made.
    void firstStartCreatesTheTable()
    {
        FormFixture f;
        QVERIFY(!QFile::exists(f.dbPath()));
        TForm1* form = f.start();
        QVERIFY(form);
        QVERIFY(form->SQLConnection1->Connected());
        QCOMPARE(form->Label1->text(), QString());
        // The only table is diary, and its stored text must match kCreate character for character.
        QCOMPARE(Tables(f.dbPath()), QStringList{QStringLiteral("diary | ") + kCreate});
        QCOMPARE(TestDb(f.dbPath()).rows(QStringLiteral("SELECT COUNT(*) FROM diary")), QStringList{"0"});
    }

    // What the start-up finds decides whether it creates the table; a name counts as
    // the table when it differs from "diary" in the case of ASCII letters only.
    void startUpCreatesOnlyWhenMissing_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("status");
        const QString made = QStringLiteral("diary | ") + kCreate;
        const QString notes = QStringLiteral("CREATE TABLE notes (x TEXT)");
        QTest::newRow("second start keeps the table as it is")
            << QStringList{QStringLiteral("CREATE TABLE diary (x TEXT)")}
            << QStringList{QStringLiteral("diary | CREATE TABLE diary (x TEXT)")} << QString();
        // SQLite compares table names without regard to ASCII case, so these rows find the table
        // already there and must not try to make another.
        QTest::newRow("DIARY") << QStringList{QStringLiteral("CREATE TABLE DIARY (x TEXT)")}
                               << QStringList{QStringLiteral("DIARY | CREATE TABLE DIARY (x TEXT)")} << QString();
        QTest::newRow("Diary") << QStringList{QStringLiteral("CREATE TABLE Diary (x TEXT)")}
                               << QStringList{QStringLiteral("Diary | CREATE TABLE Diary (x TEXT)")} << QString();
        // Full-width letters lie outside ASCII, so the name is another table and diary is made
        // next to it.
        QTest::newRow("full-width letters")
            << QStringList{QStringLiteral("CREATE TABLE ｄｉａｒｙ (x TEXT)")}
            << QStringList{QStringLiteral("ｄｉａｒｙ | CREATE TABLE ｄｉａｒｙ (x TEXT)"), made} << QString();
        // Dotless i upper-cases to I: only a Unicode-aware comparison would take it.
        QTest::newRow("dotless i") << QStringList{QStringLiteral("CREATE TABLE dıary (x TEXT)")}
                                   << QStringList{QStringLiteral("dıary | CREATE TABLE dıary (x TEXT)"), made}
                                   << QString();
        QTest::newRow("longer name") << QStringList{QStringLiteral("CREATE TABLE diary2 (x TEXT)")}
                                     << QStringList{QStringLiteral("diary2 | CREATE TABLE diary2 (x TEXT)"), made}
                                     << QString();
        QTest::newRow("other tables only")
            << QStringList{notes} << QStringList{QStringLiteral("notes | ") + notes, made} << QString();
        // Setting user_version gives a real database file with no tables in it.
        QTest::newRow("database without tables")
            << QStringList{QStringLiteral("PRAGMA user_version = 7")} << QStringList{made} << QString();
        // SQLite keeps tables, views and indexes in one namespace, so CREATE TABLE diary fails
        // here. The start-up still ends with a window, showing kCannotCreate, and Tables, which
        // lists only tables, shows notes alone.
        QTest::newRow("view named diary")
            << QStringList{notes, QStringLiteral("CREATE VIEW diary AS SELECT x FROM notes")}
            << QStringList{QStringLiteral("notes | ") + notes} << kCannotCreate;
        QTest::newRow("index named diary")
            << QStringList{notes, QStringLiteral("CREATE INDEX diary ON notes (x)")}
            << QStringList{QStringLiteral("notes | ") + notes} << kCannotCreate;
    }
    void startUpCreatesOnlyWhenMissing()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, tables);
        QFETCH(QString, status);
        FormFixture f;
        // Prepares the file through a separate connection before the form opens it.
        QVERIFY(TestDb(f.dbPath()).execAll(before));
        TForm1* form = f.start();
        QVERIFY(form);
        QCOMPARE(form->Label1->text(), status);
        QCOMPARE(Tables(f.dbPath()), tables);
    }

    // The table-name list matches ASCII letters regardless of case and every other
    // character exactly.
    void checkDBTable_data()
    {
        // The table is made under the name given here, and CheckDBTable is then asked with a
        // differently written name.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "notes" << "notes" << true;
        QTest::newRow("ASCII case") << "Notes" << "nOTES" << true;
        QTest::newRow("prefix") << "notes" << "note" << false;
        QTest::newRow("trailing blank") << "notes" << "notes " << false;
        // The Kelvin sign folds to k under Unicode rules but is not ASCII, so it must not match.
        QTest::newRow("Kelvin sign") << "kelvin" << "\u212Aelvin" << false;
        QTest::newRow("full-width case") << "ｎｏｔｅｓ" << "ＮＯＴＥＳ" << false;
        // Only the ASCII letters differ in case and é stays the same, so this counts as a match;
        // in the next row É against é differs outside ASCII.
        QTest::newRow("accented letter, ASCII case") << "café" << "CAFé" << true;
        QTest::newRow("accented capital") << "café" << "CAFÉ" << false;
    }
    void checkDBTable()
    {
        QFETCH(QString, table);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        FormFixture f;
        // The quotes keep the name exactly as written, non-ASCII letters and case included.
        QVERIFY(TestDb(f.dbPath()).exec(QStringLiteral("CREATE TABLE \"%1\" (x TEXT)").arg(table)));
        TForm1* form = f.start();
        QVERIFY(form);
        // CheckDBTable fills ComboBox1 from a fresh listing of the tables, and the count below
        // relies on that.
        QCOMPARE(form->CheckDBTable(asked), found);
        QCOMPARE(form->ComboBox1->count(), 2); // the table and diary
    }

    // No busy wait: with another connection holding the lock, every operation fails
    // at once and is handled as its failure.
    void lockedDatabaseFailsAtOnce()
    {
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        QCOMPARE(form->GetDBTable(), 1);
        TestDb other(f.dbPath());
        // Dropping diary first gives MakeDBTable1 something to create, so that after the ROLLBACK
        // its success shows in sqlite_master.
        QVERIFY(other.exec(QStringLiteral("DROP TABLE diary")));
        // An exclusive transaction on the other connection locks the file against both reads and
        // writes from the form's connection.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        QElapsedTimer timer;
        timer.start();
        form->MakeDBTable1();
        // The 500 ms bound would be exceeded by any busy timeout set on the connection, so it
        // proves the call failed without waiting.
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(form->Label1->text(), kCannotCreate);

        timer.restart();
        int32_t number = 5;
        QString title = QStringLiteral("old"), body = QStringLiteral("old");
        // Both reads fail under the lock: the lookup answers false and the highest number falls
        // back to 0.
        QVERIFY(!form->GetData_DBT1(TDateTime{QDate(2026, 3, 18), QTime()}, number, title, body));
        QCOMPARE(form->GetMaxN_DBT1(), 0);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));

        // A failed listing leaves the name list empty and passes its error on.
        timer.restart();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, form->CheckDBTable(QStringLiteral("diary")));
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(form->ComboBox1->count(), 0);

        // It was only the lock: released, the creation goes through.
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        form->MakeDBTable1();
        QCOMPARE(form->Label1->text(), QString());
        QCOMPARE(Tables(f.dbPath()), QStringList{QStringLiteral("diary | ") + kCreate});
    }

    void reconnectAfterFailure()
    {
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        // Number 41 marks this file, so that the last check can tell it was reopened rather than
        // made anew.
        QVERIFY(TestDb(f.dbPath()).exec(QStringLiteral("INSERT INTO diary VALUES (41, '20260318', 't', 'b')")));
        form->DataBaseDisConnect();
        const QString kept = f.dir().file(QStringLiteral("kept.s3db"));
        // Moving the file aside with the connection closed leaves the path free for the folder.
        QVERIFY(QFile::rename(f.dbPath(), kept));
        // A folder where the file belongs cannot be opened.
        QVERIFY(QDir().mkdir(f.dbPath()));
        form->DataBaseConnect();
        QCOMPARE(form->Label1->text(), kCannotConnect);
        QVERIFY(!form->SQLConnection1->Connected());

        QVERIFY(QDir().rmdir(f.dbPath()));
        // Putting the file back at its path lets the next connect succeed on the same data.
        QVERIFY(QFile::rename(kept, f.dbPath()));
        form->DataBaseConnect();
        QCOMPARE(form->Label1->text(), QString());
        QVERIFY(form->SQLConnection1->Connected());
        QCOMPARE(form->GetMaxN_DBT1(), 41); // the same file as before
    }

    void disconnectWhenClosedDoesNothing()
    {
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        // A marker text, so that a second disconnect can be seen to leave Label1 untouched.
        form->Label1->setText(QStringLiteral("before"));
        form->DataBaseDisConnect();
        QVERIFY(!form->SQLConnection1->Connected());
        form->DataBaseDisConnect();
        QVERIFY(!form->SQLConnection1->Connected());
        QCOMPARE(form->Label1->text(), QStringLiteral("before"));
        // The listing connects on demand.
        QCOMPARE(form->GetDBTable(), 1);
        QVERIFY(form->SQLConnection1->Connected());
        // A successful connect clears the status text.
        QCOMPARE(form->Label1->text(), QString());
    }

    // A database that cannot be opened or listed ends the start-up without a window.
    void startUpFailure_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder at the path") << true;
        QTest::newRow("file that is no database") << false;
    }
    void startUpFailure()
    {
        QFETCH(bool, folder);
        FormFixture f;
        if (folder) {
            QVERIFY(QDir().mkdir(f.dbPath()));
        } else {
            QFile file(f.dbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Forty copies of the line make a file long enough to hold a header, but it is not a
            // SQLite header, so opening or listing fails.
            file.write(QByteArray("Dear diary, this is plain text and no database.\n").repeated(40));
        }
        // Goes through the application's own start-up instead of the fixture, so a failure leaves
        // Form1 null and no main form.
        Application->CreateForm(Form1);
        QVERIFY(!Application->CreateMainForm());
        QVERIFY(!Form1);
        QVERIFY(!Application->MainForm());
    }

    void closingDisconnects()
    {
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        bool connectedAfterClose = true;
        // Wraps the form's own close handler so the connection state is read just after that
        // handler has run.
        const auto formClose = form->OnClose;
        form->OnClose = [&](TObject* sender, TCloseAction& action) {
            formClose(sender, action);
            connectedAfterClose = form->SQLConnection1->Connected();
        };
        // run drives the event loop until the form closes, and the exit code must be 0.
        QCOMPARE(f.run([form] { form->Close(); }), 0);
        QVERIFY(!connectedAfterClose);
    }
};

QTEST_MAIN(TestDiaryDb)
#include "tst_diarydb.moc"
