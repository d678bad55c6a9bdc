/*
 * Supplies the run-time helpers that rtl.h declares: an exception that keeps its message both as a
 * QString and as UTF-8 for what(), wall-clock date routines over QDate and QTime, a date
 * formatter, path and text helpers, a strict integer parser, a clamped float conversion, the
 * locale's decimal separator and the executable's path. Two function-local statics hold test
 * overrides, and Now and ParamStr consult them before the real clock or path. FormatSettings and
 * ParamStr's own path are each set on first call and kept for the rest of the run.
 */
#include "rtl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <limits>

// FUtf8 is declared after FMessage, so it is built from the message already moved in; what()
// points into it for as long as the exception lives.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

namespace {
// Created on first use; it stays empty, and so tests false, until SetNowForTesting stores a
// function.
std::function<TDateTime()>& nowOverride()
{
    static std::function<TDateTime()> f;
    return f;
}

QString& exePathOverride()
{
    static QString path;
    return path;
}
} // namespace

TDateTime Now()
{
    // An empty std::function tests false, so storing an empty one gives the real clock back.
    if (nowOverride())
        return nowOverride()();
    const QDateTime now = QDateTime::currentDateTime();
    // currentDateTime is local time; only its date and time of day are kept, with no zone.
    return {now.date(), now.time()};
}

void SetNowForTesting(std::function<TDateTime()> now)
{
    nowOverride() = std::move(now);
}

TDateTime IncMonth(const TDateTime& value, int months)
{
    // QDate::addMonths already clips the day to the target month's last day.
    return {value.date.addMonths(months), value.time};
}

void DecodeDate(const TDateTime& value, uint16_t& year, uint16_t& month, uint16_t& day)
{
    year = static_cast<uint16_t>(value.date.year());
    month = static_cast<uint16_t>(value.date.month());
    day = static_cast<uint16_t>(value.date.day());
}

TDateTime EncodeDate(int year, int month, int day)
{
    // QDate accepts years outside 1 to 9999, so the range is checked apart; EncodeDate(2023, 2,
    // 29) throws because that February has 28 days.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return {QDate(year, month, day), QTime(0, 0)};
}

QString FormatDateTime(const QString& format, const TDateTime& value)
{
    const auto pad = [](int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
    QString out;
    // Each run of one letter, compared without case, is one token: "yyyymmdd" on 5 March 2024
    // gives yyyy, mm, dd and so "20240305"; "d" alone gives "5".
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c)
            ++run;
        if (c == u'y') {
            // Three or more y give four digits; one or two give the year modulo 100, e.g. 2024
            // gives "24".
            out += run >= 3 ? pad(value.date.year(), 4) : pad(value.date.year() % 100, 2);
        } else if (c == u'm' && run <= 2) {
            // A run of three or more m or d falls to the last branch and is copied as it stands.
            out += pad(value.date.month(), run);
        } else if (c == u'd' && run <= 2) {
            out += pad(value.date.day(), run);
        } else {
            out += format.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last slash, or at index 0, is no extension: "/a.b/file" becomes
    // "/a.b/file.ini".
    if (dot > 0 && dot > slash)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

QString Trim(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every control character counts, not only the blank.
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

QString IntToStr(int value)
{
    return QString::number(value);
}

bool TryStrToInt(const QString& text, int32_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';

    if (i < n && (text.at(i) == u'$' || text.at(i) == u'x' || text.at(i) == u'X'
                  || (text.at(i) == u'0' && i + 1 < n && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')))) {
        // Skips two characters for "0x", one for "$", "x" or "X"; a prefix with no digits after it
        // fails.
        i += text.at(i) == u'0' ? 2 : 1;
        if (i == n)
            return false;
        uint32_t bits = 0;
        for (; i < n; ++i) {
            const char16_t c = text.at(i).unicode();
            const int digit = c >= u'0' && c <= u'9' ? c - u'0'
                : c >= u'a' && c <= u'f'             ? c - u'a' + 10
                : c >= u'A' && c <= u'F'             ? c - u'A' + 10
                                                     : -1;
            // Fails once a set bit would shift past bit 31; leading zeros never set bits, so
            // "$000000001" passes, and "$FFFFFFFF" gives -1.
            if (digit < 0 || (bits >> 28) != 0)
                return false;
            bits = (bits << 4) | static_cast<uint32_t>(digit);
        }
        // A 32-bit two's-complement pattern, negated in unsigned arithmetic so that
        // "-$80000000" stays defined.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }

    if (i == n)
        return false;
    // Checked after every digit, so the 64-bit value never exceeds 21474836489.
    int64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        // 2147483648 is still allowed so that "-2147483648" parses; the positive bound is applied
        // after the loop.
        if (magnitude > 2147483648LL)
            return false;
    }
    if (!negative && magnitude > 2147483647LL)
        return false;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

float ToSingle(double value)
{
    // NaN passes the clamp unchanged and converts to NaN.
    constexpr double largest = std::numeric_limits<float>::max();
    // Infinities clamp too, giving the largest finite float of their sign.
    return static_cast<float>(std::clamp(value, -largest, largest));
}

TFormatSettings& FormatSettings()
{
    // Takes the first character of the system locale's decimal point; the returned reference lets
    // a test assign another.
    static TFormatSettings settings{QLocale::system().decimalPoint().at(0)};
    return settings;
}

QString ParamStr(int index)
{
    // Only argument 0 is answered; any other index gives an empty text.
    if (index != 0)
        return {};
    // A test path is checked on every call, so it wins even after the static below is set.
    if (!exePathOverride().isEmpty())
        return exePathOverride();
    // Taken once, at start, as argv[0] is: the link names another file, or one that
    // ends in " (deleted)", once the executable has been replaced while it runs.
    static const QString path = [] {
        const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        // An empty link target, as where /proc is absent, falls back to Qt's own idea of the path.
        return target.isEmpty() ? QCoreApplication::applicationFilePath() : target;
    }();
    return path;
}

void SetExePathForTesting(const QString& path)
{
    // An empty path returns ParamStr to the real executable.
    exePathOverride() = path;
}
