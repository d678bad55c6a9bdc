#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMarkUtf8("\xEF\xBB\xBF", 3);
const QByteArray kMarkUtf16LE("\xFF\xFE", 2);
const QByteArray kMarkUtf16BE("\xFE\xFF", 2);

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Up to 15 significant digits; exponent form only for magnitudes below 0.0001 or
// with more than 15 integer digits.
QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // Rounded to 15 significant digits: "d.dddddddddddddde[+-]xx".
    const QString e = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = e.indexOf(u'e');
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exponent = e.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    const QChar sep = FormatSettings().DecimalSeparator;
    QString result = value < 0 ? QStringLiteral("-") : QString();
    if (exponent < -4 || exponent >= 15) {
        result += digits.at(0);
        if (digits.size() > 1)
            result += sep + digits.mid(1);
        result += u'E' + QString::number(exponent);
    } else if (exponent < 0) {
        result += u'0' + QString(sep) + QString(-exponent - 1, u'0') + digits;
    } else {
        const qsizetype intDigits = exponent + 1;
        if (digits.size() <= intDigits) {
            result += digits + QString(intDigits - digits.size(), u'0');
        } else {
            result += digits.left(intDigits) + sep + digits.mid(intDigits);
        }
    }
    return result;
}

// Blanks, a sign, digits with at most one locale decimal separator, an optional
// exponent, blanks; nothing else. False also when the number is out of range.
bool TryStrToFloat(const QString& text, double& value)
{
    const QChar sep = FormatSettings().DecimalSeparator;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isDigit = [&](qsizetype k) { return k < n && text.at(k) >= u'0' && text.at(k) <= u'9'; };

    while (i < n && text.at(i) == u' ')
        ++i;
    std::string ascii;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        if (text.at(i) == u'-')
            ascii += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool seenSep = false;
    for (; i < n; ++i) {
        if (isDigit(i)) {
            ascii += char(text.at(i).unicode());
            ++mantissaDigits;
        } else if (text.at(i) == sep && !seenSep) {
            ascii += '.';
            seenSep = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            ascii += char(text.at(i++).unicode());
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ascii += char(text.at(i++).unicode());
    }
    while (i < n && text.at(i) == u' ')
        ++i;
    if (i != n)
        return false;

    double result = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        return false;
    value = result;
    return true;
}

// ---- Writing the file

EFCreateError CreateError(const QString& fileName, const QString& reason)
{
    return EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason));
}

EFCreateError WriteError(const QString& fileName, const QString& reason)
{
    return EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
}

// Unbuffered, a short write is a full disk; writing the rest then gives its error.
bool WriteAll(QFileDevice& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Rewrites the existing file in place, so that it keeps its inode and with it its
// other names, owner, group and mode. Room for a longer content is reserved before any
// byte changes: a full disk leaves the old content whole.
void RewriteInPlace(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        throw CreateError(fileName, file.errorString());
    const qint64 oldSize = file.size();
    if (bytes.size() > oldSize) {
        const int error = ::posix_fallocate(file.handle(), oldSize, bytes.size() - oldSize);
        if (error != 0)
            throw WriteError(fileName, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!WriteAll(file, bytes) || !file.resize(bytes.size()))
        throw WriteError(fileName, file.errorString());
    if (::fsync(file.handle()) != 0)
        throw WriteError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes the whole file so that a failure leaves the old one byte for byte. QSaveFile
// writes the new content beside the old file (beside a symbolic link's target), and
// puts it in place once every byte is on the disk. Where that would lose something, or
// cannot be done, the existing file is rewritten in place.
void WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
    struct stat old = {};
    const bool exists = ::stat(QFile::encodeName(fileName).constData(), &old) == 0;
    // A new file would be ours, with this one name: a file of another owner or group,
    // or with other names, would lose them.
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid() || old.st_nlink > 1))
        return RewriteInPlace(fileName, bytes);
    QSaveFile file(fileName);
    // Unbuffered: a buffered write would not report the short write of a full disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // A folder that takes no new file.
        if (exists)
            return RewriteInPlace(fileName, bytes);
        throw CreateError(fileName, file.errorString());
    }
    if (!WriteAll(file, bytes))
        throw WriteError(fileName, file.errorString());
    // What fails now is the rename, as where the name is too long for the temporary
    // one the new file takes on its way over an existing file.
    if (!file.commit()) {
        if (exists)
            return RewriteInPlace(fileName, bytes);
        throw WriteError(fileName, file.errorString());
    }
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return;

    // A FIFO or a device would be waited on or read for ever.
    if (!info.isFile())
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(fileName, info.isDir() ? QStringLiteral("Is a directory")
                                                          : QStringLiteral("Not a regular file")));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));

    qsizetype markSize = 0;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (bytes.startsWith(kMarkUtf8)) {
        markSize = kMarkUtf8.size();
    } else if (bytes.startsWith(kMarkUtf16LE)) {
        FEncoding = TEncoding::Utf16LE;
        encoding = QStringConverter::Utf16LE;
        markSize = kMarkUtf16LE.size();
    } else if (bytes.startsWith(kMarkUtf16BE)) {
        FEncoding = TEncoding::Utf16BE;
        encoding = QStringConverter::Utf16BE;
        markSize = kMarkUtf16BE.size();
    }
    // The mark is already gone; a second one belongs to the text.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(bytes).sliced(markSize));

    TSection* current = nullptr;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        const QString line = Trim(text.mid(start, end - start));
        start = end + 1;
        if (end + 1 < text.size() && text.at(end) == u'\r' && text.at(end + 1) == u'\n')
            ++start;

        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            FSections.append({Trim(line.mid(1, line.size() - 2)), {}});
            current = &FSections.last();
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            current->lines.append({false, {}, line});
        else
            current->lines.append({true, Trim(line.left(eq)), Trim(line.mid(eq + 1))});
    }
}

const QString* TIniFile::FindValue(const QString& section, const QString& key) const
{
    for (const TSection& s : FSections) {
        if (!SameName(s.name, section))
            continue;
        for (const TLine& line : s.lines)
            if (line.isKey && SameName(line.name, key))
                return &line.text;
        return nullptr; // only the first section of that name counts
    }
    return nullptr;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    for (TSection& s : FSections) {
        if (!SameName(s.name, section))
            continue;
        for (TLine& line : s.lines) {
            if (line.isKey && SameName(line.name, key)) {
                line = {true, key, value};
                return;
            }
        }
        s.lines.append({true, key, value});
        return;
    }
    FSections.append({section, {{true, key, value}}});
}

int32_t TIniFile::ReadInteger(const QString& section, const QString& key, int32_t def) const
{
    const QString* text = FindValue(section, key);
    int32_t value = 0;
    return text && TryStrToInt(*text, value) ? value : def;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    const QString* text = FindValue(section, key);
    double value = 0;
    return text && TryStrToFloat(*text, value) ? value : def;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

void TIniFile::UpdateFile()
{
    QString text;
    for (const TSection& s : FSections) {
        text += u'[' + s.name + QStringLiteral("]\n");
        for (const TLine& line : s.lines)
            text += line.isKey ? line.name + u'=' + line.text + u'\n' : line.text + u'\n';
        text += u'\n';
    }

    QByteArray bytes;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    switch (FEncoding) {
    case TEncoding::Utf8:
        bytes = kMarkUtf8;
        break;
    case TEncoding::Utf16LE:
        bytes = kMarkUtf16LE;
        encoding = QStringConverter::Utf16LE;
        break;
    case TEncoding::Utf16BE:
        bytes = kMarkUtf16BE;
        encoding = QStringConverter::Utf16BE;
        break;
    }
    QStringEncoder encoder(encoding);
    bytes += QByteArray(encoder.encode(text));

    WriteFileBytes(FFileName, bytes);
}
