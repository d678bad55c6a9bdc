// Diaries of realistic entries for the benchmarks: one entry a day, Japanese titles
// of about ten characters and bodies of about two hundred, as one person writes them.
#pragma once

#include <QDate>
#include <QString>

#include <random>
#include <string>

std::string MakeTitle(std::mt19937& rng);
std::string MakeBody(std::mt19937& rng);

// Creates the file with the table as the program makes it and `entries` rows, one a
// day, the last on `lastDay`; numbered from 1 in date order. Exits on failure.
void MakeDiary(const QString& path, int entries, const QDate& lastDay);
