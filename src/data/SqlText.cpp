/*
 * Scans SQL text while stepping over quoted strings and comments, so that parameters and statement
 * terminators are only found in the code itself. parameters rewrites each ":name" as "?" and
 * records one name per "?"; bindByName then puts a value map in that order; positional does the
 * same rewrite but returns only the text and the non-empty names. splitScript cuts a script at the
 * current terminator, which SET TERM statements change as the scan goes.
 */
#include "data/SqlText.h"

#include "data/Errors.h"

#include <QRegularExpression>

namespace sqltext {

namespace {

// Length of the quoted text or comment that starts at i, or 0.
qsizetype skipLength(const QString& s, qsizetype i)
{
    // A doubled quote inside quoted text belongs to it: for "'it''s' x", starting at the first
    // quote, the length is 7. A quote or block comment left open runs to the end of the text. A
    // line comment stops before its newline, which the caller then copies as ordinary text.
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

Parameters parameters(const QString& sql)
{
    Parameters p;
    p.sql.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size();) {
        if (const qsizetype n = skipLength(sql, i)) {
            p.sql += QStringView(sql).mid(i, n);
            i += n;
            continue;
        }
        if (sql[i] == u'?') {
            p.names.append(QString());
            p.sql += sql[i++];
            continue;
        }
        // A ':' counts only when a letter or '_' follows it, so the ':' in "12:30" is copied as it
        // stands. For "where A = :Id and B = ?" the text becomes "where A = ? and B = ?", and the
        // names are "Id" and an empty one.
        if (sql[i] == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < sql.size() && isNameChar(sql[j]))
                ++j;
            p.names.append(sql.mid(i + 1, j - i - 1));
            p.sql += u'?';
            i = j;
            continue;
        }
        p.sql += sql[i++];
    }
    return p;
}

bool Parameters::allNamed() const
{
    for (const QString& n : names)
        if (n.isEmpty())
            return false;
    return true;
}

QVariantList bindByName(const Parameters& p, const QVariantMap& values)
{
    // Names as written in the text may differ in case from the caller's.
    QVariantMap folded;
    // If two keys differ only in case, the one met last in the map's key order wins.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        folded.insert(it.key().toLower(), it.value());
    QVariantList out;
    out.reserve(p.names.size());
    for (const QString& n : p.names) {
        if (n.isEmpty())
            throw data::ProgramError(QStringLiteral("La requête contient un paramètre « ? » sans nom ; ses valeurs "
                                                    "ne peuvent pas être données par nom."),
                                     p.sql);
        const auto it = folded.constFind(n.toLower());
        if (it == folded.cend())
            throw data::ProgramError(QStringLiteral("La requête attend le paramètre « %1 », qui n'a pas de valeur.")
                                         .arg(n),
                                     p.sql);
        out.append(*it);
    }
    return out;
}

QString positional(const QString& sql, QStringList* names)
{
    Parameters p = parameters(sql);
    // Only named parameters are listed. With a '?' written as such, the list therefore has fewer
    // entries than the text has '?'.
    if (names)
        for (const QString& n : p.names)
            if (!n.isEmpty())
                names->append(n);
    return std::move(p.sql);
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
        // Quoted text is copied whole, so a "--" inside a string stays in `bare` and is not taken
        // for a comment.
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
        // A SET TERM statement only changes the terminator and is never added to the output. In
        // "SET TERM ^ ;" the old ';' ends it, and '^' then ends each following statement, so a
        // procedure body keeps its inner ';'.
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
