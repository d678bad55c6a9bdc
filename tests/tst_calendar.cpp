#include "application.h"
#include "calendar.h"
#include "rtl.h"

#include <QAccessible>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

const QDate Today(2026, 5, 17);

// A shown calendar with every emission recorded in order, together with the date
// that a handler reading Date() at that moment would see.
struct Fixture {
    std::unique_ptr<TCalendar> cal = std::make_unique<TCalendar>();
    QStringList log;
    QSignalSpy changedSpy{cal.get(), &TCalendar::changed};
    QSignalSpy selectedSpy{cal.get(), &TCalendar::dateSelected};

    explicit Fixture(const QDate& start)
    {
        cal->SetDate({start, QTime(0, 0)});
        QObject::connect(cal.get(), &TCalendar::changed, cal.get(), [this] { log << "changed " + stamp(); });
        QObject::connect(cal.get(), &TCalendar::dateSelected, cal.get(), [this] { log << "dateSelected " + stamp(); });
        cal->show();
        QVERIFY(QTest::qWaitForWindowExposed(cal.get()));
    }

    QString stamp() const
    {
        const TDateTime d = cal->Date();
        return d.date.toString(Qt::ISODate) + (d.time == QTime(0, 0) ? "" : " " + d.time.toString());
    }
    QWidget* grid() const { return cal->findChild<QWidget*>("dayGrid"); }

    // Whether the page of that date's month is on display: its month and year in the
    // bar, and its 15th in the grid, which no neighbouring month's page shows.
    bool shows(const QDate& date) const
    {
        const QString month = button("monthButton")->text();
        return (month == QLocale().standaloneMonthName(date.month(), QLocale::LongFormat)
                || month == QLocale().standaloneMonthName(date.month(), QLocale::ShortFormat))
               && button("yearButton")->text().startsWith(QString::number(date.year()))
               && !cal->CellRect(QDate(date.year(), date.month(), 15)).isEmpty();
    }

    QToolButton* button(const char* name) const { return cal->findChild<QToolButton*>(name); }

    void press(const char* button)
    {
        auto* b = cal->findChild<QToolButton*>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Opens the month list from the bar and clicks the month in it.
    void chooseMonth(int month)
    {
        press("monthButton");
        auto* list = cal->findChild<QMenu*>("monthList");
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QVERIFY(list->actions().at(cal->Date().date.month() - 1)->isChecked());
        QAction* action = list->actions().at(month - 1);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(action).center());
        QTRY_VERIFY(!list->isVisible());
    }

    // Opens the year box from the bar, types the year over the one shown and leaves
    // the box with the key.
    void typeYear(int year, Qt::Key key)
    {
        press("yearButton");
        auto* box = cal->findChild<QSpinBox*>("yearBox");
        QVERIFY(box && box->isVisible());
        QVERIFY(box->hasFocus());
        QCOMPARE(box->value(), cal->Date().date.year());
        QTest::keyClicks(box, QString::number(year));
        QTest::keyClick(box, key);
        QVERIFY(!box->isVisible());
        QVERIFY(grid()->hasFocus()); // the keyboard is back on the days
    }

    void clickDay(const QDate& date)
    {
        const QRect cell = cal->CellRect(date);
        QVERIFY2(!cell.isEmpty(), qPrintable(date.toString(Qt::ISODate) + " is not in the grid"));
        QTest::mouseClick(grid(), Qt::LeftButton, {}, cell.center());
    }

    // The colour at the cell's corner, where no digit reaches.
    QColor background(const QImage& image, const QDate& date) const
    {
        return image.pixelColor(cal->CellRect(date).topLeft() + QPoint(1, 1));
    }
};

QStringList Moves(const QDate& date, bool selected)
{
    QStringList log{"changed " + date.toString(Qt::ISODate)};
    if (selected)
        log << "dateSelected " + date.toString(Qt::ISODate);
    return log;
}

// Whether any pixel of the area is clearly red, as weekend digits are.
bool HasRed(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 100 && c.blue() < 100)
                return true;
        }
    return false;
}

} // namespace

class TestCalendar : public QObject {
    Q_OBJECT

    const QLocale FStartLocale;

private slots:
    void init()
    {
        SetNowForTesting([] { return TDateTime{Today, QTime(13, 45, 10)}; });
    }
    void cleanup()
    {
        SetNowForTesting({});
        QLocale::setDefault(FStartLocale);
        LoadTranslation(FStartLocale);
    }

    void startsOnToday()
    {
        TCalendar cal;
        QCOMPARE(cal.Date(), (TDateTime{Today, QTime(0, 0)}));
    }

    void setDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("same month") << QDate(2026, 3, 31);
        QTest::newRow("other month") << QDate(2026, 8, 5);
        QTest::newRow("other year, leap day") << QDate(2024, 2, 29);
    }
    void setDate()
    {
        QFETCH(QDate, date);
        Fixture f(QDate(2026, 3, 10));
        f.cal->SetDate({date, QTime(18, 30, 15)});
        QCOMPARE(f.cal->Date(), (TDateTime{date, QTime(0, 0)}));
        QVERIFY(f.shows(date));
        QVERIFY(f.log.isEmpty());
        QCOMPARE(f.changedSpy.count() + f.selectedSpy.count(), 0);

        f.cal->SetDate({QDate(), QTime(0, 0)});
        QCOMPARE(f.cal->Date().date, date);
        QVERIFY(f.log.isEmpty());
    }

    void monthButtons_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("31 January on") << QDate(2026, 1, 31) << QByteArray("nextMonth") << QDate(2026, 2, 28);
        QTest::newRow("31 January on, leap year") << QDate(2024, 1, 31) << QByteArray("nextMonth") << QDate(2024, 2, 29);
        QTest::newRow("31 March back") << QDate(2026, 3, 31) << QByteArray("prevMonth") << QDate(2026, 2, 28);
        QTest::newRow("December on") << QDate(2026, 12, 15) << QByteArray("nextMonth") << QDate(2027, 1, 15);
        QTest::newRow("January back") << QDate(2027, 1, 15) << QByteArray("prevMonth") << QDate(2026, 12, 15);
    }
    void monthButtons()
    {
        QFETCH(QDate, start);
        QFETCH(QByteArray, button);
        QFETCH(QDate, expected);
        Fixture f(start);
        f.press(button.constData());
        QCOMPARE(f.log, Moves(expected, false));
        QVERIFY(f.shows(expected));
        QCOMPARE(f.selectedSpy.count(), 0);
    }

    void todayButton_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::newRow("other year") << QDate(2025, 11, 3);
        QTest::newRow("already today") << Today;
    }
    void todayButton()
    {
        QFETCH(QDate, start);
        Fixture f(start);
        f.press("today");
        QCOMPARE(f.log, Moves(Today, true));
        QVERIFY(f.shows(Today));
    }

    void pickDay_data()
    {
        // March 2026 runs from a Sunday to a Tuesday: the grid shows the last week
        // of February above it and early April below.
        QTest::addColumn<QDate>("picked");
        QTest::newRow("day of the month") << QDate(2026, 3, 21);
        QTest::newRow("greyed day of the next month") << QDate(2026, 4, 2);
        QTest::newRow("greyed day of the previous month") << QDate(2026, 2, 27);
        QTest::newRow("day already selected") << QDate(2026, 3, 10);
    }
    void pickDay()
    {
        QFETCH(QDate, picked);
        Fixture f(QDate(2026, 3, 10));
        f.clickDay(picked);
        QCOMPARE(f.log, Moves(picked, true));
        QVERIFY(f.shows(picked));
        QVERIFY(f.grid()->hasFocus());
    }

    void pickAfterDateSetFromCode()
    {
        Fixture f(QDate(2026, 3, 10));
        f.cal->SetDate({QDate(2026, 7, 4), QTime(0, 0)});
        f.clickDay(QDate(2026, 7, 9));
        QCOMPARE(f.log, Moves(QDate(2026, 7, 9), true));
    }

    void doubleClickPicksOnce()
    {
        Fixture f(QDate(2026, 3, 10));
        // The events a desktop delivers for a double click.
        const QPoint at = f.cal->CellRect(QDate(2026, 3, 12)).center();
        QTest::mouseClick(f.grid(), Qt::LeftButton, {}, at);
        QTest::mousePress(f.grid(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.grid(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(f.grid(), Qt::LeftButton, {}, at);
        QCOMPARE(f.log, Moves(QDate(2026, 3, 12), true));
    }

    void clicksThatPickNothing()
    {
        Fixture f(QDate(2026, 3, 10));
        const QPoint day = f.cal->CellRect(QDate(2026, 3, 12)).center();
        QTest::mouseClick(f.grid(), Qt::RightButton, {}, day);
        QTest::mouseClick(f.grid(), Qt::LeftButton, {}, QPoint(day.x(), 2)); // the day names
        // Pressed on the header, released on a day.
        QTest::mousePress(f.grid(), Qt::LeftButton, {}, QPoint(day.x(), 2));
        QTest::mouseRelease(f.grid(), Qt::LeftButton, {}, day);
        QVERIFY(f.log.isEmpty());
        QCOMPARE(f.cal->Date().date, QDate(2026, 3, 10));
    }

    void keyboard_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("expected");
        const QDate start(2026, 3, 10);
        QTest::newRow("right") << start << int(Qt::Key_Right) << QDate(2026, 3, 11);
        QTest::newRow("left into February") << QDate(2026, 3, 1) << int(Qt::Key_Left) << QDate(2026, 2, 28);
        QTest::newRow("down") << start << int(Qt::Key_Down) << QDate(2026, 3, 17);
        QTest::newRow("up into the year before") << QDate(2026, 1, 5) << int(Qt::Key_Up) << QDate(2025, 12, 29);
        QTest::newRow("home") << start << int(Qt::Key_Home) << QDate(2026, 3, 1);
        QTest::newRow("end, leap February") << QDate(2024, 2, 3) << int(Qt::Key_End) << QDate(2024, 2, 29);
        QTest::newRow("page down into April") << start << int(Qt::Key_PageDown) << QDate(2026, 4, 10);
        QTest::newRow("page up from 31 March") << QDate(2026, 3, 31) << int(Qt::Key_PageUp) << QDate(2026, 2, 28);
    }
    void keyboard()
    {
        QFETCH(QDate, start);
        QFETCH(int, key);
        QFETCH(QDate, expected);
        Fixture f(start);
        QTest::keyClick(f.grid(), Qt::Key(key));
        QCOMPARE(f.log, Moves(expected, false));
        QVERIFY(f.shows(expected));

        // The day reached by keyboard, then picked, is reported as a pick.
        f.log.clear();
        f.clickDay(expected);
        QCOMPARE(f.log, Moves(expected, true));

        f.log.clear();
        QTest::keyClick(f.grid(), Qt::Key_Return);
        QTest::keyClick(f.grid(), Qt::Key_Enter);
        QVERIFY(f.log.isEmpty());
        QCOMPARE(f.cal->Date().date, expected);
    }

    void lastDayHeld()
    {
        // The calendar holds no day past 31 December 9999, as before.
        Fixture f(QDate(9999, 12, 31));
        QTest::keyClick(f.grid(), Qt::Key_Right);
        QTest::keyClick(f.grid(), Qt::Key_PageDown);
        f.clickDay(QDate(10000, 1, 1)); // greyed on the last page, but not a day to pick
        QVERIFY(f.log.isEmpty());
        f.cal->SetDate({QDate(12000, 6, 1), QTime(0, 0)});
        QCOMPARE(f.cal->Date().date, QDate(9999, 12, 31));
    }

    void wheelKeepsTheSelectedMonth()
    {
        Fixture f(QDate(2026, 3, 10));
        QWidget* grid = f.grid();
        const QPoint at = grid->rect().center();
        QWheelEvent wheel(at, grid->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid, &wheel);
        QVERIFY(wheel.isAccepted()); // does not reach what holds the calendar either
        QVERIFY(f.shows(QDate(2026, 3, 1)));
        QVERIFY(f.log.isEmpty());
    }

    void cells()
    {
        // September 2026 begins on a Tuesday: the page runs from 30 August to
        // 10 October, a header row over six weeks, Sundays on the left.
        Fixture f(QDate(2026, 9, 30));
        const QRect area = f.grid()->rect();
        const QRect first = f.cal->CellRect(QDate(2026, 8, 30));
        const QRect last = f.cal->CellRect(QDate(2026, 10, 10));
        QCOMPARE(first.topLeft(), QPoint(0, first.height()));
        QCOMPARE(last.bottomRight(), area.bottomRight());
        QVERIFY(f.cal->CellRect(QDate(2026, 8, 29)).isEmpty());
        QVERIFY(f.cal->CellRect(QDate(2026, 10, 11)).isEmpty());
        QVERIFY(f.cal->CellRect(QDate()).isEmpty());

        // Seven equal columns and seven equal rows over the whole grid, to the pixel
        // left over; each day a column on from the day before.
        QRect previous;
        for (QDate d(2026, 8, 30); d <= QDate(2026, 10, 10); d = d.addDays(1)) {
            const QRect cell = f.cal->CellRect(d);
            QVERIFY(area.contains(cell));
            QVERIFY(qAbs(cell.width() - area.width() / 7) <= 1);
            QVERIFY(qAbs(cell.height() - area.height() / 7) <= 1);
            if (d.dayOfWeek() == Qt::Sunday)
                QCOMPARE(cell.left(), 0);
            else
                QCOMPARE(cell.left(), previous.right() + 1);
            if (d.dayOfWeek() == Qt::Saturday)
                QCOMPARE(cell.right(), area.right());
            previous = cell;
        }
        QVERIFY(first.height() >= f.grid()->fontMetrics().height());
    }

    void look()
    {
        Fixture f(QDate(2026, 9, 30));
        QCOMPARE(f.cal->size(), QSize(182, 164));
        QCOMPARE(f.grid()->focusPolicy(), Qt::StrongFocus);

        // The grid fills the calendar under the bar.
        auto* today = f.cal->findChild<QToolButton*>("today");
        QCOMPARE(f.grid()->geometry(), QRect(0, today->geometry().bottom() + 1, 182, 164 - today->geometry().bottom() - 1));

        // Every month fits in the bar: each button holds its text, side by side.
        for (int month = 1; month <= 12; ++month) {
            f.cal->SetDate({QDate(2026, month, 1), QTime(0, 0)});
            f.cal->layout()->activate();
            QRegion taken;
            for (const char* name : {"prevMonth", "monthButton", "yearButton", "nextMonth", "today"}) {
                QToolButton* b = f.button(name);
                QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()), qPrintable(b->text()));
                QVERIFY(f.cal->rect().contains(b->geometry()));
                QVERIFY2(!taken.intersects(b->geometry()), name);
                taken += b->geometry();
            }
        }
    }

    void monthList_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("31 March to February") << QDate(2026, 3, 31) << 2 << QDate(2026, 2, 28);
        QTest::newRow("31 March to February, leap year") << QDate(2024, 3, 31) << 2 << QDate(2024, 2, 29);
        QTest::newRow("31 January to April") << QDate(2026, 1, 31) << 4 << QDate(2026, 4, 30);
        QTest::newRow("December to January of the same year") << QDate(2026, 12, 15) << 1 << QDate(2026, 1, 15);
        QTest::newRow("the month shown") << QDate(2026, 3, 10) << 3 << QDate(2026, 3, 10);
    }
    // A month chosen from the list moves the date at once, the day kept as far as the
    // month has it, and is reported as a move, not as a pick.
    void monthList()
    {
        QFETCH(QDate, start);
        QFETCH(int, month);
        QFETCH(QDate, expected);
        Fixture f(start);
        f.chooseMonth(month);
        QCOMPARE(f.log, expected == start ? QStringList() : Moves(expected, false));
        QVERIFY(f.shows(expected));
    }

    void yearBox_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("29 February to a common year") << QDate(2024, 2, 29) << 2025 << int(Qt::Key_Return) << QDate(2025, 2, 28);
        QTest::newRow("31 March to a leap year") << QDate(2026, 3, 31) << 2024 << int(Qt::Key_Enter) << QDate(2024, 3, 31);
        QTest::newRow("a century on") << QDate(2026, 12, 15) << 2126 << int(Qt::Key_Return) << QDate(2126, 12, 15);
        QTest::newRow("leaving the box takes the year") << QDate(2026, 3, 10) << 1990 << int(Qt::Key_Tab) << QDate(1990, 3, 10);
        QTest::newRow("escape drops the year") << QDate(2026, 3, 10) << 2030 << int(Qt::Key_Escape) << QDate(2026, 3, 10);
        QTest::newRow("the year shown") << QDate(2026, 3, 10) << 2026 << int(Qt::Key_Return) << QDate(2026, 3, 10);
    }
    void yearBox()
    {
        QFETCH(QDate, start);
        QFETCH(int, year);
        QFETCH(int, key);
        QFETCH(QDate, expected);
        Fixture f(start);
        f.typeYear(year, Qt::Key(key));
        QCOMPARE(f.log, expected == start ? QStringList() : Moves(expected, false));
        QVERIFY(f.shows(expected));

        // Opened again, the box starts from the year now shown.
        f.log.clear();
        f.typeYear(expected.year() + 1, Qt::Key_Return);
        QCOMPARE(f.log, Moves(expected.addYears(1), false));
    }

    // A month button pressed while the year box is open takes the year typed first.
    void monthButtonWhileTypingAYear()
    {
        Fixture f(QDate(2026, 3, 10));
        f.press("yearButton");
        auto* box = f.cal->findChild<QSpinBox*>("yearBox");
        QTest::keyClicks(box, "2030");
        f.press("nextMonth");
        QVERIFY(!box->isVisible());
        QCOMPARE(f.log, Moves(QDate(2030, 3, 10), false) + Moves(QDate(2030, 4, 10), false));
    }

    // A press on the days while the year box is open closes the box, and the page turns
    // to the year typed before the release: the click takes the year and picks no day,
    // since the day now under the pointer is not the one the user saw there.
    void dayClickWhileTypingAYear()
    {
        // 16 March 2028 is a Thursday; on the page of March 2029 its place shows the 15th.
        Fixture f(QDate(2028, 3, 10));
        f.press("yearButton");
        auto* box = f.cal->findChild<QSpinBox*>("yearBox");
        QTest::keyClicks(box, "2029");
        f.clickDay(QDate(2028, 3, 16));
        QVERIFY(!box->isVisible());
        QCOMPARE(f.log, Moves(QDate(2029, 3, 10), false));
        QVERIFY(f.grid()->hasFocus());

        // The next click picks the day under it.
        f.log.clear();
        f.clickDay(QDate(2029, 3, 16));
        QCOMPARE(f.log, Moves(QDate(2029, 3, 16), true));
    }

    void choicesMadeWhenFirstOpened()
    {
        Fixture f(QDate(2026, 3, 10));
        QVERIFY(!f.cal->findChild<QMenu*>());
        QVERIFY(!f.cal->findChild<QSpinBox*>());
        f.chooseMonth(5);
        f.typeYear(2027, Qt::Key_Return);
        QCOMPARE(f.cal->Date().date, QDate(2027, 5, 10));
        QCOMPARE(f.cal->findChildren<QMenu*>().size(), 1);
        QCOMPARE(f.cal->findChildren<QSpinBox*>().size(), 1);
    }

    void barTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("title"); // the month and year buttons, left to right
        QTest::addColumn<QStringList>("names"); // accessible names of <, >, today
        QTest::addColumn<QString>("todayTip");
        QTest::addColumn<QString>("weekday"); // of the header's first column
        const QStringList english{"Previous month", "Next month", "Today"};
        QTest::newRow("Japanese") << "ja_JP" << QStringList{"2026年", "12月"} << QStringList{"前の月", "次の月", "今日"}
                                  << "今日の日付へ" << "日";
        QTest::newRow("English") << "en_US" << QStringList{"December", "2026"} << english << "Go to today" << "S";
        QTest::newRow("C") << "C" << QStringList{"December", "2026"} << english << "Go to today" << "S";
    }
    // The bar speaks the user's language, as the day names do; without a translation
    // (English, C) it keeps its own English texts.
    void barTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, title);
        QFETCH(QStringList, names);
        QFETCH(QString, todayTip);
        QFETCH(QString, weekday);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(LoadTranslation(QLocale()), locale == "ja_JP");
        Fixture f(QDate(2026, 12, 5));
        f.cal->layout()->activate();

        QToolButton* month = f.button("monthButton");
        QToolButton* year = f.button("yearButton");
        const QStringList shown = month->x() < year->x() ? QStringList{month->text(), year->text()}
                                                         : QStringList{year->text(), month->text()};
        QCOMPARE(shown, title);
        QCOMPARE(f.button("today")->text(), names[2]);
        QCOMPARE(f.button("today")->toolTip(), todayTip);
        QStringList read;
        for (const char* name : {"prevMonth", "nextMonth", "today"})
            read << QAccessible::queryAccessibleInterface(f.button(name))->text(QAccessible::Name);
        QCOMPARE(read, names);
        QCOMPARE(QAccessible::queryAccessibleInterface(month)->text(QAccessible::Name), month->text());
        QCOMPARE(QAccessible::queryAccessibleInterface(year)->text(QAccessible::Name), year->text());
        QCOMPARE(QLocale().standaloneDayName(7, QLocale::NarrowFormat), weekday);

        // The month list names the months in the same language.
        f.chooseMonth(1);
        QCOMPARE(f.cal->findChild<QMenu*>("monthList")->actions().at(0)->text(), locale == "ja_JP" ? "1月" : "January");
    }

    // A screen reader reads each day grid as a table of six weeks by seven days.
    void accessibleTable()
    {
        QLocale::setDefault(QLocale("ja_JP"));
        LoadTranslation(QLocale());
        // March 2026 begins on a Sunday: the page runs from 22 February to 4 April.
        Fixture f(QDate(2026, 3, 10));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(f.grid());
        QVERIFY(table && table->tableInterface());
        QAccessibleTableInterface* t = table->tableInterface();
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), "2026年3月");
        QCOMPARE(t->rowCount(), 6);
        QCOMPARE(t->columnCount(), 7);
        QCOMPARE(table->childCount(), 42);
        QCOMPARE(t->columnDescription(0), "日曜日");

        auto name = [](QAccessibleInterface* cell) { return cell->text(QAccessible::Name); };
        QAccessibleInterface* selected = t->cellAt(2, 2);
        QCOMPARE(name(selected), "2026年3月10日火曜日");
        QVERIFY(selected->state().selected);
        QVERIFY(selected->tableCellInterface()->isSelected());
        QCOMPARE(t->selectedCells(), QList<QAccessibleInterface*>{selected});
        QCOMPARE(table->indexOfChild(selected), 16);
        QCOMPARE(selected->parent(), table);
        QVERIFY(selected->rect().intersects(QRect(f.grid()->mapToGlobal(f.cal->CellRect(QDate(2026, 3, 10)).center()), QSize(1, 1))));

        // The neighbouring months' days tell that they are such.
        QCOMPARE(name(t->cellAt(0, 0)), "2026年2月22日日曜日");
        QCOMPARE(t->cellAt(0, 0)->text(QAccessible::Description), "前の月の日");
        QCOMPARE(name(t->cellAt(5, 6)), "2026年4月4日土曜日");
        QCOMPARE(t->cellAt(5, 6)->text(QAccessible::Description), "次の月の日");
        QCOMPARE(t->cellAt(1, 0)->text(QAccessible::Description), QString());
        QVERIFY(!t->cellAt(0, 0)->state().selected);

        // The focus follows the keyboard.
        f.grid()->setFocus();
        QVERIFY(selected->state().focused);
        QTest::keyClick(f.grid(), Qt::Key_Right);
        QAccessibleInterface* next = t->cellAt(2, 3);
        QCOMPARE(name(next), "2026年3月11日水曜日");
        QVERIFY(next->state().selected && next->state().focused);
        QVERIFY(!selected->state().selected && !selected->state().focused);
        QCOMPARE(table->focusChild(), next);

        // After a month move the same cells read the new page.
        QAccessibleInterface* corner = t->cellAt(0, 0);
        f.press("nextMonth");
        QCOMPARE(table->text(QAccessible::Name), "2026年4月");
        QCOMPARE(t->cellAt(0, 0), corner);
        QCOMPARE(name(t->cellAt(0, 0)), "2026年3月29日日曜日");
        QCOMPARE(t->selectedCells().size(), 1);
        QCOMPARE(name(t->selectedCells().at(0)), "2026年4月11日土曜日");
        QCOMPARE(t->cellAt(0, 0)->text(QAccessible::Description), "前の月の日");
    }

    void painting()
    {
        Fixture f(QDate(2026, 9, 16));
        const QImage image = f.grid()->grab().toImage();
        const QPalette& pal = f.grid()->palette();
        const QRect header = f.cal->CellRect(QDate(2026, 8, 30)).translated(0, -f.cal->CellRect(QDate(2026, 8, 30)).height());

        QCOMPARE(f.background(image, QDate(2026, 9, 16)), pal.color(QPalette::Highlight));
        QCOMPARE(f.background(image, QDate(2026, 9, 17)), pal.color(QPalette::Base));
        QCOMPARE(image.pixelColor(header.topLeft() + QPoint(1, 1)), pal.color(QPalette::AlternateBase));

        // Weekend digits and day letters red, except for days of other months.
        QVERIFY(HasRed(image, header));
        QVERIFY(HasRed(image, f.cal->CellRect(QDate(2026, 9, 6))));
        QVERIFY(HasRed(image, f.cal->CellRect(QDate(2026, 9, 26))));
        QVERIFY(!HasRed(image, f.cal->CellRect(QDate(2026, 9, 7))));
        QVERIFY(!HasRed(image, f.cal->CellRect(QDate(2026, 8, 30))));
        QVERIFY(!HasRed(image, f.cal->CellRect(QDate(2026, 10, 10))));
    }
};

QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
