// Shared by the suites: every test works in a folder of its own.
#pragma once

#include <QString>
#include <QTemporaryDir>

class TestDir {
public:
    TestDir();
    QString path() const { return FDir.path(); }
    QString file(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
};
