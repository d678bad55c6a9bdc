#include "calendar.h"
#include "rtl.h"

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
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

    // Whether the page of that date's month is on display: its title in the bar,
    // and its 15th in the grid, which no neighbouring month's page shows.
    bool shows(const QDate& date) const
    {
        const QString title = QLocale().standaloneMonthName(date.month(), QLocale::ShortFormat) + ' '
                              + QString::number(date.year());
        return cal->findChild<QLabel*>("monthTitle")->text() == title
               && !cal->CellRect(QDate(date.year(), date.month(), 15)).isEmpty();
    }

    void press(const char* button)
    {
        auto* b = cal->findChild<QToolButton*>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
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

private slots:
    void init()
    {
        SetNowForTesting([] { return TDateTime{Today, QTime(13, 45, 10)}; });
    }
    void cleanup() { SetNowForTesting({}); }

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

        // The widest month title fits.
        auto* title = f.cal->findChild<QLabel*>("monthTitle");
        for (int month = 1; month <= 12; ++month) {
            f.cal->SetDate({QDate(2026, month, 1), QTime(0, 0)});
            QVERIFY2(title->fontMetrics().horizontalAdvance(title->text()) <= title->width(), qPrintable(title->text()));
        }
        for (const char* name : {"prevMonth", "nextMonth", "today"}) {
            auto* b = f.cal->findChild<QToolButton*>(name);
            QVERIFY(f.cal->rect().contains(b->geometry()));
            QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text()));
        }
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
