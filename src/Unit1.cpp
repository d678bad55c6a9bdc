/*
 * Runs the main form of a diary stored one entry per day in table diary (number N, day HIDUKE as
 * yyyymmdd text, title DAIMEI, body NAIYOU) in a database file named after the executable.
 * FormCreate reads the window settings, points three calendars at the previous, the present and
 * the next month, connects, creates the table when it is missing and shows today's month list and
 * entry. NowDay is the shared state: the day that the register button writes to and that list
 * clicks resolve against. Calendar and list events refill the month list and the editors, and
 * closing disconnects and writes the window geometry back to an INI file beside the executable.
 */
#include "Unit1.h"

#include "calendar.h"
#include "controls.h"
#include "database.h"
#include "inifile.h"

#include <QComboBox>
#include <QLabel>
#include <QTextCursor>

// Reached by OpenIniFile and SaveIniFile to read and set the window geometry.
TForm1* Form1 = nullptr;

namespace {
// A text as a value of a statement: NULL when empty, else between single quotes as
// typed. The register button refuses quotes; should another caller pass one, it is
// doubled so that it stays inside the value instead of ending it.
QString SqlText(const QString& text)
{
    // An empty text gives an unquoted NULL; "it's" becomes 'it''s'.
    if (text.isEmpty())
        return QStringLiteral("NULL");
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString SqlDate(const TDateTime& date)
{
    // 5 March 2024 gives '20240305', the same form GetData_DBT1 and GetList1 search for.
    return u'\'' + FormatDateTime(QStringLiteral("yyyymmdd"), date) + u'\'';
}

bool HasQuote(const QString& text)
{
    return text.contains(u'\'') || text.contains(u'"');
}

const QString NotChanged = QStringLiteral("◆変更登録出来ませんでした");
} // namespace

// Text that does not parse gives 0, the same as no entry at all.
int32_t SInt(const QString& AText)
{
    int32_t value = 0;
    return TryStrToInt(AText, value) ? value : 0;
}

uint16_t GetMonth(const TDateTime& ADate)
{
    uint16_t year, month, day;
    DecodeDate(ADate, year, month, day);
    return month;
}

void TForm1::FormCreate(TObject* /*Sender*/)
{
    // "/opt/app/diary" gives "/opt/app/diary.s3db".
    DBFile = ChangeFileExt(ParamStr(0), QStringLiteral(".s3db"));
    StatusBar1->ShowMessage(QString());
    // Errors opening or writing the settings file are raised outside its try blocks and so leave
    // FormCreate.
    OpenIniFile();
    NowDay = Now();
    // IncMonth clips the day: 31 March 2024 gives 29 February and 30 April.
    Calendar1->SetDate(IncMonth(NowDay, -1));
    Calendar2->SetDate(IncMonth(NowDay, 1));
    Calendar3->SetDate(NowDay);
    DataBaseConnect();
    // CheckDBTable connects first when the connection is down.
    if (!CheckDBTable(QStringLiteral("diary")))
        MakeDBTable1();
    // List and editors both start on today.
    GetList1(NowDay);
    GetData1(NowDay);
}

void TForm1::FormShow(TObject* /*Sender*/) {}

void TForm1::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/)
{
    // The connection is closed before the settings are written.
    DataBaseDisConnect();
    SaveIniFile();
}

void TForm1::Button2Click(TObject* /*Sender*/)
{
    Close();
}

// ---- Settings file

void TForm1::OpenIniFile()
{
    // Built outside the try: a file that exists but cannot be read raises EFOpenError to the
    // caller.
    TIniFile ini(ChangeFileExt(ParamStr(0), QStringLiteral(".ini")));
    try {
        // A missing key, or one that is not a whole 32-bit integer, gives the defaults 0, 0, 640
        // and 480.
        Form1->SetLeft(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("X"), 0));
        Form1->SetTop(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("Y"), 0));
        Form1->SetWidth(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("W"), 640));
        Form1->SetHeight(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("H"), 480));
        // The value is parsed with the locale's decimal separator and clamped to float range
        // before narrowing.
        ListBox1->SetWidth(ToSingle(ini.ReadFloat(QStringLiteral("LBox"), QStringLiteral("W"), 180.0)));
    } catch (...) {
        // A value that cannot be taken ends the series silently.
    }
    // Writes the file back as read; a missing file is created holding only the UTF-8 mark. An
    // EFCreateError leaves this method.
    ini.UpdateFile();
}

void TForm1::SaveIniFile()
{
    // A fresh object re-reads the file, so sections and keys not written below are kept.
    TIniFile ini(ChangeFileExt(ParamStr(0), QStringLiteral(".ini")));
    try {
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("X"), Form1->Left());
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("Y"), Form1->Top());
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("W"), Form1->Width());
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("H"), Form1->Height());
        // Written with up to 15 significant digits and the locale's separator, so 180 is stored as
        // "180".
        ini.WriteFloat(QStringLiteral("LBox"), QStringLiteral("W"), static_cast<double>(ListBox1->Width()));
    } catch (...) {
        // As above: the values after a failing one are not stored.
    }
    ini.UpdateFile();
}

// ---- Database connection and table

void TForm1::DataBaseConnect()
{
    StatusBar1->ShowMessage(QString());
    // Disconnected first so that the Database parameter set next is the one the connect uses.
    SQLConnection1->SetConnected(false);
    SQLConnection1->SetParam(QStringLiteral("Database"), DBFile);
    try {
        SQLConnection1->SetConnected(true);
    } catch (...) {
        // The form is left disconnected; each later query tries to connect again.
        DataBaseDisConnect();
        StatusBar1->ShowMessage(QStringLiteral("◆データベース(DB)に接続出来ません"));
    }
}

void TForm1::DataBaseDisConnect()
{
    SQLConnection1->SetConnected(false);
}

int TForm1::GetDBTable()
{
    // ComboBox1 serves as the list of table names; index -1 leaves none selected.
    ComboBox1->clear();
    if (!SQLConnection1->Connected())
        DataBaseConnect();
    QStringList names;
    SQLConnection1->GetTableNames(names, false);
    ComboBox1->addItems(names);
    ComboBox1->setCurrentIndex(-1);
    return ComboBox1->count();
}

bool TForm1::CheckDBTable(const QString& ATableName)
{
    bool result = false;
    if (GetDBTable() > 0)
        result = ItemsIndexOf(ComboBox1, ATableName) >= 0;
    return result;
}

void TForm1::MakeDBTable1()
{
    StatusBar1->ShowMessage(QString());
    try {
        // N is UNIQUE, so an insert with a number already present fails.
        SQLConnection1->ExecuteDirect(
            QStringLiteral("CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT );"));
    } catch (...) {
        StatusBar1->ShowMessage(QStringLiteral("◆DBテーブルが作成出来ません"));
    }
}

// ---- Entry lookup and highest number

int32_t TForm1::GetMaxN_DBT1()
{
    int32_t result = 0;
    if (!SQLConnection1->Connected())
        DataBaseConnect();
    std::unique_ptr<TDataSet> rows;
    try {
        rows = SQLConnection1->Execute(QStringLiteral("SELECT MAX(N) FROM diary ;"));
    } catch (...) {
        // With 0 the next entry is numbered 1.
        return result; // a failed query counts as one without rows
    }
    QString text;
    // The field is read before Close, and converted afterwards.
    const bool found = !rows->IsEmpty();
    if (found)
        text = rows->Fields(0).AsString();
    rows->Close();
    if (found)
        result = SInt(text);
    return result;
}

bool TForm1::GetData_DBT1(const TDateTime& ADate, int32_t& ANumber, QString& ATitle, QString& ABody,
                          bool* ANumberExact)
{
    bool result = false;
    ANumber = 0;
    ATitle.clear();
    ABody.clear();
    if (ANumberExact)
        *ANumberExact = false;
    // E.g. 5 March 2024 gives "20240305".
    const QString day = FormatDateTime(QStringLiteral("yyyymmdd"), ADate);
    if (!SQLConnection1->Connected())
        DataBaseConnect();
    std::unique_ptr<TDataSet> rows;
    try {
        rows = SQLConnection1->Execute(QStringLiteral("SELECT * FROM diary WHERE HIDUKE='") + day + QStringLiteral("';"));
    } catch (...) {
        return result;
    }
    if (!rows->IsEmpty()) {
        // Where several rows share the day, only the first is used.
        rows->First();
        const TField number = rows->FieldByName(QStringLiteral("N"));
        ANumber = number.AsInteger();
        // Tells the caller whether N was stored as an integer, so an update by the number read can
        // be refused.
        if (ANumberExact)
            *ANumberExact = number.IsInteger();
        ATitle = rows->FieldByName(QStringLiteral("DAIMEI")).AsString();
        ABody = rows->FieldByName(QStringLiteral("NAIYOU")).AsString();
        result = true;
    }
    rows->Close();
    return result;
}

// ---- Entry insert and update

void TForm1::AddData_DBT1(const TDateTime& ADate, QString ATitle, QString ABody)
{
    // Added as two's-complement: past the largest number the new one wraps round and
    // the insert then fails on the unique number instead of overflowing.
    const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(GetMaxN_DBT1()) + 1u);
    // E.g. a highest number of 41 gives 42.
    const QString numberText = IntToStr(number);
    const QString dateValue = SqlDate(ADate);
    // From the register button neither text is empty, so both are quoted; only another caller can
    // get NULL.
    const QString titleValue = SqlText(ATitle);
    const QString bodyValue = SqlText(ABody);
    try {
        SQLConnection1->ExecuteDirect(QStringLiteral("INSERT INTO diary ( N, HIDUKE, DAIMEI, NAIYOU) VALUES ( ")
                                      + numberText + QStringLiteral(", ") + dateValue + QStringLiteral(", ")
                                      + titleValue + QStringLiteral(", ") + bodyValue + QStringLiteral(" );"));
        StatusBar1->ShowMessage(QStringLiteral("○登録出来ました"));
    } catch (...) {
        StatusBar1->ShowMessage(QStringLiteral("◆登録出来ませんでした"));
    }
}

void TForm1::EditData_DBT1(const TDateTime& ADate, int32_t ANumber, QString ATitle, QString ABody)
{
    // ANumber is the N that GetData_DBT1 read for this day.
    const QString numberText = IntToStr(ANumber);
    const QString dateValue = SqlDate(ADate);
    const QString titleValue = SqlText(ATitle);
    const QString bodyValue = SqlText(ABody);
    try {
        // The one row meant and no other: in a table made by another tool the number
        // may stand on no row, or on another day's entry too.
        SQLConnection1->ExecuteDirect(QStringLiteral("UPDATE diary SET  HIDUKE = ") + dateValue + QStringLiteral(", ")
                                          + QStringLiteral(" DAIMEI = ") + titleValue + QStringLiteral(", ")
                                          + QStringLiteral(" NAIYOU = ") + bodyValue + QStringLiteral(" WHERE N = ")
                                          + numberText + QStringLiteral(";"),
                                      1);
        StatusBar1->ShowMessage(QStringLiteral("○変更登録出来ました"));
    } catch (...) {
        StatusBar1->ShowMessage(NotChanged);
    }
}

// ---- Month list and entry display

void TForm1::GetList1(const TDateTime& ADate)
{
    ListBox1->setCurrentRow(-1);
    ListBox1->clear();
    // March 2024 gives "202403"; LIKE '202403%' matches every day of that month stored as
    // yyyymmdd.
    const QString month = FormatDateTime(QStringLiteral("yyyymm"), ADate);
    if (!SQLConnection1->Connected())
        DataBaseConnect();
    std::unique_ptr<TDataSet> rows;
    try {
        rows = SQLConnection1->Execute(QStringLiteral("SELECT * FROM diary WHERE HIDUKE LIKE '") + month
                                       + QStringLiteral("%' ORDER BY HIDUKE;"));
    } catch (...) {
        return; // the list stays empty, silently
    }
    if (!rows->IsEmpty()) {
        rows->First();
        while (!rows->Eof()) {
            const QString hiduke = rows->FieldByName(QStringLiteral("HIDUKE")).AsString();
            const QString daimei = rows->FieldByName(QStringLiteral("DAIMEI")).AsString();
            // The year is dropped: "20240305" and a title show as "0305:title", which
            // ListBox1Click reads back.
            ListBox1->addItem(hiduke.mid(4) + u':' + daimei);
            rows->Next();
        }
    }
    rows->Close();
}

void TForm1::GetData1(const TDateTime& ADate)
{
    Edit1->deselect();
    Edit1->setCursorPosition(0);
    QTextCursor cursor = Memo1->textCursor();
    cursor.clearSelection();
    cursor.setPosition(0);
    // Selections and cursors go to the start before the texts are replaced.
    Memo1->setTextCursor(cursor);
    Edit1->setText(QString());
    Memo1->clear();
    int32_t number;
    QString title;
    QString body;
    // With no entry, or a failed query, both editors stay empty.
    if (GetData_DBT1(ADate, number, title, body)) {
        Edit1->setText(title);
        Memo1->SetText(body);
    }
}

// ---- Register button and title hint

void TForm1::Button1Click(TObject* /*Sender*/)
{
    const QString quoteMessage = QStringLiteral("◆文字「'」「\"」を入力しないで下さい。");
    const QString title = Edit1->text();
    // Only the check trims; the text is stored as typed.
    if (Trim(title).isEmpty()) {
        ShowMessage(QStringLiteral("◆題名を入力して下さい。"));
        Edit1->setFocus();
        return;
    }
    if (HasQuote(title)) {
        ShowMessage(quoteMessage);
        Edit1->setFocus();
        return;
    }
    const QString body = Memo1->Text();
    if (Trim(body).isEmpty()) {
        ShowMessage(QStringLiteral("◆内容を入力して下さい。"));
        Memo1->setFocus();
        return;
    }
    if (HasQuote(body)) {
        ShowMessage(quoteMessage);
        Memo1->setFocus();
        return;
    }
    int32_t number;
    QString storedTitle;
    QString storedBody;
    bool exact = false;
    // No entry for NowDay inserts one; an entry with an integer N is updated by that number; any
    // other entry is left as it is.
    if (!GetData_DBT1(NowDay, number, storedTitle, storedBody, &exact))
        AddData_DBT1(NowDay, title, body);
    else if (exact)
        EditData_DBT1(NowDay, number, title, body);
    else
        // An N that is no integer as stored (NULL, '1', '0x2' in a table made by another
        // tool): the update by the number read would meet no row or another day's.
        StatusBar1->ShowMessage(NotChanged);
    // Refilled in each case, so a new or changed title shows in the list.
    GetList1(NowDay);
}

void TForm1::Edit1Enter(TObject* /*Sender*/)
{
    StatusBar1->ShowMessage(QStringLiteral("題名を入力して下さい。"));
}

void TForm1::Edit1Exit(TObject* /*Sender*/)
{
    StatusBar1->ShowMessage(QString());
}

// ---- Calendar navigation and list click

void TForm1::Calendar3Change(TObject* /*Sender*/)
{
    // Months are taken before NowDay is overwritten; the side calendars move only when the month
    // number differs.
    const uint16_t oldMonth = GetMonth(NowDay);
    const uint16_t newMonth = GetMonth(Calendar3->Date());
    NowDay = Calendar3->Date();
    if (oldMonth != newMonth) {
        Calendar1->SetDate(IncMonth(NowDay, -1));
        Calendar2->SetDate(IncMonth(NowDay, 1));
    }
    GetList1(NowDay);
    GetData1(NowDay);
}

void TForm1::Calendar3DateSelected(TObject* /*Sender*/)
{
    // Shows the chosen day's entry and makes it the register target, without refilling the list.
    NowDay = Calendar3->Date();
    GetData1(NowDay);
}

void TForm1::Calendar1DateSelected(TObject* /*Sender*/)
{
    // Shows the other month's entry only; NowDay, and so the register target, stays on Calendar3's
    // day.
    GetData1(Calendar1->Date());
}

void TForm1::Calendar2DateSelected(TObject* /*Sender*/)
{
    GetData1(Calendar2->Date());
}

void TForm1::ListBox1Click(TObject* /*Sender*/)
{
    if (ListBox1->count() == 0)
        return;
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    // Items read "MMDD:title", so characters 2 and 3 are the day: "0305:..." gives "05".
    const QString dayText = selected.first()->text().mid(2, 2);
    const bool digits = !dayText.isEmpty()
        && std::all_of(dayText.begin(), dayText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Raised out of the click handler when the item holds no day.
    if (!digits)
        throw EConvertError(QStringLiteral("'%1' is not a valid day of the month").arg(dayText));
    uint16_t year, month, day;
    DecodeDate(NowDay, year, month, day);
    // Each GetList1 call in this file passes NowDay, so the list holds NowDay's month; EncodeDate
    // throws for a day that month lacks.
    const TDateTime clicked = EncodeDate(year, month, dayText.toInt());
    Calendar3->SetDate(clicked);
    NowDay = clicked;
    GetData1(clicked);
}
