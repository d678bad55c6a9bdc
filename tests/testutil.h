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

// Runs `action`; every modal message box that opens meanwhile is read and closed with
// its button. Gives the boxes' texts in order.
QStringList CloseBoxes(const std::function<void()>& action);
