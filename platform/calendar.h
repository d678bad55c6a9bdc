// Month calendar: a day grid under a compact bar with previous/next month, the
// month shown and a today button. It holds a date only, never a time of day.
#pragma once

#include "rtl.h"

#include <QWidget>

class QCalendarWidget;
class QLabel;
class QToolButton;

class TCalendar : public QWidget {
    Q_OBJECT

public:
    explicit TCalendar(QWidget* parent = nullptr);

    // The selected day at midnight.
    TDateTime Date() const;
    // Shows that day's month with the day selected; emits nothing. An invalid date
    // is ignored, so the calendar always holds a day.
    void SetDate(const TDateTime& date);

signals:
    // The user moved the date: a month button, the today button, a day picked with
    // the mouse or a keyboard move in the grid.
    void changed();
    // The user picked a day with the mouse or pressed the today button; always
    // right after changed().
    void dateSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowDate(const QDate& date);
    void MoveMonth(int months);
    void MoveToToday();
    void GridSelectionChanged();
    void GridClicked();
    void UpdateTitle();

    QCalendarWidget* FGrid;
    QToolButton* FPrev;
    QToolButton* FNext;
    QToolButton* FToday;
    QLabel* FTitle;
    // Set once changed() has gone out for the mouse release being handled, so the
    // click that follows does not report it twice.
    bool FChangeReported = false;
};
