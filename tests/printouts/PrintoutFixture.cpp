/*
 * Builds the shared printout fixture: the constructor reopens the company dataset on one company,
 * copies that row into the data context and fixes the year and company code, so every report reads
 * the same demo company. render prints a report into the temporary PDF and returns each page's
 * text, checking that the PDF holds as many pages as the report says it rendered.
 */
#include "PrintoutFixture.h"

#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>

PrintoutTest::PrintoutTest() : data(db.open())
{
    data::Dataset& soc = *data->Isociete;
    soc.close();
    soc.setSql(QStringLiteral("select * from SOCIETE where IDENTIFIANT='1047853'"));
    soc.open();
    soc.first();
    data->context().fillFrom(soc);
    data->context().Exercice = QStringLiteral("2022");
    data->context().CodeSociete = QStringLiteral("1047853HM000");
}

void PrintoutTest::sql(std::initializer_list<const char*> statements)
{
    for (const char* s : statements)
        data->executeSql(QString::fromUtf8(s));
}

QStringList PrintoutTest::render(report::Report& r)
{
    const int pages = r.renderPdf(pdf());
    EXPECT_EQ(testsupport::pdfPageCount(pdf()), pages);
    // The typographic ligatures ("ﬁ") read back as their letters.
    QStringList text = testsupport::pdfPages(pdf());
    for (QString& page : text)
        page = page.normalized(QString::NormalizationForm_KC);
    return text;
}

QString pdfPageSize(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    // After a one-minute timeout or a failed start the output has no "Page size:" match, and the
    // empty string is returned.
    p.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]*)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}
