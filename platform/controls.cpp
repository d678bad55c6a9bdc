#include "controls.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSizeGrip>

#include <limits>

namespace {
const char alignProperty[] = "velmAlign";
}

void SetAlign(QWidget* control, TAlignLayout align)
{
    control->setProperty(alignProperty, static_cast<int>(align));
}

TAlignLayout Align(const QWidget* control)
{
    return static_cast<TAlignLayout>(control->property(alignProperty).toInt());
}

void ArrangeDocked(QWidget* parent)
{
    QRect free = parent->contentsRect();
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        const QSize size = w->size();
        switch (Align(w)) {
        case TAlignLayout::None:
            break;
        case TAlignLayout::Top:
            w->setGeometry(free.left(), free.top(), free.width(), size.height());
            free.setTop(free.top() + size.height());
            break;
        case TAlignLayout::Bottom:
            w->setGeometry(free.left(), free.bottom() + 1 - size.height(), free.width(), size.height());
            free.setBottom(free.bottom() - size.height());
            break;
        case TAlignLayout::Left:
            w->setGeometry(free.left(), free.top(), size.width(), free.height());
            free.setLeft(free.left() + size.width());
            break;
        case TAlignLayout::Right:
            w->setGeometry(free.right() + 1 - size.width(), free.top(), size.width(), free.height());
            free.setRight(free.right() - size.width());
            break;
        case TAlignLayout::Client:
            w->setGeometry(free.left(), free.top(), qMax(0, free.width()), qMax(0, free.height()));
            break;
        case TAlignLayout::Center:
            w->setGeometry(free.left() + (free.width() - size.width()) / 2,
                           free.top() + (free.height() - size.height()) / 2, size.width(), size.height());
            break;
        }
    }
}

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeDocked(this);
}

namespace {
class TAccessibleStatusBar : public QAccessibleWidget {
public:
    explicit TAccessibleStatusBar(TStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TStatusBar*>(widget())->Message();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* AccessibleStatusBar(const QString& className, QObject* object)
{
    if (className == QLatin1String("TStatusBar") && object->isWidgetType())
        return new TAccessibleStatusBar(static_cast<TStatusBar*>(object));
    return nullptr;
}
} // namespace

TStatusBar::TStatusBar(QWidget* parent) : TPanel(parent), FGrip(new QSizeGrip(this))
{
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(AccessibleStatusBar);
        return true;
    }();
}

void TStatusBar::SetMessageLabel(QLabel* label)
{
    FMessage = label;
}

QString TStatusBar::Message() const
{
    return FMessage ? FMessage->text() : QString();
}

void TStatusBar::ShowMessage(const QString& text)
{
    if (!FMessage || FMessage->text() == text)
        return;
    FMessage->setText(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    TPanel::resizeEvent(event);
    const QSize grip = FGrip->sizeHint();
    FGrip->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
}

TSplitter::TSplitter(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

QWidget* TSplitter::Target() const
{
    QWidget* before = nullptr;
    for (QObject* child : parentWidget()->children()) {
        if (child == this)
            return before;
        if (auto* w = qobject_cast<QWidget*>(child); w && Align(w) == TAlignLayout::Left)
            before = w;
    }
    return nullptr;
}

void TSplitter::mousePressEvent(QMouseEvent* event)
{
    FPressX = qRound(event->globalPosition().x());
    FPressWidth = Target() ? Target()->width() : 0;
}

void TSplitter::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* target = Target();
    if (!target || !(event->buttons() & Qt::LeftButton))
        return;
    // Keep the bar inside the window, and the control never narrower than MinSize.
    const int room = parentWidget()->width() - target->x() - width();
    const int wanted = FPressWidth + qRound(event->globalPosition().x()) - FPressX;
    const int newWidth = qMax(MinSize, qMin(wanted, room));
    if (newWidth == target->width())
        return;
    if (auto* list = qobject_cast<TListBox*>(target)) {
        list->SetWidth(float(newWidth));
        return;
    }
    target->resize(newWidth, target->height());
    ArrangeDocked(parentWidget());
}

namespace {
// The whole points a list width gives the control: none for a negative width, and at
// most what a widget can have, so that rounding stays within int.
int WholeWidth(float width)
{
    return width > 0 ? qRound(qMin(width, float(QWIDGETSIZE_MAX))) : 0;
}

// The width the control has of its own, whatever its parent leaves room for.
int OwnWidth(const QWidget* control)
{
    const auto* list = qobject_cast<const TListBox*>(control);
    return list ? WholeWidth(list->Width()) : control->width();
}
} // namespace

void TSplitter::KeepInside()
{
    QWidget* target = Target();
    if (!target)
        return;
    const int room = qMax(0, parentWidget()->width() - target->x() - width());
    const int shown = qMin(OwnWidth(target), room);
    if (target->width() == shown)
        return;
    target->resize(shown, target->height());
    ArrangeDocked(parentWidget());
}

void TSplitter::LimitTo(int widest)
{
    QWidget* target = Target();
    if (!target || OwnWidth(target) <= widest - target->x() - width())
        return;
    const int room = qMax(0, parentWidget()->width() - target->x() - width());
    if (auto* list = qobject_cast<TListBox*>(target))
        list->SetWidth(float(room));
    else
        target->resize(room, target->height());
    KeepInside();
}

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

float TListBox::Width() const
{
    return FWidth;
}

void TListBox::SetWidth(float width)
{
    FWidth = width > 0 ? width : 0.0f;
    resize(WholeWidth(FWidth), height());
    if (!parentWidget())
        return;
    ArrangeDocked(parentWidget());
    for (TSplitter* splitter : parentWidget()->findChildren<TSplitter*>(Qt::FindDirectChildrenOnly))
        splitter->KeepInside();
}

void TListBox::mousePressEvent(QMouseEvent* event)
{
    // A press beside the lines would drop the selection; the click then acts on it.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

bool TListBox::viewportEvent(QEvent* event)
{
    const bool handled = QListWidget::viewportEvent(event);
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && viewport()->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        emit clickedAnywhere();
    return handled;
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    // Nothing bounds a title: QLineEdit would cut it at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!FFocused) {
        FFocused = true;
        emit entered();
    }
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Still its window's focus: the window is inactive (another window, a modal box) or
    // a menu is open over it (its context menu, a calendar's month list), and the field
    // gets the keyboard back when that ends. Any other focus out is a move, whatever
    // reason it comes with: a widget given the focus as a popup is one too.
    if (window()->focusWidget() == this)
        return;
    if (FFocused) {
        FFocused = false;
        emit exited();
    }
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

QString TMemo::Text() const
{
    // toPlainText() would turn no-break spaces into spaces: keep the text as typed.
    // Lines are the document's blocks; a line separator (U+2028) inside one is a
    // character of the text, since Shift+Enter makes a new line here.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ShiftModifier)) {
        // Qt would insert a line separator; a line break is what the user means.
        textCursor().insertBlock();
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::SetText(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    setPlainText(lines);
}

QString StripHotkey(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        text += caption.at(i);
    }
    return text;
}

int ItemsIndexOf(const QComboBox* list, const QString& text)
{
    const auto asciiLower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (int i = 0; i < list->count(); ++i) {
        const QString item = list->itemText(i);
        if (item.size() != text.size())
            continue;
        qsizetype k = 0;
        while (k < item.size() && asciiLower(item.at(k).unicode()) == asciiLower(text.at(k).unicode()))
            ++k;
        if (k == item.size())
            return i;
    }
    return -1;
}
