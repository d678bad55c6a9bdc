// Shared by the suites: every test works in a folder of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class TestDir {
public:
    TestDir();
    QString path() const { return FDir.path(); }
    QString file(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
};

// A connection of the test's own to a diary file, beside the program's. Each has a
// name of its own, so several can be open on one file at once.
class TestDb {
public:
    enum Mode { ReadWrite, ReadOnly };

    // ReadOnly never creates a missing file: the connection then stays closed.
    explicit TestDb(const QString& path, Mode mode = ReadWrite);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    bool isOpen() const;
    // Runs one statement; a failure is logged with SQLite's message.
    bool exec(const QString& sql);
    // Runs the statements in order, up to the first that fails.
    bool execAll(const QStringList& statements);
    // Every row of the query, its columns joined by `separator`, SQL NULL shown as
    // `null`. A failed query gives the one line "<error: message>", so that a
    // comparison shows why; nothing is logged, as polling loops call this.
    QStringList rows(const QString& sql, const QString& separator = QStringLiteral(" | "),
                     const QString& null = QString());
    // The message of the last exec or rows that failed; empty after a success.
    QString lastError() const { return FLastError; }

private:
    QString FName;
    QString FLastError;
};

// The diary table as the program makes it, for fixtures made before it starts.
extern const QString DiaryTable;

// Makes writes that would take a file past `bytes` fail with EFBIG, as a full disk
// makes them fail with ENOSPC; binds root too. SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    qint64 FOldSoft;
    void (*FOldHandler)(int);
};

// Runs the rest of the scope as the user and group "nobody" when the suite runs as
// root, for whom permission bits would stop nothing; `folder` and what it holds are
// given to that user first. A no-op for any other user.
class Unprivileged {
public:
    explicit Unprivileged(const QString& folder);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool FDropped = false;
};

// Runs `action`; every modal message box that opens meanwhile is read and closed with
// its button. Gives the boxes' texts in order.
QStringList CloseBoxes(const std::function<void()>& action);
