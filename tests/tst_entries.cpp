// Reading the diary: the entry of a date, the highest number, the month list and
// the title and body fields.
#include "formfixture.h"

#include "calendar.h"
#include "controls.h"
#include "database.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// The table as the program makes it, holding the given rows ("(N, HIDUKE, DAIMEI,
// NAIYOU)" as SQL values).
bool MakeDiary(const QString& path, const QStringList& rows)
{
    // Starts with the program's own table statement, so the rows go into the same columns the form
    // reads.
    QStringList statements{DiaryTable};
    for (const QString& row : rows)
        statements << QStringLiteral("INSERT INTO diary VALUES ") + row;
    return TestDb(path).execAll(statements);
}

TDateTime Day(int y, int m, int d, QTime t = QTime(0, 0))
{
    // Midnight unless a time is given; the lookups ignore the time of day, as the 23:59 rows show.
    return TDateTime{QDate(y, m, d), t};
}

// Table columns hold QDateTime, which QTest knows.
QDateTime At(int y, int m, int d, QTime t = QTime(0, 0))
{
    return QDateTime(QDate(y, m, d), t);
}

TDateTime Moment(const QDateTime& value)
{
    // Carries a QDateTime from the data columns over into the form's own date type.
    return TDateTime{value.date(), value.time()};
}

// Returns the list box texts in display order, top to bottom.
QStringList Lines(const TListBox* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

} // namespace

class TestEntries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MakeApplication(); }

    // The reading rule itself is TryStrToInt's; here only what SInt adds to it.
    void sint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // SInt gives 0 for every text TryStrToInt rejects, so an empty or bad text reads the same
        // as "0".
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("plain") << "41" << 41;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("leading blanks") << "  12" << 12;
        // Leading blanks are accepted but a trailing one is not, so "12 " gives 0.
        QTest::newRow("trailing blank") << "12 " << 0;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        QTest::newRow("one too large") << "2147483648" << 0;
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("fraction") << "4.5" << 0;
        QTest::newRow("blanks only") << "   " << 0;
        // Both the $ and the 0x prefixes are read as hexadecimal: $1F is 1*16+15 = 31.
        QTest::newRow("hexadecimal $") << "$1F" << 31;
        QTest::newRow("hexadecimal 0x") << "0x10" << 16;
        QTest::newRow("word") << "abc" << 0;
    }
    void sint()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(SInt(text), value);
    }

    void maxNumber_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("highest");
        QTest::newRow("no rows") << QStringList{} << 0;
        // The highest value wins, not the row that was inserted last.
        QTest::newRow("3 and 41") << QStringList{"(41, '20260301', 'a', 'b')", "(3, '20260302', 'c', 'd')"} << 41;
        QTest::newRow("one row") << QStringList{"(1, '20260301', 'a', 'b')"} << 1;
        // Read through its text: a highest value beyond 32 bits counts as none.
        QTest::newRow("beyond 32 bits") << QStringList{"(3000000000, '20260301', 'a', 'b')"} << 0;
    }
    void maxNumber()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, highest);
        FormFixture f;
        QVERIFY(MakeDiary(f.dbPath(), rows));
        TForm1* form = f.start();
        QVERIFY(form);
        QCOMPARE(form->GetMaxN_DBT1(), highest);
    }

    void lookup_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        const QDateTime march18 = At(2026, 3, 18, QTime(10, 30));
        // When nothing is found, the out-values are reset to 0 and empty strings.
        QTest::newRow("empty table") << QStringList{} << march18 << false << 0 << QString() << QString();
        QTest::newRow("other date only") << QStringList{"(1, '20260317', 't', 'b')"} << march18 << false << 0
                                         << QString() << QString();
        QTest::newRow("found") << QStringList{"(1, '20260317', 'x', 'y')", "(9, '20260318', '題名', '本文')"}
                               << march18 << true << 9 << "題名" << "本文";
        // A NULL title arrives as an empty QString, while the body is still read.
        QTest::newRow("NULL title") << QStringList{"(7, '20260318', NULL, 'body')"} << march18 << true << 7
                                    << QString() << "body";
        // The text is passed on unchanged: no trimming, and CR LF is kept in the out-value.
        QTest::newRow("blanks and line breaks kept")
            << QStringList{"(2, '20260318', '  t  ', ' a\nb\r\nc ')"} << march18 << true << 2 << "  t  "
            << " a\nb\r\nc ";
        // Of two rows with one date the first inserted is returned, number 5, although 2 is lower,
        // so the order is not by N.
        QTest::newRow("two rows of one date: the first")
            << QStringList{"(5, '20260318', 'first', '1')", "(2, '20260318', 'second', '2')"} << march18 << true << 5
            << "first" << "1";
        // Padded month and day: "2026015" or "202615" must not be taken for the 5th of January.
        const QStringList january{"(1, '202615', 'no', 'no')", "(2, '2026015', 'no', 'no')",
                                  "(3, '20260105', 'yes', 'b')"};
        // With 23:59:59 and with 0:00 alike the key is "20260105", so only row 3 matches.
        QTest::newRow("5 January at 23:59") << january << At(2026, 1, 5, QTime(23, 59, 59)) << true << 3 << "yes"
                                            << "b";
        QTest::newRow("5 January at 0:00") << january << At(2026, 1, 5) << true << 3 << "yes" << "b";
    }
    void lookup()
    {
        QFETCH(QStringList, rows);
        QFETCH(QDateTime, date);
        QFETCH(bool, found);
        QFETCH(int, number);
        QFETCH(QString, title);
        QFETCH(QString, body);
        FormFixture f;
        QVERIFY(MakeDiary(f.dbPath(), rows));
        TForm1* form = f.start();
        QVERIFY(form);
        // The out-values are set on every call, whatever they held.
        int32_t n = 99;
        QString t = QStringLiteral("old title"), b = QStringLiteral("old body");
        QCOMPARE(form->GetData_DBT1(Moment(date), n, t, b), found);
        QCOMPARE(n, number);
        QCOMPARE(t, title);
        QCOMPARE(b, body);
    }

    // Without the table every query counts as one without rows, silently.
    void missingTable()
    {
        FormFixture f;
        // The start-up lists the current month, and this row puts one line into the list before
        // the table is dropped.
        QVERIFY(MakeDiary(f.dbPath(), {"(4, '20260318', 't', 'b')"}));
        TForm1* form = f.start();
        QVERIFY(form);
        QCOMPARE(form->ListBox1->count(), 1);
        QVERIFY(TestDb(f.dbPath()).exec(QStringLiteral("DROP TABLE diary")));
        form->Label1->setText(QStringLiteral("before"));

        // After the table is gone, each query below must answer as if it had found no rows.
        QCOMPARE(form->GetMaxN_DBT1(), 0);
        int32_t n = 99;
        QString t = QStringLiteral("old"), b = QStringLiteral("old");
        QVERIFY(!form->GetData_DBT1(Day(2026, 3, 18), n, t, b));
        QCOMPARE(n, 0);
        QCOMPARE(t, QString());
        QCOMPARE(b, QString());
        form->GetList1(Day(2026, 3, 18));
        QCOMPARE(form->ListBox1->count(), 0);
        // Label1 keeps the marker, so none of these failures writes a status.
        QCOMPARE(form->Label1->text(), QStringLiteral("before"));
    }

    void monthList_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QDateTime>("month");
        QTest::addColumn<QStringList>("lines");
        const QDateTime march = At(2026, 3, 18);
        QTest::newRow("no entries") << QStringList{} << march << QStringList{};
        // Lines are sorted by date whatever the insertion order, each written as the date text
        // from its fifth character on, a colon, and the title.
        QTest::newRow("by day") << QStringList{"(1, '20260320', 'later', 'b')", "(2, '20260303', 'earlier', 'b')"}
                                << march << QStringList{"0303:earlier", "0320:later"};
        QTest::newRow("other months and years left out")
            << QStringList{"(1, '20250318', 'y', 'b')", "(2, '20260218', 'm', 'b')", "(3, '20260418', 'n', 'b')",
                           "(4, '20260301', 'k', 'b')"}
            << march << QStringList{"0301:k"};
        QTest::newRow("NULL title") << QStringList{"(1, '20260305', NULL, 'b')"} << march << QStringList{"0305:"};
        QTest::newRow("colon in the title") << QStringList{"(1, '20260305', 'a: b', 'b')"} << march
                                            << QStringList{"0305:a: b"};
        // "20260305xyz" still falls in March 2026, and its line carries the whole rest of the
        // text, "0305xyz".
        QTest::newRow("date longer than eight characters")
            << QStringList{"(1, '20260305xyz', 't', 'b')"} << march << QStringList{"0305xyz:t"};
        // A month below 10 is padded: without it "20261" would take in October and November.
        QTest::newRow("January") << QStringList{"(1, '20261005', 'o', 'b')", "(2, '20260105', 'j', 'b')",
                                                "(3, '20261105', 'n', 'b')"}
                                 << At(2026, 1, 31, QTime(23, 59)) << QStringList{"0105:j"};
    }
    void monthList()
    {
        QFETCH(QStringList, rows);
        QFETCH(QDateTime, month);
        QFETCH(QStringList, lines);
        FormFixture f;
        QVERIFY(MakeDiary(f.dbPath(), rows));
        // Starts in July 2025, so the list only holds March after GetList1 has rebuilt it.
        TForm1* form = f.start(Day(2025, 7, 7));
        QVERIFY(form);
        form->GetList1(Moment(month));
        QCOMPARE(Lines(form->ListBox1), lines);
        // After a rebuild no line is current.
        QCOMPARE(form->ListBox1->currentRow(), -1);
    }

    // Their order among themselves is the database's; both are listed.
    void twoRowsOfOneDate()
    {
        FormFixture f;
        QVERIFY(MakeDiary(f.dbPath(), {"(1, '20260305', 'a', 'b')", "(2, '20260305', 'b', 'b')"}));
        TForm1* form = f.start();
        QVERIFY(form);
        QStringList lines = Lines(form->ListBox1);
        // Sorted here because the order of two rows of one date is left to the database.
        lines.sort();
        QCOMPARE(lines, (QStringList{"0305:a", "0305:b"}));
    }

    // The list is rebuilt with no line selected, and nothing of it runs the click
    // handler or touches the fields, the calendars or the current date.
    void monthListLeavesTheRestAlone()
    {
        FormFixture f;
        QVERIFY(MakeDiary(f.dbPath(), {"(1, '20260303', 'a', 'x')", "(2, '20260318', 'b', 'y')"}));
        TForm1* form = f.start(Day(2026, 3, 18, QTime(9, 0)));
        QVERIFY(form);
        // These spies count any click handling and any calendar change during the rebuild.
        QSignalSpy clicks(form->ListBox1, &TListBox::clickedAnywhere);
        QSignalSpy calendarMoves(form->Calendar3, &TCalendar::changed);
        // Selecting a line first shows that the rebuild clears the selection.
        form->ListBox1->setCurrentRow(0);
        QVERIFY(form->ListBox1->item(0)->isSelected());
        form->Edit1->setText(QStringLiteral("typed"));
        form->Label1->setText(QStringLiteral("before"));

        form->GetList1(Day(2026, 3, 1));
        QCOMPARE(Lines(form->ListBox1), (QStringList{"0303:a", "0318:b"}));
        QCOMPARE(form->ListBox1->currentRow(), -1);
        QVERIFY(form->ListBox1->selectedItems().isEmpty());
        QCOMPARE(form->Edit1->text(), QStringLiteral("typed"));
        // The body still holds "y", the entry of the 18th that the start-up loaded.
        QCOMPARE(form->Memo1->Text(), QStringLiteral("y"));
        QCOMPARE(form->Label1->text(), QStringLiteral("before"));
        QCOMPARE(form->Calendar3->Date().date, QDate(2026, 3, 18));
        // The probe reads the form's stored current date, which must keep both its day and its
        // time.
        QCOMPARE(TForm1Probe::NowDay(form), Day(2026, 3, 18, QTime(9, 0)));
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(calendarMoves.count(), 0);
    }

    void startUpShowsTheCurrentMonthAndDay()
    {
        FormFixture f;
        QVERIFY(MakeDiary(f.dbPath(), {"(1, '20260220', 'before', 'x')", "(2, '20260318', '今日', '一行目\n二行目')",
                                       "(3, '20260302', 'earlier', 'y')"}));
        // A start at 22:00 still finds the entry of the 18th, as the day lookup ignores the time.
        TForm1* form = f.start(Day(2026, 3, 18, QTime(22, 0)));
        QVERIFY(form);
        // The February row is left out, and the March lines are sorted by day.
        QCOMPARE(Lines(form->ListBox1), (QStringList{"0302:earlier", "0318:今日"}));
        QCOMPARE(form->ListBox1->currentRow(), -1);
        QCOMPARE(form->Edit1->text(), QStringLiteral("今日"));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("一行目\n二行目"));
        QCOMPARE(form->Label1->text(), QString());
    }

    void entryFields_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << "body" << "body" << 1;
        QTest::newRow("LF") << "one\ntwo\nthree" << "one\ntwo\nthree" << 3;
        // In the memo CR LF becomes a single line break, so the body has two lines, not three.
        QTest::newRow("CR LF") << "one\r\ntwo" << "one\ntwo" << 2;
        QTest::newRow("blank lines and blanks") << " a \n\nb" << " a \n\nb" << 3;
    }
    void entryFields()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QFETCH(int, lines);
        FormFixture f;
        // The blanks around the title are kept in Edit1, and the stored body goes in unchanged.
        QVERIFY(MakeDiary(f.dbPath(), {QStringLiteral("(1, '20260310', ' title ', '%1')").arg(stored)}));
        TForm1* form = f.start();
        QVERIFY(form);
        form->GetData1(Day(2026, 3, 10, QTime(23, 59)));
        QCOMPARE(form->Edit1->text(), QStringLiteral(" title "));
        QCOMPARE(form->Memo1->Text(), text);
        // blockCount counts the memo's lines, empty ones included: " a \n\nb" has 3.
        QCOMPARE(form->Memo1->document()->blockCount(), lines);
    }

    // The fields are emptied and their selections dropped; the list, the calendars,
    // the current date and the status text stay as they were, and no handler runs.
    void entryFieldsLeaveTheRestAlone_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("entry") << At(2026, 3, 3) << "a" << "x\ny";
        // A date without an entry empties both fields rather than leaving the unsaved text.
        QTest::newRow("no entry") << At(2026, 3, 4) << QString() << QString();
        // A date in another month behaves like any date without an entry and does not move the
        // list.
        QTest::newRow("no entry, other month") << At(2026, 5, 18) << QString() << QString();
    }
    void entryFieldsLeaveTheRestAlone()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, title);
        QFETCH(QString, body);
        FormFixture f;
        QVERIFY(MakeDiary(f.dbPath(), {"(1, '20260303', 'a', 'x\ny')", "(2, '20260318', 'b', 'today')"}));
        TForm1* form = f.start(Day(2026, 3, 18, QTime(9, 0)));
        QVERIFY(form);
        QSignalSpy clicks(form->ListBox1, &TListBox::clickedAnywhere);
        QSignalSpy calendarMoves(form->Calendar3, &TCalendar::changed);
        // Unsaved text, a text selection and a selected line are set up so the call can be seen to
        // overwrite the first two and keep the third.
        form->ListBox1->setCurrentRow(1);
        form->Edit1->setText(QStringLiteral("unsaved title"));
        form->Edit1->setSelection(2, 5);
        form->Memo1->SetText(QStringLiteral("unsaved\nbody"));
        form->Memo1->selectAll();
        form->Label1->setText(QStringLiteral("before"));
        // Both calendars are read before the call, whatever the start-up set them to, and must be
        // the same afterwards.
        const QDate left = form->Calendar1->Date().date;
        const QDate right = form->Calendar2->Date().date;

        form->GetData1(Moment(date));
        QCOMPARE(form->Edit1->text(), title);
        QCOMPARE(form->Memo1->Text(), body);
        QVERIFY(!form->Edit1->hasSelectedText());
        QVERIFY(!form->Memo1->textCursor().hasSelection());
        QCOMPARE(Lines(form->ListBox1), (QStringList{"0303:a", "0318:b"}));
        QCOMPARE(form->ListBox1->currentRow(), 1);
        QVERIFY(form->ListBox1->item(1)->isSelected());
        QCOMPARE(form->Calendar1->Date().date, left);
        QCOMPARE(form->Calendar2->Date().date, right);
        // Calendar3 stays on the start-up date, not on the date that was looked up.
        QCOMPARE(form->Calendar3->Date().date, QDate(2026, 3, 18));
        QCOMPARE(TForm1Probe::NowDay(form), Day(2026, 3, 18, QTime(9, 0)));
        QCOMPARE(form->Label1->text(), QStringLiteral("before"));
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(calendarMoves.count(), 0);
    }
};

QTEST_MAIN(TestEntries)
#include "tst_entries.moc"
