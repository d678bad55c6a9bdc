// The statements the window sends to SQLite, character for character, as SQLite's own
// trace sees them.
#include "formfixture.h"

#include "calendar.h"
#include "controls.h"

#include <QTest>

#include <sqlite3.h>

namespace {

// Recording decides whether Trace keeps a statement; each row switches it on only around the step
// being checked.
bool Recording = false;
// Recorded holds statement texts in the order SQLite starts them, and each row clears it before
// its step.
QStringList Recorded;

// With SQLITE_TRACE_STMT, the third pointer is the prepared statement, and sqlite3_sql gives back
// its text as it was prepared.
int Trace(unsigned type, void*, void* statement, void*)
{
    if (Recording && type == SQLITE_TRACE_STMT) {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        // Connection settings made at each opening are no statements of the window's.
        if (!sql.startsWith(QLatin1String("PRAGMA")))
            Recorded << sql;
    }
    return 0;
}

// Runs for every connection opened in the process, the window's among them.
int TraceEveryConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, Trace, nullptr);
    return SQLITE_OK;
}

// Expected texts keep every double space and trailing semicolon, because rows are compared string
// for string with what the trace saw.
const QString List = QStringLiteral("SELECT * FROM diary WHERE HIDUKE LIKE '202603%' ORDER BY HIDUKE;");
const QString Lookup = QStringLiteral("SELECT * FROM diary WHERE HIDUKE='20260318';");

} // namespace

class TestStatements : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MakeApplication();
        // The auto extension applies only to connections opened after this call, so it has to be
        // registered before any FormFixture starts the window.
        QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceEveryConnection)), SQLITE_OK);
    }

    void statements_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first start-up")
            << "start" << QStringList{"SELECT name FROM sqlite_master WHERE type='table'",
                                      "CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT );",
                                      List, Lookup};
        QTest::newRow("save of a new entry")
            << "save" << QStringList{Lookup, "SELECT MAX(N) FROM diary ;",
                                     "INSERT INTO diary ( N, HIDUKE, DAIMEI, NAIYOU) VALUES ( 1, '20260318', ' 題 ', '一行\n二行' );",
                                     List};
        QTest::newRow("save of a changed entry")
            << "save twice"
            << QStringList{Lookup, "BEGIN",
                           "UPDATE diary SET  HIDUKE = '20260318',  DAIMEI = ' 題 ',  NAIYOU = '一行\n二行' WHERE N = 1;",
                           "COMMIT", List};
        QTest::newRow("insert of an empty title")
            << "empty title" << QStringList{"SELECT MAX(N) FROM diary ;",
                                            "INSERT INTO diary ( N, HIDUKE, DAIMEI, NAIYOU) VALUES ( 1, '20260305', NULL, 'b' );"};
        QTest::newRow("centre calendar's next month")
            << "next month" << QStringList{"SELECT * FROM diary WHERE HIDUKE LIKE '202604%' ORDER BY HIDUKE;",
                                           "SELECT * FROM diary WHERE HIDUKE='20260418';"};
    }
    void statements()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, expected);
        FormFixture f;
        Recorded.clear();
        // Only the start-up row records during f.start(); every other row starts recording
        // afterwards, so the table check and first queries stay out of its list.
        Recording = step == "start";
        TForm1* form = f.start();
        QVERIFY(form);
        Recording = true;
        if (step == "save" || step == "save twice") {
            form->Edit1->setText(QStringLiteral(" 題 "));
            form->Memo1->SetText(QStringLiteral("一行\n二行"));
            if (step == "save twice") {
                // The first click inserts entry 1, and the list is then cleared, so only the
                // second click, an UPDATE inside BEGIN and COMMIT, is compared.
                form->Button1Click(nullptr);
                Recorded.clear();
            }
            form->Button1Click(nullptr);
        } else if (step == "empty title") {
            // An empty QString title reaches the INSERT as NULL, and unlike a button click no
            // month query follows.
            form->AddData_DBT1({QDate(2026, 3, 5), QTime(23, 59)}, QString(), QStringLiteral("b"));
        } else if (step == "next month") {
            // Moving the centre calendar from March to April turns the queries into 202604% and
            // 20260418.
            QTest::mouseClick(form->Calendar3->findChild<QWidget*>(QStringLiteral("nextMonth")), Qt::LeftButton);
        }
        // Recording stops before the comparison, so later statements do not enter the compared
        // list.
        Recording = false;
        QCOMPARE(Recorded, expected);
    }
};

QTEST_MAIN(TestStatements)
#include "tst_statements.moc"
