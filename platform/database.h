// The database layer: a connection to an SQLite 3 file, statements run on it as
// given, and forward-only result sets. Built on Qt SQL's QSQLITE driver.
#pragma once

#include "rtl.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

class QSqlQuery;
class TDataSet;
class TSQLConnection;

// Any failure of the database layer: an opening, a statement, a query, a listing,
// or a misuse of a result set. The message is SQLite's own text where SQLite gave
// one (e.g. "no such table: diary", "database is locked"), else Qt's or ours.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, int errorCode = 0);
    const char* ClassName() const override { return "EDatabaseError"; }
    // SQLite's (extended) result code when SQLite reported the failure, else 0.
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// One column of a result set's current row. It reads the row that is current when
// it is asked, not when it was taken, so it must not outlive its result set.
class TField {
public:
    // The column's name as the result names it.
    QString FieldName() const;
    bool IsNull() const;
    // SQL NULL gives the empty text; an integer its decimal digits, with '-' when
    // negative; a text as stored.
    QString AsString() const;
    // SQL NULL gives 0. An integer in the 32-bit range gives itself, a real with an
    // integral value in range gives that value, a text is read by TryStrToInt.
    // Anything else raises EConvertError.
    int32_t AsInteger() const;
    // True when SQLite holds the value as an integer: not NULL, a real, a text or a
    // blob, whatever AsInteger makes of those.
    bool IsInteger() const;

private:
    friend class TDataSet;
    TField(const TDataSet* dataSet, int index) : FDataSet(dataSet), FIndex(index) {}
    const TDataSet* FDataSet;
    int FIndex;
};

// The result of one query, read forward only. Right after Execute it stands on its
// first row (or at its end, when it holds none). It belongs to the caller; it may
// be released open or closed. Reading a column at the end or after Close raises
// EDatabaseError. Closing the connection closes the result sets made on it.
class TDataSet {
public:
    ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // True when the query gave no row (and after Close).
    bool IsEmpty() const;
    // Makes the first row the current one without running the query again: nothing
    // to do right after Execute. The set reads forward only, so once it has moved
    // past its first row this raises EDatabaseError.
    void First();
    // Goes to the following row; past the last one Eof becomes true. Nothing
    // happens at the end. An error of SQLite while stepping raises EDatabaseError.
    void Next();
    // True past the last row, for a set without rows, and after Close.
    bool Eof() const;
    // Ends the result set and frees its statement; calling it again does nothing.
    void Close();

    int FieldCount() const { return int(FNames.size()); }
    // The column at `index` (from 0); raises EDatabaseError when out of range.
    TField Fields(int index) const;
    // The first column of that name, ASCII letters compared without regard to case
    // as SQLite does; raises EDatabaseError when the result has no such column.
    TField FieldByName(const QString& name) const;

private:
    friend class TSQLConnection;
    friend class TField;
    TDataSet(TSQLConnection* connection, std::unique_ptr<QSqlQuery> query);
    QVariant Value(int index) const;
    void Detach();

    TSQLConnection* FConnection;
    std::unique_ptr<QSqlQuery> FQuery;
    QStringList FNames;
    bool FEof = true;
    bool FEmpty = true;
    int64_t FRow = 0;
};

// A connection to one SQLite database file. Closed when made. Each object has a
// Qt connection of its own name; releasing it closes and removes that connection.
class TSQLConnection : public QObject {
    Q_OBJECT

public:
    explicit TSQLConnection(QObject* parent = nullptr);
    ~TSQLConnection() override;

    // Only "Sqlite" (any ASCII case) is known; the opening raises for any other.
    QString DriverName = QStringLiteral("Sqlite");
    // Kept for the form's settings; no login dialog is ever shown.
    bool LoginPrompt = false;
    // Parameter lines "Name=Value"; names are matched without regard to ASCII case.
    // The opening reads Database (the file's path) and FailIfMissing (only "True",
    // any case, makes a missing file an error; otherwise it is created). Other
    // lines, such as ColumnMetaDataSupported=False, need nothing: each value keeps
    // the type SQLite gives it. Changes take effect at the next opening.
    QStringList Params;

    // The value of the first parameter line of that name, or the empty text.
    QString Param(const QString& name) const;
    // Replaces the value of the first line of that name, or adds a line.
    void SetParam(const QString& name, const QString& value);

    bool Connected() const;
    // True opens the database that Params name (raising EDatabaseError, and staying
    // closed, when that fails); false closes it and the result sets made on it.
    // Setting the current value does nothing.
    void SetConnected(bool value);

    // Opens a closed connection first, then runs the one statement once, exactly as
    // given. Returns SQLite's count of rows changed (sqlite3_changes: after a
    // statement other than INSERT, UPDATE or DELETE, still that of the latest such
    // statement), 0 for a query.
    // Raises EDatabaseError when the opening fails or SQLite rejects or fails it.
    int ExecuteDirect(const QString& sql);
    // As ExecuteDirect, in a transaction of its own that is kept only when the
    // statement changed exactly `rows` rows. Otherwise it is rolled back, so that
    // nothing changes, and EDatabaseError is raised.
    int ExecuteDirect(const QString& sql, int rows);
    // As ExecuteDirect, for a query: the new result set stands on its first row.
    std::unique_ptr<TDataSet> Execute(const QString& sql);
    // Opens a closed connection first. Reads the names of the database's tables
    // (type 'table' in sqlite_master; not views, indexes, triggers or temporary
    // tables), each trimmed with Trim. When there is at least one, they replace the
    // list's content; when there is none, the list is left as it was. With
    // systemTables the schema table sqlite_master is named as well. An error of the
    // reading raises EDatabaseError. Also on a file that is no database: SQLite
    // opens such a file without complaint, and the reading is where it fails.
    void GetTableNames(QStringList& list, bool systemTables = false);

private:
    friend class TDataSet;
    void DoOpen();
    void DoClose();
    std::unique_ptr<QSqlQuery> Run(const QString& sql);
    void DropCachedPages();

    QString FConnectionName;
    QSqlDatabase FDb;
    QList<TDataSet*> FDataSets;
    // The table listing, prepared once per opening (a fixed text, nothing bound).
    std::unique_ptr<QSqlQuery> FTableQuery;
};
