// Run-time routines: errors, dates, texts and the executable's path.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <exception>
#include <functional>

// Base of every error the system raises. Its class name goes into the start-up
// failure report; its message into the error box.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const { return FMessage; }
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A text or date that does not convert.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EConvertError"; }
};

// A date and a time of day, as the user's wall clock reads them. Kept apart from
// time zones on purpose: midnight of a day always exists, whatever the DST rules.
struct TDateTime {
    QDate date;
    QTime time = QTime(0, 0);

    friend bool operator==(const TDateTime&, const TDateTime&) = default;
};

// The present moment on the local wall clock.
TDateTime Now();
// Lets a test fix the present moment; an empty function gives the clock back.
void SetNowForTesting(std::function<TDateTime()> now);

// The same day `months` whole months later (earlier when negative), clipped to the
// last day of the target month; the time of day is kept.
TDateTime IncMonth(const TDateTime& value, int months = 1);
void DecodeDate(const TDateTime& value, uint16_t& year, uint16_t& month, uint16_t& day);
// Raises EConvertError when the three numbers make no date.
TDateTime EncodeDate(int year, int month, int day);

// Formats the date with the tokens yyyy, yy, mm, m, dd and d; other characters stand
// as they are. Digits are ASCII whatever the locale.
QString FormatDateTime(const QString& format, const TDateTime& value);

// Replaces the extension of the path's last component (from its last dot on) with
// `extension`, or appends it when that component holds no dot.
QString ChangeFileExt(const QString& fileName, const QString& extension);

// The text without the characters U+0000 to U+0020 at both ends.
QString Trim(const QString& text);
QString IntToStr(int value);

// Reads a whole text as a 32-bit integer: leading blanks (U+0020) only, at most one
// sign, then decimal digits in range or a hexadecimal number after "$", "x", "X",
// "0x" or "0X" taken as a 32-bit pattern, and nothing after. False for anything else.
bool TryStrToInt(const QString& text, int32_t& value);

// The nearest single-precision number; beyond its range, its largest finite number of
// that sign, where a plain conversion would be undefined.
float ToSingle(double value);

// The user's number format, read from the locale (LC_ALL, LC_NUMERIC, LANG) on first
// use, as the run-time library does at start; a test may change it.
struct TFormatSettings {
    QChar DecimalSeparator;
};
TFormatSettings& FormatSettings();

// Argument 0 is the absolute path of the running executable, as the kernel reports it
// at the first call (the application object makes that call at start).
QString ParamStr(int index);
// Lets a test put the executable's path (and so the data files) into its own folder.
void SetExePathForTesting(const QString& path);
