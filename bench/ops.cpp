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
// repetition times the form's operation and then the floor's, so both see the same
// machine state; medians are printed. A save is Button1Click with valid fields: the
// lookup, the update (or, for a day without entry, the highest number and the
// insert) and the reload of the month list.
#include "Unit1.h"
#include "application.h"
#include "calendar.h"
#include "controls.h"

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

// ---- A diary of realistic entries

const char* const Subjects[] = { "朝", "昼", "夕方", "夜", "週末", "午前中", "午後", "今日", "昨日", "久しぶりに" };
const char* const Deeds[] = {
    "駅前のスーパーで買い物をした",
    "図書館で歴史の本を三冊借りた",
    "友人と蕎麦屋で昼食をとった",
    "庭の草取りをして汗をかいた",
    "川沿いを一時間ほど散歩した",
    "部屋の掃除と洗濯を片付けた",
    "母に電話をして近況を話した",
    "新しい料理に挑戦してみた",
    "雨で一日中家にいた",
    "仕事の打ち合わせが長引いた",
    "電車が遅れて少し焦った",
    "古い写真を整理して懐かしくなった",
    "近所の公園で桜を眺めた",
    "歯医者の予約を済ませた",
    "夕焼けがきれいで写真を撮った",
};
const char* const Feelings[] = { "。", "。楽しかった。", "。少し疲れた。", "。良い一日だった。", "。明日も頑張ろう。",
    "。気持ちが落ち着いた。" };
const char* const Topics[] = { "買い物", "散歩", "読書", "掃除", "料理", "仕事", "雨の日", "旅行の計画", "友人と昼食",
    "庭の手入れ", "通院", "映画", "家族のこと", "花見" };

template <class T, size_t N> const T& Pick(std::mt19937& rng, const T (&items)[N]) { return items[rng() % N]; }

std::string MakeTitle(std::mt19937& rng)
{
    std::string title = Pick(rng, Topics);
    if (rng() % 2) {
        title += "と";
        title += Pick(rng, Topics);
    }
    return title;
}

// About 150 to 350 characters over a few lines.
std::string MakeBody(std::mt19937& rng)
{
    std::string body;
    const int lines = 2 + static_cast<int>(rng() % 4);
    for (int line = 0; line < lines; ++line) {
        if (line)
            body += '\n';
        const int sentences = 1 + static_cast<int>(rng() % 3);
        for (int s = 0; s < sentences; ++s) {
            body += Pick(rng, Subjects);
            body += "は";
            body += Pick(rng, Deeds);
            body += Pick(rng, Feelings);
        }
    }
    return body;
}

void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void MakeDiary(const QString& path, int entries)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    Check(sqlite3_exec(db,
              "CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT );"
              "BEGIN;",
              nullptr, nullptr, nullptr),
        db, "create");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO diary VALUES (?, ?, ?, ?);", -1, &insert, nullptr), db, "prepare");
    std::mt19937 rng(20251231);
    const QDate first = LastDay.addDays(1 - entries);
    for (int i = 0; i < entries; ++i) {
        const std::string day = first.addDays(i).toString(QStringLiteral("yyyyMMdd")).toStdString();
        const std::string title = MakeTitle(rng);
        const std::string body = MakeBody(rng);
        sqlite3_bind_int(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, body.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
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
    double form = 0;
    double floor = 0;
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

// Runs `prepare(i)` untimed, then times the form's and the floor's work in turn.
Figure Measure(int reps, const std::function<void(int)>& prepare, const std::function<void(int)>& form,
    const std::function<void(int)>& floor)
{
    std::vector<double> formMs, floorMs;
    for (int i = -3; i < reps; ++i) { // three warm-up rounds, not counted
        const int k = i + 3;
        prepare(k);
        const double a = TimeMs([&] { form(k); });
        const double b = TimeMs([&] { floor(k); });
        // Let the window catch up on what the operation queued (repaints, layout).
        QCoreApplication::processEvents();
        if (i >= 0) {
            formMs.push_back(a);
            floorMs.push_back(b);
        }
    }
    return { Median(formMs), Median(floorMs) };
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
    MakeDiary(made, entries);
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
    std::printf("operations, median ms of %d runs (saves: %d); form = the window's own operation,\n"
                "floor = the same SQL through SQLite's C API; growth = largest diary / smallest\n",
        reps, std::max(5, reps / 3));
    std::printf("  %-22s", "operation");
    for (int entries : sizes)
        std::printf(" | %6d: %8s %8s %6s", entries, "form ms", "floor ms", "ratio");
    if (sizes.size() > 1)
        std::printf(" | growth: %6s %6s", "form", "floor");
    std::printf("\n");
    for (size_t op = 0; op < std::size(names); ++op) {
        std::printf("  %-22s", names[op]);
        for (const auto& figures : results) {
            const Figure& f = figures[op];
            std::printf(" | %6s  %8.3f %8.3f %5.2fx", "", f.form, f.floor, f.form / f.floor);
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
