// Spreadsheets stored as zip archives of XML parts: .xlsx (Office Open XML)
// and .ods (OpenDocument). The sheet's part is read as a stream straight out
// of the archive, so that only the shared strings stay in memory.
#include "exchange/import/Readers.h"

#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <unordered_map>

namespace exchange::import {
namespace {

QString damaged(const QString& path, const QString& what)
{
    return QStringLiteral("Le fichier « %1 » n'est pas un classeur lisible (%2) : rien n'a été importé.")
        .arg(shownName(path), what);
}

// The archive, closed with the object.
class ZipArchive {
public:
    ZipArchive(const QString& path, const QString& kind) : m_path(path)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            const QString why = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw ImportError(damaged(path, QStringLiteral("archive %1 endommagée ou tronquée : %2").arg(kind, why)));
        }
    }
    ~ZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const QString& name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }
    zip_t* handle() const { return m_zip; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// One member of the archive as a sequential device for the XML reader.
class ZipEntry : public QIODevice {
public:
    ZipEntry(const ZipArchive& a, const QString& name) : m_path(a.path()), m_name(name)
    {
        m_file = zip_fopen(a.handle(), name.toUtf8().constData(), 0);
        if (!m_file)
            throw ImportError(damaged(m_path, QStringLiteral("partie « %1 » absente ou illisible : %2")
                                                  .arg(name, QString::fromUtf8(zip_strerror(a.handle())))));
        open(QIODevice::ReadOnly);
    }
    ~ZipEntry() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    const QString& error() const { return m_error; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A read error is kept for checkXml(): the XML reader sees the end
        // of its data and stops.
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0 && m_error.isEmpty())
            m_error = QStringLiteral("partie « %1 » tronquée : %2")
                          .arg(m_name, QString::fromUtf8(zip_file_strerror(m_file)));
        return n < 0 ? -1 : n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QString m_path, m_name, m_error;
    zip_file_t* m_file = nullptr;
};

void checkXml(const QXmlStreamReader& x, const QString& path, const QString& part)
{
    if (const auto* e = dynamic_cast<const ZipEntry*>(x.device()); e && !e->error().isEmpty())
        throw ImportError(damaged(path, e->error()));
    if (x.hasError())
        throw ImportError(damaged(path, QStringLiteral("XML incorrect dans « %1 », ligne %2 : %3")
                                            .arg(part)
                                            .arg(x.lineNumber())
                                            .arg(x.errorString())));
}

// ---------------------------------------------------------------- .xlsx

// Whether a number format shows a date (its code holds day, month or year
// letters outside quoted texts and brackets).
bool isDateFormatCode(const QString& code)
{
    bool quoted = false, bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\')
            ++i;
        else if (c == u'[')
            bracket = true;
        else if (c == u']')
            bracket = false;
        else if (!bracket && (c == u'd' || c == u'D' || c == u'y' || c == u'Y' || c == u'm' || c == u'M'))
            return !code.contains(QLatin1String("General"), Qt::CaseInsensitive) || code.size() > 7;
    }
    return false;
}

bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

class XlsxReader : public SourceReader {
public:
    XlsxReader(const QString& path, const ReadOptions& o) : m_zip(path, QStringLiteral("xlsx"))
    {
        m_info.format = Format::Xlsx;
        const QString sheetPart = findSheet(o.sheet);
        readSharedStrings();
        readStyles();
        m_entry = std::make_unique<ZipEntry>(m_zip, sheetPart);
        m_xml.setDevice(m_entry.get());
        m_info.name = QStringLiteral("La feuille « %1 » du fichier « %2 »").arg(m_sheetName, shownName(path));
    }

protected:
    bool readRow(Row& row, int& number) override
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() && m_xml.name() == u"row") {
                bool ok = false;
                const int r = m_xml.attributes().value(QLatin1String("r")).toInt(&ok);
                number = ok && r > number ? r : number + 1;
                readCells(row);
                return true;
            }
        }
        checkXml(m_xml, m_zip.path(), QStringLiteral("feuille"));
        return false;
    }

private:
    QString findSheet(int index)
    {
        ZipEntry wb(m_zip, QStringLiteral("xl/workbook.xml"));
        QXmlStreamReader x(&wb);
        QString rid;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"sheet") {
                const QString name = x.attributes().value(QLatin1String("name")).toString();
                if (m_info.sheets.size() == index) {
                    m_sheetName = name;
                    for (const auto& a : x.attributes())
                        if (a.name() == u"id")
                            rid = a.value().toString();
                }
                m_info.sheets << name;
            }
        }
        checkXml(x, m_zip.path(), QStringLiteral("xl/workbook.xml"));
        if (m_info.sheets.isEmpty())
            throw ImportError(damaged(m_zip.path(), QStringLiteral("aucune feuille")));
        if (rid.isEmpty())
            throw ImportError(QStringLiteral("Le classeur « %1 » n'a pas de feuille n° %2 (il en a %3).")
                                  .arg(shownName(m_zip.path()))
                                  .arg(index + 1)
                                  .arg(m_info.sheets.size()));
        ZipEntry rels(m_zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
        QXmlStreamReader y(&rels);
        QString target;
        while (!y.atEnd()) {
            y.readNext();
            if (y.isStartElement() && y.name() == u"Relationship" && y.attributes().value(QLatin1String("Id")) == rid)
                target = y.attributes().value(QLatin1String("Target")).toString();
        }
        checkXml(y, m_zip.path(), QStringLiteral("xl/_rels/workbook.xml.rels"));
        if (target.isEmpty())
            throw ImportError(damaged(m_zip.path(), QStringLiteral("feuille « %1 » sans contenu").arg(m_sheetName)));
        return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    }

    void readSharedStrings()
    {
        const QString part = QStringLiteral("xl/sharedStrings.xml");
        if (!m_zip.has(part))
            return;
        ZipEntry e(m_zip, part);
        QXmlStreamReader x(&e);
        QString current;
        int depthInPhonetic = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == u"si")
                    current.clear();
                else if (x.name() == u"rPh")
                    ++depthInPhonetic;
                else if (x.name() == u"t" && depthInPhonetic == 0)
                    current += x.readElementText();
            } else if (x.isEndElement()) {
                if (x.name() == u"si")
                    m_strings.push_back(current);
                else if (x.name() == u"rPh")
                    --depthInPhonetic;
            }
        }
        checkXml(x, m_zip.path(), part);
    }

    void readStyles()
    {
        const QString part = QStringLiteral("xl/styles.xml");
        if (!m_zip.has(part))
            return;
        ZipEntry e(m_zip, part);
        QXmlStreamReader x(&e);
        std::unordered_map<int, bool> customDate;
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == u"numFmt")
                    customDate[x.attributes().value(QLatin1String("numFmtId")).toInt()] =
                        isDateFormatCode(x.attributes().value(QLatin1String("formatCode")).toString());
                else if (x.name() == u"cellXfs")
                    inCellXfs = true;
                else if (inCellXfs && x.name() == u"xf") {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    const auto it = customDate.find(id);
                    m_dateStyle.push_back(it != customDate.end() ? it->second : isBuiltInDateFormat(id));
                }
            } else if (x.isEndElement() && x.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        checkXml(x, m_zip.path(), part);
    }

    void readCells(Row& row)
    {
        int next = 0;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == u"row")
                break;
            if (!m_xml.isStartElement() || m_xml.name() != u"c")
                continue;
            const auto a = m_xml.attributes();
            int col = next;
            const QStringView ref = a.value(QLatin1String("r"));
            if (!ref.isEmpty()) {
                qsizetype n = 0;
                while (n < ref.size() && ref[n].isLetter())
                    ++n;
                const int c = columnIndex(ref.left(n).toString());
                if (c >= 0)
                    col = c;
            }
            next = col + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value, inlineText;
            while (!m_xml.atEnd()) {
                m_xml.readNext();
                if (m_xml.isEndElement() && m_xml.name() == u"c")
                    break;
                if (m_xml.isStartElement()) {
                    if (m_xml.name() == u"v")
                        value = m_xml.readElementText();
                    else if (m_xml.name() == u"t")
                        inlineText += m_xml.readElementText();
                }
            }
            if (col >= kMaxColumns)
                continue;
            Cell cell = makeCell(type, style, value, inlineText);
            if (cell.kind == Cell::Kind::Empty)
                continue;
            if (int(row.size()) <= col)
                row.resize(size_t(col) + 1);
            row[size_t(col)] = std::move(cell);
        }
        checkXml(m_xml, m_zip.path(), QStringLiteral("feuille"));
    }

    Cell makeCell(const QString& type, int style, const QString& value, const QString& inlineText) const
    {
        if (type == u"s") {
            bool ok = false;
            const qsizetype i = value.toLongLong(&ok);
            if (!ok || i < 0 || i >= qsizetype(m_strings.size()))
                throw ImportError(damaged(m_zip.path(), QStringLiteral("texte partagé n° %1 inexistant").arg(value)));
            return Cell::ofText(m_strings[size_t(i)]);
        }
        if (type == u"inlineStr")
            return Cell::ofText(inlineText);
        if (type == u"str" || type == u"e")
            return value.isEmpty() ? Cell() : Cell::ofText(value);
        if (type == u"b")
            return Cell::ofText(value == u"1" ? QStringLiteral("True") : QStringLiteral("False"));
        if (value.isEmpty())
            return {};
        if (type == u"d") {
            QDateTime d = QDateTime::fromString(value, Qt::ISODate);
            if (!d.isValid())
                d = QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0));
            return d.isValid() ? Cell::ofDate(d) : Cell::ofText(value);
        }
        bool ok = false;
        const double n = value.toDouble(&ok);
        if (!ok)
            return Cell::ofText(value);
        if (style >= 0 && style < int(m_dateStyle.size()) && m_dateStyle[size_t(style)]) {
            const QDateTime d = serialDate(n);
            if (d.isValid())
                return Cell::ofDate(d);
        }
        return Cell::ofNumber(n);
    }

    ZipArchive m_zip;
    QString m_sheetName;
    std::vector<QString> m_strings;
    std::vector<bool> m_dateStyle;
    std::unique_ptr<ZipEntry> m_entry;
    QXmlStreamReader m_xml;
};

// ---------------------------------------------------------------- .ods

class OdsReader : public SourceReader {
public:
    OdsReader(const QString& path, const ReadOptions& o) : m_zip(path, QStringLiteral("ods")), m_sheet(o.sheet)
    {
        m_info.format = Format::Ods;
        m_entry = std::make_unique<ZipEntry>(m_zip, QStringLiteral("content.xml"));
        m_xml.setDevice(m_entry.get());
        m_info.name = QStringLiteral("Le fichier « %1 »").arg(shownName(path));
    }

protected:
    bool readRow(Row& row, int& number) override
    {
        for (;;) {
            // Rows repeated by the file: empty ones only count until a row
            // with values follows them (sheets end with a million blank rows).
            if (m_repeatLeft > 0 && !m_repeatRow.empty()) {
                --m_repeatLeft;
                row = m_repeatRow;
                number = ++m_number;
                return true;
            }
            if (!advanceToRow())
                return false;
            int repeat = m_xml.attributes().value(QLatin1String("table:number-rows-repeated")).toInt();
            repeat = std::clamp(repeat, 1, 1 << 20);
            Row r = readCells();
            if (r.empty()) {
                m_pendingEmpty += repeat;
                continue;
            }
            m_number += m_pendingEmpty;
            m_pendingEmpty = 0;
            if (m_number + repeat > (1 << 20))
                repeat = std::max(1, (1 << 20) - m_number);
            m_repeatRow = r;
            m_repeatLeft = repeat - 1;
            row = std::move(r);
            number = ++m_number;
            return true;
        }
    }

private:
    // Moves to the next row of the chosen sheet; false after its last one.
    bool advanceToRow()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement()) {
                if (m_xml.qualifiedName() == u"table:table") {
                    const QString name = m_xml.attributes().value(QLatin1String("table:name")).toString();
                    m_info.sheets << name;
                    if (m_info.sheets.size() - 1 == m_sheet) {
                        m_inSheet = true;
                        m_info.name = QStringLiteral("La feuille « %1 » du fichier « %2 »")
                                          .arg(name, shownName(m_zip.path()));
                    } else {
                        m_xml.skipCurrentElement();
                    }
                } else if (m_inSheet && m_xml.qualifiedName() == u"table:table-row") {
                    return true;
                }
            } else if (m_xml.isEndElement() && m_inSheet && m_xml.qualifiedName() == u"table:table") {
                m_inSheet = false;
                m_done = true;
                return false;
            }
        }
        checkXml(m_xml, m_zip.path(), QStringLiteral("content.xml"));
        if (!m_done && m_info.sheets.size() <= m_sheet)
            throw ImportError(QStringLiteral("Le classeur « %1 » n'a pas de feuille n° %2 (il en a %3).")
                                  .arg(shownName(m_zip.path()))
                                  .arg(m_sheet + 1)
                                  .arg(m_info.sheets.size()));
        return false;
    }

    Row readCells()
    {
        Row row;
        int col = 0;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.qualifiedName() == u"table:table-row")
                break;
            if (!m_xml.isStartElement())
                continue;
            const QStringView q = m_xml.qualifiedName();
            if (q != u"table:table-cell" && q != u"table:covered-table-cell") {
                m_xml.skipCurrentElement();
                continue;
            }
            const auto a = m_xml.attributes();
            const int repeat = std::clamp(a.value(QLatin1String("table:number-columns-repeated")).toInt(), 1, kMaxColumns);
            const QString type = a.value(QLatin1String("office:value-type")).toString();
            Cell cell;
            if (type == u"float" || type == u"percentage" || type == u"currency") {
                bool ok = false;
                const double n = a.value(QLatin1String("office:value")).toDouble(&ok);
                cell = ok ? Cell::ofNumber(n) : Cell();
                m_xml.skipCurrentElement();
            } else if (type == u"date") {
                const QString v = a.value(QLatin1String("office:date-value")).toString();
                QDateTime d = QDateTime::fromString(v, Qt::ISODate);
                if (!d.isValid())
                    d = QDateTime(QDate::fromString(v.left(10), Qt::ISODate), QTime(0, 0));
                cell = d.isValid() ? Cell::ofDate(d) : Cell::ofText(v);
                m_xml.skipCurrentElement();
            } else if (type == u"boolean") {
                cell = Cell::ofText(a.value(QLatin1String("office:boolean-value")) == u"true" ? QStringLiteral("True")
                                                                               : QStringLiteral("False"));
                m_xml.skipCurrentElement();
            } else {
                const QString t = cellText();
                if (!t.isEmpty())
                    cell = Cell::ofText(t);
            }
            if (cell.kind != Cell::Kind::Empty) {
                const int end = std::min(col + repeat, kMaxColumns);
                if (int(row.size()) < end)
                    row.resize(size_t(end));
                for (int c = col; c < end; ++c)
                    row[size_t(c)] = cell;
            }
            col = std::min(col + repeat, kMaxColumns);
        }
        checkXml(m_xml, m_zip.path(), QStringLiteral("content.xml"));
        return row;
    }

    // The text of a cell: its paragraphs, one per line, with the spaces,
    // tabs and line breaks the file codes as elements.
    QString cellText()
    {
        QString out;
        int paragraphs = 0;
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement()) {
                ++depth;
                const QStringView q = m_xml.qualifiedName();
                if (q == u"text:p" && paragraphs++ > 0)
                    out += u'\n';
                else if (q == u"text:s")
                    out += QString(std::clamp(m_xml.attributes().value(QLatin1String("text:c")).toInt(), 1, 1000), u' ');
                else if (q == u"text:tab")
                    out += u'\t';
                else if (q == u"text:line-break")
                    out += u'\n';
                else if (q == u"office:annotation") {
                    m_xml.skipCurrentElement();
                    --depth;
                }
            } else if (m_xml.isEndElement()) {
                --depth;
            } else if (m_xml.isCharacters()) {
                out += m_xml.text();
            }
        }
        return out;
    }

    ZipArchive m_zip;
    int m_sheet;
    std::unique_ptr<ZipEntry> m_entry;
    QXmlStreamReader m_xml;
    bool m_inSheet = false, m_done = false;
    int m_number = 0, m_pendingEmpty = 0, m_repeatLeft = 0;
    Row m_repeatRow;
};

}  // namespace

QStringList odsSheetNames(const QString& path)
{
    ZipArchive zip(path, QStringLiteral("ods"));
    ZipEntry e(zip, QStringLiteral("content.xml"));
    QXmlStreamReader x(&e);
    QStringList names;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.qualifiedName() == u"table:table") {
            names << x.attributes().value(QLatin1String("table:name")).toString();
            x.skipCurrentElement();
        }
    }
    checkXml(x, path, QStringLiteral("content.xml"));
    return names;
}

std::unique_ptr<SourceReader> openXlsx(const QString& path, const ReadOptions& options)
{
    return std::make_unique<XlsxReader>(path, options);
}

std::unique_ptr<SourceReader> openOds(const QString& path, const ReadOptions& options)
{
    return std::make_unique<OdsReader>(path, options);
}

}  // namespace exchange::import
