#include "data/SqlText.h"

#include <QRegularExpression>

namespace sqltext {

namespace {

// Length of the quoted text or comment that starts at i, or 0.
qsizetype skipLength(const QString& s, qsizetype i)
{
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < s.size()) {
            if (s[j] == c) {
                if (j + 1 < s.size() && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return s.size() - i;
    }
    if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
        const qsizetype e = s.indexOf(u'\n', i);
        return (e < 0 ? s.size() : e) - i;
    }
    if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
        const qsizetype e = s.indexOf(QStringLiteral("*/"), i + 2);
        return (e < 0 ? s.size() : e + 2) - i;
    }
    return 0;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

}  // namespace

QString positional(const QString& sql, QStringList* names)
{
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size();) {
        if (const qsizetype n = skipLength(sql, i)) {
            out += QStringView(sql).mid(i, n);
            i += n;
            continue;
        }
        if (sql[i] == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < sql.size() && isNameChar(sql[j]))
                ++j;
            if (names)
                names->append(sql.mid(i + 1, j - i - 1));
            out += u'?';
            i = j;
            continue;
        }
        out += sql[i++];
    }
    return out;
}

QStringList splitScript(const QString& script)
{
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    auto flush = [&] {
        const QString stmt = current.trimmed();
        current.clear();
        // The statement without its comments decides whether it is empty or
        // a SET TERM; the server receives it with them.
        QString bare;
        for (qsizetype i = 0; i < stmt.size();) {
            const qsizetype n = skipLength(stmt, i);
            if (n && (stmt[i] == u'-' || stmt[i] == u'/')) {
                i += n;
                continue;
            }
            bare += stmt.mid(i, n ? n : 1);
            i += n ? n : 1;
        }
        const auto m = setTerm.match(bare.trimmed());
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        if (!bare.trimmed().isEmpty())
            out.append(stmt);
    };
    for (qsizetype i = 0; i < script.size();) {
        if (const qsizetype n = skipLength(script, i)) {
            current += QStringView(script).mid(i, n);
            i += n;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(term)) {
            flush();
            i += term.size();
            continue;
        }
        // "SET TERM x" is itself ended by the old terminator.
        current += script[i++];
    }
    flush();
    return out;
}

}  // namespace sqltext
