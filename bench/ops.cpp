// The form's operations on a small and a large diary, each against the same SQL run
// through SQLite's C API with nothing else around it (the floor).
//
//   QT_QPA_PLATFORM=offscreen velm_bench_ops [--reps N] [--entries N]
//
// --entries runs one diary size alone (for profiling) instead of the two.
//
// Diaries of 365 and 36,500 entries (one a day, ending 2025-12-31, Japanese titles
// and bodies of everyday length) are made in a temporary folder; the form is started
// in-process on a copy and the floor runs on another copy of the same file. Each
// repetition times the form's operation and the floor's, each first every other
// time, so both see the same machine state; min/median/max are printed. A save is Button1Click with valid fields: the
// lookup, the update (or, for a day without entry, the highest number and the
// insert) and the reload of the month list.
#include "Unit1.h"
#include "application.h"
#include "calendar.h"
#include "controls.h"
#include "diary.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QDate LastDay(2025, 12, 31);
const QDate Today(2025, 6, 15); // inside both diaries
const QDate FirstNewDay(2026, 1, 1); // the inserts go here, past both diaries

void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// ---- The floor: the form's SQL through the C API, reading the same columns

volatile size_t Sink; // keeps the reads from being optimised away

void Exec(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, "prepare");
    Check(sqlite3_step(stmt), db, "step");
    sqlite3_finalize(stmt);
}

void FloorList(sqlite3* db, const std::string& month)
{
    const std::string sql = "SELECT * FROM diary WHERE HIDUKE LIKE '" + month + "%' ORDER BY HIDUKE;";
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, "prepare");
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        sqlite3_column_text(stmt, 1);
        sqlite3_column_text(stmt, 2);
        bytes += sqlite3_column_bytes(stmt, 1) + sqlite3_column_bytes(stmt, 2);
    }
    sqlite3_finalize(stmt);
    Sink = bytes;
}

bool FloorData(sqlite3* db, const std::string& day, int& number)
{
    const std::string sql = "SELECT * FROM diary WHERE HIDUKE='" + day + "';";
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, "prepare");
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    if (found) {
        number = sqlite3_column_int(stmt, 0);
        sqlite3_column_text(stmt, 2);
        sqlite3_column_text(stmt, 3);
        Sink = sqlite3_column_bytes(stmt, 2) + sqlite3_column_bytes(stmt, 3);
    }
    sqlite3_finalize(stmt);
    return found;
}

void FloorSave(sqlite3* db, const std::string& day, const std::string& title, const std::string& body)
{
    int number = 0;
    if (FloorData(db, day, number)) {
        Exec(db,
            "UPDATE diary SET  HIDUKE = '" + day + "',  DAIMEI = '" + title + "',  NAIYOU = '" + body
                + "' WHERE N = " + std::to_string(number) + ";");
    } else {
        sqlite3_stmt* stmt = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT MAX(N) FROM diary ;", -1, &stmt, nullptr), db, "prepare");
        int highest = 0;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            highest = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        Exec(db,
            "INSERT INTO diary ( N, HIDUKE, DAIMEI, NAIYOU) VALUES ( " + std::to_string(highest + 1) + ", '" + day
                + "', '" + title + "', '" + body + "' );");
    }
    FloorList(db, day.substr(0, 6));
}

// ---- Timing

struct Figure {
    double form = 0; // medians
    double floor = 0;
    double formMin = 0, formMax = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double TimeMs(const std::function<void()>& work)
{
    const Clock::time_point t0 = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs `prepare(i)` untimed, then times the form's and the floor's work, in turn and
// each first every other time, so that neither always runs on what the other left.
Figure Measure(int reps, const std::function<void(int)>& prepare, const std::function<void(int)>& form,
    const std::function<void(int)>& floor)
{
    std::vector<double> formMs, floorMs;
    for (int i = -3; i < reps; ++i) { // three warm-up rounds, not counted
        const int k = i + 3;
        prepare(k);
        double a = 0, b = 0;
        if (k % 2) {
            b = TimeMs([&] { floor(k); });
            a = TimeMs([&] { form(k); });
        } else {
            a = TimeMs([&] { form(k); });
            b = TimeMs([&] { floor(k); });
        }
        // Let the window catch up on what the operation queued (repaints, layout).
        QCoreApplication::processEvents();
        if (i >= 0) {
            formMs.push_back(a);
            floorMs.push_back(b);
        }
    }
    const auto [low, high] = std::minmax_element(formMs.begin(), formMs.end());
    return { Median(formMs), Median(floorMs), *low, *high };
}

std::string Day(const QDate& date) { return date.toString(QStringLiteral("yyyyMMdd")).toStdString(); }

TDateTime At(const QDate& date) { return { date, QTime(12, 0) }; }

struct Texts {
    QString title[2];
    QString body[2];
};

std::vector<Figure> RunSize(int entries, int reps, const Texts& texts)
{
    QTemporaryDir dir;
    const QString formDb = dir.filePath(QStringLiteral("velm.s3db"));
    const QString floorDb = dir.filePath(QStringLiteral("floor.s3db"));
    // Both are copies made the same way: the file cache may hold a file written row
    // by row differently from a copied one, which alone moved the scans by a quarter.
    const QString made = dir.filePath(QStringLiteral("made.s3db"));
    MakeDiary(made, entries, LastDay);
    QFile::copy(made, formDb);
    QFile::copy(made, floorDb);

    SetExePathForTesting(dir.filePath(QStringLiteral("velm")));
    SetNowForTesting([] { return At(Today); });
    Application->CreateForm(Form1);
    if (!Application->CreateMainForm()) {
        std::fprintf(stderr, "the form did not start\n");
        std::exit(1);
    }
    TForm1* form = Form1;
    form->show();
    QCoreApplication::processEvents();

    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(floorDb.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open floor");
    // The same reading setting as the program's connection.
    Check(sqlite3_exec(db, "PRAGMA cache_size=-65536;", nullptr, nullptr, nullptr), db, "cache_size");

    const std::string today = Day(Today);
    const std::string month = today.substr(0, 6);
    auto nothing = [](int) {};
    auto saved = [form] {
        if (!form->Label1->text().startsWith(u'○')) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(form->Label1->text()));
            std::exit(1);
        }
    };
    auto fill = [form, &texts](int k) {
        form->Edit1->setText(texts.title[k % 2]);
        form->Memo1->SetText(texts.body[k % 2]);
    };

    std::vector<Figure> figures;
    figures.push_back(Measure(
        reps, nothing, [&](int) { form->GetList1(At(Today)); }, [&](int) { FloorList(db, month); }));
    figures.push_back(Measure(
        reps, nothing, [&](int) { form->GetData1(At(Today)); },
        [&](int) {
            int n;
            FloorData(db, today, n);
        }));
    const int saveReps = std::max(5, reps / 3);
    figures.push_back(Measure(
        saveReps, fill,
        [&](int) {
            form->Button1Click(nullptr);
            saved();
        },
        [&](int k) { FloorSave(db, today, texts.title[k % 2].toStdString(), texts.body[k % 2].toStdString()); }));
    // Each insert goes to a day of its own past the diary's end.
    figures.push_back(Measure(
        saveReps,
        [&](int k) {
            form->Calendar3->SetDate(At(FirstNewDay.addDays(k)));
            form->Calendar3DateSelected(nullptr);
            fill(k);
        },
        [&](int) {
            form->Button1Click(nullptr);
            saved();
        },
        [&](int k) {
            FloorSave(
                db, Day(FirstNewDay.addDays(k)), texts.title[k % 2].toStdString(), texts.body[k % 2].toStdString());
        }));

    sqlite3_close(db);
    Application->FreeMainForm();
    SetNowForTesting({});
    SetExePathForTesting(QString());
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    int reps = 300;
    std::vector<int> sizes = { 365, 36500 };
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--entries") && i + 1 < argc)
            sizes = { std::max(1, std::atoi(argv[++i])) };
    }

    TApplication application(argc, argv);
    Application->Initialize();

    std::mt19937 rng(7);
    Texts texts;
    for (int k = 0; k < 2; ++k) {
        texts.title[k] = QString::fromStdString(MakeTitle(rng));
        texts.body[k] = QString::fromStdString(MakeBody(rng));
    }

    std::vector<std::vector<Figure>> results;
    for (int entries : sizes)
        results.push_back(RunSize(entries, reps, texts));

    const char* names[] = { "GetList1 (one month)", "GetData1 (one day)", "save, update", "save, insert" };
    std::printf("operations, ms over %d runs (saves: %d); form = the window's own operation (min / median /\n"
                "max), floor = the same SQL through SQLite's C API (median); ratio = form / floor (medians);\n"
                "growth = largest diary / smallest (medians)\n",
        reps, std::max(5, reps / 3));
    std::printf("  %-22s", "operation");
    for (int entries : sizes)
        std::printf(" | %6d: %-23s %8s %6s", entries, "form", "floor", "ratio");
    if (sizes.size() > 1)
        std::printf(" | growth: %6s %6s", "form", "floor");
    std::printf("\n");
    for (size_t op = 0; op < std::size(names); ++op) {
        std::printf("  %-22s", names[op]);
        for (const auto& figures : results) {
            const Figure& f = figures[op];
            std::printf(" | %6s  %6.2f /%6.2f /%6.2f %8.3f %5.2fx", "", f.formMin, f.form, f.formMax, f.floor,
                f.form / f.floor);
        }
        if (sizes.size() > 1) {
            const Figure& s = results.front()[op];
            const Figure& l = results.back()[op];
            std::printf(" | %6s %5.1fx %5.1fx", "", l.form / s.form, l.floor / s.floor);
        }
        std::printf("\n");
    }
    return 0;
}
