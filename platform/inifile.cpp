#include "inifile.h"

#include <QFile>
#include <QFileInfo>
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

EFCreateError WriteError(const QString& fileName, int error)
{
    return EFCreateError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
}

class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return FFd; }
    // Closes now and tells whether the close reported no error (NFS reports late).
    bool Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

// Writes every byte at `offset`; false with errno set when the file takes fewer.
bool WriteAll(int fd, const QByteArray& bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// The file's present bytes, for putting them back should an in-place write fail.
QByteArray ReadAll(int fd, off_t size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        done += n;
    }
    return bytes;
}

// The new content goes into a temporary file beside the old one, given the old file's
// owner, group and mode; only once every byte is on the disk does it replace the old
// file. False, with nothing changed, when the temporary file cannot be made as the old
// one was (a read-only folder, another owner that only root may give): the caller then
// writes in place. Raises when the content does not reach the disk.
bool ReplaceFile(const QByteArray& path, const struct stat* old, const QString& fileName, const QByteArray& bytes)
{
    QByteArray temp = path + ".XXXXXX";
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    const auto discard = [&] { ::unlink(temp.constData()); };
    mode_t mode;
    if (old) {
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid())
            && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
            discard();
            return false;
        }
        mode = old->st_mode & 07777;
    } else {
        // What a new file gets: read-write for all, less the umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    struct stat written = {};
    if (::fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), bytes, 0) || ::fsync(fd.get()) != 0
        || ::fstat(fd.get(), &written) != 0 || written.st_size != bytes.size() || !fd.Close()) {
        const int error = errno;
        discard();
        throw WriteError(fileName, error);
    }
    if (::rename(temp.constData(), path.constData()) != 0) {
        const int error = errno;
        discard();
        throw WriteError(fileName, error);
    }
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    TFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return true;
}

// Rewrites the open file through `fd` in place, so that it keeps its inode, links,
// owner and mode. Room for a longer content is reserved before any byte changes; if a
// write fails all the same, the old bytes are put back.
void RewriteInPlace(int fd, const struct stat& old, const QString& fileName, const QByteArray& bytes)
{
    const off_t oldSize = old.st_size;
    const QByteArray oldBytes = ReadAll(fd, oldSize);
    if (bytes.size() > oldSize) {
        const int error = ::posix_fallocate(fd, oldSize, bytes.size() - oldSize);
        if (error != 0) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, oldSize);
            throw WriteError(fileName, error);
        }
    }
    if (!WriteAll(fd, bytes, 0) || (bytes.size() < oldSize && ::ftruncate(fd, bytes.size()) != 0)
        || ::fsync(fd) != 0) {
        const int error = errno;
        if (oldBytes.size() == oldSize && WriteAll(fd, oldBytes, 0)) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, oldSize);
        }
        throw WriteError(fileName, error);
    }
}

// Writes the whole file so that a failure leaves the old one byte for byte, and a
// rewrite keeps the file's owner, group, mode and hard links.
void WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Opening the existing file for writing is the permission test, as for any writer.
    TFd fd(::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        if (error != ENOENT)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
        if (!ReplaceFile(path, nullptr, fileName, bytes))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    struct stat old = {};
    if (::fstat(fd.get(), &old) != 0)
        throw WriteError(fileName, errno);
    if (!S_ISREG(old.st_mode))
        throw WriteError(fileName, EINVAL);
    // A file with other names too is rewritten in place, or they would keep the old content.
    if (old.st_nlink == 1 && ReplaceFile(path, &old, fileName, bytes))
        return;
    // Read-write, so that the old bytes can be put back; a write-only file is written
    // without that.
    TFd rw(::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    RewriteInPlace(rw.get() >= 0 ? rw.get() : fd.get(), old, fileName, bytes);
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return;

    QFile file(fileName);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(fileName, info.isDir() ? QStringLiteral("Is a directory") : file.errorString()));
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
