// The day grid is painted here, not taken from QCalendarWidget: three of these build in 9-13 ms
// against 20-52 ms, and they report a day picked apart from other moves, as the form needs.
#include "calendar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// The days the calendar can hold; the grid of the last month still shows a few
// days past it, which cannot be picked.
const QDate FirstDay = QDate::fromJulianDay(1);
const QDate LastDay(9999, 12, 31);

constexpr int Columns = 7;
constexpr int Rows = 7; // the day-name header and six weeks
constexpr int Days = Columns * (Rows - 1);

// A flat bar button only as wide as its text: the bar has to hold the longest month
// name beside the year and the other buttons within the calendar's fixed width.
class TBarButton : public QToolButton {
public:
    TBarButton(QWidget* parent, const char* name, const QString& tip)
        : QToolButton(parent)
    {
        setObjectName(QLatin1String(name));
        setToolTip(tip);
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    static int WidthFor(const QFontMetrics& metrics, const QString& text) { return metrics.horizontalAdvance(text) + 6; }

    QSize sizeHint() const override
    {
        return {WidthFor(fontMetrics(), text()), QToolButton::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// A screen reader reads `spoken` for the button, which shows `text`.
TBarButton* NavButton(QWidget* parent, const char* name, const QString& text, const QString& spoken,
                      const QString& tip)
{
    auto* button = new TBarButton(parent, name, tip);
    button->setText(text);
    button->setAccessibleName(spoken);
    return button;
}

// How the locale writes a month with its year, learnt from its long date format:
// whether the year comes first, the text that follows the year's digits there ("年"
// in Japanese, " г." in Russian, nothing in English), and whether a space parts the
// year from a month that follows it (not in Japanese, as in Korean "2026년 9월").
struct TYearStyle {
    bool yearFirst = false;
    QString suffix;
    bool spaced = true;
};

TYearStyle YearStyle(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::LongFormat);
    TYearStyle style;
    int yearAt = -1;
    int monthAt = -1;
    bool afterYear = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') { // quoted text; two quotes stand for one
            qsizetype j = i + 1;
            QString text;
            while (j < format.size()) {
                if (format[j] == u'\'') {
                    if (j + 1 < format.size() && format[j + 1] == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += format[j++];
            }
            if (afterYear)
                style.suffix += text;
            i = j + 1;
        } else if (c.unicode() < 128 && c.isLetter()) { // a field
            qsizetype j = i;
            while (j < format.size() && format[j] == c)
                ++j;
            if (c == u'y' && yearAt < 0)
                yearAt = int(i);
            else if (c == u'M' && monthAt < 0)
                monthAt = int(i);
            afterYear = c == u'y' && yearAt == int(i);
            i = j;
        } else {
            if (afterYear)
                style.suffix += c;
            ++i;
        }
    }
    // Separators towards the next field are not the year's own.
    style.spaced = false;
    while (!style.suffix.isEmpty() && (style.suffix.back().isSpace() || style.suffix.back() == u',')) {
        style.spaced = style.spaced || style.suffix.back().isSpace();
        style.suffix.chop(1);
    }
    style.yearFirst = yearAt >= 0 && monthAt >= 0 && yearAt < monthAt;
    style.spaced = style.spaced || !style.yearFirst;
    return style;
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
// the mouse on release (picked true) through `moved`. To assistive technology it is a
// table of the six weeks' days (TDayGridAccessible below).
class TDayGrid : public QWidget {
    Q_OBJECT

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
        const QDate pageBefore = FDate.isValid() ? TopLeft() : QDate();
        FDate = day;
        update();
        TellAssistants(TopLeft() != pageBefore);
        return true;
    }

    // The day in cell `index` of the six weeks, counted row by row from the top left.
    QDate DayOf(int index) const { return TopLeft().addDays(index); }
    int IndexOf(const QDate& date) const
    {
        const qint64 offset = TopLeft().daysTo(date);
        return date.isValid() && offset >= 0 && offset < Days ? int(offset) : -1;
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
        const int index = IndexOf(date);
        return index < 0 ? QRect() : Cell(1 + index / Columns, index % Columns);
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

    // The next press only takes the focus: the page under it has changed since the
    // user aimed at it.
    void IgnoreNextPress() { FIgnorePress = true; }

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
        const bool ignored = FIgnorePress;
        FIgnorePress = false;
        // A pick needs the press as well as the release on a day.
        FPressed = !ignored && event->button() == Qt::LeftButton && DayAt(event->position().toPoint()).isValid();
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

    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        TellAssistants(false);
    }

private:
    // A screen reader follows the selected day: a new page first, then the day as
    // selected and, while the grid has the keyboard, as focused.
    void TellAssistants(bool newPage)
    {
        if (!QAccessible::isActive())
            return;
        if (newPage) {
            QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
            QAccessible::updateAccessibility(&reset);
        }
        const int index = IndexOf(FDate);
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(index);
        QAccessible::updateAccessibility(&selection);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(index);
            QAccessible::updateAccessibility(&focus);
        }
    }

    Moved FMoved;
    QDate FDate;
    bool FPressed = false;
    bool FIgnorePress = false;
};

namespace {

QString CalendarText(const char* text)
{
    return QCoreApplication::translate("TCalendar", text);
}

// One day of the grid as a table cell. It stands for a place on the page, not for a
// date: after a move its name tells the day that the place then shows.
class TDayCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TDayCellAccessible(TDayGrid* grid, int index)
        : FGrid(grid)
        , FIndex(index)
    {
    }

    bool isValid() const override { return FGrid; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FGrid); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!FGrid)
            return {};
        const QDate day = Day();
        switch (t) {
        case QAccessible::Name:
            return FGrid->locale().toString(day, QLocale::LongFormat);
        case QAccessible::Description:
            if (day.month() == FGrid->Date().month())
                return {};
            return CalendarText(day < FGrid->Date() ? QT_TRANSLATE_NOOP("TCalendar", "Day of the previous month")
                                                    : QT_TRANSLATE_NOOP("TCalendar", "Day of the next month"));
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!FGrid)
            return {};
        const QRect cell = FGrid->CellOf(Day());
        return {FGrid->mapToGlobal(cell.topLeft()), cell.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!FGrid)
            return state;
        const QDate day = Day();
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = state.selected && FGrid->hasFocus();
        state.disabled = day > LastDay; // shown on the last page, but not a day to pick
        state.invisible = !FGrid->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return FGrid && Day() == FGrid->Date(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return FIndex % Columns; }
    int rowIndex() const override { return FIndex / Columns; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QDate Day() const { return FGrid->DayOf(FIndex); }

    QPointer<TDayGrid> FGrid;
    int FIndex;
};

// The day grid as a table of six weeks by seven days, Sunday first; its name is the
// month shown, which the calendar sets.
class TDayGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TDayGridAccessible(TDayGrid* grid)
        : QAccessibleWidget(grid, QAccessible::Table)
    {
        FCells.fill(0);
    }

    ~TDayGridAccessible() override
    {
        for (QAccessible::Id id : FCells)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return Days; }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= Days)
            return nullptr;
        if (!FCells[index])
            FCells[index] = QAccessible::registerAccessibleInterface(new TDayCellAccessible(Grid(), index));
        return QAccessible::accessibleInterface(FCells[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < Days; ++i)
            if (FCells[i] && QAccessible::accessibleInterface(FCells[i]) == child)
                return i;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QDate day = Grid()->DayAt(Grid()->mapFromGlobal(QPoint(x, y)));
        const int index = Grid()->IndexOf(day);
        return index < 0 ? nullptr : child(index);
    }

    QAccessibleInterface* focusChild() const override
    {
        return Grid()->hasFocus() ? child(SelectedIndex()) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return child(row * Columns + column);
    }
    int selectedCellCount() const override { return 1; }
    QList<QAccessibleInterface*> selectedCells() const override { return {child(SelectedIndex())}; }
    QString columnDescription(int column) const override
    {
        return Grid()->locale().standaloneDayName(column == 0 ? 7 : column, QLocale::LongFormat);
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return Columns; }
    int rowCount() const override { return Rows - 1; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    TDayGrid* Grid() const { return static_cast<TDayGrid*>(widget()); }
    int SelectedIndex() const { return Grid()->IndexOf(Grid()->Date()); }

    // Made when first asked for, then kept for the grid's life, as screen readers
    // hold on to the cells they have seen.
    mutable std::array<QAccessible::Id, Days> FCells;
};

QAccessibleInterface* DayGridAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TDayGrid") && object && object->isWidgetType())
        return new TDayGridAccessible(static_cast<TDayGrid*>(object));
    return nullptr;
}

} // namespace

TCalendar::TCalendar(QWidget* parent)
    : QWidget(parent)
    , FGrid(new TDayGrid(this, [this](bool picked) { GridMoved(picked); }))
    , FPrev(NavButton(this, "prevMonth", QStringLiteral("<"), tr("Previous month"), tr("Previous month")))
    , FNext(NavButton(this, "nextMonth", QStringLiteral(">"), tr("Next month"), tr("Next month")))
    , FToday(NavButton(this, "today", tr("Today"), tr("Today"), tr("Go to today")))
    , FMonth(new TBarButton(this, "monthButton", tr("Choose a month")))
    , FYear(new TBarButton(this, "yearButton", tr("Choose a year")))
{
    static const bool accessibleGrid = [] {
        QAccessible::installFactory(DayGridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleGrid);

    const TYearStyle style = YearStyle(FGrid->locale());
    FYearFirst = style.yearFirst;
    FYearSuffix = style.suffix;
    FTitleSpaced = style.spaced;

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(FPrev);
    bar->addStretch(1);
    bar->addWidget(FYearFirst ? FYear : FMonth);
    bar->addWidget(FYearFirst ? FMonth : FYear);
    bar->addStretch(1);
    bar->addWidget(FNext);
    bar->addWidget(FToday);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(FGrid, 1);
    setFixedSize(182, 164);

    // The bar's buttons take no focus, so a press on one while the year box is open
    // does not leave the box: it takes the year typed first, as leaving would.
    connect(FPrev, &QToolButton::clicked, this, [this] {
        CloseYearBox(true);
        MoveMonth(-1);
    });
    connect(FNext, &QToolButton::clicked, this, [this] {
        CloseYearBox(true);
        MoveMonth(1);
    });
    connect(FToday, &QToolButton::clicked, this, [this] {
        CloseYearBox(true);
        MoveToToday();
    });
    connect(FMonth, &QToolButton::clicked, this, [this] {
        CloseYearBox(true);
        OpenMonthList();
    });
    connect(FYear, &QToolButton::clicked, this, &TCalendar::OpenYearBox);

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

// A month or year chosen in the bar; choosing the one shown moves nothing and so
// reports nothing.
void TCalendar::MoveTo(const QDate& date)
{
    if (!FGrid->SetDate(date))
        return;
    UpdateTitle();
    emit changed();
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
    const QLocale locale = FGrid->locale();
    FYear->setText(QString::number(shown.year()) + FYearSuffix);
    // The month's full name where the bar has room for it, else its short name.
    const int room = width() - FPrev->sizeHint().width() - FNext->sizeHint().width() - FToday->sizeHint().width()
                     - FYear->sizeHint().width();
    QString month = locale.standaloneMonthName(shown.month(), QLocale::LongFormat);
    if (TBarButton::WidthFor(FMonth->fontMetrics(), month) > room)
        month = locale.standaloneMonthName(shown.month(), QLocale::ShortFormat);
    FMonth->setText(month);
    const QString space = FTitleSpaced ? QStringLiteral(" ") : QString();
    FGrid->setAccessibleName(FYearFirst ? FYear->text() + space + FMonth->text()
                                        : FMonth->text() + space + FYear->text());
}

void TCalendar::OpenMonthList()
{
    if (!FMonthList) {
        FMonthList = new QMenu(this);
        FMonthList->setObjectName(QStringLiteral("monthList"));
        auto* group = new QActionGroup(FMonthList);
        const QLocale locale = FGrid->locale();
        for (int month = 1; month <= 12; ++month) {
            QAction* action = FMonthList->addAction(locale.standaloneMonthName(month, QLocale::LongFormat));
            action->setCheckable(true);
            group->addAction(action);
            connect(action, &QAction::triggered, this,
                    [this, month] { MoveTo(IncMonth(Date(), month - FGrid->Date().month()).date); });
        }
    }
    // The month shown opens over the button, as a combo box's list does.
    QAction* shown = FMonthList->actions().at(FGrid->Date().month() - 1);
    shown->setChecked(true);
    FMonthList->popup(FMonth->mapToGlobal(QPoint(0, 0)), shown);
}

void TCalendar::OpenYearBox()
{
    if (!FYearBox) {
        FYearBox = new QSpinBox(this);
        FYearBox->setObjectName(QStringLiteral("yearBox"));
        FYearBox->setRange(1, LastDay.year());
        FYearBox->setSuffix(FYearSuffix);
        FYearBox->setAccessibleName(tr("Year"));
        FYearBox->installEventFilter(this);
        // Enter takes the year typed, and so does leaving the box; Escape drops it.
        connect(FYearBox, &QSpinBox::editingFinished, this, [this] { CloseYearBox(true); });
    }
    FYearBox->setValue(FGrid->Date().year());
    // Over the month and the year, and wide enough for its arrows.
    const QRect title = FMonth->geometry().united(FYear->geometry());
    const int width = std::max(title.width(), FYearBox->sizeHint().width());
    FYearBox->setGeometry(title.center().x() - width / 2, title.top(), width, title.height());
    FYearBox->show();
    FYearBox->raise();
    FYearBox->setFocus(Qt::PopupFocusReason);
    FYearBox->selectAll();
}

void TCalendar::CloseYearBox(bool take)
{
    if (!FYearBox || FYearBox->isHidden() || FClosingYearBox)
        return;
    FClosingYearBox = true;
    // The keyboard goes back to the days, not on to whatever follows in the window.
    if (FYearBox->hasFocus())
        FGrid->setFocus(Qt::OtherFocusReason);
    FYearBox->hide();
    FClosingYearBox = false;
    if (take)
        MoveTo(IncMonth(Date(), 12 * (FYearBox->value() - FGrid->Date().year())).date);
}

bool TCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FYearBox)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
            CloseYearBox(false);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The box is last in the window's tab chain, opened over this calendar:
            // the keyboard stays here, as with Enter.
            CloseYearBox(true);
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason
               && QApplication::focusWidget() == FGrid) {
        // A press on the days closes the box and shows the year typed before the grid
        // gets the press: that click takes the year only, as the day the user aimed
        // at is no longer under the pointer.
        FGrid->IgnoreNextPress();
    }
    return QWidget::eventFilter(watched, event);
}

#include "calendar.moc"
