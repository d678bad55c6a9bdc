// Controls where Qt's own widgets behave otherwise than the form needs: docking by
// alignment, a free-standing splitter bar, a list box that reports any click, a title
// field that reports focus moves, and a body field whose text is its lines.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QSizeGrip;

enum class TAlignLayout { None, Top, Bottom, Left, Right, Client, Center };

// Docks a control in its parent: top and bottom span the width and keep their height;
// left and right span the height that is left and keep their width; client fills the
// rest; center keeps its size and is centred. Siblings dock in their creation order.
void SetAlign(QWidget* control, TAlignLayout align);
TAlignLayout Align(const QWidget* control);
void ArrangeDocked(QWidget* parent);

// A plain container that docks its children.
class TPanel : public QWidget {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A bar along the bottom whose children keep fixed positions, with a size grip. To
// assistive technology it is a status bar named by its message, the text of the label
// that shows it; each new message is announced, as Qt's QStatusBar does.
class TStatusBar : public TPanel {
    Q_OBJECT

public:
    explicit TStatusBar(QWidget* parent = nullptr);
    void SetMessageLabel(QLabel* label);
    QString Message() const;
    void ShowMessage(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeGrip* FGrip;
    QPointer<QLabel> FMessage;
};

// A bar that resizes the control docked left before it; never below MinSize. Dragging
// it is the one way the user changes that control's width.
class TSplitter : public QWidget {
    Q_OBJECT

public:
    explicit TSplitter(QWidget* parent = nullptr);
    int MinSize = 20;

    // Shows the control it resizes at the control's own width, or narrower where the
    // parent leaves less room, so that the bar lies within the parent and can be
    // dragged. The list keeps its width meanwhile, and shows it again once there is
    // room for it.
    void KeepInside();
    // A width that not even a parent `widest` points wide could show is out of the
    // user's reach: the control is given the room it has now instead, never below 0.
    void LimitTo(int widest);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* Target() const;
    int FPressX = 0;
    int FPressWidth = 0;
};

// The list's width is a single-precision number, so a stored fraction comes back as
// it went. It is the list's own: a window too narrow for it shows the list narrower
// (see TSplitter) and leaves the width as it is. clicked() fires for a mouse click
// anywhere in the list, never for changes made by code or for keyboard moves.
class TListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TListBox(QWidget* parent = nullptr);
    float Width() const;
    void SetWidth(float width);

signals:
    void clickedAnywhere();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    float FWidth = 0;
};

// Reports focus moves within its window. Deactivating the window or opening a menu
// over it is no focus move: the field keeps the focus of its window, as it does under a
// modal box or its context menu.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

signals:
    void entered();
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool FFocused = false;
};

// A multi-line field whose text is its lines joined by line feeds, with none after the
// last; setting the text divides it at LF, CR and CR LF. Every other character stays
// as it was set or typed.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);
    QString Text() const;
    void SetText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A caption with its hotkey markers removed ("&&" stands for "&"), so that a Qt button
// shows it without binding an Alt key.
QString StripHotkey(const QString& caption);

// Position of the first item equal to `text`, the ASCII letters compared without regard
// to case and every other character exactly; -1 when there is none.
int ItemsIndexOf(const QComboBox* list, const QString& text);
