#include "database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Equal texts, the ASCII letters compared without regard to case and every other
// character exactly (SQLite's rule for names).
bool AsciiSameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

EDatabaseError ErrorOf(const QSqlError& error, const QString& fallback)
{
    QString text = error.databaseText().trimmed();
    // Qt reports some failures of its own (e.g. a second statement in one text)
    // with SQLite's message of the moment, which then says nothing.
    if (text.isEmpty() || text == QLatin1String("not an error"))
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = fallback;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return EDatabaseError(text, ok ? code : 0);
}

std::atomic<quint64> ConnectionCounter{0};

// Every query of a diary scans its whole table: the statements are fixed and the date
// has no index. Through SQLite's default page cache of 2 MB a diary of ten years or
// more (some 2.7 MB and up) no longer fits, and each scan reads the file again with a
// read() per page. A cache of 64 MiB holds a diary of a hundred years and more, so
// that after the first scan the others read memory only; it takes private memory as
// it fills, never more than the file's size, so a small diary costs nothing more
// (docs/benchmarks.md: a little faster on ten years, the file's size in memory and a
// slower first scan on a hundred).
// SQLite still checks at each transaction whether another process changed the file
// and drops the cache when it did. It is this connection's setting only: nothing is
// written into the file. A failure here only leaves the scans slower, so it is not
// reported.
// The file is not mapped (PRAGMA mmap_size): a mapped read of a page that another
// program has just cut off the file (`cp` of a backup truncates before it writes,
// so do `rsync --inplace` and sync tools) ends the process with SIGBUS, which SQLite
// cannot turn into an error. A read() there only comes back short, and the query
// fails (see DropCachedPages for what stays in the cache).
// The benchmarks build the program with other settings here to compare them.
#ifndef VELM_READ_PRAGMA
#define VELM_READ_PRAGMA "PRAGMA cache_size=-65536"
#endif
void CacheReads(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral(VELM_READ_PRAGMA));
}

} // namespace

EDatabaseError::EDatabaseError(QString message, int errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode)
{
}

// ---------------------------------------------------------------------------
// TField

QString TField::FieldName() const
{
    if (FIndex < 0 || FIndex >= FDataSet->FieldCount())
        throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(FIndex));
    return FDataSet->FNames.at(FIndex);
}

bool TField::IsNull() const
{
    return FDataSet->Value(FIndex).isNull();
}

QString TField::AsString() const
{
    const QVariant value = FDataSet->Value(FIndex);
    if (value.isNull())
        return QString();
    return value.toString();
}

int32_t TField::AsInteger() const
{
    const QVariant value = FDataSet->Value(FIndex);
    if (value.isNull())
        return 0;
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long: {
        const qlonglong n = value.toLongLong();
        if (n >= low && n <= high)
            return int32_t(n);
        break;
    }
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::ULong: {
        const qulonglong n = value.toULongLong();
        if (n <= qulonglong(high))
            return int32_t(n);
        break;
    }
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && d >= double(low) && d <= double(high))
            return int32_t(d);
        break;
    }
    case QMetaType::QString: {
        int32_t n = 0;
        if (TryStrToInt(value.toString(), n))
            return n;
        break;
    }
    default:
        break;
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
}

bool TField::IsInteger() const
{
    // The driver gives every SQLite integer, and nothing else, as a 64-bit integer.
    const QVariant value = FDataSet->Value(FIndex);
    return !value.isNull() && value.typeId() == QMetaType::LongLong;
}

// ---------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(TSQLConnection* connection, std::unique_ptr<QSqlQuery> query)
    : FConnection(connection), FQuery(std::move(query))
{
    const QSqlRecord record = FQuery->record();
    FNames.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        FNames.append(record.fieldName(i));
}

TDataSet::~TDataSet()
{
    Close();
}

bool TDataSet::IsEmpty() const
{
    return FEmpty;
}

bool TDataSet::Eof() const
{
    return FEof;
}

void TDataSet::First()
{
    if (!FQuery)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (FEmpty || (FRow == 0 && !FEof))
        return;
    throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

void TDataSet::Next()
{
    if (!FQuery)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (FEof)
        return;
    if (FQuery->next()) {
        ++FRow;
        return;
    }
    FEof = true;
    const QSqlError error = FQuery->lastError();
    // The statement is done: let SQLite drop its read lock now, not at Close.
    FQuery->finish();
    if (error.isValid()) {
        FConnection->DropCachedPages();
        throw ErrorOf(error, QStringLiteral("Unable to fetch row"));
    }
}

void TDataSet::Close()
{
    if (FConnection) {
        FConnection->FDataSets.removeOne(this);
        FConnection = nullptr;
    }
    Detach();
}

void TDataSet::Detach()
{
    FConnection = nullptr;
    FQuery.reset();
    FNames.clear();
    FEof = true;
    FEmpty = true;
}

TField TDataSet::Fields(int index) const
{
    if (!FQuery)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (index < 0 || index >= FNames.size())
        throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return TField(this, index);
}

TField TDataSet::FieldByName(const QString& name) const
{
    if (!FQuery)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    for (int i = 0; i < FNames.size(); ++i) {
        if (AsciiSameText(FNames.at(i), name))
            return TField(this, i);
    }
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QVariant TDataSet::Value(int index) const
{
    if (!FQuery)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (FEof)
        throw EDatabaseError(QStringLiteral("The result set has no current row"));
    if (index < 0 || index >= FNames.size())
        throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return FQuery->value(index);
}

// ---------------------------------------------------------------------------
// TSQLConnection

TSQLConnection::TSQLConnection(QObject* parent)
    : QObject(parent),
      FConnectionName(QStringLiteral("velm-database-%1").arg(++ConnectionCounter))
{
}

TSQLConnection::~TSQLConnection()
{
    try {
        DoClose();
    } catch (const EDatabaseError&) {
        // A destructor has nobody to report to; the connection is gone either way.
    }
}

QString TSQLConnection::Param(const QString& name) const
{
    for (const QString& line : Params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && AsciiSameText(QStringView(line).left(eq), name))
            return line.mid(eq + 1);
    }
    return QString();
}

void TSQLConnection::SetParam(const QString& name, const QString& value)
{
    for (QString& line : Params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && AsciiSameText(QStringView(line).left(eq), name)) {
            line = name + u'=' + value;
            return;
        }
    }
    Params.append(name + u'=' + value);
}

bool TSQLConnection::Connected() const
{
    return FDb.isOpen();
}

void TSQLConnection::SetConnected(bool value)
{
    if (value == Connected())
        return;
    if (value)
        DoOpen();
    else
        DoClose();
}

void TSQLConnection::DoOpen()
{
    if (!AsciiSameText(DriverName, u"Sqlite"))
        throw EDatabaseError(QStringLiteral("Unknown driver: %1").arg(DriverName));

    const QString path = Param(QStringLiteral("Database"));
    const bool failIfMissing = AsciiSameText(Param(QStringLiteral("FailIfMissing")).trimmed(), u"True");

    // No busy handler: a locked database fails at once instead of waiting.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=0");
    QString name = path;
    if (failIfMissing && !path.isEmpty() && path != QLatin1String(":memory:")) {
        // Read-write without create: SQLite itself refuses a missing file.
        options += QStringLiteral(";QSQLITE_OPEN_URI");
        name = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
               + QStringLiteral("?mode=rw");
    }

    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
        if (!db.isValid()) {
            error = db.lastError();
        } else {
            db.setDatabaseName(name);
            db.setConnectOptions(options);
            if (db.open()) {
                FDb = db;
                CacheReads(FDb);
                return;
            }
            error = db.lastError();
        }
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    throw ErrorOf(error, QStringLiteral("Unable to open the database"));
}

void TSQLConnection::DoClose()
{
    if (!FDb.isValid())
        return;
    // Result sets still open on this connection end with it.
    const QList<TDataSet*> dataSets = FDataSets;
    FDataSets.clear();
    for (TDataSet* dataSet : dataSets)
        dataSet->Detach();
    FTableQuery.reset();

    FDb.close();
    const QSqlError error = FDb.lastError();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
    if (error.isValid())
        throw ErrorOf(error, QStringLiteral("Error closing database"));
}

std::unique_ptr<QSqlQuery> TSQLConnection::Run(const QString& sql)
{
    if (!Connected())
        DoOpen();
    if (sql.isEmpty())
        throw EDatabaseError(QStringLiteral("The statement is empty"));
    auto query = std::make_unique<QSqlQuery>(FDb);
    query->setForwardOnly(true);
    if (!query->exec(sql)) {
        const EDatabaseError error = ErrorOf(query->lastError(), QStringLiteral("Unable to execute statement"));
        query.reset();
        DropCachedPages();
        throw error;
    }
    return query;
}

void TSQLConnection::DropCachedPages()
{
    // SQLite takes a page that a read() found cut off the file for a page of zeros, and
    // keeps it in the cache: a file written back whole keeps its change counter, so
    // nothing would tell SQLite to read that page again. After a failure, let go of
    // every page that no statement holds (sqlite3_db_release_memory).
    QSqlQuery query(FDb);
    query.exec(QStringLiteral("PRAGMA shrink_memory"));
}

int TSQLConnection::ExecuteDirect(const QString& sql)
{
    const std::unique_ptr<QSqlQuery> query = Run(sql);
    return query->isSelect() ? 0 : query->numRowsAffected();
}

int TSQLConnection::ExecuteDirect(const QString& sql, int rows)
{
    if (!Connected())
        DoOpen();
    if (!FDb.transaction())
        throw ErrorOf(FDb.lastError(), QStringLiteral("Unable to begin a transaction"));
    int changed = 0;
    try {
        changed = ExecuteDirect(sql);
    } catch (...) {
        FDb.rollback();
        throw;
    }
    if (changed != rows) {
        FDb.rollback();
        throw EDatabaseError(QStringLiteral("The statement would change %1 rows instead of %2; nothing was changed")
                                 .arg(changed)
                                 .arg(rows));
    }
    if (!FDb.commit()) {
        const QSqlError error = FDb.lastError();
        FDb.rollback();
        throw ErrorOf(error, QStringLiteral("Unable to commit"));
    }
    return changed;
}

std::unique_ptr<TDataSet> TSQLConnection::Execute(const QString& sql)
{
    std::unique_ptr<QSqlQuery> query = Run(sql);
    std::unique_ptr<TDataSet> dataSet(new TDataSet(this, std::move(query)));
    FDataSets.append(dataSet.get());
    // Stand on the first row.
    if (dataSet->FQuery->next()) {
        dataSet->FEmpty = false;
        dataSet->FEof = false;
    } else {
        const QSqlError error = dataSet->FQuery->lastError();
        dataSet->FQuery->finish();
        if (error.isValid()) {
            DropCachedPages();
            throw ErrorOf(error, QStringLiteral("Unable to fetch row"));
        }
    }
    return dataSet;
}

void TSQLConnection::GetTableNames(QStringList& list, bool systemTables)
{
    if (!Connected())
        DoOpen();
    if (!FTableQuery) {
        auto query = std::make_unique<QSqlQuery>(FDb);
        query->setForwardOnly(true);
        if (!query->prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
            throw ErrorOf(query->lastError(), QStringLiteral("Unable to execute statement"));
        FTableQuery = std::move(query);
    }
    QSqlQuery& query = *FTableQuery;
    if (!query.exec()) {
        const EDatabaseError error = ErrorOf(query.lastError(), QStringLiteral("Unable to execute statement"));
        query.finish();
        DropCachedPages();
        throw error;
    }
    QStringList names;
    while (query.next())
        names.append(Trim(query.value(0).toString()));
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid()) {
        DropCachedPages();
        throw ErrorOf(error, QStringLiteral("Unable to fetch row"));
    }
    if (systemTables)
        names.append(QStringLiteral("sqlite_master"));
    if (!names.isEmpty())
        list = names;
}
