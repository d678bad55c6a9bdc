// Saving entries: the insert and update statements, the register button and the
// title hint.
#include "formfixture.h"

#include "calendar.h"
#include "controls.h"
#include "database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

namespace {

const QDate Today(2026, 3, 18);
const TDateTime Present{Today, QTime(10, 30)};

const QString Created = QStringLiteral("○登録出来ました");
const QString NotCreated = QStringLiteral("◆登録出来ませんでした");
const QString Changed = QStringLiteral("○変更登録出来ました");
const QString NotChanged = QStringLiteral("◆変更登録出来ませんでした");
const QString Hint = QStringLiteral("題名を入力して下さい。");
const QString NoTitle = QStringLiteral("◆題名を入力して下さい。");
const QString NoBody = QStringLiteral("◆内容を入力して下さい。");
const QString NoQuotes = QStringLiteral("◆文字「'」「") + QChar('"') + QStringLiteral("」を入力しないで下さい。");

// Every row as "N|HIDUKE|DAIMEI|NAIYOU" in number order; SQL NULL shows as <NULL>.
QStringList Rows(TestDb& db)
{
    return db.rows(QStringLiteral("SELECT N, HIDUKE, DAIMEI, NAIYOU FROM diary ORDER BY N;"), QStringLiteral("|"),
                   QStringLiteral("<NULL>"));
}

// Makes the diary table with the given rows before the window starts.
void Seed(const FormFixture& f, const QStringList& inserts)
{
    TestDb db(f.dbPath());
    QVERIFY(db.exec(DiaryTable));
    for (const QString& sql : inserts)
        QVERIFY2(db.exec(sql), qPrintable(sql));
}

QString Insert(int n, const QString& hiduke, const QString& daimei, const QString& naiyou)
{
    return QStringLiteral("INSERT INTO diary VALUES (%1, '%2', '%3', '%4');").arg(n).arg(hiduke, daimei, naiyou);
}

QStringList Items(const TListBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Types the text into the focused field key by key, Return for a line feed.
void Type(QWidget* field, const QString& text)
{
    for (QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void ClickDay(TCalendar* cal, const QDate& date)
{
    const QRect cell = cal->CellRect(date);
    QVERIFY(!cell.isEmpty());
    QTest::mouseClick(cal->findChild<QWidget*>(QStringLiteral("dayGrid")), Qt::LeftButton, {}, cell.center());
}

} // namespace

class TestRegister : public QObject {
    Q_OBJECT

    // The window, shown and active so that focus moves arrive.
    static bool activate(TForm1* form)
    {
        QApplication::setActiveWindow(form);
        return QTest::qWaitForWindowActive(form);
    }
    TForm1* startActive(FormFixture& f)
    {
        TForm1* form = f.start(Present);
        return form && activate(form) ? form : nullptr;
    }
    // Clicks the register button; gives the texts of the boxes it opened. The window
    // is active again afterwards, as a desktop makes it once a modal box has closed
    // (the offscreen platform does not).
    static QStringList press(TForm1* form)
    {
        const QStringList boxes = CloseBoxes([form] { QTest::mouseClick(form->Button1, Qt::LeftButton); });
        if (!activate(form))
            return {QStringLiteral("<window not active again>")};
        return boxes;
    }

private slots:
    void initTestCase()
    {
        MakeApplication();
        QCOMPARE(NoQuotes.size(), 20);
    }

    // ---- The insert and update statements

    void storedValues_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("stored"); // DAIMEI|NAIYOU
        struct Case {
            const char* name;
            QString title, body, stored;
        };
        const QList<Case> cases{
            {"empty title", QString(), QStringLiteral("本文"), QStringLiteral("<NULL>|本文")},
            {"empty body", QStringLiteral("題"), QString(), QStringLiteral("題|<NULL>")},
            {"title of two blanks", QStringLiteral("  "), QStringLiteral("b"), QStringLiteral("  |b")},
            {"blanks at both ends", QStringLiteral(" 題 "), QStringLiteral("  b\t"), QStringLiteral(" 題 |  b\t")},
            {"Japanese body with line breaks", QStringLiteral("日記"), QStringLiteral("一行目\n二行目\r\n\n三行目"),
             QStringLiteral("日記|一行目\n二行目\r\n\n三行目")},
            {"the word NULL", QStringLiteral("NULL"), QStringLiteral("null"), QStringLiteral("NULL|null")},
            {"double quote", QStringLiteral("a\"b"), QStringLiteral("\""), QStringLiteral("a\"b|\"")},
            // The button never passes one; another caller's stays inside its value.
            {"single quotes", QStringLiteral("it's"), QStringLiteral("'); DROP TABLE diary; --"),
             QStringLiteral("it's|'); DROP TABLE diary; --")},
        };
        for (bool update : {false, true})
            for (const Case& c : cases)
                QTest::addRow("%s %s", update ? "update," : "insert,", c.name) << update << c.title << c.body << c.stored;
    }
    // Whatever the status text showed, the write's own message replaces it. The time of
    // day is dropped and month and day keep their leading zeros.
    void storedValues()
    {
        QFETCH(bool, update);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, stored);
        FormFixture f;
        Seed(f, update ? QStringList{Insert(7, "20260101", "old", "old")} : QStringList{});
        TForm1* form = f.start(Present);
        QVERIFY(form);
        form->Label1->setText(Hint);
        const TDateTime late{QDate(2026, 3, 5), QTime(23, 59, 59)};
        if (update)
            form->EditData_DBT1(late, 7, title, body);
        else
            form->AddData_DBT1(late, title, body);
        QCOMPARE(form->Label1->text(), update ? Changed : Created);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), QStringList{(update ? "7|20260305|" : "1|20260305|") + stored});
    }

    void insertNumbering_data()
    {
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty table") << QStringList{} << QStringList{"1|20260318|t|b"};
        QTest::newRow("gaps below the highest stay")
            << QStringList{Insert(41, "20260102", "x", "x"), Insert(3, "20260101", "y", "y")}
            << QStringList{"3|20260101|y|y", "41|20260102|x|x", "42|20260318|t|b"};
        QTest::newRow("negative numbers only") << QStringList{Insert(-5, "20260101", "y", "y")}
                                               << QStringList{"-5|20260101|y|y", "-4|20260318|t|b"};
    }
    void insertNumbering()
    {
        QFETCH(QStringList, seed);
        QFETCH(QStringList, expected);
        FormFixture f;
        Seed(f, seed);
        TForm1* form = f.start(Present);
        QVERIFY(form);
        form->AddData_DBT1(Present, QStringLiteral("t"), QStringLiteral("b"));
        QCOMPARE(form->Label1->text(), Created);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), expected);
    }

    // Past the largest 32-bit number the next one wraps to the smallest; once that is
    // taken too the insert fails on the unique number and changes nothing.
    void insertAfterTheLargestNumber()
    {
        FormFixture f;
        Seed(f, {Insert(2147483647, "20260101", "max", "max")});
        TForm1* form = f.start(Present);
        QVERIFY(form);
        form->AddData_DBT1(Present, QStringLiteral("a"), QStringLiteral("a"));
        QCOMPARE(form->Label1->text(), Created);
        TestDb db(f.dbPath());
        const QStringList wrapped{"-2147483648|20260318|a|a", "2147483647|20260101|max|max"};
        QCOMPARE(Rows(db), wrapped);
        form->AddData_DBT1(Present, QStringLiteral("b"), QStringLiteral("b"));
        QCOMPARE(form->Label1->text(), NotCreated);
        QCOMPARE(Rows(db), wrapped);
    }

    // An update that would change no row has not made the change: it says so.
    void updateOfAMissingNumber()
    {
        FormFixture f;
        const QStringList seed{Insert(1, "20260318", "t", "b")};
        Seed(f, seed);
        TForm1* form = f.start(Present);
        QVERIFY(form);
        form->EditData_DBT1(Present, 5, QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(form->Label1->text(), NotChanged);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), QStringList{"1|20260318|t|b"});
    }

    // A table made by another tool may hold one number on two days: the update would
    // rewrite both, so it changes nothing and says so.
    void updateChangesAtMostOneRow()
    {
        FormFixture f;
        {
            TestDb db(f.dbPath());
            QVERIFY(db.execAll({"CREATE TABLE diary(N INTEGER, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT)",
                                Insert(5, "20260318", "today", "x"), Insert(5, "20200101", "old", "kept")}));
        }
        TForm1* form = startActive(f);
        QVERIFY(form);
        form->Edit1->setText(QStringLiteral("new"));
        form->Memo1->SetText(QStringLiteral("text"));
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(form->Label1->text(), NotChanged);
        TestDb db(f.dbPath());
        QCOMPARE(db.rows("SELECT N, HIDUKE, DAIMEI, NAIYOU FROM diary ORDER BY HIDUKE;", "|"),
                 (QStringList{"5|20200101|old|kept", "5|20260318|today|x"}));
        // The one row meant is still rewritten.
        QVERIFY(db.exec("UPDATE diary SET N = 6 WHERE HIDUKE = '20200101'"));
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(form->Label1->text(), Changed);
        QCOMPARE(db.rows("SELECT N, HIDUKE, DAIMEI, NAIYOU FROM diary ORDER BY HIDUKE;", "|"),
                 (QStringList{"6|20200101|old|kept", "5|20260318|new|text"}));
    }

    // In a table made by another tool, N may hold what no number in the update's
    // WHERE N = ... meets as the lookup read it: the update would change no row, or
    // another day's entry. The register button then changes nothing and says so.
    void updateOfAForeignNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("NULL") << QStringLiteral("NULL");
        QTest::newRow("text '1'") << QStringLiteral("'1'");
        QTest::newRow("text '0x2', read as 2") << QStringLiteral("'0x2'");
    }
    void updateOfAForeignNumber()
    {
        QFETCH(QString, number);
        FormFixture f;
        {
            TestDb db(f.dbPath());
            QVERIFY(db.execAll({"CREATE TABLE diary(N, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT)",
                                "INSERT INTO diary VALUES (" + number + ", '20260318', 'today', 'x')",
                                Insert(2, "20200101", "other day", "kept")}));
        }
        const QString table
            = QStringLiteral("SELECT rowid, typeof(N), quote(N), quote(HIDUKE), quote(DAIMEI), quote(NAIYOU) FROM diary ORDER BY rowid;");
        const QStringList before = TestDb(f.dbPath()).rows(table);
        QCOMPARE(before.size(), 2);
        TForm1* form = startActive(f);
        QVERIFY(form);
        form->Edit1->setText(QStringLiteral("new"));
        form->Memo1->SetText(QStringLiteral("text"));
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(TestDb(f.dbPath()).rows(table), before);
        QCOMPARE(form->Label1->text(), NotChanged);
        QCOMPARE(Items(form->ListBox1), QStringList{"0318:today"});
    }

    void storedTextComesBackWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("title of 40,000 characters") << QString(40000, u'題') << "本文";
        QTest::newRow("line separator in the body") << "題" << QStringLiteral("一行\u2028同じ行\n次の行");
    }
    // What is stored shows whole and is stored again unchanged: nothing bounds the
    // title, and every character of the body stays as it was.
    void storedTextComesBackWhole()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        FormFixture f;
        Seed(f, {Insert(1, "20260318", title, body)});
        TForm1* form = startActive(f);
        QVERIFY(form);
        QCOMPARE(form->Edit1->text(), title);
        QCOMPARE(form->Memo1->Text(), body);
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(form->Label1->text(), Changed);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), QStringList{"1|20260318|" + title + "|" + body});

        // Typing past the old limit and a line break made with Shift+Enter.
        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        form->Edit1->end(false);
        Type(form->Edit1, QStringLiteral("x"));
        QCOMPARE(form->Edit1->text(), title + u'x');
        QTest::mouseClick(form->Memo1, Qt::LeftButton);
        form->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClick(form->Memo1, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(form->Memo1->Text(), body + u'\n');
    }

    void closedConnection_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("openable");
        QTest::newRow("insert, reopened") << false << true;
        QTest::newRow("update, reopened") << true << true;
        QTest::newRow("insert, cannot open") << false << false;
        QTest::newRow("update, cannot open") << true << false;
    }
    // The write opens a closed connection itself; when the file cannot be opened (a
    // folder stands in its place) it reports the failure and writes nothing.
    void closedConnection()
    {
        QFETCH(bool, update);
        QFETCH(bool, openable);
        FormFixture f;
        Seed(f, {Insert(1, "20260318", "t", "b")});
        TForm1* form = f.start(Present);
        QVERIFY(form);
        form->SQLConnection1->SetConnected(false);
        const QString aside = f.dir().file(QStringLiteral("aside.s3db"));
        if (!openable) {
            QVERIFY(QFile::rename(f.dbPath(), aside));
            QVERIFY(QDir().mkpath(f.dbPath()));
        }
        QElapsedTimer clock;
        clock.start();
        if (update)
            form->EditData_DBT1(Present, 1, QStringLiteral("x"), QStringLiteral("y"));
        else
            form->AddData_DBT1(TDateTime{QDate(2026, 3, 19), QTime()}, QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY(clock.elapsed() < 1000);
        if (openable) {
            QCOMPARE(form->Label1->text(), update ? Changed : Created);
            QVERIFY(form->SQLConnection1->Connected());
        } else {
            QCOMPARE(form->Label1->text(), update ? NotChanged : NotCreated);
            QVERIFY(QDir().rmdir(f.dbPath()));
            QVERIFY(QFile::rename(aside, f.dbPath()));
        }
        QStringList expected;
        if (!openable)
            expected = {"1|20260318|t|b"};
        else if (update)
            expected = {"1|20260318|x|y"};
        else
            expected = {"1|20260318|t|b", "2|20260319|x|y"};
        form->SQLConnection1->SetConnected(false);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), expected);
    }

    void lockedDatabase_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("insert") << false;
        QTest::newRow("update") << true;
    }
    // Another connection holding the file locked: the write fails at once instead of
    // waiting for the lock, and the table keeps what it held.
    void lockedDatabase()
    {
        QFETCH(bool, update);
        FormFixture f;
        Seed(f, {Insert(1, "20260318", "t", "b")});
        TForm1* form = f.start(Present);
        QVERIFY(form);
        TestDb other(f.dbPath());
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE;")));
        QElapsedTimer clock;
        clock.start();
        if (update)
            form->EditData_DBT1(Present, 1, QStringLiteral("x"), QStringLiteral("y"));
        else
            form->AddData_DBT1(TDateTime{QDate(2026, 3, 19), QTime()}, QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(form->Label1->text(), update ? NotChanged : NotCreated);
        QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
        QCOMPARE(Rows(other), QStringList{"1|20260318|t|b"});
    }

    // ---- The register button

    void refusals_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString q = QStringLiteral("\"");
        QTest::newRow("empty title") << "" << "本文" << NoTitle << "Edit1";
        QTest::newRow("title of spaces") << "   " << "本文" << NoTitle << "Edit1";
        QTest::newRow("title of tab and line feed") << "\t\n" << "本文" << NoTitle << "Edit1";
        QTest::newRow("title of control characters") << QStringLiteral("\x01\x1f ") << "本文" << NoTitle << "Edit1";
        for (const QString& quote : {QStringLiteral("'"), q}) {
            const char* which = quote == q ? "double" : "single";
            QTest::addRow("title, %s quote first", which) << quote + "題名" << "本文" << NoQuotes << "Edit1";
            QTest::addRow("title, %s quote last", which) << "題名" + quote << "本文" << NoQuotes << "Edit1";
            QTest::addRow("title, %s quote inside", which) << "題" + quote + "名" << "本文" << NoQuotes << "Edit1";
            QTest::addRow("body, %s quote first", which) << "題名" << quote + "本文" << NoQuotes << "Memo1";
            QTest::addRow("body, %s quote last", which) << "題名" << "本文" + quote << NoQuotes << "Memo1";
            QTest::addRow("body, %s quote inside", which) << "題名" << "本\n" + quote + "文" << NoQuotes << "Memo1";
        }
        // Only the first fault of the title is told; the body is not looked at then.
        QTest::newRow("quoted title, blank body") << "題'" << "" << NoQuotes << "Edit1";
        QTest::newRow("blank title, quoted body") << " " << "'" << NoTitle << "Edit1";
        QTest::newRow("empty body") << "題名" << "" << NoBody << "Memo1";
        QTest::newRow("body of line breaks") << "題名" << "\n\n\n" << NoBody << "Memo1";
        QTest::newRow("body of blanks") << "題名" << " \t \n " << NoBody << "Memo1";
    }
    // A refusal shows its box, moves the focus to the faulty field and goes no further:
    // nothing stored, the list not reloaded, the fields as typed.
    void refusals()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        FormFixture f;
        TForm1* form = startActive(f);
        QVERIFY(form);
        form->Edit1->setText(title);
        form->Memo1->SetText(body);
        form->Memo1->setFocus();
        form->Label1->setText(Created);
        form->ListBox1->addItem(QStringLiteral("not reloaded"));
        const QStringList boxes = press(form);
        QCOMPARE(boxes, QStringList{message});
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // The focus coming back into the title field brings the hint; the body field
        // leaves the status text as it was.
        QCOMPARE(form->Label1->text(), focus == "Edit1" ? Hint : Created);
        QCOMPARE(Items(form->ListBox1), QStringList{"not reloaded"});
        QCOMPARE(form->Edit1->text(), title);
        QCOMPARE(form->Memo1->Text(), body);
        form->SQLConnection1->SetConnected(false);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), QStringList{});
    }

    void accepted_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("ideographic spaces as the title") << "\u3000\u3000" << "本文";
        QTest::newRow("no-break space as the title") << "\u00a0" << "本文";
        QTest::newRow("a space on each side") << " a " << " b ";
        QTest::newRow("body of three lines") << "三行" << "一行目\n二行目\n三行目";
        QTest::newRow("body with empty lines") << "空行" << "\n上\n\n下\n ";
    }
    // Typed input is stored as typed under the current date; the fields keep it and
    // the list gains the day's line.
    void accepted()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        FormFixture f;
        TForm1* form = startActive(f);
        QVERIFY(form);
        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        Type(form->Edit1, title);
        QTest::mouseClick(form->Memo1, Qt::LeftButton);
        Type(form->Memo1, body);
        QCOMPARE(form->Edit1->text(), title);
        QCOMPARE(form->Memo1->Text(), body);
        const QStringList boxes = press(form);
        QCOMPARE(boxes, QStringList{});
        QCOMPARE(form->Label1->text(), Created);
        QCOMPARE(Items(form->ListBox1), QStringList{"0318:" + title});
        QCOMPARE(form->Edit1->text(), title);
        QCOMPARE(form->Memo1->Text(), body);
        form->SQLConnection1->SetConnected(false);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), QStringList{"1|20260318|" + title + "|" + body});
    }

    // The second press of the same day rewrites the entry under its number.
    void insertThenUpdate()
    {
        FormFixture f;
        Seed(f, {Insert(5, "20260301", "一日", "x"), Insert(9, "20260418", "四月", "y")});
        TForm1* form = startActive(f);
        QVERIFY(form);
        form->Edit1->setText(QStringLiteral("最初"));
        form->Memo1->SetText(QStringLiteral("本文"));
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(form->Label1->text(), Created);
        QCOMPARE(Items(form->ListBox1), (QStringList{"0301:一日", "0318:最初"}));
        form->Edit1->setText(QStringLiteral("二度目"));
        form->Memo1->SetText(QStringLiteral("書換"));
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(form->Label1->text(), Changed);
        QCOMPARE(Items(form->ListBox1), (QStringList{"0301:一日", "0318:二度目"}));
        form->SQLConnection1->SetConnected(false);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), (QStringList{"5|20260301|一日|x", "9|20260418|四月|y", "10|20260318|二度目|書換"}));
    }

    // A failed write is told in the status text and the list is reloaded all the same.
    void failedSaveStillReloadsTheList()
    {
        FormFixture f;
        TForm1* form = startActive(f);
        QVERIFY(form);
        form->ListBox1->addItem(QStringLiteral("stale"));
        form->Edit1->setText(QStringLiteral("t"));
        form->Memo1->SetText(QStringLiteral("b"));
        TestDb other(f.dbPath());
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE;")));
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(form->Label1->text(), NotCreated);
        QCOMPARE(Items(form->ListBox1), QStringList{});
        QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
        QCOMPARE(Rows(other), QStringList{});
    }

    void sideCalendarDayThenSave_data()
    {
        QTest::addColumn<bool>("todayHasEntry");
        QTest::newRow("today without entry") << false;
        QTest::newRow("today with entry") << true;
    }
    // A day picked in a side calendar only shows its entry: the save still goes to the
    // current date, and the picked day's entry stays as it was.
    void sideCalendarDayThenSave()
    {
        QFETCH(bool, todayHasEntry);
        FormFixture f;
        QStringList seed{Insert(2, "20260210", "二月", "二月の本文")};
        if (todayHasEntry)
            seed << Insert(1, "20260318", "今日", "今日の本文");
        Seed(f, seed);
        TForm1* form = startActive(f);
        QVERIFY(form);
        ClickDay(form->Calendar1, QDate(2026, 2, 10));
        QCOMPARE(form->Edit1->text(), QStringLiteral("二月"));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("二月の本文"));
        form->Edit1->setText(QStringLiteral("書換"));
        QCOMPARE(press(form), QStringList{});
        QCOMPARE(TForm1Probe::NowDay(form).date, Today);
        QCOMPARE(form->Label1->text(), todayHasEntry ? Changed : Created);
        QCOMPARE(Items(form->ListBox1), QStringList{"0318:書換"});
        form->SQLConnection1->SetConnected(false);
        TestDb db(f.dbPath());
        QCOMPARE(Rows(db), (QStringList{todayHasEntry ? "1|20260318|書換|二月の本文" : "2|20260210|二月|二月の本文",
                                         todayHasEntry ? "2|20260210|二月|二月の本文" : "3|20260318|書換|二月の本文"}));
    }

    // ---- The title hint

    void titleHint()
    {
        FormFixture f;
        TForm1* form = startActive(f);
        QVERIFY(form);
        QTest::mouseClick(form->Memo1, Qt::LeftButton);
        form->Label1->setText(Created);
        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        QCOMPARE(form->Label1->text(), Hint);
        // The hint does not touch the field.
        QCOMPARE(form->Edit1->text(), QString());
        form->Label1->setText(QStringLiteral("◆データベース(DB)に接続出来ません"));
        QTest::mouseClick(form->Memo1, Qt::LeftButton);
        QCOMPARE(form->Label1->text(), QString());
        form->Edit1->setFocus();
        QCOMPARE(form->Label1->text(), Hint);
    }

    // The button takes the focus from the title field first (which empties the status
    // text), then the blank body is refused and the focus goes to the body field.
    void typingThenRegisterWithBlankBody()
    {
        FormFixture f;
        TForm1* form = startActive(f);
        QVERIFY(form);
        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        QTest::keyClicks(form->Edit1, QStringLiteral("title"));
        QCOMPARE(form->Label1->text(), Hint);
        QString statusDuringBox = QStringLiteral("<no box>");
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() && statusDuringBox == QLatin1String("<no box>"))
                statusDuringBox = form->Label1->text();
        });
        watch.start();
        const QStringList boxes = press(form);
        watch.stop();
        QCOMPARE(boxes, QStringList{NoBody});
        QCOMPARE(statusDuringBox, QString());
        QCOMPARE(QApplication::focusWidget(), form->Memo1);
        QCOMPARE(form->Label1->text(), QString());
        QCOMPARE(form->Edit1->text(), QStringLiteral("title"));
    }
};

QTEST_MAIN(TestRegister)
#include "tst_register.moc"
