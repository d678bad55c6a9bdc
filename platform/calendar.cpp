#include "calendar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The days the calendar can hold; the grid of the last month still shows a few
// days past it, which cannot be picked.
const QDate FirstDay = QDate::fromJulianDay(1);
const QDate LastDay(9999, 12, 31);

constexpr int Columns = 7;
constexpr int Rows = 7; // the day-name header and six weeks

QToolButton* NavButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Start of section `i` of `count` sharing `length` pixels; the pixels left over
// go one each to the first sections, as a stretched table header deals them.
int SectionStart(int i, int count, int length)
{
    return i * (length / count) + std::min(i, length % count);
}

int SectionAt(int pos, int count, int length)
{
    if (pos < 0 || pos >= length)
        return -1;
    int i = 0;
    while (i + 1 < count && SectionStart(i + 1, count, length) <= pos)
        ++i;
    return i;
}

} // namespace

// The day-name header and six weeks, painted directly: a week starts on Sunday, the
// days of the neighbouring months are greyed, weekends red, the selected day in the
// highlight colours. It reports a keyboard move (picked false) or a day picked with
// the mouse on release (picked true) through `moved`.
class TDayGrid : public QWidget {
public:
    using Moved = std::function<void(bool picked)>;

    TDayGrid(QWidget* parent, Moved moved)
        : QWidget(parent)
        , FMoved(std::move(moved))
    {
        setObjectName(QStringLiteral("dayGrid"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

    QDate Date() const { return FDate; }

    // Takes the day into the calendar's range; gives whether it moved.
    bool SetDate(const QDate& date)
    {
        const QDate day = std::clamp(date, FirstDay, LastDay);
        if (day == FDate)
            return false;
        FDate = day;
        update();
        return true;
    }

    // The day in the top left cell: the first week row always begins with at least
    // one day of the month before.
    QDate TopLeft() const
    {
        const QDate first(FDate.year(), FDate.month(), 1);
        const int before = first.dayOfWeek() % 7; // Sunday first
        return first.addDays(-(before == 0 ? 7 : before));
    }

    QRect Cell(int row, int column) const
    {
        const int x = SectionStart(column, Columns, width());
        const int y = SectionStart(row, Rows, height());
        return QRect(x, y, SectionStart(column + 1, Columns, width()) - x, SectionStart(row + 1, Rows, height()) - y);
    }

    QRect CellOf(const QDate& date) const
    {
        const qint64 offset = TopLeft().daysTo(date);
        if (!date.isValid() || offset < 0 || offset >= 7 * (Rows - 1))
            return {};
        return Cell(1 + int(offset / 7), int(offset % 7));
    }

    // The day under the point, if it is one the calendar can hold.
    QDate DayAt(const QPoint& pos) const
    {
        const int row = SectionAt(pos.y(), Rows, height());
        const int column = SectionAt(pos.x(), Columns, width());
        if (row < 1 || column < 0)
            return {};
        const QDate day = TopLeft().addDays(7 * (row - 1) + column);
        return day < FirstDay || day > LastDay ? QDate() : day;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        const QColor weekend(Qt::red);
        const QLocale loc = locale();

        for (int column = 0; column < Columns; ++column) {
            const int weekday = column == 0 ? 7 : column; // Qt numbers Monday 1 .. Sunday 7
            const bool isWeekend = column == 0 || column == 6;
            QString name = loc.standaloneDayName(weekday, QLocale::NarrowFormat);
            if (name.isEmpty())
                name = loc.dayName(weekday, QLocale::ShortFormat).left(1);
            const QRect cell = Cell(0, column);
            p.fillRect(cell, pal.brush(QPalette::AlternateBase));
            p.setPen(isWeekend ? weekend : pal.color(QPalette::Text));
            p.drawText(cell, Qt::AlignCenter, name);
        }

        QDate day = TopLeft();
        const int month = FDate.month();
        const QColor greyed = pal.color(QPalette::Disabled, QPalette::Text);
        for (int row = 1; row < Rows; ++row) {
            for (int column = 0; column < Columns; ++column, day = day.addDays(1)) {
                const QRect cell = Cell(row, column);
                QColor text = pal.color(QPalette::Text);
                if (day == FDate) {
                    p.fillRect(cell, pal.brush(QPalette::Highlight));
                    if (hasFocus()) {
                        p.setPen(pal.color(QPalette::Highlight).darker(140));
                        p.drawRect(cell.adjusted(0, 0, -1, -1));
                    }
                    text = pal.color(QPalette::HighlightedText);
                } else {
                    p.fillRect(cell, pal.brush(QPalette::Base));
                    if (day.month() != month)
                        text = greyed;
                    else if (column == 0 || column == 6)
                        text = weekend;
                }
                p.setPen(text);
                p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A pick needs the press as well as the release on a day.
        FPressed = event->button() == Qt::LeftButton && DayAt(event->position().toPoint()).isValid();
    }

    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        // The first click of the pair has picked the day already.
        FPressed = false;
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !FPressed)
            return;
        FPressed = false;
        const QDate day = DayAt(event->position().toPoint());
        if (day.isValid()) {
            SetDate(day);
            FMoved(true);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        QDate to;
        switch (event->key()) {
        case Qt::Key_Left: to = FDate.addDays(-1); break;
        case Qt::Key_Right: to = FDate.addDays(1); break;
        case Qt::Key_Up: to = FDate.addDays(-7); break;
        case Qt::Key_Down: to = FDate.addDays(7); break;
        case Qt::Key_Home: to = QDate(FDate.year(), FDate.month(), 1); break;
        case Qt::Key_End: to = QDate(FDate.year(), FDate.month(), FDate.daysInMonth()); break;
        case Qt::Key_PageUp: to = FDate.addMonths(-1); break;
        case Qt::Key_PageDown: to = FDate.addMonths(1); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Taken here so that it does not reach a default button of the window.
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        if (SetDate(to))
            FMoved(false);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // Turning pages with the wheel would leave the date on another month; the
        // event stops here so that it does not scroll what holds the calendar.
        event->accept();
    }

private:
    Moved FMoved;
    QDate FDate;
    bool FPressed = false;
};

TCalendar::TCalendar(QWidget* parent)
    : QWidget(parent)
    , FGrid(new TDayGrid(this, [this](bool picked) { GridMoved(picked); }))
    , FPrev(NavButton(this, "prevMonth", QStringLiteral("<"), tr("Previous month")))
    , FNext(NavButton(this, "nextMonth", QStringLiteral(">"), tr("Next month")))
    , FToday(NavButton(this, "today", tr("Today"), tr("Go to today")))
    , FTitle(new QLabel(this))
{
    FTitle->setObjectName(QStringLiteral("monthTitle"));
    FTitle->setAlignment(Qt::AlignCenter);
    FTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(FPrev);
    bar->addWidget(FTitle, 1);
    bar->addWidget(FNext);
    bar->addWidget(FToday);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(FGrid, 1);
    setFixedSize(182, 164);

    connect(FPrev, &QToolButton::clicked, this, [this] { MoveMonth(-1); });
    connect(FNext, &QToolButton::clicked, this, [this] { MoveMonth(1); });
    connect(FToday, &QToolButton::clicked, this, &TCalendar::MoveToToday);

    ShowDate(Now().date);
}

TDateTime TCalendar::Date() const
{
    return {FGrid->Date(), QTime(0, 0)};
}

void TCalendar::SetDate(const TDateTime& date)
{
    ShowDate(date.date);
}

QRect TCalendar::CellRect(const QDate& date) const
{
    return FGrid->CellOf(date);
}

void TCalendar::ShowDate(const QDate& date)
{
    if (!date.isValid())
        return;
    FGrid->SetDate(date);
    UpdateTitle();
}

void TCalendar::MoveMonth(int months)
{
    ShowDate(IncMonth(Date(), months).date);
    emit changed();
}

void TCalendar::MoveToToday()
{
    ShowDate(Now().date);
    emit changed();
    emit dateSelected();
}

void TCalendar::GridMoved(bool picked)
{
    UpdateTitle();
    emit changed();
    if (picked)
        emit dateSelected();
}

void TCalendar::UpdateTitle()
{
    const QDate shown = FGrid->Date();
    FTitle->setText(FGrid->locale().standaloneMonthName(shown.month(), QLocale::ShortFormat) + QLatin1Char(' ')
                    + QString::number(shown.year()));
}
