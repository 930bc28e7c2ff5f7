/*
 * Checks a directory of withholding declaration files: DECEMP_yy declaration files and
 * ANXEMP_n_yy_1 annex files, grouped by the two-digit year in their names. For each year,
 * checkYear reads the declaration file first into a Declaration, which holds its header, seven
 * annex flags and recapitulative amounts. It then reads each annex file into an Annex, which holds
 * its column sums and the sums for each derived rule, and finally crossCheck compares the
 * recapitulative lines with those sums. Each file is read once through RecordReader, and all
 * findings go through one Findings object. That object caps repeated kinds per file and the total
 * listed in the FileCheckReport. The declaration must come first, because its company, year and
 * flags decide what each annex is compared against and which annex files count.
 */
#include "declaration/FileChecker.h"

#include "data/Format.h"
#include "data/fb.h"
#include "declaration/DeclarationFiles.h"
#include "declaration/FileInstall.h"
#include "declaration/Recap.h"
#include "declaration/RecordLayout.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include <sys/mman.h>

namespace declaration {

using namespace records;

namespace {

// 120,000 amounts of 15 digits overflow 64 bits.
__extension__ typedef __int128 Sum;

constexpr qint64 kMaxAmount = Q_INT64_C(999999999999999);
// Past this cap, push only counts findings in report.unlisted; the cap also applies to the
// summaries that finishFile adds.
constexpr int kListedFindings = 2000;   // findings listed for one run
constexpr int kRepeatsListed = 10;      // findings of one kind listed for one file

// Amounts are whole millimes: dividing by 1000 gives three decimals, so 1234567 millimes is shown
// as 1,234.567 in the pattern's grouping.
QString millimes(Sum m)
{
    return fmt::formatNumber(double(m) / 1000.0, QStringLiteral("#,##0.000"));
}

// ---- findings

class Findings {
public:
    // The report is held by reference, so it must outlive the Findings that write into it. Every
    // finding carries the name last given to setFile.
    explicit Findings(FileCheckReport& report) : m_report(report) {}

    // The previous file's repeat summaries are closed before the name changes, so they carry that
    // file's name rather than the next one's.
    void setFile(const QString& name)
    {
        finishFile();
        m_file = name;
    }
    // `kind` groups the findings of one kind in a file: past a few, they are
    // counted and summed up in one finding at the end of the file.
    void fault(const char* kind, int record, int position, const QString& message)
    {
        add(FileFinding::Severity::Fault, kind, record, position, message);
    }
    void note(const char* kind, int record, int position, const QString& message)
    {
        add(FileFinding::Severity::Note, kind, record, position, message);
    }
    // Each kind seen more than kRepeatsListed times gets one summary finding with record and
    // position 0. For example, 14 "lf" faults give 10 listed findings and one saying 4 others
    // share the anomaly of the first record. The counters are then cleared, so kinds are counted
    // per file. The order of summaries follows the unordered map.
    void finishFile()
    {
        for (const auto& [kind, r] : m_repeats) {
            if (r.count <= kRepeatsListed)
                continue;
            push({r.severity, m_file, 0, 0,
                  QStringLiteral("… et %1 autre(s) enregistrement(s) avec la même anomalie que l'enregistrement %2.")
                      .arg(r.count - kRepeatsListed)
                      .arg(r.firstRecord)});
        }
        m_repeats.clear();
    }

private:
    // The severity and first record are taken from the first finding of the kind; later ones only
    // raise the count.
    struct Repeat {
        FileFinding::Severity severity;
        int count = 0;
        int firstRecord = 0;
    };
    // The counter is keyed by the address of `kind`, not its text. The first kRepeatsListed
    // findings of a kind are listed; the rest only raise the count.
    void add(FileFinding::Severity severity, const char* kind, int record, int position, const QString& message)
    {
        Repeat& r = m_repeats[kind];
        if (r.count++ == 0) {
            r.severity = severity;
            r.firstRecord = record;
        }
        if (r.count <= kRepeatsListed)
            push({severity, m_file, record, position, message});
    }
    // The cap counts every finding listed in the report, across all files of the run.
    void push(FileFinding f)
    {
        if (int(m_report.findings.size()) < kListedFindings)
            m_report.findings.push_back(std::move(f));
        else
            ++m_report.unlisted;
    }

    FileCheckReport& m_report;
    QString m_file;
    // Cleared by finishFile, so it only ever holds the kinds of the current file.
    std::unordered_map<const char*, Repeat> m_repeats;
};

// ---- reading records, one pass

enum class LineEnd { CrLf, LfOnly, None };

// Points into the reader's memory: when the file is read in blocks, fill may move or drop those
// bytes. A view should be used only until the next call to next.
struct RecordView {
    const char* data = nullptr;
    int size = 0;
    // CrLf also marks a record taken by the fast path of next; size never includes the line end.
    LineEnd end = LineEnd::CrLf;
};

// Hands out the records of a file, each once, in order: the file is mapped
// into memory when the system allows it (no copy), read in large blocks
// otherwise.
class RecordReader {
public:
    // The constructor only names the file; open must succeed before next is called.
    explicit RecordReader(const QString& path) : m_file(path) {}
    // Only the mapping needs releasing here; the QFile member closes its own handle.
    ~RecordReader()
    {
        if (m_map)
            ::munmap(m_map, size_t(m_size));
    }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    // Returns false only when the file cannot be opened. A failed mmap leaves m_map null and the
    // reader falls back to block reads through fill. A mapped or empty file sets m_eof, so next
    // never calls fill on it.
    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        if (m_file.size() > 0) {
            // Mapped with its pages filled at once: one pass, no faults on the way.
            void* map = ::mmap(nullptr, size_t(m_file.size()), PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_file.handle(), 0);
            if (map != MAP_FAILED) {
                m_map = map;
                m_data = static_cast<const char*>(map);
                m_size = m_file.size();
                m_eof = true;
            }
        } else {
            m_eof = true;
        }
        return true;
    }
    QString errorString() const { return m_file.errorString(); }
    // The file's size in bytes, used as the denominator of the progress ratio.
    qint64 size() const { return m_file.size(); }
    // Counts every byte handed out, line ends included, so at the end it equals the bytes read up
    // to the last record.
    qint64 consumed() const { return m_consumed; }

    // `width`: the length records should have; a record of that length ended
    // by CR LF is taken without looking for its line feed (a line feed inside
    // it is then a forbidden character of the record).
    bool next(RecordView& r, int width)
    {
        // Each turn either hands out one record or, when no line feed is in reach and more of the
        // file may follow, reads another block and looks again.
        for (;;) {
            const char* begin = m_data + m_pos;
            const qsizetype left = m_size - m_pos;
            // Fast path: with width 399, if the bytes at offsets 399 and 400 are CR and LF, the
            // record is the 399 bytes before them and no byte is scanned.
            if (left >= width + 2 && begin[width] == '\r' && begin[width + 1] == '\n') {
                r.data = begin;
                r.size = width;
                r.end = LineEnd::CrLf;
                m_pos += width + 2;
                m_consumed += width + 2;
                return true;
            }
            // The slow path looks for the next line feed in what is in memory; left is 0 once
            // every byte was handed out.
            const void* lf = left > 0 ? std::memchr(begin, '\n', size_t(left)) : nullptr;
            if (lf || m_eof) {
                // Only at the end of the file with nothing left does the reader stop; remaining
                // bytes without a line feed still make a last record.
                if (!lf && left == 0)
                    return false;
                const qsizetype len = lf ? static_cast<const char*>(lf) - begin : left;
                r.data = begin;
                // A CR just before the LF is part of the line end, not of the record. A lone LF
                // gives LfOnly, and bytes at the end without LF give None.
                r.end = !lf ? LineEnd::None : (len > 0 && begin[len - 1] == '\r') ? LineEnd::CrLf : LineEnd::LfOnly;
                r.size = int(r.end == LineEnd::CrLf ? len - 1 : len);
                const qsizetype step = lf ? len + 1 : len;
                m_pos += step;
                m_consumed += step;
                return true;
            }
            // Reached only for block reads: a record longer than one block keeps appending blocks
            // until its line feed or the end of the file is found.
            fill();
        }
    }

private:
    // Drops the bytes already handed out, then appends one block; a read of 0 or an error marks
    // the end. m_data and m_size are reset because the resize may move the buffer.
    void fill()
    {
        // 4 << 20 is 4,194,304 bytes, the most read at a time.
        constexpr qsizetype kBlock = 4 << 20;
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kBlock);
        const qint64 n = m_file.read(m_buffer.data() + had, kBlock);
        m_buffer.resize(had + std::max<qint64>(n, 0));
        if (n <= 0)
            m_eof = true;
        m_data = m_buffer.constData();
        m_size = m_buffer.size();
    }

    QFile m_file;
    void* m_map = nullptr;
    QByteArray m_buffer;      // the blocks read, when the file is not mapped
    // Starts on an empty literal, so m_data + m_pos is valid before any block is read.
    const char* m_data = "";  // the bytes not handed out yet start at m_data + m_pos
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qint64 m_consumed = 0;
    bool m_eof = false;
};

// Opens the file, or notes that it cannot be read.
bool openOrSay(Findings& f, RecordReader& in)
{
    if (in.open())
        return true;
    f.fault("open", 0, 0, QStringLiteral("fichier illisible : %1.").arg(in.errorString()));
    return false;
}

// ---- field tests

// The field tests run on every byte of large files: written without early
// exits so that the compiler can unroll and vectorise them.
bool digits(const char* p, int n)
{
    // The subtraction wraps for bytes below '0', so one unsigned compare rejects both sides: ' '
    // (32) minus 48 becomes a huge value above 9.
    unsigned bad = 0;
    for (int i = 0; i < n; ++i)
        bad |= unsigned(static_cast<unsigned char>(p[i]) - '0') > 9u;
    return bad == 0;
}

bool blanks(const char* p, int n)
{
    // Same shape as digits: every byte is tested, and any non-space byte sets bad.
    unsigned bad = 0;
    for (int i = 0; i < n; ++i)
        bad |= unsigned(p[i] != ' ');
    return bad == 0;
}

qint64 number(const char* p, int n)
{
    // Does not check its input; callers test digits first. Fifteen digits are at most
    // 999,999,999,999,999, which fits in qint64.
    qint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// Eight digit characters: each byte 0x30 to 0x39.
bool eightDigits(quint64 x)
{
    // The left part keeps each byte's high nibble, which must be 3. The right part adds 6, so a
    // low nibble of 10 to 15 carries into the high nibble, and shifts the result down. Only bytes
    // 0x30 to 0x39 give 0x33: 0x35 gives 0x30 | 0x03, while 0x3A gives 0x30 | 0x04.
    return ((x & 0xF0F0F0F0F0F0F0F0ULL) | (((x + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4))
           == 0x3333333333333333ULL;
}

// The value of eight digit characters (loaded little-endian).
quint64 eightDigitsValue(quint64 x)
{
    // After removing '0', each byte holds one digit, the first character in the lowest byte. x *
    // 10 + (x >> 8) puts two-digit values in bytes 0, 2, 4 and 6. For "12345678" these are 12, 34,
    // 56 and 78. The two multiplications weigh them by 1000000, 100, 10000 and 1 in the high 32
    // bits, giving 12345678.
    x -= 0x3030303030303030ULL;
    x = x * 10 + (x >> 8);
    return (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)))
            + (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))))
           >> 32;
}

// A 15-digit amount of a line record, read eight characters at a time; the
// character before `p` must belong to the record (amounts never start it).
bool readAmount(const char* p, qint64& value)
{
    // Sixteen bytes are loaded from p - 1 to p + 14, so the 15-digit field becomes two eight-byte
    // groups: the character before it, then field characters 0 to 6, and field characters 7 to 14.
    quint64 high, low;
    std::memcpy(&high, p - 1, 8);
    std::memcpy(&low, p + 7, 8);
    // The low byte holds the character before the field on a little-endian load. Forcing it to '0'
    // gives the value 0 d0..d6, so "000000001234567" reads as 0 * 100000000 + 1234567.
    high = (high & ~quint64(0xFF)) | 0x30;  // the character before the field counts as a 0
    if (!eightDigits(high) || !eightDigits(low))
        return false;
    value = qint64(eightDigitsValue(high) * 100000000ULL + eightDigitsValue(low));
    return true;
}

QString shown(const char* p, int n)
{
    // Latin-1 maps each byte to one character, so a field of n bytes always shows as n characters
    // in a message.
    return QString::fromLatin1(p, n);
}

QString ch(char c)
{
    return QString(QLatin1Char(c));
}

// Bytes a record cannot hold: control characters and the five bytes
// Windows-1252 leaves undefined.
const std::array<bool, 256>& forbiddenBytes()
{
    // Built once on first use; the table lists bytes 0 to 31, 0x7F and the other bytes of the
    // list.
    static const std::array<bool, 256> t = [] {
        std::array<bool, 256> a{};
        for (int b = 0; b < 0x20; ++b)
            a[size_t(b)] = true;
        for (const int b : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
            a[size_t(b)] = true;
        return a;
    }();
    return t;
}

// The length, the line end and the characters of a record; false when the
// record cannot be read field by field.
bool checkFrame(Findings& f, const RecordView& r, int recordNo, int width)
{
    // Returns true unless a forbidden byte or a wrong length was found; a wrong line end is
    // reported but the record can still be read.
    bool ok = true;
    const auto& bad = forbiddenBytes();
    // Plain text (blanks to "~") needs no look-up: the record is tested
    // eight bytes at a time first (a byte below 0x20 or above 0x7E sets the
    // high bit of its lane).
    constexpr quint64 kOnes = ~quint64(0) / 255;
    constexpr quint64 kHigh = kOnes * 128;
    quint64 outside = 0;
    int i = 0;
    for (; i + 8 <= r.size; i += 8) {
        quint64 x;
        std::memcpy(&x, r.data + i, 8);
        // The first term flags lanes below 0x20. The second flags lanes that reach 0x80 after
        // adding 1, which are 0x7F and up, or that already have the high bit. A flagged lane may
        // be a false alarm or an allowed byte such as an accented letter: it only leads to the
        // table scan below.
        outside |= ((x - kOnes * 0x20) & ~x & kHigh) | (((x + kOnes * (127 - 0x7E)) | x) & kHigh);
    }
    // The last r.size % 8 bytes are tested one by one: b - 0x20 wraps for bytes below 0x20, so one
    // compare covers both ends of 0x20 to 0x7E.
    for (; i < r.size; ++i)
        outside |= quint64(unsigned(static_cast<unsigned char>(r.data[i]) - 0x20u) > 0x5Eu);
    // The table scan runs only if some lane was flagged. It reports the first forbidden byte, with
    // its position counted from 1, and stops there.
    for (i = 0; outside && i < r.size; ++i) {
        const auto b = static_cast<unsigned char>(r.data[i]);
        if (!bad[b])
            continue;
        if (b == '\n')
            f.fault("lf", recordNo, i + 1,
                    QStringLiteral("saut de ligne (LF) au milieu de l'enregistrement : une fin de ligne sans retour "
                                   "chariot (CR) coupe l'enregistrement précédent."));
        else if (b == '\r')
            f.fault("cr", recordNo, i + 1,
                    QStringLiteral("retour chariot (CR) sans saut de ligne (LF) : deux enregistrements sont collés ou "
                                   "une fin de ligne est incomplète."));
        else
            f.fault("ctrl", recordNo, i + 1,
                    QStringLiteral("caractère interdit (code %1) : un enregistrement ne contient que du texte "
                                   "Windows-1252.")
                        .arg(b));
        ok = false;
        break;
    }
    // The position is just past the shorter of the two lengths: a 397-byte record where 399 are
    // expected is reported at position 398.
    if (r.size != width) {
        f.fault("length", recordNo, std::min(r.size, width) + 1,
                QStringLiteral("enregistrement de %1 caractères au lieu de %2.").arg(r.size).arg(width));
        ok = false;
    }
    // The line-end faults leave ok as it is: the fields of such a record are still checked.
    if (r.end == LineEnd::LfOnly)
        f.fault("lf", recordNo, r.size + 1,
                QStringLiteral("fin de ligne sans retour chariot (CR) : chaque enregistrement se termine par CR LF."));
    else if (r.end == LineEnd::None)
        f.fault("eof", recordNo, r.size + 1,
                QStringLiteral("dernier enregistrement sans fin de ligne : chaque enregistrement se termine par CR LF."));
    return ok;
}

bool isKeyLetter(char c)
{
    // Twenty-three letters qualify: A to Z without I, O and U.
    return c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'U';
}

bool isCategory(char c)
{
    return c == 'M' || c == 'P' || c == 'C' || c == 'N' || c == 'E';
}

bool isVatCode(char c)
{
    return c == 'A' || c == 'P' || c == 'B' || c == 'D' || c == 'N';
}

// The shape of a fiscal identifier: 7 digits, a key letter, the VAT code
// (beneficiaries only), the category and the establishment, which is 000
// unless the category is E (a beneficiary's secondary establishment; a
// company's code carries the number of the establishment declaring).
// Returns the position (from 0) of the first fault and its explanation.
std::optional<std::pair<int, QString>> fiscalIdentifierFault(const char* p, bool beneficiary)
{
    for (int i = 0; i < 7; ++i)
        if (p[i] < '0' || p[i] > '9')
            return std::pair{i, QStringLiteral("le matricule fiscal commence par 7 chiffres.")};
    if (!isKeyLetter(p[7]))
        return std::pair{7, QStringLiteral("clé « %1 » du matricule fiscal : une lettre majuscule autre que I, O et U "
                                           "est attendue.")
                                .arg(ch(p[7]))};
    int at = 8;
    if (beneficiary) {
        if (!isVatCode(p[at]))
            return std::pair{at, QStringLiteral("code TVA « %1 » : A, P, B, D ou N attendu.").arg(ch(p[at]))};
        ++at;
    }
    if (!isCategory(p[at]))
        return std::pair{at, QStringLiteral("code catégorie « %1 » : M, P, C, N ou E attendu.").arg(ch(p[at]))};
    const char category = p[at];
    ++at;
    if (!digits(p + at, 3))
        return std::pair{at, QStringLiteral("établissement secondaire « %1 » : 3 chiffres attendus.").arg(shown(p + at, 3))};
    if (beneficiary && category != 'E' && std::memcmp(p + at, "000", 3) != 0)
        return std::pair{at, QStringLiteral("établissement secondaire « %1 » : 000 attendu, sauf pour la catégorie E.")
                                 .arg(shown(p + at, 3))};
    return std::nullopt;
}

// Faults of a company code (12 characters) at `from` (position from 1).
void checkCompanyCode(Findings& f, int recordNo, const char* p, int from)
{
    // The fault's offset from 0 is added to the field's position from 1: a bad key at offset 7 of
    // a code starting at position 4 is reported at position 11.
    if (const auto fault = fiscalIdentifierFault(p, false))
        f.fault("company", recordNo, from + fault->first, QStringLiteral("code de la société : ") + fault->second);
}

// `yy` comes from the file name. Year 2023 passes in DECEMP_23 and is a fault in DECEMP_24.
// Returns true only when all three tests pass, so callers keep the year only when it agrees with
// the name.
bool checkYearField(Findings& f, int recordNo, const char* p, int from, const QString& yy)
{
    if (!digits(p, 4)) {
        f.fault("year", recordNo, from, QStringLiteral("exercice « %1 » : quatre chiffres attendus.").arg(shown(p, 4)));
        return false;
    }
    const int year = int(number(p, 4));
    if (year < 1900 || year > 2100) {
        f.fault("year", recordNo, from, QStringLiteral("exercice %1 hors de 1900 à 2100.").arg(year));
        return false;
    }
    if (shown(p + 2, 2) != yy) {
        f.fault("year", recordNo, from,
                QStringLiteral("exercice %1 alors que le nom du fichier porte %2.").arg(year).arg(yy));
        return false;
    }
    return true;
}

// ---- the declaration file

struct Declaration {
    // True for any file that opened, even one with no valid record.
    bool read = false;       // the file exists and was read
    // Set once the file opens, then cleared by an unreadable recapitulative record, a zone2 or
    // zone4 fault or a wrong record count; crossCheck and the total test rely on it.
    bool reliable = false;   // every recapitulative record could be read
    // Kept even when the code has faults; annex records are compared against it.
    QString company;         // 12 characters as written
    // Left empty when checkYearField fails, which turns off the annexes' year comparison.
    QString year;
    // Invalid flags are kept as written, so crossCheck can skip annexes whose flag means nothing.
    std::array<char, 7> flags{};  // '0', '1' or what was written
    // Lines 1 to 48: the amounts of ZONE2 and ZONE4, when they are digits.
    std::array<std::optional<qint64>, kRecapTotalLine + 1> base{};
    // Index 0 is unused; an entry stays empty when its zone is not all digits.
    std::array<std::optional<qint64>, kRecapTotalLine + 1> withheld{};
};

// The header, then one record for each recapitulative line up to and including the total line.
constexpr int kDeclarationRecords = 1 + kRecapTotalLine;

void checkDeclarationHeader(Findings& f, const char* p, const QString& yy, Declaration& decl)
{
    if (std::memcmp(p, "000", 3) != 0)
        f.fault("mark", 1, 1, QStringLiteral("« %1 » : l'en-tête de la déclaration commence par 000.").arg(shown(p, 3)));
    checkCompanyCode(f, 1, p + 3, 4);
    decl.company = shown(p + 3, 12);
    if (checkYearField(f, 1, p + 15, 16, yy))
        decl.year = shown(p + 15, 4);
    // Annex n's flag is at position 19 + n, which checkYear uses when an annex file flagged 0 is
    // missing.
    for (int n = 0; n < 7; ++n) {
        decl.flags[size_t(n)] = p[19 + n];
        if (p[19 + n] != '0' && p[19 + n] != '1')
            f.fault("flag", 1, 20 + n,
                    QStringLiteral("indicateur de l'annexe %1 « %2 » : 0 (annexe déposée) ou 1 (sans annexe) attendu.")
                        .arg(annexNumeral(n + 1), ch(p[19 + n])));
    }
    if (!blanks(p + 26, 12))
        f.fault("blanks", 1, 27, QStringLiteral("les positions 27 à 38 de l'en-tête sont des blancs."));
}

// `line` runs from 1 to the total line and its record is line + 1, after the header. Zones by
// position: 1 to 3 the code, 4 to 18 the base, 19 to 23 the rate, 24 to 38 the amount withheld.
void checkRecapRecord(Findings& f, const char* p, int line, Declaration& decl)
{
    const int recordNo = line + 1;
    const bool total = line == kRecapTotalLine;
    // ZONE1: the fiscal code of the line, "999" on the total line.
    if (total) {
        if (std::memcmp(p, "999", 3) != 0)
            f.fault("zone1", recordNo, 1, QStringLiteral("la ligne du total porte le code 999, non « %1 ».").arg(shown(p, 3)));
    } else if (blanks(p, 3) || std::memchr(p, ' ', 3)) {
        f.fault("zone1", recordNo, 1,
                QStringLiteral("code fiscal « %1 » de la ligne %2 : 3 caractères attendus.").arg(shown(p, 3)).arg(line));
    }
    // ZONE2: the base; blanks on line 3 and on the total line.
    const bool baseMayBeBlank = line == 3 || total;
    if (digits(p + 3, 15)) {
        decl.base[size_t(line)] = number(p + 3, 15);
    } else if (!(baseMayBeBlank && blanks(p + 3, 15))) {
        f.fault("zone2", recordNo, 4,
                QStringLiteral("base « %1 » de la ligne %2 : 15 chiffres attendus%3.")
                    .arg(shown(p + 3, 15))
                    .arg(line)
                    .arg(baseMayBeBlank ? QStringLiteral(" ou 15 blancs") : QString()));
        decl.reliable = false;
    }
    // ZONE3: the reserved zone (the rate), digits or blanks; blanks on the total line.
    if (total ? !blanks(p + 18, 5) : !(digits(p + 18, 5) || blanks(p + 18, 5)))
        f.fault("zone3", recordNo, 19,
                QStringLiteral("zone réservée « %1 » de la ligne %2 : %3 attendus.")
                    .arg(shown(p + 18, 5))
                    .arg(line)
                    .arg(total ? QStringLiteral("5 blancs") : QStringLiteral("5 chiffres ou 5 blancs")));
    // ZONE4: the amount withheld.
    if (digits(p + 23, 15)) {
        decl.withheld[size_t(line)] = number(p + 23, 15);
    } else {
        f.fault("zone4", recordNo, 24,
                QStringLiteral("retenue « %1 » de la ligne %2 : 15 chiffres attendus.").arg(shown(p + 23, 15)).arg(line));
        decl.reliable = false;
    }
}

// The largest difference in millimes that rounding explains between the
// rounded sum of k unrounded amounts and the sum of their k rounded values.
Sum roundingAllowance(qint64 k)
{
    return k <= 1 ? 0 : (k + 1) / 2;
}

// The difference is shown as a positive count of millimes, whatever its sign.
QString roundingNote(Sum diff, Sum allowance, qint64 k)
{
    return QStringLiteral("écart de %1 millime(s), que l'arrondi explique : le total est arrondi une fois sur les "
                          "montants non arrondis, chaque ligne l'est aussi (au plus %2 millime(s) pour %3 montant(s)).")
        .arg(qint64(diff < 0 ? -diff : diff))
        .arg(qint64(allowance))
        .arg(k);
}

// Progress is reported only once, at the start, since the file is small. Records past the expected
// count are still framed, so bad characters are reported, but not parsed. An unreadable header
// leaves company and year empty without clearing reliable; unreadable recapitulative records clear
// it.
Declaration checkDeclarationFile(Findings& f, const QString& path, const QString& yy, FileCheckReport& report,
                                 const data::Progress& progress)
{
    Declaration decl;
    RecordReader in(path);
    if (!openOrSay(f, in))
        return decl;
    decl.read = true;
    decl.reliable = true;
    if (progress)
        progress(QStringLiteral("Vérification de %1").arg(QFileInfo(path).fileName()), 0, 1);
    RecordView r;
    int recordNo = 0;
    while (in.next(r, kDeclarationRecordWidth)) {
        ++recordNo;
        const bool readable = checkFrame(f, r, recordNo, kDeclarationRecordWidth);
        if (recordNo > kDeclarationRecords)
            continue;
        if (!readable) {
            if (recordNo > 1)
                decl.reliable = false;
            continue;
        }
        if (recordNo == 1)
            checkDeclarationHeader(f, r.data, yy, decl);
        else
            checkRecapRecord(f, r.data, recordNo - 1, decl);
    }
    // Added to the run's totals whatever the findings.
    report.records += recordNo;
    report.bytes += in.consumed();
    // A wrong count is reported at the last record read and clears reliable, so the total test
    // below is skipped.
    if (recordNo != kDeclarationRecords) {
        f.fault("count", recordNo, 0,
                QStringLiteral("%1 enregistrement(s) au lieu de %2 : l'en-tête puis les lignes 1 à 47 et la ligne du "
                               "total du tableau récapitulatif.")
                    .arg(recordNo)
                    .arg(kDeclarationRecords));
        decl.reliable = false;
    }

    // The total line against the sum of lines 1 to 47.
    if (decl.reliable && decl.withheld[kRecapTotalLine]) {
        Sum sum = 0;
        for (int line = 1; line <= kRecapLines; ++line)
            sum += *decl.withheld[size_t(line)];
        // Each line, even one written as zero, may hide up to half a millime.
        const qint64 k = kRecapLines;
        const Sum diff = Sum(*decl.withheld[kRecapTotalLine]) - sum;
        const Sum allowance = roundingAllowance(k);
        if (diff != 0) {
            const QString text = QStringLiteral("total des retenues %1 ; la somme des lignes 1 à 47 donne %2 : ")
                                     .arg(millimes(*decl.withheld[kRecapTotalLine]), millimes(sum));
            if (diff <= allowance && -diff <= allowance)
                f.note("total", kDeclarationRecords, 24, text + roundingNote(diff, allowance, k));
            else
                f.fault("total", kDeclarationRecords, 24,
                        text + QStringLiteral("écart de %1, plus que l'arrondi n'explique (au plus %2 millime(s)).")
                                   .arg(millimes(diff < 0 ? -diff : diff))
                                   .arg(qint64(allowance)));
        }
    }
    return decl;
}

// ---- the annex files

// Where each field of the annex's own part starts (from 0), with its kind.
struct TailField {
    // Decides how a line record's field is tested and whether it is summed.
    Kind kind;
    const char* column;
    // Offset from 0 in the record, so the position reported to the user is from + 1.
    int from;
    int width;
};

// Fields are laid end to end in layout order from position kTailFrom, each as wide as width()
// gives for it.
std::vector<TailField> tailFields(int annex)
{
    std::vector<TailField> out;
    int at = kTailFrom - 1;
    for (const Field& fd : layout(annex).tail) {
        out.push_back({fd.kind, fd.column, at, width(fd)});
        at += width(fd);
    }
    return out;
}

// A line of the recapitulative table that the lines of one annex make
// derivable from the file alone: the sum, over the annex lines that meet
// the condition, of a base column and of a withheld column.
struct DerivedRule {
    // Two lines, such as 8 and 9, are compared as one sum, since the annex does not split them.
    std::vector<int> lines;   // recapitulative lines whose sums this gives
    int annex;
    // A line counts when this amount is above zero. With code set, its code must match too; if it
    // still does not count and orZero is set, it counts when that amount is 0.
    const char* positive;     // the amount that must be > 0; nullptr: every line
    const char* codeColumn;   // with this code, when set
    char code;
    const char* orZero;       // or this amount equal to 0, when set
    const char* base;         // nullptr: no base
    const char* withheld;
};

// Only the rules whose conditions read columns the files carry; lines whose
// rules test the person kind, the telephone operator flag or other columns
// that the files leave out cannot be derived from them.
const std::vector<DerivedRule>& derivedRules()
{
    static const std::vector<DerivedRule> rules = {
        {{1}, 1, "RETENUEOPERES", nullptr, 0, "RETENUES20", "TOTALREVENU", "RETENUEOPERES"},
        {{2}, 1, "RETENUES20", nullptr, 0, nullptr, "TOTALREVENU", "RETENUES20"},
        {{3}, 1, nullptr, nullptr, 0, nullptr, nullptr, "RETENUECONJONCTURELLE"},
        {{8, 9}, 2, "HONORAIRESERVIS", nullptr, 0, nullptr, "HONORAIRESERVIS", "RETENUESOPERES"},
        {{10}, 2, "REMUNERATIONARTISTES", nullptr, 0, nullptr, "REMUNERATIONARTISTES", "RETENUESOPERES"},
        {{11}, 2, "LOYERSHOTELS", nullptr, 0, nullptr, "LOYERSHOTELS", "RETENUESOPERES"},
        {{24}, 2, "REMUNIRATIONS", nullptr, 0, nullptr, "REMUNIRATIONS", "RETENUESOPERES"},
        {{26}, 2, "PLUSVALUE", nullptr, 0, nullptr, "PLUSVALUE", "RETENUESOPERES"},
        {{13}, 3, "INTERETDESCOMPTES", nullptr, 0, nullptr, "INTERETDESCOMPTES", "MONTANTRETENUES"},
        {{25}, 3, "INTERETPRETS", nullptr, 0, nullptr, "INTERETPRETS", "MONTANTRETENUES"},
        {{35}, 4, "REMUNIRATIONS", nullptr, 0, nullptr, "REMUNIRATIONS", "RETENUS"},
        {{36}, 4, "MONTANTBRUTS", "TYPEMONTANTSERVIS", '7', nullptr, "MONTANTBRUTS", "RETENUS"},
        {{37}, 4, "MONTANTBRUTS", "TYPEMONTANTSERVIS", '8', nullptr, "MONTANTBRUTS", "RETENUS"},
        {{43}, 4, "MONTANPARADIS", nullptr, 0, nullptr, "MONTANPARADIS", "RETENUS"},
        {{29}, 5, "MONTANT15", nullptr, 0, nullptr, "MONTANT15", "RETENUESMARCHES"},
        {{30}, 5, "EXPORT10", nullptr, 0, nullptr, "EXPORT10", "RETENUESMARCHES"},
        {{31}, 5, "MONTANT2_3_10", nullptr, 0, nullptr, "MONTANT2_3_10", "RETENUESMARCHES"},
        {{38}, 6, "MONTANTPPFORFAITAIRE", nullptr, 0, nullptr, "MONTANTPPFORFAITAIRE", "AVANCEPPFORFAITAIRE"},
        {{47}, 6, "MONTANTINF20000", nullptr, 0, nullptr, "MONTANTINF20000", "RETENUEINF20000"},
    };
    return rules;
}

// A rule with its columns looked up in the annex's fields, and its sums.
struct BoundRule {
    const DerivedRule* rule;
    // Indexes into the annex's fields; -1 for a column the rule does not use.
    int positive = -1, code = -1, orZero = -1, base = -1, withheld = -1;
    Sum baseSum = 0, withheldSum = 0;
    // Used for the rounding allowance of this rule's comparison.
    qint64 lines = 0;  // annex lines that met the condition
};

// A null column gives -1. A column missing from the layout throws fb::Error, which ends the whole
// check rather than one file.
int fieldIndex(const std::vector<TailField>& fields, const char* column)
{
    if (!column)
        return -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].column && std::strcmp(fields[i].column, column) == 0)
            return int(i);
    throw fb::Error(QStringLiteral("Colonne %1 absente de la description des fichiers d'annexe.").arg(QLatin1String(column)));
}

struct Annex {
    bool read = false;
    // Cleared by an unreadable header, an unreadable or non-L line, a line amount that is not
    // digits, a missing totals record or an empty file.
    bool reliable = false;   // every amount of every line was read
    char type = 0;           // declaration type of the header
    // Position of the type in the header, for the type-mix fault that checkYear reports.
    int typePosition = 0;
    std::vector<BoundRule> rules;
    // Annex VII: the sums of its amounts, which may go to any line.
    Sum paid = 0, withheld = 0;
    // Every record between the header and the totals, whatever its state.
    qint64 lines = 0;
};

// The common part of a line or totals record: type, company and year.
void checkIdentity(Findings& f, const char* p, int recordNo, char type, int annex, const QByteArray& company,
                   const QByteArray& year)
{
    // Positions 1 and 2 hold the record kind and the annex digit, 3 to 14 the company and 15 to 18
    // the year. Empty company or year bytes skip their comparison.
    if (p[0] != type || p[1] != char('0' + annex))
        f.fault("rectype", recordNo, 1,
                QStringLiteral("type d'enregistrement « %1 » : %2%3 attendu.").arg(shown(p, 2), ch(type)).arg(annex));
    if (!company.isEmpty() && std::memcmp(p + 2, company.constData(), 12) != 0)
        f.fault("reccompany", recordNo, 3,
                QStringLiteral("code de la société « %1 » différent de celui de l'en-tête (« %2 »).")
                    .arg(shown(p + 2, 12), QString::fromLatin1(company)));
    if (!year.isEmpty() && std::memcmp(p + 14, year.constData(), 4) != 0)
        f.fault("recyear", recordNo, 15,
                QStringLiteral("exercice « %1 » différent de celui de l'en-tête (%2).").arg(shown(p + 14, 4), QString::fromLatin1(year)));
}

void checkBeneficiary(Findings& f, const char* p, int recordNo)
{
    // The identifier is 13 characters. Type 1 must be a beneficiary fiscal identifier, type 2
    // eight digits then five blanks, and types 3 and 4 only need to be non-blank.
    const char type = p[kIdentifierType.from - 1];
    const char* id = p + kIdentifier.from - 1;
    switch (type) {
    case '1':
        if (const auto fault = fiscalIdentifierFault(id, true))
            f.fault("fiscalid", recordNo, kIdentifier.from + fault->first,
                    QStringLiteral("identifiant du bénéficiaire « %1 » : ").arg(shown(id, 13)) + fault->second);
        break;
    case '2':
        if (!digits(id, 8) || !blanks(id + 8, 5))
            f.fault("cin", recordNo, kIdentifier.from,
                    QStringLiteral("carte d'identité « %1 » : 8 chiffres attendus, suivis de blancs.").arg(shown(id, 13)));
        break;
    case '3':
    case '4':
        if (blanks(id, 13))
            f.fault("emptyid", recordNo, kIdentifier.from, QStringLiteral("identifiant du bénéficiaire vide."));
        break;
    default:
        f.fault("idtype", recordNo, kIdentifierType.from,
                QStringLiteral("type d'identifiant « %1 » : 1 (matricule fiscal), 2 (carte d'identité), 3 (carte de "
                               "séjour) ou 4 (non-résident) attendu.")
                    .arg(ch(type)));
    }
}

// Record 1 is the header, then come L records and one T record with the totals; anything after the
// totals is a fault. Each line adds its amounts to `sums` and to each bound rule whose condition
// it meets. The totals are compared with `sums` only if every earlier line was read.
Annex checkAnnexFile(Findings& f, const QString& path, int annex, const QString& yy, const Declaration* decl,
                     FileCheckReport& report, const data::Progress& progress)
{
    Annex result;
    RecordReader in(path);
    if (!openOrSay(f, in))
        return result;
    result.read = true;
    result.reliable = true;
    const QString name = QFileInfo(path).fileName();
    const QString step = QStringLiteral("Vérification de %1").arg(name);
    // At least 1, so the progress division below never divides by zero on an empty file.
    const qint64 size = std::max<qint64>(in.size(), 1);

    const std::vector<TailField> fields = tailFields(annex);
    // Refilled for each line; rules read the current line's amounts from here.
    std::vector<qint64> values(fields.size(), 0);   // the amounts of the current line
    // One sum per field, wide enough for any number of 15-digit amounts.
    std::vector<Sum> sums(fields.size(), 0);
    for (const DerivedRule& rule : derivedRules()) {
        if (rule.annex != annex)
            continue;
        // The indexes are given in BoundRule's member order: positive, code, orZero, base,
        // withheld.
        result.rules.push_back({&rule, fieldIndex(fields, rule.positive), fieldIndex(fields, rule.codeColumn),
                                fieldIndex(fields, rule.orZero), fieldIndex(fields, rule.base),
                                fieldIndex(fields, rule.withheld)});
    }
    // Only annex VII's two amounts are summed over all its lines, for crossCheck's upper bound.
    const int paidField = annex == 7 ? fieldIndex(fields, "MONTANTPAYES") : -1;
    const int withheldField = annex == 7 ? fieldIndex(fields, "RETENUALASOURCE") : -1;

    QByteArray company, year;
    // The declaration's company and year are used when it was read. Otherwise they are taken from
    // this annex's header below, so later records still compare against something.
    if (decl && decl->read) {
        company = decl->company.toLatin1();
        year = decl->year.toLatin1();
    }
    // Stays -1 when the header count is not six digits, turning off the count comparison.
    qint64 declaredCount = -1;
    qint64 lineCount = 0;
    qint64 lastOrder = -1;
    // Indexed by order number, so it grows up to the highest number seen, at most 1,000,000
    // entries for six digits.
    std::vector<bool> seenOrder;  // annex VII: its lines come in the database's order
    bool totalsSeen = false;
    int totalsRecord = 0;

    RecordView r;
    int recordNo = 0;
    while (in.next(r, kAnnexRecordWidth)) {
        ++recordNo;
        // Every 8192 records, progress is given in thousandths of the bytes consumed: 50 MB of 200
        // MB gives 250.
        if (progress && (recordNo & 8191) == 0)
            progress(step, int(in.consumed() * 1000 / size), 1000);
        const bool readable = checkFrame(f, r, recordNo, kAnnexRecordWidth);
        // 0 for an empty record, which then counts as a line of the wrong kind.
        const char kind = r.size > 0 ? r.data[0] : 0;
        if (recordNo == 1) {
            // An unreadable header gives neither company nor year, and makes the annex unreliable.
            if (!readable) {
                result.reliable = false;
                continue;
            }
            const char* p = r.data;
            if (p[0] != 'E' || p[1] != char('0' + annex))
                f.fault("rectype", 1, 1, QStringLiteral("« %1 » : l'en-tête d'une annexe commence par E%2.").arg(shown(p, 2)).arg(annex));
            checkCompanyCode(f, 1, p + 2, 3);
            if (!company.isEmpty() && std::memcmp(p + 2, company.constData(), 12) != 0)
                f.fault("company", 1, 3,
                        QStringLiteral("code de la société « %1 » différent de celui de la déclaration (« %2 »).")
                            .arg(shown(p + 2, 12), QString::fromLatin1(company)));
            // checkYearField already tests the year against the file name; the declaration's year
            // is compared only when that passes.
            if (checkYearField(f, 1, p + 14, 15, yy) && !year.isEmpty() && std::memcmp(p + 14, year.constData(), 4) != 0)
                f.fault("year", 1, 15, QStringLiteral("exercice différent de celui de la déclaration."));
            if (company.isEmpty())
                company = QByteArray(p + 2, 12);
            if (year.isEmpty())
                year = QByteArray(p + 14, 4);
            // Positions 19 to 21 hold "An" followed by the annex digit.
            if (p[18] != 'A' || p[19] != 'n' || p[20] != char('0' + annex))
                f.fault("mark", 1, 19, QStringLiteral("« %1 » : An%2 attendu.").arg(shown(p + 18, 3)).arg(annex));
            result.type = p[kHeaderType.from - 1];
            result.typePosition = kHeaderType.from;
            if (result.type < '0' || result.type > '2')
                f.fault("type", 1, kHeaderType.from,
                        QStringLiteral("type de déclaration « %1 » : 0 (Spontané), 1 (Régularisation) ou 2 "
                                       "(Redressement) attendu.")
                            .arg(ch(result.type)));
            if (digits(p + kHeaderCount.from - 1, kHeaderCount.width))
                declaredCount = number(p + kHeaderCount.from - 1, kHeaderCount.width);
            else
                f.fault("count", 1, kHeaderCount.from,
                        QStringLiteral("nombre de lignes « %1 » : 6 chiffres attendus.").arg(shown(p + kHeaderCount.from - 1, 6)));
            if (!blanks(p + kHeaderBlanksFrom - 1, kAnnexRecordWidth - kHeaderBlanksFrom + 1))
                f.fault("blanks", 1, kHeaderBlanksFrom, QStringLiteral("les positions 229 à 399 de l'en-tête sont des blancs."));
            continue;
        }
        // Once the totals are seen, each later record gets one fault and is otherwise ignored.
        if (totalsSeen) {
            f.fault("aftertotals", recordNo, 1,
                    QStringLiteral("enregistrement après celui des totaux (enregistrement %1) : les totaux terminent le fichier.")
                        .arg(totalsRecord));
            continue;
        }
        if (kind == 'T') {
            totalsSeen = true;
            totalsRecord = recordNo;
            if (!readable) {
                result.reliable = false;
                continue;
            }
            const char* p = r.data;
            checkIdentity(f, p, recordNo, 'T', annex, company, year);
            // The part of the totals record before the annex's own part, positions 19 to kTailFrom
            // - 1, must be blank.
            if (!blanks(p + 18, kTailFrom - 19))
                f.fault("blanks", recordNo, 19, QStringLiteral("les positions 19 à 238 des totaux sont des blancs."));
            for (size_t i = 0; i < fields.size(); ++i) {
                const TailField& fd = fields[i];
                const char* v = p + fd.from;
                if (fd.kind == Kind::Amount) {
                    if (!digits(v, 15)) {
                        f.fault("amount", recordNo, fd.from + 1,
                                QStringLiteral("total %1 « %2 » : 15 chiffres attendus.").arg(QLatin1String(fd.column), shown(v, 15)));
                        continue;
                    }
                    // When some line was unreadable, `sums` leaves out its amounts, so a
                    // comparison would only mislead.
                    if (!result.reliable)
                        continue;
                    const qint64 total = number(v, 15);
                    const Sum diff = Sum(total) - sums[i];
                    if (diff == 0)
                        continue;
                    // Each line may hide up to half a millime.
                    const Sum allowance = roundingAllowance(lineCount);
                    const QString text = QStringLiteral("total %1 %2 ; la somme des lignes donne %3 : ")
                                             .arg(QLatin1String(fd.column), millimes(total), millimes(sums[i]));
                    if (diff <= allowance && -diff <= allowance)
                        f.note("totalround", recordNo, fd.from + 1, text + roundingNote(diff, allowance, lineCount));
                    else
                        f.fault("total", recordNo, fd.from + 1,
                                text + QStringLiteral("écart de %1, plus que l'arrondi n'explique (au plus %2 millime(s)).")
                                           .arg(millimes(diff < 0 ? -diff : diff))
                                           .arg(qint64(allowance)));
                } else if (fd.kind == Kind::Rate) {
                    // A rate has no total, so the totals record carries 00000 in its place.
                    if (std::memcmp(v, "00000", 5) != 0)
                        f.fault("rate", recordNo, fd.from + 1,
                                QStringLiteral("« %1 » : les totaux portent 00000 à la place du taux %2.")
                                    .arg(shown(v, 5), QLatin1String(fd.column)));
                } else if (!blanks(v, fd.width)) {
                    f.fault("blanks", recordNo, fd.from + 1,
                            QStringLiteral("les positions %1 à %2 des totaux sont des blancs.").arg(fd.from + 1).arg(fd.from + fd.width));
                }
            }
            continue;
        }

        // A line record.
        ++lineCount;
        // A readable record that is neither L nor T gets a kind fault; either way its amounts are
        // unknown and the annex becomes unreliable.
        if (!readable || kind != 'L') {
            if (readable)
                f.fault("rectype", recordNo, 1,
                        QStringLiteral("type d'enregistrement « %1 » : L%2 (ligne) ou T%2 (totaux) attendu.").arg(shown(r.data, 2)).arg(annex));
            result.reliable = false;
            continue;
        }
        const char* p = r.data;
        checkIdentity(f, p, recordNo, 'L', annex, company, year);
        const char* order = p + kOrderNumber.from - 1;
        if (!digits(order, kOrderNumber.width)) {
            f.fault("order", recordNo, kOrderNumber.from,
                    QStringLiteral("numéro d'ordre « %1 » : 6 chiffres attendus.").arg(shown(order, 6)));
        } else {
            const qint64 o = number(order, kOrderNumber.width);
            // Annex VII numbers only need to be unique. Other annexes need rising numbers: since
            // lastOrder keeps the highest, 1, 2, 5, 3, 4 gives faults on both 3 and 4.
            if (annex == 7) {
                if (seenOrder.size() <= size_t(o))
                    seenOrder.resize(size_t(o) + 1, false);
                if (seenOrder[size_t(o)])
                    f.fault("order", recordNo, kOrderNumber.from, QStringLiteral("numéro d'ordre %1 déjà employé dans ce fichier.").arg(o));
                seenOrder[size_t(o)] = true;
            } else if (o <= lastOrder) {
                f.fault("order", recordNo, kOrderNumber.from,
                        QStringLiteral("numéro d'ordre %1 après %2 : les lignes suivent l'ordre croissant de leurs numéros.")
                            .arg(o)
                            .arg(lastOrder));
            }
            if (o == 0)
                f.fault("order0", recordNo, kOrderNumber.from, QStringLiteral("numéro d'ordre 000000 : les numéros commencent à 1."));
            lastOrder = std::max(lastOrder, o);
        }
        checkBeneficiary(f, p, recordNo);

        bool amountsRead = true;
        for (size_t i = 0; i < fields.size(); ++i) {
            const TailField& fd = fields[i];
            const char* v = p + fd.from;
            switch (fd.kind) {
            case Kind::Amount:
                // On failure the value is set to 0, so `values` never keeps the previous line's
                // amount.
                if (readAmount(v, values[i])) {
                    sums[i] += values[i];
                } else {
                    values[i] = 0;
                    amountsRead = false;
                    f.fault("amount", recordNo, fd.from + 1,
                            QStringLiteral("%1 « %2 » : montant de 15 chiffres attendu.").arg(QLatin1String(fd.column), shown(v, 15)));
                }
                break;
            case Kind::Code:
                // Only the first character of a code field is tested.
                if (v[0] == ' ')
                    f.fault("code", recordNo, fd.from + 1, QStringLiteral("code %1 vide.").arg(QLatin1String(fd.column)));
                break;
            case Kind::Date:
                // The date is ddmmyyyy. digits is tested first, so number only reads digits. QDate
                // rejects days that do not exist: 29022023 is a fault and 29022024 is not.
                if (!digits(v, 8) || !QDate(int(number(v + 4, 4)), int(number(v + 2, 2)), int(number(v, 2))).isValid())
                    f.fault("date", recordNo, fd.from + 1,
                            QStringLiteral("%1 « %2 » : une date qui existe est attendue (jjmmaaaa).")
                                .arg(QLatin1String(fd.column), shown(v, 8)));
                break;
            case Kind::Children:
            case Kind::Days:
            case Kind::Rate:
            case Kind::AmountType:
                if (!digits(v, fd.width))
                    f.fault("digits", recordNo, fd.from + 1,
                            QStringLiteral("%1 « %2 » : %3 chiffres attendus.").arg(QLatin1String(fd.column), shown(v, fd.width)).arg(fd.width));
                break;
            case Kind::Blanks:
                if (!blanks(v, fd.width))
                    f.fault("blanks", recordNo, fd.from + 1,
                            QStringLiteral("les positions %1 à %2 sont des blancs.").arg(fd.from + 1).arg(fd.from + fd.width));
                break;
            }
        }
        // Such a line feeds no rule and no annex VII sum, and the annex becomes unreliable, so
        // crossCheck skips it.
        if (!amountsRead) {
            result.reliable = false;
            continue;
        }
        // A line may meet several rules; each rule's sums grow by this line's base and withheld
        // amounts.
        for (BoundRule& b : result.rules) {
            bool meets = b.positive < 0 || values[size_t(b.positive)] > 0;
            if (meets && b.code >= 0)
                meets = p[fields[size_t(b.code)].from] == b.rule->code;
            if (!meets && b.orZero >= 0)
                meets = values[size_t(b.orZero)] == 0;
            if (!meets)
                continue;
            if (b.base >= 0)
                b.baseSum += values[size_t(b.base)];
            b.withheldSum += values[size_t(b.withheld)];
            ++b.lines;
        }
        if (annex == 7) {
            result.paid += values[size_t(paidField)];
            result.withheld += values[size_t(withheldField)];
        }
    }
    report.records += recordNo;
    report.bytes += in.consumed();
    result.lines = lineCount;

    // An empty file reports no missing totals; a header without totals does.
    if (recordNo == 0) {
        f.fault("empty", 0, 0, QStringLiteral("fichier vide : un en-tête, les lignes et les totaux sont attendus."));
        result.reliable = false;
    } else if (!totalsSeen) {
        f.fault("nototals", recordNo, 0,
                QStringLiteral("l'enregistrement des totaux (T%1) manque à la fin du fichier.").arg(annex));
        result.reliable = false;
    }
    if (declaredCount >= 0 && declaredCount != lineCount)
        f.fault("count", 1, kHeaderCount.from,
                QStringLiteral("l'en-tête annonce %1 ligne(s), le fichier en contient %2.").arg(declaredCount).arg(lineCount));
    // A header and totals with nothing between them.
    if (lineCount == 0 && recordNo > 0)
        f.fault("nolines", 0, 0, QStringLiteral("fichier d'annexe sans ligne : une annexe sans ligne n'a pas de fichier."));
    return result;
}

// ---- the recapitulative lines against the annexes

void crossCheck(Findings& f, const Declaration& decl, const std::array<std::optional<Annex>, 8>& annexes,
                bool annexVIIKnown)
{
    // Set only for an annex VII file that was checked, not for a stale one or a missing one.
    const Annex* vii = annexes[7] ? &*annexes[7] : nullptr;
    for (int annex = 1; annex <= 6; ++annex) {
        const char flag = decl.flags[size_t(annex - 1)];
        if (flag != '0' && flag != '1')
            continue;  // the flag is wrong already: whether the annex counts is unknown
        const bool flagged = flag == '0';
        const std::optional<Annex>& a = annexes[size_t(annex)];
        // Flag 0 needs a reliable annex; with flag 1, no annex is needed at all.
        if (flagged && !(a && a->reliable))
            continue;  // the lines cannot be read: nothing to compare with
        for (const DerivedRule& rule : derivedRules()) {
            if (rule.annex != annex)
                continue;
            const BoundRule* bound = nullptr;
            if (flagged)
                for (const BoundRule& b : a->rules)
                    if (b.rule == &rule)
                        bound = &b;
            // An annex without lines (flag 1) feeds nothing.
            const Sum derivedBase = bound ? bound->baseSum : 0;
            const Sum derivedWithheld = bound ? bound->withheldSum : 0;
            const qint64 k = bound ? bound->lines : 0;
            const qint64 kVII = vii ? vii->lines : 0;
            // The allowance counts this rule's lines plus every annex VII line: 100 and 20 lines
            // give 60 millimes.
            const Sum allowance = roundingAllowance(k + kVII);
            const auto compare = [&](bool isBase) {
                Sum recap = 0;
                QStringList lineNames;
                for (const int line : rule.lines) {
                    const auto& zone = isBase ? decl.base[size_t(line)] : decl.withheld[size_t(line)];
                    if (!zone && !(isBase && line == 3))
                        return;
                    recap += zone.value_or(0);
                    lineNames << QString::number(line);
                }
                const Sum derived = isBase ? derivedBase : derivedWithheld;
                // Annex VII lines go to the line their type names: they may
                // add up to their whole amounts to any line.
                const Sum extra = !annexVIIKnown ? Sum(-1) : vii ? (isBase ? vii->paid : vii->withheld) : Sum(0);
                const Sum diff = recap - derived;
                // With derived 1,000,000, a VII sum of 50,000 and an allowance of 10, a recap of
                // 1,050,010 passes. A recap of 1,050,011 or 999,989 is a fault.
                const bool below = diff < -allowance;
                const bool above = extra >= 0 && diff > extra + allowance;
                const char* column = isBase ? rule.base : rule.withheld;
                const QString what = QStringLiteral("%1 %2 du tableau récapitulatif : %3 ; les lignes de l'annexe %4 "
                                                    "donnent %5 (somme de %6%7)")
                                         .arg(isBase ? QStringLiteral("base") : QStringLiteral("retenue"),
                                              rule.lines.size() > 1 ? QStringLiteral("des lignes ") + lineNames.join(QStringLiteral(" et "))
                                                                    : QStringLiteral("de la ligne ") + lineNames.first(),
                                              millimes(recap), annexNumeral(annex), millimes(derived),
                                              QLatin1String(column),
                                              rule.positive ? QStringLiteral(" où %1 est positif").arg(QLatin1String(rule.positive))
                                                            : QString());
                // Reported on the first recapitulative line's record, at position 4 for the base
                // or 24 for the withheld zone.
                const int record = rule.lines.front() + 1;
                const int position = isBase ? 4 : 24;
                if (below || above) {
                    QString text = what + QStringLiteral(", écart de %1").arg(millimes(diff < 0 ? -diff : diff));
                    if (vii && extra > 0)
                        text += QStringLiteral(" (les lignes de l'annexe VII peuvent y ajouter jusqu'à %1)").arg(millimes(extra));
                    text += QStringLiteral(". Un « Changement Montant » sur l'écran du tableau récapitulatif donne aussi "
                                           "cet écart.");
                    f.fault("recap", record, position, text);
                } else if (diff != 0 && !(extra > 0 && diff > 0)) {
                    f.note("recapround", record, position, what + QStringLiteral(" : ") + roundingNote(diff, allowance, k + kVII));
                }
            };
            // Only rules with a base column compare bases; every rule compares the amount
            // withheld.
            if (rule.base)
                compare(true);
            compare(false);
        }
    }
}

// ---- the files of one year

struct YearFiles {
    bool declaration = false;
    // Index 0 is unused, so an annex number indexes the array directly.
    std::array<bool, 8> annexes{};  // 1 to 7
};

void checkYear(Findings& f, const QDir& dir, const QString& yy, const YearFiles& present, FileCheckReport& report,
               const data::Progress& progress)
{
    const QString declName = QStringLiteral("DECEMP_") + yy;
    Declaration decl;
    if (present.declaration) {
        f.setFile(declName);
        report.files << declName;
        decl = checkDeclarationFile(f, dir.filePath(declName), yy, report, progress);
    }

    std::array<std::optional<Annex>, 8> annexes;
    QString typeSeen;
    char type = 0;
    bool annexVIIKnown = true;
    for (int annex = 1; annex <= 7; ++annex) {
        const QString name = QStringLiteral("ANXEMP_%1_%2_1").arg(annex).arg(yy);
        const char flag = decl.read ? decl.flags[size_t(annex - 1)] : 0;
        if (decl.read && flag == '0' && !present.annexes[size_t(annex)]) {
            f.setFile(declName);
            f.fault("missing", 1, 19 + annex,
                    QStringLiteral("l'annexe %1 est déclarée déposée (indicateur 0) mais son fichier %2 manque.")
                        .arg(annexNumeral(annex), name));
            // A missing annex VII leaves the upper bound of crossCheck unknown.
            if (annex == 7)
                annexVIIKnown = false;
            continue;
        }
        if (!present.annexes[size_t(annex)])
            continue;
        f.setFile(name);
        if (decl.read && flag == '1') {
            f.note("stale", 0, 0,
                   QStringLiteral("la déclaration %1 n'a pas d'annexe %2 (indicateur 1) : ce fichier vient d'une "
                                  "génération antérieure et ne fait pas partie de l'ensemble ; ne le remettez pas.")
                       .arg(declName, annexNumeral(annex)));
            continue;
        }
        if (!decl.read)
            f.fault("nodecl", 0, 0,
                    QStringLiteral("fichier d'annexe sans son fichier de déclaration %1 dans ce répertoire.").arg(declName));
        report.files << name;
        Annex a = checkAnnexFile(f, dir.filePath(name), annex, yy, decl.read ? &decl : nullptr, report, progress);
        // The first annex with a valid type sets the type that all later annexes of the year must
        // match.
        if (a.read && a.type >= '0' && a.type <= '2') {
            if (!type) {
                type = a.type;
                typeSeen = name;
            } else if (a.type != type) {
                f.fault("typemix", 1, a.typePosition,
                        QStringLiteral("type de déclaration %1 alors que %2 porte %3 : toutes les annexes d'une "
                                       "déclaration portent le même type.")
                            .arg(ch(a.type), typeSeen, ch(type)));
            }
        }
        // An unreadable annex VII has partial sums, which cannot bound the others.
        if (annex == 7 && !a.reliable)
            annexVIIKnown = false;
        annexes[size_t(annex)] = std::move(a);
    }

    // Its findings are filed under the declaration, since they point at its recapitulative
    // records.
    if (decl.read && decl.reliable) {
        f.setFile(declName);
        crossCheck(f, decl, annexes, annexVIIKnown);
    }
    // Closes the last file's repeat summaries before the next year starts.
    f.finishFile();
}

}  // namespace

QString FileFinding::text() const
{
    // Gives, for example, "Anomalie : DECEMP_23, enregistrement 5, position 24 : " followed by the
    // message. With no file and no record, only the prefix precedes the message.
    QString t = severity == Severity::Fault ? QStringLiteral("Anomalie : ") : QStringLiteral("Remarque : ");
    if (!file.isEmpty())
        t += file;
    if (record > 0)
        t += QStringLiteral(", enregistrement %1").arg(record);
    if (position > 0)
        t += QStringLiteral(", position %1").arg(position);
    if (!file.isEmpty() || record > 0)
        t += QStringLiteral(" : ");
    return t + message;
}

int FileCheckReport::faults() const
{
    // Counts listed faults only; findings past the cap are not in `findings`.
    int n = 0;
    for (const FileFinding& f : findings)
        n += f.severity == FileFinding::Severity::Fault;
    return n;
}

int FileCheckReport::notes() const
{
    // Every listed finding that is not a fault is a note.
    return int(findings.size()) - faults();
}

QString FileCheckReport::summary() const
{
    QString s = QStringLiteral("%1 fichier(s), %2 enregistrement(s) lus dans « %3 » : ")
                    .arg(files.size())
                    .arg(records)
                    .arg(directory);
    if (clean())
        s += QStringLiteral("aucune anomalie");
    else
        s += QStringLiteral("%1 anomalie(s)").arg(faults() + unlisted);
    if (notes() > 0)
        s += QStringLiteral(", %1 remarque(s)").arg(notes());
    if (unlisted > 0)
        s += QStringLiteral(" (%1 non détaillée(s))").arg(unlisted);
    return s + u'.';
}

FileCheckReport checkDeclarationFiles(const QString& directory, const data::Progress& progress)
{
    // Each unusable directory throws fb::Error before any file is read.
    const QFileInfo info(directory);
    if (directory.trimmed().isEmpty())
        throw fb::Error(QStringLiteral("Indiquez le répertoire des fichiers de déclaration à vérifier."));
    if (!info.exists())
        throw fb::Error(QStringLiteral("Le répertoire « %1 » n'existe pas.").arg(directory));
    if (!info.isDir())
        throw fb::Error(QStringLiteral("« %1 » n'est pas un répertoire.").arg(directory));
    const QDir dir(directory);
    if (!dir.isReadable())
        throw fb::Error(QStringLiteral("Le répertoire « %1 » ne peut pas être lu (permission refusée).").arg(directory));

    FileCheckReport report;
    report.directory = directory;
    Findings f(report);

    // An installation interrupted while its files took their names.
    if (const auto intent = readInstallIntent(directory)) {
        // An interrupted installation is reported first, under the install intent's own name.
        f.setFile(installIntentName());
        const std::vector<bool> in = intent->installed(directory);
        // An intent with no files is never complete, since all_of holds on an empty list.
        const bool complete = !intent->files.empty() && std::all_of(in.begin(), in.end(), [](bool b) { return b; });
        if (complete)
            f.note("intent", 0, 0, intent->incompleteSetMessage(directory));
        else
            f.fault("intent", 0, 0, intent->incompleteSetMessage(directory));
    }

    // Built once; only exact names match, with a two-digit year and an annex digit from 1 to 7.
    static const QRegularExpression declName(QStringLiteral("^DECEMP_(\\d\\d)$"));
    static const QRegularExpression annexName(QStringLiteral("^ANXEMP_([1-7])_(\\d\\d)_1$"));
    std::map<QString, YearFiles> years;
    // Hidden files are included, and files with other names are ignored.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (const auto m = declName.match(name); m.hasMatch())
            years[m.captured(1)].declaration = true;
        else if (const auto a = annexName.match(name); a.hasMatch())
            years[a.captured(2)].annexes[size_t(a.captured(1).toInt())] = true;
    }
    if (years.empty()) {
        // An empty name gives the finding no file, so text shows only the message.
        f.setFile({});
        f.fault("nofiles", 0, 0,
                QStringLiteral("aucun fichier de déclaration (DECEMP_aa, ANXEMP_n_aa_1) dans « %1 ».").arg(directory));
    }
    // The map orders years by their two-digit text, so "23" comes before "24".
    for (const auto& [yy, present] : years)
        checkYear(f, dir, yy, present, report, progress);
    // Closes the summaries of the last file checked.
    f.finishFile();
    if (progress)
        progress(QStringLiteral("Vérification terminée"), 1, 1);
    return report;
}

}  // namespace declaration
