// Makes the diary's window as the start-up does, in a folder of the test's own and at
// a present moment the test fixes.
#pragma once

#include "Unit1.h"
#include "testutil.h"

#include <memory>

struct TForm1Probe {
    static TDateTime NowDay(const TForm1* form) { return form->NowDay; }
    static QString DBFile(const TForm1* form) { return form->DBFile; }
};

class FormFixture {
public:
    FormFixture();
    ~FormFixture();

    // The executable's path as the form sees it; its data files lie beside it.
    QString exePath() const { return FDir.file(QStringLiteral("velm")); }
    QString dbPath() const { return FDir.file(QStringLiteral("velm.s3db")); }
    QString iniPath() const { return FDir.file(QStringLiteral("velm.ini")); }
    const TestDir& dir() const { return FDir; }

    // Records the form and runs the start-up up to the shown window; null on failure.
    TForm1* start(const TDateTime& now = {QDate(2026, 3, 18), QTime(10, 30)}, bool show = true);
    // Runs the event loop after `during` has been queued; gives the loop's exit code.
    int run(const std::function<void()>& during);

private:
    TestDir FDir;
};

// The application object that every form suite shares.
void MakeApplication();
