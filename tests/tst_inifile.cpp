/*
 * Tests TIniFile, the settings file reader and writer: how it parses and looks up names, how it
 * formats and reads floats, and how UpdateFile rewrites the file when it succeeds and when it
 * fails. Each test builds its file inside a TestDir and constructs a TIniFile, which reads the
 * file then and raises EFOpenError if it cannot. It then calls ReadInteger, ReadFloat,
 * WriteInteger or WriteFloat, and only UpdateFile puts the pending changes on disk. SeparatorScope
 * changes the shared FormatSettings decimal separator that both WriteFloat and ReadFloat follow,
 * so it must be in place before either call. The Unix calls check inodes, modes, owners, the umask
 * and a kernel file size limit around the rewrite.
 */
#include "inifile.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTest>

#include <optional>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The three-byte mark that every UTF-8 file written by UpdateFile starts with, even when there is
// nothing else to write.
const QByteArray kMark("\xEF\xBB\xBF", 3);

// Encodes text as UTF-16 in the chosen byte order behind that order's two-byte mark. The encoder
// is built without the write-mark flag, so the mark appears once, at the front.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2) + QByteArray(encoder.encode(text));
}

// A QVERIFY or QCOMPARE here records the failure and returns from this helper only, so the calling
// test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives "<missing>" rather than empty bytes, so it never matches an
// expected empty or marked file by chance.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets the locale's decimal separator for one test and gives the old one back.
class SeparatorScope {
public:
    // Saves the current separator before replacing it, so the destructor puts back exactly the
    // value this scope found.
    explicit SeparatorScope(QChar sep) : FOld(FormatSettings().DecimalSeparator) { FormatSettings().DecimalSeparator = sep; }
    ~SeparatorScope() { FormatSettings().DecimalSeparator = FOld; }
    // Copying is deleted so that no second object restores the saved separator again.
    SeparatorScope(const SeparatorScope&) = delete;
    SeparatorScope& operator=(const SeparatorScope&) = delete;

private:
    QChar FOld;
};

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // Each row: the file's bytes (null: no file), integer reads "Section/Key/default=expected",
    // writes "Section/Key=value" (a value with a "." goes through WriteFloat), and the
    // bytes UpdateFile leaves.
    void fileRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QByteArray>("expected");

        // A null input means no file is written. The reads fall back to their defaults, and
        // UpdateFile still creates a file holding the mark alone.
        QTest::newRow("no file: mark alone") << QByteArray() << QStringList{"Form/X/0=0", "Form/W/640=640"}
                                             << QStringList{} << kMark;
        // Lines before any section header are dropped on rewrite, including the key=value line.
        QTest::newRow("only comments and stray lines: mark alone")
            << QByteArray("; note\nstray line\nk=v\n") << QStringList{} << QStringList{} << kMark;
        // 180.0 goes through WriteFloat and comes out as "180". Every section ends with a blank
        // line, which also separates it from the next section.
        QTest::newRow("sample into a file holding only the mark")
            << kMark << QStringList{}
            << QStringList{"Form/X=120", "Form/Y=80", "Form/W=640", "Form/H=480", "LBox/W=180.0"}
            << kMark + "[Form]\nX=120\nY=80\nW=640\nH=480\n\n[LBox]\nW=180\n\n";
        // Lookup ignores case in both section and key. The existing header keeps its spelling, but
        // the key line takes the spelling of the write ("X").
        QTest::newRow("names match without case; header kept, key respelled")
            << QByteArray("[form]\nx=5\n") << QStringList{"Form/X/0=5", "FORM/x/0=5"} << QStringList{"Form/X=7"}
            << kMark + "[form]\nX=7\n\n";
        // Blanks around the brackets, the name and the = are trimmed on reading and not written
        // back.
        QTest::newRow("blanks around = and in the header")
            << QByteArray("  [ Form ]\t\n  X = 10  \n") << QStringList{"Form/X/0=10"} << QStringList{}
            << kMark + "[Form]\nX=10\n\n";
        // "10 ;left" is not an integer, so the read gives the default 0. The text after ; is part
        // of the value and is kept as it is.
        QTest::newRow("value with a trailing comment")
            << QByteArray("[Form]\nX=10 ;left\n") << QStringList{"Form/X/0=0"} << QStringList{}
            << kMark + "[Form]\nX=10 ;left\n\n";
        // A value that is not a whole number reads as the default, yet every key not written keeps
        // its text unchanged.
        QTest::newRow("W fraction") << QByteArray("[Form]\nW=640.5\nX=3\n") << QStringList{"Form/W/640=640", "Form/X/0=3"}
                                    << QStringList{} << kMark + "[Form]\nW=640.5\nX=3\n\n";
        QTest::newRow("W word") << QByteArray("[Form]\nW=wide\n") << QStringList{"Form/W/640=640"} << QStringList{}
                                << kMark + "[Form]\nW=wide\n\n";
        QTest::newRow("W empty") << QByteArray("[Form]\nW=\n") << QStringList{"Form/W/640=640"} << QStringList{}
                                 << kMark + "[Form]\nW=\n\n";
        // 0x1E0 is 1×256 + 14×16 + 0 = 480.
        QTest::newRow("H hexadecimal 0x") << QByteArray("[Form]\nH=0x1E0\n") << QStringList{"Form/H/0=480"}
                                          << QStringList{} << kMark + "[Form]\nH=0x1E0\n\n";
        // A leading $ is taken as a hexadecimal prefix as well as 0x.
        QTest::newRow("H hexadecimal $") << QByteArray("[Form]\nH=$1E0\n") << QStringList{"Form/H/0=480"}
                                         << QStringList{} << kMark + "[Form]\nH=$1E0\n\n";
        // Inside a section, comments and blank lines go, but a line without = and a value holding
        // a second = are kept. The "before" key is not found in Form, since it came before any
        // section.
        QTest::newRow("comments, blanks and lines before the first section go")
            << QByteArray("before=1\n; top\n\n[Form]\n; inner\n\n   \nX=1\nplain line\nZ=a=b\n")
            << QStringList{"Form/X/0=1", "Form/before/0=0"} << QStringList{}
            << kMark + "[Form]\nX=1\nplain line\nZ=a=b\n\n";
        // Reads and writes use the first of the matching sections. The later section is written
        // back untouched after it.
        QTest::newRow("duplicate sections: the first counts")
            << QByteArray("[Form]\nX=1\n[FORM]\nX=2\nY=3\n") << QStringList{"Form/X/0=1", "Form/Y/0=0"}
            << QStringList{"Form/X=9", "Form/Y=4"} << kMark + "[Form]\nX=9\nY=4\n\n[FORM]\nX=2\nY=3\n\n";
        // Only the first of the matching keys is read and rewritten, and the second keeps its own
        // line.
        QTest::newRow("duplicate keys: the first counts")
            << QByteArray("[Form]\nX=1\nx=2\n") << QStringList{"Form/X/0=1"} << QStringList{"Form/X=9"}
            << kMark + "[Form]\nX=9\nx=2\n\n";
        // A new key goes at the end of its section. A new section goes at the end of the file, in
        // the order the writes came.
        QTest::newRow("missing key and section appended")
            << QByteArray("[A]\nk=1\n[Form]\nX=1\n") << QStringList{} << QStringList{"Form/Y=2", "B/k=3", "A/m=4"}
            << kMark + "[A]\nk=1\nm=4\n\n[Form]\nX=1\nY=2\n\n[B]\nk=3\n\n";
        // The encoding and byte order are kept, CRLF line ends become LF, and the new key is
        // appended in UTF-16 too.
        QTest::newRow("UTF-16 LE kept with its mark")
            << utf16("[Form]\r\nX=5\r\nT=カレンダー\r\n", true) << QStringList{"Form/X/0=5"} << QStringList{"Form/Y=6"}
            << utf16("[Form]\nX=5\nT=カレンダー\nY=6\n\n", true);
        QTest::newRow("UTF-16 BE kept with its mark")
            << utf16("[Form]\nX=5\nT=カレンダー\n", false) << QStringList{"Form/X/0=5"} << QStringList{}
            << utf16("[Form]\nX=5\nT=カレンダー\n\n", false);
        // Case-insensitive matching covers non-ASCII letters: "fenÊtre" finds "Fenêtre". T is not
        // numeric, so it reads as 0.
        QTest::newRow("unmarked UTF-8 gains the mark")
            << QString("[Fenêtre]\nT=カレンダー\n").toUtf8() << QStringList{"fenÊtre/T/0=0"} << QStringList{}
            << kMark + QString("[Fenêtre]\nT=カレンダー\n\n").toUtf8();
        // Lone CR line ends and a last line with no line end are both read.
        QTest::newRow("CR line ends") << QByteArray("[Form]\rX=5\rY=6") << QStringList{"Form/X/0=5", "Form/Y/0=6"}
                                      << QStringList{} << kMark + "[Form]\nX=5\nY=6\n\n";
        QTest::newRow("CRLF line ends") << kMark + "[Form]\r\nX=5\r\n\r\nY=6\r\n"
                                        << QStringList{"Form/X/0=5", "Form/Y/0=6"} << QStringList{}
                                        << kMark + "[Form]\nX=5\nY=6\n\n";
        // The smallest int is written in full with its minus sign.
        QTest::newRow("negative written with a minus")
            << kMark << QStringList{} << QStringList{"Form/X=-2147483648"} << kMark + "[Form]\nX=-2147483648\n\n";
    }
    // Each read string such as "Form/X/0=5" is split at = and then at /, giving section, key,
    // default and expected value.
    void fileRoundTrip()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, expected);

        TestDir dir;
        const QString path = dir.file("velm.ini");
        if (!input.isNull())
            writeBytes(path, input);

        // Constructing the object reads the file, and all the reads come before any write, so they
        // see the file's own values.
        TIniFile ini(path);
        for (const QString& r : reads) {
            const QStringList parts = r.split(u'=');
            const QStringList name = parts[0].split(u'/');
            QCOMPARE(ini.ReadInteger(name[0], name[1], name[2].toInt()), parts[1].toInt());
        }
        for (const QString& w : writes) {
            const QStringList parts = w.split(u'=');
            const QStringList name = parts[0].split(u'/');
            if (parts[1].contains(u'.'))
                ini.WriteFloat(name[0], name[1], parts[1].toDouble());
            else
                ini.WriteInteger(name[0], name[1], parts[1].toInt());
        }
        // After the writes in the row, the object writes its whole content back, including the
        // sections and keys it never touched.
        ini.UpdateFile();
        QCOMPARE(readBytes(path), expected);

        // The rewritten file reads back the same and is stable under another rewrite.
        TIniFile again(path);
        again.UpdateFile();
        QCOMPARE(readBytes(path), expected);
    }

    void writeFloat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");

        // WriteFloat keeps at most 15 significant digits and drops trailing zeros. It uses plain
        // notation from 0.0001 up to fifteen integer digits and E notation otherwise, with no +
        // sign and no leading zeros in the exponent.
        QTest::newRow("whole") << 180.0 << QChar('.') << "180";
        QTest::newRow("fraction") << 185.5 << QChar('.') << "185.5";
        QTest::newRow("decimal comma") << 185.5 << QChar(',') << "185,5";
        // 185.3f widened to double is 185.3000030517578…, which 15 significant digits round to
        // 185.300003051758.
        QTest::newRow("single precision widened") << double(185.3f) << QChar('.') << "185.300003051758";
        // 0.1 + 0.2 is 0.30000000000000004 as a double and prints as 0.3 at 15 digits.
        QTest::newRow("rounded to 15 digits") << 0.1 + 0.2 << QChar('.') << "0.3";
        QTest::newRow("negative fraction") << -0.5 << QChar('.') << "-0.5";
        QTest::newRow("zero") << 0.0 << QChar('.') << "0";
        QTest::newRow("smallest fixed") << 0.0001 << QChar('.') << "0.0001";
        QTest::newRow("below 0.0001") << 0.00001 << QChar('.') << "1E-5";
        QTest::newRow("small with fraction, comma") << -1.5e-7 << QChar(',') << "-1,5E-7";
        QTest::newRow("15 integer digits") << 999999999999999.0 << QChar('.') << "999999999999999";
        // 1e15 needs 16 integer digits, one past the limit, so it switches to E notation.
        QTest::newRow("16 integer digits") << 1e15 << QChar('.') << "1E15";
        QTest::newRow("large") << 1.5e20 << QChar('.') << "1.5E20";
    }
    void writeFloat()
    {
        QFETCH(double, value);
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        // The separator is set before the write and stays set for the read-back below.
        const SeparatorScope scope(separator);

        TestDir dir;
        const QString path = dir.file("velm.ini");
        TIniFile ini(path);
        ini.WriteFloat("LBox", "W", value);
        ini.UpdateFile();
        QCOMPARE(readBytes(path), kMark + "[LBox]\nW=" + text.toUtf8() + "\n\n");

        // Read back under the same separator: 15 digits hold every value above exactly
        // enough to give back the same single-precision number.
        const double back = TIniFile(path).ReadFloat("LBox", "W", -12345);
        // The read-back default of -12345 matches no row, so a failed read shows. For example
        // "0.3" reads back as a double different from 0.1 + 0.2, yet the same float.
        QCOMPARE(float(back), float(value));
    }

    void readFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<double>("expected");

        // ReadFloat accepts only the current separator and only a value made entirely of a number.
        // Anything else gives the default, here 180.
        QTest::newRow("point") << "185.5" << QChar('.') << 185.5;
        // With a comma separator, the point makes the text invalid, so the default comes back
        // rather than a truncated 185.
        QTest::newRow("point under a comma locale") << "185.5" << QChar(',') << 180.0;
        QTest::newRow("comma") << "185,5" << QChar(',') << 185.5;
        QTest::newRow("whole under a comma locale") << "185" << QChar(',') << 185.0;
        QTest::newRow("sign and exponent") << "-1.5e3" << QChar('.') << -1500.0;
        QTest::newRow("signed exponent") << "+2E+2" << QChar('.') << 200.0;
        QTest::newRow("no integer digits") << ".5" << QChar('.') << 0.5;
        QTest::newRow("no fraction digits") << "5." << QChar('.') << 5.0;
        QTest::newRow("widened single precision") << "185.300003051758" << QChar('.') << double(185.3f);
        QTest::newRow("empty") << "" << QChar('.') << 180.0;
        QTest::newRow("word") << "wide" << QChar('.') << 180.0;
        QTest::newRow("separator alone") << "." << QChar('.') << 180.0;
        QTest::newRow("two separators") << "1.2.3" << QChar('.') << 180.0;
        // A grouping separator is not skipped, so the whole value fails.
        QTest::newRow("thousands separator") << "1,000.5" << QChar('.') << 180.0;
        QTest::newRow("hexadecimal") << "0x10" << QChar('.') << 180.0;
        QTest::newRow("exponent without digits") << "1e" << QChar('.') << 180.0;
        QTest::newRow("trailing text") << "12px" << QChar('.') << 180.0;
        // A value beyond the double range gives the default rather than infinity.
        QTest::newRow("out of range") << "1E400" << QChar('.') << 180.0;
        QTest::newRow("infinity") << "inf" << QChar('.') << 180.0;
        QTest::newRow("non-ASCII digits") << "١٢" << QChar('.') << 180.0;
    }
    void readFloat()
    {
        QFETCH(QString, text);
        QFETCH(QChar, separator);
        QFETCH(double, expected);
        const SeparatorScope scope(separator);

        TestDir dir;
        const QString path = dir.file("velm.ini");
        writeBytes(path, ("[LBox]\nW=" + text + "\n").toUtf8());
        // Section and key are asked for in lower case to show that lookup ignores case.
        const double value = TIniFile(path).ReadFloat("lbox", "w", 180.0);
        // "185.300003051758" parses to a double slightly different from double(185.3f). That row
        // is therefore compared as float, and every other row exactly.
        if (float(expected) == 185.3f)
            QCOMPARE(float(value), 185.3f);
        else
            QCOMPARE(value, expected);
    }

    // The separator written into the file follows the locale at the time of writing. Under a
    // point, "185,5" fails and the default 180 comes back.
    void fractionWrittenWithCommaReadWithPoint()
    {
        TestDir dir;
        const QString path = dir.file("velm.ini");
        {
            const SeparatorScope comma(',');
            TIniFile ini(path);
            ini.WriteFloat("LBox", "W", 185.5);
            ini.UpdateFile();
        }
        const SeparatorScope point('.');
        QCOMPARE(TIniFile(path).ReadFloat("LBox", "W", 180.0), 180.0);
    }

    // The constructor opens the file, so the error comes before any other call.
    void folderAtThePathCannotBeRead()
    {
        TestDir dir;
        const QString path = dir.file("velm.ini");
        QVERIFY(QDir().mkdir(path));
        try {
            TIniFile ini(path);
            QFAIL("no error raised");
        } catch (const EFOpenError& e) {
            // Checking the class name makes sure the exact class was raised, not merely something
            // derived from EFOpenError.
            QCOMPARE(e.ClassName(), "EFOpenError");
        }
    }

    // Permission bits do not stop root, so under root these run as another user.
    void permissionErrors()
    {
        TestDir dir;
        const QString path = dir.file("velm.ini");
        writeBytes(path, "[Form]\nX=1\n");
        const Unprivileged user(dir.path());

        // With a write-only file the constructor cannot read it and raises.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        QVERIFY_THROWS_EXCEPTION(EFOpenError, TIniFile{path});

        // A readable but unwritable file constructs fine, and the error comes only at UpdateFile.
        // The old bytes stay, without the mark the rewrite would have added.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        TIniFile ini(path);
        ini.WriteInteger("Form", "X", 2);
        QVERIFY_THROWS_EXCEPTION(EFCreateError, ini.UpdateFile());
        QCOMPARE(readBytes(path), QByteArray("[Form]\nX=1\n"));

        // With the folder read-only and no file yet, UpdateFile has nowhere to create the file.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        // The guard gives the folder its write bit back on every way out, failed checks included.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        TIniFile missing(dir.file("other.ini"));
        QVERIFY_THROWS_EXCEPTION(EFCreateError, missing.UpdateFile());
    }

    void writeErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("folder at the path") << "velm.ini";
        QTest::newRow("missing folder") << "missing/velm.ini";
    }
    // The folder appears only after construction, so the constructor finds no file and the failure
    // comes at UpdateFile. The missing-folder row shows that parent folders are not created.
    void writeErrors()
    {
        QFETCH(QString, name);
        TestDir dir;
        const QString path = dir.file(name);
        TIniFile ini(path);
        ini.WriteInteger("Form", "X", 1);
        if (name == "velm.ini")
            QVERIFY(QDir().mkdir(path));
        try {
            ini.UpdateFile();
            QFAIL("no error raised");
        } catch (const EFCreateError& e) {
            QCOMPARE(e.ClassName(), "EFCreateError");
        }
        // Neither row leaves a regular file at the path.
        QCOMPARE(QFileInfo(path).isFile(), false);
    }

    // A folder that takes no new file: the existing file is rewritten in place and keeps
    // its permissions.
    void readOnlyFolder()
    {
        TestDir dir;
        const QString existing = dir.file("velm.ini");
        const QByteArray existingBytes = QFile::encodeName(existing);
        writeBytes(existing, "[Form]\nX=1\n");
        // The mode 0640 is set here, and the check at the end expects it unchanged after the
        // rewrite.
        QVERIFY(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // Declared before the user object, so it runs after that object is gone.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        const Unprivileged user(dir.path()); // or root would write the folder all the same
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        struct stat before = {};
        QVERIFY(::stat(existingBytes.constData(), &before) == 0);

        TIniFile ini(existing);
        ini.WriteInteger("Form", "X", 2);
        ini.UpdateFile();
        QCOMPARE(readBytes(existing), kMark + "[Form]\nX=2\n\n");
        struct stat after = {};
        QVERIFY(::stat(existingBytes.constData(), &after) == 0);
        // The same inode proves the file was rewritten in place and not replaced by a new file.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
    }

    void newFileTakesTheUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("002") << 002 << 0664;
    }
    // A new file is made as any program makes one: read-write for all, less the umask.
    void newFileTakesTheUmask()
    {
        // The expected mode is 0666 less the mask: 0666 & ~022 = 0644, & ~077 = 0600, & ~002 =
        // 0664.
        QFETCH(int, mask);
        QFETCH(int, mode);
        TestDir dir;
        const QString path = dir.file("velm.ini");
        const mode_t old = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([old] { ::umask(old); });
        // On a missing file, UpdateFile creates one holding only the mark.
        TIniFile(path).UpdateFile();
        struct stat st = {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(mode));
    }

    void killedWhileWritingLeavesNoFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("existing file") << QByteArray("[Form]\nX=1\n");
    }
    // A program killed while it writes leaves no half-made file beside the settings.
    // The kill comes from the kernel, at a write past the file size limit.
    void killedWhileWritingLeavesNoFile()
    {
        QFETCH(QByteArray, content);
        TestDir dir;
        const QString path = dir.file("velm.ini");
        if (!content.isNull())
            writeBytes(path, content);
        // Hidden entries are listed too, so a leftover temporary file with a dot name would still
        // show.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        TIniFile ini(path);
        ini.WriteInteger("Form", "X", 2);

        // The write runs in a child process, so that the kill ends the child and the test process
        // goes on.
        const pid_t child = ::fork();
        if (child == 0) {
            // The limit equals the old file's size: 0 for the missing file, 11 bytes for the
            // existing one. The new text is longer in both cases, so some write must cross it.
            const struct rlimit limit = {rlim_t(content.size()), rlim_t(content.size())};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::prctl(PR_SET_DUMPABLE, 0); // no core file
            ::signal(SIGXFSZ, SIG_DFL);
            // An error thrown instead of the kill is swallowed, and the child exits with 0, which
            // the parent's signal check then rejects.
            try {
                ini.UpdateFile();
            } catch (...) {
            }
            ::_exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Only a death by SIGXFSZ shows that the write was cut off partway.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        // The same listing proves that no partial or temporary file was left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        if (!content.isNull())
            QCOMPARE(readBytes(path), content);
    }

    void fullDisk_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("file replaced") << "replaced";
        QTest::newRow("file with a second name, rewritten in place") << "linked";
        QTest::newRow("file in a read-only folder, rewritten in place") << "read-only folder";
    }
    // A write that the disk refuses raises, and the file keeps every byte it had; no
    // temporary file is left behind.
    void fullDisk()
    {
        QFETCH(QString, setting);
        TestDir dir;
        const QString path = dir.file("velm.ini");
        // The old text is 29 bytes, and the file size limit below allows only 8 more.
        const QByteArray old = "[Form]\nX=1\n\n[Other]\nkept=yes\n";
        if (setting != "missing")
            writeBytes(path, old);
        if (setting == "linked")
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.file("second.ini")).constData()) == 0);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        const auto writable = [&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); };
        const auto restore = qScopeGuard(writable);
        if (setting == "read-only folder")
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));

        TIniFile ini(path);
        ini.WriteInteger("Form", "X", 2);
        ini.WriteFloat("LBox", "W", 185.3);
        // A 200-character key makes the new text far longer than the limit, so the write must fail
        // partway whatever the other values format to.
        ini.WriteInteger("Long", QString(200, u'k'), 1);
        {
            // The other user exists only inside this block, so the checks and the retry below run
            // as the test's own user.
            std::optional<Unprivileged> user;
            if (setting == "read-only folder")
                user.emplace(dir.path()); // or root would write the folder all the same
            const FileSizeLimit limit(old.size() + 8);
            QVERIFY_THROWS_EXCEPTION(EFCreateError, ini.UpdateFile());
        }
        // A failed first write leaves no file at all.
        if (setting == "missing")
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(readBytes(path), old);
        // The same file list means no temporary file was left, and in the linked row the second
        // name is still there.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);

        // With room again, the same object writes.
        writable();
        ini.UpdateFile();
        QVERIFY(readBytes(path).contains("X=2\n"));
    }

    void rewriteKeepsTheFile_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("mode") << "mode";
        QTest::newRow("second name") << "linked";
        QTest::newRow("another owner") << "owner";
        QTest::newRow("another group") << "group";
    }
    // A rewrite keeps what makes the file the user's: its owner and group (also when
    // root runs the program), its mode, and its other names.
    void rewriteKeepsTheFile()
    {
        QFETCH(QString, setting);
        TestDir dir;
        const QString path = dir.file("velm.ini");
        const QByteArray pathBytes = QFile::encodeName(path);
        // Longer than what the rewrite leaves: a rewrite in place must shorten the file.
        writeBytes(path, "; a comment the rewrite drops\n[Form]\nX=1\n");
        // An unusual mode, so that a replacement file made with default permissions would show a
        // difference.
        QVERIFY(::chmod(pathBytes.constData(), 0604) == 0);
        if (setting == "linked")
            QVERIFY(::link(pathBytes.constData(), QFile::encodeName(dir.file("second.ini")).constData()) == 0);
        if (setting == "owner" || setting == "group") {
            if (geteuid() != 0)
                QSKIP("only root can give a file to another user");
            const struct passwd* nobody = getpwnam("nobody");
            QVERIFY(nobody);
            // An id of -1 leaves that id unchanged, so each row changes only the owner or only the
            // group.
            QVERIFY(::chown(pathBytes.constData(), setting == "owner" ? nobody->pw_uid : uid_t(-1),
                            setting == "group" ? nobody->pw_gid : gid_t(-1)) == 0);
        }
        struct stat before = {};
        QVERIFY(::stat(pathBytes.constData(), &before) == 0);

        TIniFile ini(path);
        ini.WriteInteger("Form", "X", 2);
        ini.UpdateFile();

        struct stat after = {};
        QVERIFY(::stat(pathBytes.constData(), &after) == 0);
        QCOMPARE(readBytes(path), kMark + "[Form]\nX=2\n\n");
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        // The link count stays at 2 in the linked row, so the second name still points at this
        // file.
        QCOMPARE(after.st_nlink, before.st_nlink);
        if (setting == "linked") {
            // The same inode, and the new text seen through the second name, prove the rewrite
            // went into the shared file.
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(readBytes(dir.file("second.ini")), kMark + "[Form]\nX=2\n\n");
        }
    }

    // Only UpdateFile writes, so an object dropped with pending writes leaves no file behind.
    void destructorWritesNothing()
    {
        TestDir dir;
        const QString path = dir.file("velm.ini");
        {
            TIniFile ini(path);
            ini.WriteInteger("Form", "X", 1);
        }
        QVERIFY(!QFile::exists(path));
    }
};

// The tests use no widgets, so the test main needs no GUI application.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
