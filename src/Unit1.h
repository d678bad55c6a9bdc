// The diary's one window: its components, handlers and operations.
#pragma once

#include "application.h"
#include "rtl.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class TCalendar;
class TEdit;
class TListBox;
class TMemo;
class TPanel;
class TSQLConnection;
class TSplitter;
class TStatusBar;

class TForm1 : public TForm {
    Q_OBJECT

public:
    TPanel* Panel1 = nullptr;
    TCalendar* Calendar1 = nullptr;
    TCalendar* Calendar2 = nullptr;
    TCalendar* Calendar3 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TListBox* ListBox1 = nullptr;
    TSplitter* Splitter1 = nullptr;
    TPanel* Panel2 = nullptr;
    TEdit* Edit1 = nullptr;
    TMemo* Memo1 = nullptr;
    TSQLConnection* SQLConnection1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label1 = nullptr;

    TForm1() = default;
    // The form description: builds the components and wires the handlers.
    void LoadForm();

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Edit1Enter(TObject* Sender);
    void Edit1Exit(TObject* Sender);
    void Calendar3Change(TObject* Sender);
    void Calendar1DateSelected(TObject* Sender);
    void Calendar2DateSelected(TObject* Sender);
    void Calendar3DateSelected(TObject* Sender);
    void ListBox1Click(TObject* Sender);

    void OpenIniFile();
    void SaveIniFile();

    void DataBaseConnect();
    void DataBaseDisConnect();
    int GetDBTable();
    bool CheckDBTable(const QString& ATableName);
    void MakeDBTable1();

    int32_t GetMaxN_DBT1();
    // ANumberExact, when given, tells whether the entry's N is stored as an integer:
    // only then does the update by number (WHERE N = ANumber) meet this entry.
    bool GetData_DBT1(const TDateTime& ADate, int32_t& ANumber, QString& ATitle, QString& ABody,
                      bool* ANumberExact = nullptr);
    void AddData_DBT1(const TDateTime& ADate, QString ATitle, QString ABody);
    void EditData_DBT1(const TDateTime& ADate, int32_t ANumber, QString ATitle, QString ABody);

    void GetList1(const TDateTime& ADate);
    void GetData1(const TDateTime& ADate);

private:
    TDateTime NowDay;
    QString DBFile;

    friend struct TForm1Probe; // lets the tests read the private fields
};

extern TForm1* Form1;

// The integer that the text spells, or 0 for an empty or invalid text.
int32_t SInt(const QString& AText);
// The month, 1 to 12, of the date.
uint16_t GetMonth(const TDateTime& ADate);
