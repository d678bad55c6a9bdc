/*
 * Tests the string, number and date helpers from rtl.h as a Qt test that needs no windows. Each
 * data-driven check pairs a _data slot, which builds named rows, with a slot of the same name that
 * fetches the row's columns and compares the helper's result. Rows sit at edges such as month
 * ends, leap days, integer limits and path dots. The last check swaps in a fixed clock and must
 * clear it again before ending.
 */
#include "rtl.h"

#include <QTest>

class TestRtl : public QObject {
    Q_OBJECT

private slots:
    void changeFileExt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Only the last dot in the file name counts: a dot in a folder name is skipped, and a name
        // with no dot gets the extension appended.
        QTest::newRow("no extension") << "/opt/app/velm" << "/opt/app/velm.s3db";
        QTest::newRow("extension replaced") << "/opt/app/velm.bin" << "/opt/app/velm.s3db";
        QTest::newRow("last dot counts") << "/opt/app/velm.tar.gz" << "/opt/app/velm.tar.s3db";
        QTest::newRow("dot in a folder only") << "/opt/velm.app/Contents/velm" << "/opt/velm.app/Contents/velm.s3db";
        // A leading dot after a slash starts the extension, so ".velm" is replaced; at the very
        // start of the path the whole name is kept and ".s3db" appended.
        QTest::newRow("hidden file") << "/opt/app/.velm" << "/opt/app/.s3db";
        QTest::newRow("dot at the start of the path") << ".velm" << ".velm.s3db";
        QTest::newRow("trailing dot") << "/opt/app/velm." << "/opt/app/velm.s3db";
    }
    void changeFileExt()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(ChangeFileExt(path, ".s3db"), expected);
    }

    void incMonth_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("expected");
        // IncMonth clamps the day to the target month's last day: 31 March minus one month gives
        // 28 February in 2026 but 29 in leap year 2024.
        QTest::newRow("31 March back") << QDate(2026, 3, 31) << -1 << QDate(2026, 2, 28);
        QTest::newRow("31 March back, leap year") << QDate(2024, 3, 31) << -1 << QDate(2024, 2, 29);
        QTest::newRow("31 March on") << QDate(2026, 3, 31) << 1 << QDate(2026, 4, 30);
        QTest::newRow("31 January back") << QDate(2026, 1, 31) << -1 << QDate(2025, 12, 31);
        QTest::newRow("31 January on") << QDate(2026, 1, 31) << 1 << QDate(2026, 2, 28);
        QTest::newRow("December on") << QDate(2026, 12, 15) << 1 << QDate(2027, 1, 15);
        // Twelve months from 29 February 2024 lands in non-leap 2025, so the day clamps to 28.
        QTest::newRow("29 February a year on") << QDate(2024, 2, 29) << 12 << QDate(2025, 2, 28);
    }
    void incMonth()
    {
        QFETCH(QDate, from);
        QFETCH(int, months);
        QFETCH(QDate, expected);
        // A time just before midnight shows that moving the date leaves the time part untouched,
        // with no carry into another day.
        const TDateTime moved = IncMonth({from, QTime(23, 59, 58)}, months);
        QCOMPARE(moved.date, expected);
        QCOMPARE(moved.time, QTime(23, 59, 58));
    }

    void formatDateTime_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        // Here "mm" is the month, not minutes: with 23:59 in the value, minutes would give
        // "20265905" instead.
        QTest::newRow("day key") << "yyyymmdd" << QDate(2026, 1, 5) << "20260105";
        QTest::newRow("month key") << "yyyymm" << QDate(2026, 12, 31) << "202612";
        // "yyyy" pads to four digits, so year 987 gives "0987"; single "m" and "d" stay unpadded.
        QTest::newRow("early year padded") << "yyyymmdd" << QDate(987, 3, 4) << "09870304";
        QTest::newRow("separators kept") << "yyyy/m/d" << QDate(2026, 3, 4) << "2026/3/4";
    }
    void formatDateTime()
    {
        QFETCH(QString, format);
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(FormatDateTime(format, {date, QTime(23, 59)}), expected);
    }

    void trim()
    {
        // Trim strips every character up to U+0020 from both ends, controls such as U+0001
        // included; blanks only give an empty string.
        QCOMPARE(Trim(QString::fromUtf16(u"\t\n x \r\u0001")), "x");
        QCOMPARE(Trim(QStringLiteral("   ")), QString());
        // Characters above U+0020 are content.
        QCOMPARE(Trim(QString::fromUtf16(u"\u3000\u00a0\u007f")), QString::fromUtf16(u"\u3000\u00a0\u007f"));
    }

    void tryStrToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("plain") << "41" << true << 41;
        QTest::newRow("leading zeros") << "007" << true << 7;
        // Leading spaces are allowed, but a tab or any trailing blank makes the text invalid.
        QTest::newRow("leading blanks") << "  12" << true << 12;
        QTest::newRow("leading tab") << "\t12" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("minus") << "-5" << true << -5;
        QTest::newRow("two signs") << "--5" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        QTest::newRow("above max") << "2147483648" << false << 0;
        QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("below min") << "-2147483649" << false << 0;
        QTest::newRow("fraction") << "4.5" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        // Hex takes "$", "0x" or "X" and reads a 32-bit pattern, so "$FFFFFFFF" is -1; leading
        // zeros are free, but a ninth significant digit fails.
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x10" << true << 16;
        QTest::newRow("X hex") << "X1e0" << true << 480;
        QTest::newRow("hex pattern") << "$FFFFFFFF" << true << -1;
        QTest::newRow("negated hex") << "-$10" << true << -16;
        QTest::newRow("hex leading zeros") << "$000000001" << true << 1;
        QTest::newRow("hex too wide") << "$100000000" << false << 0;
        QTest::newRow("prefix alone") << "0x" << false << 0;
        QTest::newRow("bad hex digit") << "$1G" << false << 0;
        QTest::newRow("full-width digit") << QString::fromUtf16(u"\uff11") << false << 0;
    }
    void tryStrToInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        // The output starts at 12345, and a failed row does not check it, so what TryStrToInt
        // leaves there on failure is not fixed.
        int32_t result = 12345;
        QCOMPARE(TryStrToInt(text, result), valid);
        if (valid)
            QCOMPARE(result, value);
    }

    void encodeDateRejectsNonDates()
    {
        QCOMPARE(EncodeDate(2024, 2, 29).date, QDate(2024, 2, 29));
        // EncodeDate throws EConvertError for dates that do not exist, such as 29 February in a
        // non-leap year or day 0.
        QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeDate(2026, 2, 29));
        QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeDate(2026, 4, 0));
    }

    void nowCanBeFixed()
    {
        SetNowForTesting([] { return TDateTime{QDate(2026, 3, 31), QTime(10, 0)}; });
        QCOMPARE(Now().date, QDate(2026, 3, 31));
        // An empty function restores the real clock; the one-day tolerance covers a run that
        // crosses midnight.
        SetNowForTesting({});
        QVERIFY(qAbs(Now().date.daysTo(QDate::currentDate())) <= 1);
    }
};

QTEST_GUILESS_MAIN(TestRtl)
#include "tst_rtl.moc"
