#include "calendar.h"
#include "rtl.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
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
    QCalendarWidget* widget() const { return cal->findChild<QCalendarWidget*>(); }
    QTableView* view() const { return cal->findChild<QTableView*>("qt_calendar_calendarview"); }
    QDate page() const { return QDate(widget()->yearShown(), widget()->monthShown(), 1); }

    void press(const char* button)
    {
        auto* b = cal->findChild<QToolButton*>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The model's index of the cell that shows the date, found from the day numbers
    // the grid displays: the first day row starts with a day of the month before.
    QModelIndex cellOf(const QDate& date) const
    {
        QAbstractItemModel* m = view()->model();
        int firstRow = 0;
        bool isDay = false;
        while (firstRow < m->rowCount() && (m->index(firstRow, 0).data().toString().toInt(&isDay), !isDay))
            ++firstRow;
        const int topLeftDay = m->index(firstRow, 0).data().toString().toInt();
        const QDate before = page().addMonths(-1);
        const QDate topLeft(before.year(), before.month(), topLeftDay);
        const qint64 offset = topLeft.daysTo(date);
        if (offset < 0 || offset >= 7 * (m->rowCount() - firstRow))
            return {};
        return m->index(firstRow + int(offset / 7), int(offset % 7));
    }

    void clickDay(const QDate& date)
    {
        const QModelIndex cell = cellOf(date);
        QVERIFY2(cell.isValid(), qPrintable(date.toString(Qt::ISODate) + " is not in the grid"));
        QCOMPARE(cell.data().toString().toInt(), date.day());
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(cell).center());
    }
};

QStringList Moves(const QDate& date, bool selected)
{
    QStringList log{"changed " + date.toString(Qt::ISODate)};
    if (selected)
        log << "dateSelected " + date.toString(Qt::ISODate);
    return log;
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
        QSignalSpy page(f.widget(), &QCalendarWidget::currentPageChanged);
        f.cal->SetDate({date, QTime(18, 30, 15)});
        QCOMPARE(f.cal->Date(), (TDateTime{date, QTime(0, 0)}));
        QCOMPARE(f.page(), QDate(date.year(), date.month(), 1));
        QVERIFY(f.cal->findChild<QLabel*>("monthTitle")->text().contains(QString::number(date.year())));
        QVERIFY(f.log.isEmpty());
        QCOMPARE(f.changedSpy.count() + f.selectedSpy.count(), 0);
        QCOMPARE(page.count(), 0);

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
        QCOMPARE(f.page(), QDate(expected.year(), expected.month(), 1));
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
        QCOMPARE(f.page(), QDate(2026, 5, 1));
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
        QCOMPARE(f.page(), QDate(picked.year(), picked.month(), 1));
    }

    void pickAfterDateSetFromCode()
    {
        // The widget's page turn on SetDate must not leave anything that a later
        // pick reports twice or in the wrong order.
        Fixture f(QDate(2026, 3, 10));
        f.cal->SetDate({QDate(2026, 7, 4), QTime(0, 0)});
        f.clickDay(QDate(2026, 7, 9));
        QCOMPARE(f.log, Moves(QDate(2026, 7, 9), true));
    }

    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("right") << int(Qt::Key_Right) << QDate(2026, 3, 11);
        QTest::newRow("down") << int(Qt::Key_Down) << QDate(2026, 3, 17);
        QTest::newRow("page down into April") << int(Qt::Key_PageDown) << QDate(2026, 4, 10);
    }
    void keyboard()
    {
        QFETCH(int, key);
        QFETCH(QDate, expected);
        Fixture f(QDate(2026, 3, 10));
        QTest::keyClick(f.view(), Qt::Key(key));
        QCOMPARE(f.log, Moves(expected, false));
        QCOMPARE(f.page(), QDate(expected.year(), expected.month(), 1));

        // The day reached by keyboard, then picked, is reported as a pick.
        f.log.clear();
        f.clickDay(expected);
        QCOMPARE(f.log, Moves(expected, true));

        f.log.clear();
        QTest::keyClick(f.view(), Qt::Key_Return);
        QVERIFY(f.log.isEmpty());
    }

    void wheelKeepsTheSelectedMonth()
    {
        Fixture f(QDate(2026, 3, 10));
        QWidget* vp = f.view()->viewport();
        const QPoint at = vp->rect().center();
        QWheelEvent wheel(at, vp->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &wheel);
        QCOMPARE(f.page(), QDate(2026, 3, 1));
        QVERIFY(f.log.isEmpty());
    }

    void look()
    {
        Fixture f(QDate(2026, 9, 30));
        QCOMPARE(f.cal->size(), QSize(182, 164));

        // Weeks begin on Sunday: the first column shows Sundays.
        for (const QDate d : {QDate(2026, 9, 6), QDate(2026, 9, 27)})
            QCOMPARE(f.cellOf(d).column(), 0);
        QCOMPARE(f.cellOf(QDate(2026, 9, 12)).column(), 6);
        QCOMPARE(f.view()->model()->columnCount(), 7); // no week numbers

        // All six weeks, the bar and the widest month title fit the design size.
        QAbstractItemModel* m = f.view()->model();
        const QRect last = f.view()->visualRect(m->index(m->rowCount() - 1, 6));
        QVERIFY(f.view()->viewport()->rect().contains(last));
        QVERIFY(last.height() >= f.view()->fontMetrics().height());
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
};

QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
