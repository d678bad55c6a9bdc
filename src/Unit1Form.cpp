// The form description of Form1: its components in declaration order, with their
// parents, docking, design bounds and settings, and the wiring of its handlers.
#include "Unit1.h"

#include "calendar.h"
#include "controls.h"
#include "database.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
// Creates a control of type T as a child of parent, gives it the object name, its design rectangle
// and its docking mode, and returns it to the caller.
template <class T>
T* Make(QWidget* parent, const char* name, TAlignLayout align, QRect bounds)
{
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(bounds);
    SetAlign(control, align);
    return control;
}
} // namespace

void TForm1::LoadForm()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("カレンダー"));
    resize(550, 378);

    // Panel1 is 164 high to hold the three calendars, each 182 × 164; Calendar3 sits at x = 184,
    // between Calendar1 (0 to 181) and Calendar2 (368 to 549).
    Panel1 = Make<TPanel>(this, "Panel1", TAlignLayout::Top, {0, 0, 550, 164});
    Calendar1 = Make<TCalendar>(Panel1, "Calendar1", TAlignLayout::Left, {0, 0, 182, 164});
    Calendar2 = Make<TCalendar>(Panel1, "Calendar2", TAlignLayout::Right, {368, 0, 182, 164});
    Calendar3 = Make<TCalendar>(Panel1, "Calendar3", TAlignLayout::Center, {184, 0, 182, 164});
    StatusBar1 = Make<TStatusBar>(this, "StatusBar1", TAlignLayout::Bottom, {0, 352, 550, 26});
    Button1 = Make<QPushButton>(StatusBar1, "Button1", TAlignLayout::None, {2, 2, 80, 22});
    // The caption is written with its "(&S)" marker and passed through StripHotkey before it is
    // shown on the button.
    Button1->setText(StripHotkey(QStringLiteral("登録(&S)")));
    Button2 = Make<QPushButton>(StatusBar1, "Button2", TAlignLayout::None, {104, 2, 80, 22});
    Button2->setText(StripHotkey(QStringLiteral("終了(&X)")));
    ListBox1 = Make<TListBox>(this, "ListBox1", TAlignLayout::Left, {0, 164, 185, 188});
    // The list is 185 wide, so the 5-wide splitter starts at 185 and Panel2 at 190 (185 + 5).
    ListBox1->SetWidth(185);
    Splitter1 = Make<TSplitter>(this, "Splitter1", TAlignLayout::Left, {185, 164, 5, 188});
    Splitter1->MinSize = 20;
    Panel2 = Make<TPanel>(this, "Panel2", TAlignLayout::Client, {190, 164, 360, 188});
    Edit1 = Make<TEdit>(Panel2, "Edit1", TAlignLayout::Top, {0, 0, 360, 22});
    Memo1 = Make<TMemo>(Panel2, "Memo1", TAlignLayout::Client, {0, 22, 360, 166});
    // The connection is not a widget, so it is made directly instead of through Make and has no
    // geometry or docking; its parameters are "name=value" strings.
    SQLConnection1 = new TSQLConnection(this);
    SQLConnection1->setObjectName(QStringLiteral("SQLConnection1"));
    SQLConnection1->DriverName = QStringLiteral("Sqlite");
    SQLConnection1->LoginPrompt = false;
    SQLConnection1->Params = {QStringLiteral("FailIfMissing=False"), QStringLiteral("ColumnMetaDataSupported=False")};
    ComboBox1 = Make<QComboBox>(StatusBar1, "ComboBox1", TAlignLayout::None, {424, 2, 89, 22});
    ComboBox1->setVisible(false);
    // Wider and a little taller than its design size so that the longest message and
    // the hint show whole in this toolkit's font instead of being cut off.
    Label1 = Make<QLabel>(StatusBar1, "Label1", TAlignLayout::None, {200, 5, 300, 17});
    Label1->setText(QStringLiteral("Label1"));
    // Label1 gets its text and is handed to the status bar only after it exists, as
    // SetMessageLabel needs the label object.
    StatusBar1->SetMessageLabel(Label1);
    // What a screen reader calls the fields and the list, in the window's language.
    Edit1->setAccessibleName(QStringLiteral("題名"));
    Memo1->setAccessibleName(QStringLiteral("本文"));
    ListBox1->setAccessibleName(QStringLiteral("その月の日記"));
    // Runs once every child exists, so the docking of the Top, Bottom, Left and Client controls is
    // worked out with all their siblings in place.
    ArrangeDocked(this);

    // Form events take lambdas that forward to the member handlers; widget signals are connected
    // through Wire.
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    Wire(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    Wire(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    Wire(Edit1, &TEdit::entered, this, &TForm1::Edit1Enter);
    Wire(Edit1, &TEdit::exited, this, &TForm1::Edit1Exit);
    // Calendar3 alone reports moves of its date (changed) as well as picks; the calendar tests
    // show changed on every move and dateSelected only for a day clicked or the today button.
    Wire(Calendar3, &TCalendar::changed, this, &TForm1::Calendar3Change);
    Wire(Calendar1, &TCalendar::dateSelected, this, &TForm1::Calendar1DateSelected);
    Wire(Calendar2, &TCalendar::dateSelected, this, &TForm1::Calendar2DateSelected);
    Wire(Calendar3, &TCalendar::dateSelected, this, &TForm1::Calendar3DateSelected);
    // The list reacts to clickedAnywhere rather than to a change of selection.
    Wire(ListBox1, &TListBox::clickedAnywhere, this, &TForm1::ListBox1Click);
}
