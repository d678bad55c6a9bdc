/*
 * Writes benchmark diaries: everyday Japanese titles and bodies built from fixed phrase tables by
 * a Mersenne Twister, stored in a new SQLite file inside one transaction. MakeTitle and MakeBody
 * only draw from the generator they are given, so a caller that seeds its own generator gets the
 * same texts every time. MakeDiary seeds its own generator, so the same entry count and last day
 * always give the same rows. Check ends the process on any SQLite failure, so no caller has to
 * handle errors.
 */
#include "diary.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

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
const char* const Endings[] = { "の一日", "のこと", "について", "の記録", "の思い出" };

// N is deduced from the array, so the index always stays below its size and a table can grow
// without a count to update.
template <class T, size_t N> const T& Pick(std::mt19937& rng, const T (&items)[N]) { return items[rng() % N]; }

void Check(int rc, sqlite3* db, const char* what)
{
    // DONE and ROW count as success, so the results of sqlite3_step go through the same check as
    // those of open and exec.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

} // namespace

std::string MakeTitle(std::mt19937& rng)
{
    std::string title = Pick(rng, Topics);
    title += "と";
    title += Pick(rng, Topics);
    title += Pick(rng, Endings);
    return title;
}

// About 100 to 350 characters over a few lines, 200 on average.
std::string MakeBody(std::mt19937& rng)
{
    std::string body;
    // 3 plus 0 to 3, so 3 to 6 lines.
    const int lines = 3 + static_cast<int>(rng() % 4);
    for (int line = 0; line < lines; ++line) {
        if (line)
            body += '\n';
        // Each line has 1 to 3 sentences.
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

void MakeDiary(const QString& path, int entries, const QDate& lastDay)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    // The CREATE has no IF NOT EXISTS, so an existing table fails the check and exits; the file
    // must be new. BEGIN puts every insert into one transaction, committed after the loop.
    Check(sqlite3_exec(db,
              "CREATE TABLE diary ( N INTEGER NOT NULL UNIQUE, HIDUKE TEXT, DAIMEI TEXT, NAIYOU TEXT );"
              "BEGIN;",
              nullptr, nullptr, nullptr),
        db, "create");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO diary VALUES (?, ?, ?, ?);", -1, &insert, nullptr), db, "prepare");
    // A fixed seed, so the rows depend only on the arguments.
    std::mt19937 rng(20251231);
    // With 365 entries ending on 2025-12-31, this is 2025-01-01.
    const QDate first = lastDay.addDays(1 - entries);
    for (int i = 0; i < entries; ++i) {
        const std::string day = first.addDays(i).toString(QStringLiteral("yyyyMMdd")).toStdString();
        const std::string title = MakeTitle(rng);
        const std::string body = MakeBody(rng);
        sqlite3_bind_int(insert, 1, i + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, since the strings end with this pass of the
        // loop.
        sqlite3_bind_text(insert, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, body.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db, "insert");
        // The reset lets the same statement run again; the next pass binds over the old values.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}
