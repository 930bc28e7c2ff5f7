// Legacy binary formats read through their Debian libraries: Excel 97-2003
// workbooks (.xls, freexl) and dBase tables (.dbf, shapelib's DBF API).
#include "exchange/import/Readers.h"

#include <QFile>

#include <freexl.h>
#include <shapefil.h>

namespace exchange::import {
namespace {

// ---------------------------------------------------------------- .xls

QString xlsError(const QString& path, int code)
{
    QString why;
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY: why = QStringLiteral("mémoire insuffisante"); break;
    case FREEXL_BIFF_PASSWORD: why = QStringLiteral("classeur protégé par un mot de passe"); break;
    case FREEXL_FILE_NOT_FOUND: why = QStringLiteral("fichier introuvable"); break;
    default: why = QStringLiteral("fichier endommagé ou d'un autre type (code %1)").arg(code); break;
    }
    return QStringLiteral("Le fichier « %1 » n'est pas un classeur Excel 97-2003 lisible (%2) : rien n'a été importé.")
        .arg(shownName(path), why);
}

class XlsReader : public SourceReader {
public:
    XlsReader(const QString& path, const ReadOptions& o) : m_path(path)
    {
        m_info.format = Format::Xls;
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            if (m_handle)
                freexl_close(m_handle);
            m_handle = nullptr;
            throw ImportError(xlsError(path, rc));
        }
        unsigned int count = 0;
        check(freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count));
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            check(freexl_get_worksheet_name(m_handle, (unsigned short)i, &name));
            m_info.sheets << QString::fromUtf8(name ? name : "");
        }
        if (o.sheet < 0 || o.sheet >= int(count))
            throw ImportError(QStringLiteral("Le classeur « %1 » n'a pas de feuille n° %2 (il en a %3).")
                                  .arg(shownName(path))
                                  .arg(o.sheet + 1)
                                  .arg(count));
        check(freexl_select_active_worksheet(m_handle, (unsigned short)o.sheet));
        check(freexl_worksheet_dimensions(m_handle, &m_rows, &m_cols));
        m_info.name = QStringLiteral("La feuille « %1 » du fichier « %2 »").arg(m_info.sheets[o.sheet], shownName(path));
    }
    ~XlsReader() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

protected:
    bool readRow(Row& row, int& number) override
    {
        const unsigned short cols = (unsigned short)std::min<unsigned>(m_cols, kMaxColumns);
        while (m_next < m_rows) {
            const unsigned int r = m_next++;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                check(freexl_get_cell_value(m_handle, r, c, &v));
                row.push_back(cell(v));
            }
            trimRow(row);
            number = int(r) + 1;
            if (!row.empty())
                return true;
        }
        return false;
    }

private:
    void check(int rc) const
    {
        if (rc != FREEXL_OK)
            throw ImportError(xlsError(m_path, rc));
    }

    static Cell cell(const FreeXL_CellValue& v)
    {
        switch (v.type) {
        case FREEXL_CELL_INT: return Cell::ofNumber(v.value.int_value);
        case FREEXL_CELL_DOUBLE: return Cell::ofNumber(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_TIME: {
            const QString t = QString::fromUtf8(v.value.text_value ? v.value.text_value : "");
            return t.isEmpty() ? Cell() : Cell::ofText(t);
        }
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME: {
            const QString t = QString::fromUtf8(v.value.text_value ? v.value.text_value : "");
            QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!d.isValid())
                d = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            return d.isValid() ? Cell::ofDate(d) : Cell::ofText(t);
        }
        default: return {};
        }
    }

    QString m_path;
    const void* m_handle = nullptr;
    unsigned int m_rows = 0;
    unsigned short m_cols = 0;
    unsigned int m_next = 0;
};

// ---------------------------------------------------------------- .dbf

class DbfReader : public SourceReader {
public:
    DbfReader(const QString& path, const ReadOptions& o) : m_encoding(o.encoding)
    {
        m_info.format = Format::Dbf;
        m_info.name = QStringLiteral("La table « %1 »").arg(shownName(path));
        checkHeader(path);
        m_dbf = DBFOpen(QFile::encodeName(path).constData(), "rb");
        if (!m_dbf)
            throw ImportError(QStringLiteral("Le fichier « %1 » n'est pas une table dBase lisible : rien n'a été "
                                             "importé.")
                                  .arg(shownName(path)));
        m_fields = std::min(DBFGetFieldCount(m_dbf), kMaxColumns);
        m_records = DBFGetRecordCount(m_dbf);
        if (m_encoding == Encoding::Auto)
            m_encoding = detect();
        m_info.encoding = m_encoding;
    }
    ~DbfReader() override
    {
        if (m_dbf)
            DBFClose(m_dbf);
    }

protected:
    bool readRow(Row& row, int& number) override
    {
        if (m_next < 0) {  // the field names first, as headings
            m_next = 0;
            for (int f = 0; f < m_fields; ++f) {
                char name[XBASE_FLDNAME_LEN_READ + 1] = {};
                DBFGetFieldInfo(m_dbf, f, name, nullptr, nullptr);
                row.push_back(Cell::ofText(QString::fromLatin1(name)));
            }
            number = 1;
            return true;
        }
        while (m_next < m_records) {
            const int rec = m_next++;
            if (DBFIsRecordDeleted(m_dbf, rec))
                continue;
            for (int f = 0; f < m_fields; ++f)
                row.push_back(cell(rec, f));
            trimRow(row);
            number = rec + 2;
            return true;
        }
        return false;
    }

private:
    // Refuses what is not a dBase table before the library reads it: the
    // header's version byte, record and header lengths must agree with the
    // file's size.
    static void checkHeader(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw ImportError(QStringLiteral("Le fichier « %1 » ne peut pas être lu : %2").arg(path, f.errorString()));
        const QByteArray h = f.read(32);
        const auto u8 = [&h](int i) { return int(uchar(h[i])); };
        const bool ok = h.size() == 32 && (u8(0) & 0x07) == 3 && u8(2) >= 1 && u8(2) <= 12 && u8(3) >= 1 && u8(3) <= 31;
        const qint64 records = u8(4) | u8(5) << 8 | u8(6) << 16 | qint64(u8(7)) << 24;
        const int headerLength = u8(8) | u8(9) << 8;
        const int recordLength = u8(10) | u8(11) << 8;
        if (!ok || headerLength < 33 || recordLength < 1 || headerLength + records * recordLength > f.size() + 1)
            throw ImportError(QStringLiteral("Le fichier « %1 » n'est pas une table dBase lisible (en-tête incorrect) : "
                                             "rien n'a été importé.")
                                  .arg(shownName(path)));
    }

    Encoding detect() const
    {
        for (int rec = 0; rec < m_records; ++rec)
            for (int f = 0; f < m_fields; ++f)
                if (DBFGetFieldInfo(m_dbf, f, nullptr, nullptr, nullptr) == FTString) {
                    bool ok = true;
                    decodeText(QByteArray(DBFReadStringAttribute(m_dbf, rec, f)), Encoding::Utf8, &ok);
                    if (!ok)
                        return Encoding::Windows1252;
                }
        return Encoding::Utf8;
    }

    Cell cell(int rec, int f) const
    {
        if (DBFIsAttributeNULL(m_dbf, rec, f))
            return {};
        const char* raw = DBFReadStringAttribute(m_dbf, rec, f);
        const QByteArray bytes = QByteArray(raw ? raw : "").trimmed();
        if (bytes.isEmpty())
            return {};
        switch (DBFGetFieldInfo(m_dbf, f, nullptr, nullptr, nullptr)) {
        case FTInteger:
        case FTDouble: {
            bool ok = false;
            const double n = bytes.toDouble(&ok);
            return ok ? Cell::ofNumber(n) : Cell::ofText(QString::fromLatin1(bytes));
        }
        case FTDate: {
            const QDate d = QDate::fromString(QString::fromLatin1(bytes), QStringLiteral("yyyyMMdd"));
            return d.isValid() ? Cell::ofDate(QDateTime(d, QTime(0, 0))) : Cell::ofText(QString::fromLatin1(bytes));
        }
        case FTLogical: {
            const char c = bytes[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
                return Cell::ofText(QStringLiteral("True"));
            if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                return Cell::ofText(QStringLiteral("False"));
            return {};
        }
        default: {
            bool ok = true;
            QString t = decodeText(bytes, m_encoding, &ok);
            if (!ok)
                throw ImportError(QStringLiteral("Enregistrement %1 de la table : texte illisible en %2 ; choisissez "
                                                 "l'autre encodage.")
                                      .arg(rec + 1)
                                      .arg(encodingName(m_encoding)));
            return Cell::ofText(t);
        }
        }
    }

    DBFHandle m_dbf = nullptr;
    Encoding m_encoding;
    int m_fields = 0, m_records = 0;
    int m_next = -1;
};

}  // namespace

std::unique_ptr<SourceReader> openXls(const QString& path, const ReadOptions& options)
{
    return std::make_unique<XlsReader>(path, options);
}

std::unique_ptr<SourceReader> openDbf(const QString& path, const ReadOptions& options)
{
    return std::make_unique<DbfReader>(path, options);
}

}  // namespace exchange::import
