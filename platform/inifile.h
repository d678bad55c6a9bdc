// The settings file: an INI file read whole at creation and written whole by UpdateFile.
#pragma once

#include "rtl.h"

#include <QList>
#include <QString>

#include <cstdint>

// The settings file exists but cannot be read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EFOpenError"; }
};

// The settings file cannot be written or created.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EFCreateError"; }
};

// Sections and keys match without regard to case; where a name occurs twice the
// first occurrence is read and written and the later ones are kept untouched.
class TIniFile {
public:
    // Reads the whole file now. A missing file gives an empty object; one that
    // exists but cannot be read raises EFOpenError.
    explicit TIniFile(const QString& fileName);

    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    void WriteInteger(const QString& section, const QString& key, int32_t value);
    void WriteFloat(const QString& section, const QString& key, double value);

    // Writes the whole file, changed or not; raises EFCreateError when it cannot.
    // Kept apart from the destructor, which writes nothing, so the error can be raised.
    void UpdateFile();

private:
    enum class TEncoding { Utf8, Utf16LE, Utf16BE };

    struct TLine {
        bool isKey = false;
        QString name;   // key lines: the key's name
        QString text;   // key lines: the value; other lines: the whole line
    };
    struct TSection {
        QString name;
        QList<TLine> lines;
    };

    const QString* FindValue(const QString& section, const QString& key) const;
    void WriteString(const QString& section, const QString& key, const QString& value);

    QString FFileName;
    TEncoding FEncoding = TEncoding::Utf8;
    QList<TSection> FSections;
};
