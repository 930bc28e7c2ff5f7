/*
 * Runs poppler's command-line tools as child processes and turns their output into text that tests
 * can search. run starts a program and waits up to 60 seconds. If the program times out, does not
 * exit normally or returns non-zero, run throws std::runtime_error carrying the command line and
 * its stderr; otherwise it returns stdout decoded as UTF-8. pdfPages and pdfPageCount build on
 * run, and simplifiedPage works only on the list that pdfPages returns.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace testsupport {

static QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + QStringLiteral(" ") + args.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPages(const QString& pdf)
{
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(u'\f');
    // pdftotext ends every page with a form feed, so the split leaves one trailing piece with no
    // text; dropping it keeps exactly one entry per page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

int pdfPageCount(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // Gives -1 when pdfinfo prints no Pages line, so a comparison against a real page count fails
    // instead of matching.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// An index outside the list gives an empty string rather than an error, so a test can probe a page
// past the end.
QString simplifiedPage(const QStringList& pages, int index)
{
    // Compatibility forms folded: the "fi" ligature and the shaped Arabic
    // letters come back as plain letters.
    return index >= 0 && index < pages.size() ? pages[index].normalized(QString::NormalizationForm_KC).simplified() : QString();
}

}  // namespace testsupport
