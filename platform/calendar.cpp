#include "calendar.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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

} // namespace

TCalendar::TCalendar(QWidget* parent)
    : QWidget(parent)
    , FGrid(new QCalendarWidget(this))
    , FPrev(NavButton(this, "prevMonth", QStringLiteral("<"), tr("Previous month")))
    , FNext(NavButton(this, "nextMonth", QStringLiteral(">"), tr("Next month")))
    , FToday(NavButton(this, "today", tr("Today"), tr("Go to today")))
    , FTitle(new QLabel(this))
{
    // The widget's own bar only turns the page and leaves the date behind, so the
    // month moves go through this control's bar instead.
    FGrid->setNavigationBarVisible(false);
    FGrid->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    FGrid->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    FGrid->setFirstDayOfWeek(Qt::Sunday);
    // Typing digits would open a date editor that does not fit this size.
    FGrid->setDateEditEnabled(false);
    // Its own minimum size hint is wider than the design size; it takes what it gets.
    FGrid->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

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

    if (auto* view = FGrid->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
        view->viewport()->installEventFilter(this);

    connect(FPrev, &QToolButton::clicked, this, [this] { MoveMonth(-1); });
    connect(FNext, &QToolButton::clicked, this, [this] { MoveMonth(1); });
    connect(FToday, &QToolButton::clicked, this, &TCalendar::MoveToToday);
    connect(FGrid, &QCalendarWidget::currentPageChanged, this, &TCalendar::UpdateTitle);
    connect(FGrid, &QCalendarWidget::selectionChanged, this, &TCalendar::GridSelectionChanged);
    connect(FGrid, &QCalendarWidget::clicked, this, &TCalendar::GridClicked);

    ShowDate(Now().date);
}

TDateTime TCalendar::Date() const
{
    return {FGrid->selectedDate(), QTime(0, 0)};
}

void TCalendar::SetDate(const TDateTime& date)
{
    ShowDate(date.date);
}

void TCalendar::ShowDate(const QDate& date)
{
    if (!date.isValid())
        return;
    {
        const QSignalBlocker quiet(FGrid);
        FGrid->setSelectedDate(date);
        const QDate shown = FGrid->selectedDate(); // clamped to the widget's range
        FGrid->setCurrentPage(shown.year(), shown.month());
    }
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

void TCalendar::GridSelectionChanged()
{
    // Only the user moves the selection here: code goes through ShowDate, which
    // keeps the widget quiet. A mouse pick gets its dateSelected() from the click.
    FChangeReported = true;
    emit changed();
}

void TCalendar::GridClicked()
{
    // A pick of the day already selected comes as a click alone; it is reported
    // like any other pick.
    if (!FChangeReported)
        emit changed();
    FChangeReported = false;
    emit dateSelected();
}

void TCalendar::UpdateTitle()
{
    const QLocale locale = FGrid->locale();
    FTitle->setText(locale.standaloneMonthName(FGrid->monthShown(), QLocale::ShortFormat) + QLatin1Char(' ')
                    + QString::number(FGrid->yearShown()));
}

bool TCalendar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // Whatever the grid reports while handling this release belongs to it.
        FChangeReported = false;
        break;
    case QEvent::Wheel:
        // The wheel would only turn the page and leave the date on another month.
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
