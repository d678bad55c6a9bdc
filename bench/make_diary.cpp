// Makes a diary file for the start-up and click benchmarks.
//
//   velm_make_diary PATH ENTRIES
//
// The last entry is on the last day of next month, so that the month the program
// opens on and the one its next-month button shows are both full, whatever the date.
#include "diary.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: %s PATH ENTRIES\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile::remove(path);
    const QDate next = QDate::currentDate().addMonths(1);
    MakeDiary(path, std::atoi(argv[2]), QDate(next.year(), next.month(), next.daysInMonth()));
    return 0;
}
