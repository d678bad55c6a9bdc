// How the window follows the calendars and a click in the month list: the current
// date, the three calendars, the list and the fields, driven by mouse and keys.
#include "formfixture.h"

#include "calendar.h"
#include "controls.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

struct Row {
    QString hiduke;
    QString title;
    QString body;
};

QString Stamp(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// Every month from 2025 to 2028 has entries on the 6th and the 18th, and no other day.
bool Seeded(const QDate& d)
{
    return d.year() >= 2025 && d.year() <= 2028 && (d.day() == 6 || d.day() == 18);
}
QString TitleOf(const QDate& d)
{
    return QStringLiteral("題") + Stamp(d);
}
QString BodyOf(const QDate& d)
{
    return QStringLiteral("本文 ") + Stamp(d) + QStringLiteral("\n二行目");
}

QList<Row> Diary()
{
    QList<Row> rows;
    for (int y = 2025; y <= 2028; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int day : {18, 6}) { // stored out of date order on purpose
                const QDate d(y, m, day);
                rows.append({Stamp(d), TitleOf(d), BodyOf(d)});
            }
    return rows;
}

// The list as it should read for the month of `d`.
QStringList LinesOf(const QDate& d)
{
    QStringList lines;
    for (int day : {6, 18}) {
        const QDate e(d.year(), d.month(), day);
        if (Seeded(e))
            lines << Stamp(e).mid(4) + u':' + TitleOf(e);
    }
    return lines;
}

void Put(const QString& path, const QList<Row>& rows)
{
    QStringList statements{DiaryTable};
    int n = 0;
    for (const Row& r : rows)
        statements << QStringLiteral("INSERT INTO diary VALUES (%1, '%2', '%3', '%4');")
                          .arg(++n)
                          .arg(r.hiduke, r.title, r.body);
    if (!TestDb(path).execAll(statements))
        qFatal("cannot make the diary in %s", qPrintable(path));
}

// Title and body stored for the day, as "title|body"; empty when it has no entry.
QString Stored(const QString& path, const QDate& d)
{
    TestDb db(path);
    const QStringList rows =
        db.rows(QStringLiteral("SELECT DAIMEI, NAIYOU FROM diary WHERE HIDUKE='%1';").arg(Stamp(d)), QStringLiteral("|"));
    if (!db.lastError().isEmpty())
        qFatal("cannot read %s: %s", qPrintable(path), qPrintable(db.lastError()));
    return rows.join(u'\n');
}

TDateTime Midnight(const QDate& d)
{
    return {d, QTime(0, 0)};
}

QStringList Items(const TListBox* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

QWidget* Grid(TCalendar* cal)
{
    return cal->findChild<QWidget*>(QStringLiteral("dayGrid"));
}

void ClickDay(TCalendar* cal, const QDate& date)
{
    const QRect cell = cal->CellRect(date);
    QVERIFY2(!cell.isEmpty(), qPrintable(date.toString(Qt::ISODate) + " is not in the grid"));
    QTest::mouseClick(Grid(cal), Qt::LeftButton, {}, cell.center());
}

void ClickLine(TListBox* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

int LineStarting(const TListBox* list, const QString& prefix)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(prefix))
            return i;
    return -1;
}

// One user step: "<calendar>:<prevMonth|nextMonth|today>", "<calendar>:pick:<ISO date>",
// "<calendar>:month:<1..12>" (from the month list), "<calendar>:year:<year>" (typed in
// the year box) or "centre:key:Right", with calendar one of left, centre, right.
void Do(TForm1* form, const QString& step)
{
    const QStringList parts = step.split(u':');
    TCalendar* cal = parts[0] == u"left" ? form->Calendar1 : parts[0] == u"right" ? form->Calendar2 : form->Calendar3;
    if (parts[1] == u"pick") {
        ClickDay(cal, QDate::fromString(parts[2], Qt::ISODate));
    } else if (parts[1] == u"month") {
        QTest::mouseClick(cal->findChild<QToolButton*>(QStringLiteral("monthButton")), Qt::LeftButton);
        auto* list = cal->findChild<QMenu*>(QStringLiteral("monthList"));
        QVERIFY(list && QTest::qWaitForWindowExposed(list));
        QAction* action = list->actions().at(parts[2].toInt() - 1);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(action).center());
    } else if (parts[1] == u"year") {
        QTest::mouseClick(cal->findChild<QToolButton*>(QStringLiteral("yearButton")), Qt::LeftButton);
        auto* box = cal->findChild<QSpinBox*>(QStringLiteral("yearBox"));
        QVERIFY(box && box->hasFocus());
        QTest::keyClicks(box, parts[2]);
        QTest::keyClick(box, Qt::Key_Return);
    } else if (parts[1] == u"key") {
        QVERIFY(parts[2] == u"Right");
        QTest::keyClick(Grid(cal), Qt::Key_Right);
    } else {
        auto* button = cal->findChild<QToolButton*>(parts[1]);
        QVERIFY2(button, qPrintable(step));
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

void Type(TForm1* form, const QString& title, const QString& body)
{
    form->Edit1->setText(title);
    form->Memo1->SetText(body);
}

// The fields show the day's entry, or nothing when it has none.
void ExpectFieldsOf(TForm1* form, const QDate& d)
{
    QCOMPARE(form->Edit1->text(), Seeded(d) ? TitleOf(d) : QString());
    QCOMPARE(form->Memo1->Text(), Seeded(d) ? BodyOf(d) : QString());
}

// The current date is the centre calendar's, the side calendars are on the dates given,
// the list holds the centre's month with no line selected and the fields its entry.
void ExpectCentreAt(TForm1* form, const QDate& centre, const QDate& left, const QDate& right)
{
    QCOMPARE(TForm1Probe::NowDay(form), Midnight(centre));
    QCOMPARE(form->Calendar3->Date(), Midnight(centre));
    QCOMPARE(form->Calendar1->Date(), Midnight(left));
    QCOMPARE(form->Calendar2->Date(), Midnight(right));
    QCOMPARE(Items(form->ListBox1), LinesOf(centre));
    QCOMPARE(form->ListBox1->currentRow(), -1);
    QVERIFY(form->ListBox1->selectedItems().isEmpty());
    ExpectFieldsOf(form, centre);
}

const QDate Today(2026, 3, 18);
const TDateTime StartMoment{Today, QTime(10, 30)};

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

    // A shown window over the seeded diary at the moment given.
    TForm1* Start(FormFixture& f, const TDateTime& now = StartMoment, const QList<Row>& rows = Diary())
    {
        Put(f.dbPath(), rows);
        TForm1* form = f.start(now);
        if (form && !QTest::qWaitForWindowExposed(form))
            return nullptr;
        return form;
    }

private slots:
    void initTestCase() { MakeApplication(); }

    // The window opens on today's entry and month, quietly: nothing has touched the
    // status text, and the current date still carries the time of day it started at.
    void startUpShowsToday()
    {
        FormFixture f;
        TForm1* form = Start(f);
        QVERIFY(form);
        QCOMPARE(form->Label1->text(), QString());
        QCOMPARE(TForm1Probe::NowDay(form), StartMoment);
        QCOMPARE(Items(form->ListBox1), LinesOf(Today));
        QCOMPARE(form->ListBox1->currentRow(), -1);
        ExpectFieldsOf(form, Today);
    }

    void centreCalendarMoves_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QDate>("centre");
        QTest::addColumn<QDate>("left");
        QTest::addColumn<QDate>("right");
        const QStringList twelveMonthsOn(12, QStringLiteral("centre:nextMonth"));

        QTest::newRow("today button back to 31 March")
            << QDate(2026, 3, 31) << QStringList{"centre:nextMonth", "centre:today"} << QDate(2026, 3, 31)
            << QDate(2026, 2, 28) << QDate(2026, 4, 30);
        QTest::newRow("greyed 31 March picked from April")
            << QDate(2026, 4, 10) << QStringList{"centre:pick:2026-03-31"} << QDate(2026, 3, 31)
            << QDate(2026, 2, 28) << QDate(2026, 4, 30);
        QTest::newRow("greyed 31 March picked from April, leap year")
            << QDate(2028, 4, 10) << QStringList{"centre:pick:2028-03-31"} << QDate(2028, 3, 31)
            << QDate(2028, 2, 29) << QDate(2028, 4, 30);
        QTest::newRow("next month from 31 January")
            << QDate(2026, 1, 31) << QStringList{"centre:nextMonth"} << QDate(2026, 2, 28) << QDate(2026, 1, 28)
            << QDate(2026, 3, 28);
        QTest::newRow("next month from 31 January, leap year")
            << QDate(2028, 1, 31) << QStringList{"centre:nextMonth"} << QDate(2028, 2, 29) << QDate(2028, 1, 29)
            << QDate(2028, 3, 29);
        QTest::newRow("December to January")
            << QDate(2026, 12, 18) << QStringList{"centre:nextMonth"} << QDate(2027, 1, 18) << QDate(2026, 12, 18)
            << QDate(2027, 2, 18);
        QTest::newRow("January back to December")
            << QDate(2027, 1, 15) << QStringList{"centre:prevMonth"} << QDate(2026, 12, 15) << QDate(2026, 11, 15)
            << QDate(2027, 1, 15);
        QTest::newRow("greyed day of the month after picked")
            << Today << QStringList{"centre:pick:2026-04-02"} << QDate(2026, 4, 2) << QDate(2026, 3, 2)
            << QDate(2026, 5, 2);
        QTest::newRow("keyboard move into the month after")
            << QDate(2026, 3, 31) << QStringList{"centre:key:Right"} << QDate(2026, 4, 1) << QDate(2026, 3, 1)
            << QDate(2026, 5, 1);
        // Twelve months on the side calendars sit around March 2027; today is March
        // again, so they are left there.
        QTest::newRow("today button from the same month a year on")
            << Today << twelveMonthsOn + QStringList{"centre:today"} << Today << QDate(2027, 2, 18)
            << QDate(2027, 4, 18);
        QTest::newRow("day picked in the month, side calendars browsed away")
            << Today << QStringList{"left:nextMonth", "left:nextMonth", "right:prevMonth", "centre:pick:2026-03-06"}
            << QDate(2026, 3, 6) << QDate(2026, 4, 18) << QDate(2026, 3, 18);
        QTest::newRow("selected day picked again")
            << Today << QStringList{"centre:pick:2026-03-18"} << Today << QDate(2026, 2, 18) << QDate(2026, 4, 18);
        // A month or a year chosen in the bar.
        QTest::newRow("February from 31 March")
            << QDate(2026, 3, 31) << QStringList{"centre:month:2"} << QDate(2026, 2, 28) << QDate(2026, 1, 28)
            << QDate(2026, 3, 28);
        QTest::newRow("February from 31 March, leap year")
            << QDate(2028, 3, 31) << QStringList{"centre:month:2"} << QDate(2028, 2, 29) << QDate(2028, 1, 29)
            << QDate(2028, 3, 29);
        // The same month number in another year: the side calendars stay.
        QTest::newRow("31 March of a leap year")
            << QDate(2026, 3, 31) << QStringList{"centre:year:2028"} << QDate(2028, 3, 31) << QDate(2026, 2, 28)
            << QDate(2026, 4, 30);
        QTest::newRow("29 February to a common year")
            << QDate(2028, 2, 29) << QStringList{"centre:year:2027"} << QDate(2027, 2, 28) << QDate(2028, 1, 29)
            << QDate(2028, 3, 29);
        QTest::newRow("a year, then a month")
            << Today << QStringList{"centre:year:2027", "centre:month:7"} << QDate(2027, 7, 18) << QDate(2027, 6, 18)
            << QDate(2027, 8, 18);
    }
    // After every move of the centre calendar the current date is its day, the list
    // holds that month with no line selected and the fields hold that day's entry.
    // Each month or year chosen in the bar runs the change handler once, at once, and
    // no date-selected handler: the window follows every choice.
    void centreCalendarMoves()
    {
        QFETCH(QDate, today);
        QFETCH(QStringList, steps);
        QFETCH(QDate, centre);
        QFETCH(QDate, left);
        QFETCH(QDate, right);
        FormFixture f;
        TForm1* form = Start(f, {today, QTime(10, 30)});
        QVERIFY(form);
        form->ListBox1->setCurrentRow(0);
        Type(form, QStringLiteral("未保存"), QStringLiteral("未保存の本文"));
        QSignalSpy changed(form->Calendar3, &TCalendar::changed);
        QSignalSpy selected(form->Calendar3, &TCalendar::dateSelected);

        for (const QString& step : steps) {
            const bool choice = step.contains(QLatin1String(":month:")) || step.contains(QLatin1String(":year:"));
            const qsizetype changedBefore = changed.count();
            const qsizetype selectedBefore = selected.count();
            Do(form, step);
            if (QTest::currentTestFailed())
                return;
            if (choice) {
                QCOMPARE(changed.count(), changedBefore + 1);
                QCOMPARE(selected.count(), selectedBefore);
            }
        }

        ExpectCentreAt(form, centre, left, right);
    }

    void sideCalendarChoices_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("left, a month") << "left:month:7" << QDate(2026, 7, 18);
        QTest::newRow("left, a year") << "left:year:2020" << QDate(2020, 2, 18);
        QTest::newRow("right, a month") << "right:month:1" << QDate(2026, 1, 18);
        QTest::newRow("right, a year") << "right:year:2030" << QDate(2030, 4, 18);
    }
    // A choice in a side calendar's bar moves that calendar and runs nothing: not even
    // the fields are reloaded, so what was typed stays.
    void sideCalendarChoices()
    {
        QFETCH(QString, step);
        QFETCH(QDate, shown);
        FormFixture f;
        TForm1* form = Start(f);
        QVERIFY(form);
        form->ListBox1->setCurrentRow(1);
        Type(form, QStringLiteral("未保存"), QStringLiteral("未保存の本文"));
        const bool isLeft = step.startsWith(u"left");

        Do(form, step);

        QCOMPARE((isLeft ? form->Calendar1 : form->Calendar2)->Date(), Midnight(shown));
        QCOMPARE((isLeft ? form->Calendar2 : form->Calendar1)->Date(),
                 Midnight(isLeft ? QDate(2026, 4, 18) : QDate(2026, 2, 18)));
        QCOMPARE(form->Calendar3->Date(), Midnight(Today));
        QCOMPARE(TForm1Probe::NowDay(form), StartMoment);
        QCOMPARE(Items(form->ListBox1), LinesOf(Today));
        QCOMPARE(form->ListBox1->currentRow(), 1);
        QCOMPARE(form->Edit1->text(), QStringLiteral("未保存"));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("未保存の本文"));
        QCOMPARE(form->Label1->text(), QString());
    }

    void sideCalendarPicks_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("left, a day")
            << QStringList{"centre:pick:2026-03-06"} << "left:pick:2026-02-06" << QDate(2026, 2, 6);
        QTest::newRow("left, a day without entry") << QStringList{} << "left:pick:2026-02-10" << QDate(2026, 2, 10);
        QTest::newRow("right, greyed day of the month after")
            << QStringList{} << "right:pick:2026-05-06" << QDate(2026, 5, 6);
        QTest::newRow("left, today button")
            << QStringList{"centre:pick:2026-03-06", "left:prevMonth"} << "left:today" << Today;
        QTest::newRow("right, today button after browsing")
            << QStringList{"left:pick:2026-02-06", "right:nextMonth", "right:nextMonth"} << "right:today" << Today;
    }
    // A side calendar only shows a day's entry: the current date, and so where the
    // register button stores, the centre calendar, the other side and the list stay.
    void sideCalendarPicks()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, action);
        QFETCH(QDate, shown);
        FormFixture f;
        TForm1* form = Start(f);
        QVERIFY(form);
        for (const QString& step : before) {
            Do(form, step);
            if (QTest::currentTestFailed())
                return;
        }
        form->ListBox1->setCurrentRow(1);
        const bool isLeft = action.startsWith(u"left");
        TCalendar* other = isLeft ? form->Calendar2 : form->Calendar1;
        const TDateTime nowDay = TForm1Probe::NowDay(form);
        const TDateTime centre = form->Calendar3->Date();
        const TDateTime otherDate = other->Date();
        const QStringList lines = Items(form->ListBox1);

        Do(form, action);

        QCOMPARE((isLeft ? form->Calendar1 : form->Calendar2)->Date(), Midnight(shown));
        ExpectFieldsOf(form, shown);
        QCOMPARE(TForm1Probe::NowDay(form), nowDay);
        QCOMPARE(form->Calendar3->Date(), centre);
        QCOMPARE(other->Date(), otherDate);
        QCOMPARE(Items(form->ListBox1), lines);
        QCOMPARE(form->ListBox1->currentRow(), 1);

        const QString shownBefore = Stored(f.dbPath(), shown);
        Type(form, QStringLiteral("新しい題"), QStringLiteral("新しい本文"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(Stored(f.dbPath(), nowDay.date), QStringLiteral("新しい題|新しい本文"));
        if (shown != nowDay.date)
            QCOMPARE(Stored(f.dbPath(), shown), shownBefore);
    }

    // The line of the 6th makes the 6th the current date without touching the list
    // or the side calendars; the register button then stores under the 6th.
    void listClickPicksTheLinesDay()
    {
        FormFixture f;
        TForm1* form = Start(f);
        QVERIFY(form);
        const QDate sixth(2026, 3, 6);
        const QStringList lines = Items(form->ListBox1);
        const int row = LineStarting(form->ListBox1, QStringLiteral("0306:"));
        QVERIFY(row >= 0);

        ClickLine(form->ListBox1, row);

        QCOMPARE(TForm1Probe::NowDay(form), Midnight(sixth));
        QCOMPARE(form->Calendar3->Date(), Midnight(sixth));
        ExpectFieldsOf(form, sixth);
        QCOMPARE(Items(form->ListBox1), lines);
        QCOMPARE(form->ListBox1->currentRow(), row);
        QVERIFY(form->ListBox1->item(row)->isSelected());
        QCOMPARE(form->Calendar1->Date(), Midnight(QDate(2026, 2, 18)));
        QCOMPARE(form->Calendar2->Date(), Midnight(QDate(2026, 4, 18)));

        Type(form, QStringLiteral("六日の題"), QStringLiteral("六日の本文"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(Stored(f.dbPath(), sixth), QStringLiteral("六日の題|六日の本文"));
        QCOMPARE(Stored(f.dbPath(), Today), TitleOf(Today) + u'|' + BodyOf(Today));
    }

    // A click on the current date's line brings its stored entry back over what was typed.
    void listClickOnTheCurrentDayReplacesTypedText()
    {
        FormFixture f;
        TForm1* form = Start(f);
        QVERIFY(form);
        Type(form, QStringLiteral("未保存"), QStringLiteral("未保存の本文"));
        ClickLine(form->ListBox1, LineStarting(form->ListBox1, QStringLiteral("0318:")));
        ExpectFieldsOf(form, Today);
        QCOMPARE(TForm1Probe::NowDay(form), Midnight(Today));
    }

    void listClicksWithoutALine_data()
    {
        QTest::addColumn<bool>("emptyMonth");
        QTest::newRow("empty list") << true;
        QTest::newRow("below the lines, none selected") << false;
    }
    // Also the arrow keys move the selection without showing anything.
    void listClicksWithoutALine()
    {
        QFETCH(bool, emptyMonth);
        FormFixture f;
        // 2030 holds no entries.
        TForm1* form = Start(f, emptyMonth ? TDateTime{QDate(2030, 3, 18), QTime(10, 30)} : StartMoment);
        QVERIFY(form);
        TListBox* list = form->ListBox1;
        QCOMPARE(list->count(), emptyMonth ? 0 : 2);
        Type(form, QStringLiteral("未保存"), QStringLiteral("未保存の本文"));
        const TDateTime nowDay = TForm1Probe::NowDay(form);
        const TDateTime centre = form->Calendar3->Date();
        const QPoint below = emptyMonth ? list->viewport()->rect().center()
                                        : list->visualItemRect(list->item(list->count() - 1)).bottomLeft()
                + QPoint(5, 20);
        QVERIFY(list->viewport()->rect().contains(below));

        const QStringList boxes = CloseBoxes([&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below); });
        QCOMPARE(boxes, QStringList());
        QCOMPARE(TForm1Probe::NowDay(form), nowDay);
        QCOMPARE(form->Calendar3->Date(), centre);
        QCOMPARE(form->Edit1->text(), QStringLiteral("未保存"));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("未保存の本文"));
        QCOMPARE(list->currentRow(), -1);
        if (emptyMonth)
            return;

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 1);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(TForm1Probe::NowDay(form), nowDay);
        QCOMPARE(form->Calendar3->Date(), centre);
        QCOMPARE(form->Edit1->text(), QStringLiteral("未保存"));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("未保存の本文"));
    }

    // A click beside the lines acts on the line that is selected: the selection stays
    // and that line's entry replaces what was typed.
    void listClickBesideTheSelectedLine()
    {
        FormFixture f;
        TForm1* form = Start(f);
        QVERIFY(form);
        TListBox* list = form->ListBox1;
        const int row = LineStarting(list, QStringLiteral("0306:"));
        QVERIFY(row >= 0);
        ClickLine(list, row);
        Type(form, QStringLiteral("未保存"), QStringLiteral("未保存の本文"));
        const QPoint below = list->visualItemRect(list->item(list->count() - 1)).bottomLeft() + QPoint(5, 20);
        QVERIFY(list->viewport()->rect().contains(below));

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);

        QCOMPARE(list->currentRow(), row);
        QVERIFY(list->item(row)->isSelected());
        ExpectFieldsOf(form, QDate(2026, 3, 6));
        QCOMPARE(TForm1Probe::NowDay(form), Midnight(QDate(2026, 3, 6)));
    }

    void listLineWithoutADay_data()
    {
        QTest::addColumn<QString>("hiduke");
        QTest::newRow("letters for the day") << "202604xx";
        QTest::newRow("31 April") << "20260431";
        QTest::newRow("day 0") << "20260400";
        QTest::newRow("month without a day") << "202604";
    }
    // A stored date whose day does not exist in the month is reported in the error box;
    // nothing moves and what was typed stays.
    void listLineWithoutADay()
    {
        QFETCH(QString, hiduke);
        FormFixture f;
        const QDate today(2026, 4, 10);
        QList<Row> rows = Diary();
        rows.append({hiduke, QStringLiteral("壊れた日付"), QStringLiteral("本文")});
        TForm1* form = Start(f, {today, QTime(10, 30)}, rows);
        QVERIFY(form);
        const int row = LineStarting(form->ListBox1, hiduke.mid(4) + u':');
        QVERIFY(row >= 0);
        Type(form, QStringLiteral("未保存"), QStringLiteral("未保存の本文"));

        const QStringList boxes = CloseBoxes([&] { ClickLine(form->ListBox1, row); });

        QCOMPARE(boxes.size(), 1);
        QVERIFY(!boxes[0].isEmpty());
        QCOMPARE(TForm1Probe::NowDay(form), (TDateTime{today, QTime(10, 30)}));
        QCOMPARE(form->Calendar3->Date(), Midnight(today));
        QCOMPARE(form->Edit1->text(), QStringLiteral("未保存"));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("未保存の本文"));

        // The window goes on working: a good line still picks its day.
        ClickLine(form->ListBox1, LineStarting(form->ListBox1, QStringLiteral("0406:")));
        QCOMPARE(TForm1Probe::NowDay(form), Midnight(QDate(2026, 4, 6)));
        ExpectFieldsOf(form, QDate(2026, 4, 6));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
