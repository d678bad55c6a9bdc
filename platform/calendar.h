// Month calendar: a day grid under a compact bar with previous/next month, the month
// and the year shown (each opens a choice of its own) and a today button. It holds a
// date only, never a time of day.
#pragma once

#include "rtl.h"

#include <QWidget>

class QMenu;
class QSpinBox;
class QToolButton;
class TDayGrid;

class TCalendar : public QWidget {
    Q_OBJECT

public:
    explicit TCalendar(QWidget* parent = nullptr);

    // The selected day at midnight.
    TDateTime Date() const;
    // Shows that day's month with the day selected; emits nothing. An invalid date
    // is ignored, so the calendar always holds a day.
    void SetDate(const TDateTime& date);

    // Where the grid (the child named "dayGrid") shows that day, in the grid's own
    // coordinates; empty when the day is not on the page shown.
    QRect CellRect(const QDate& date) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The user moved the date: a month button, the today button, a month or a year
    // chosen in the bar, a day picked with the mouse or a keyboard move in the grid.
    void changed();
    // The user picked a day with the mouse or pressed the today button; always
    // right after changed().
    void dateSelected();

private:
    void ShowDate(const QDate& date);
    void MoveMonth(int months);
    void MoveToToday();
    void MoveTo(const QDate& date);
    void GridMoved(bool picked);
    void UpdateTitle();
    void OpenMonthList();
    void OpenYearBox();
    void CloseYearBox(bool take);

    TDayGrid* FGrid;
    QToolButton* FPrev;
    QToolButton* FNext;
    QToolButton* FToday;
    QToolButton* FMonth;
    QToolButton* FYear;
    // Made when first opened: most calendars never need them.
    QMenu* FMonthList = nullptr;
    QSpinBox* FYearBox = nullptr;
    // The text that follows a year's digits in the month title, whether the year comes
    // before the month there and whether a space parts them, as the locale writes them.
    QString FYearSuffix;
    bool FYearFirst = false;
    bool FTitleSpaced = true;
    bool FClosingYearBox = false;
};
