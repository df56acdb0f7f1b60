/*
 * Runs command-line tools and returns their standard output as text, from which the bar codes in a
 * part of a PDF page are read.
 */
#include "PdfCheck.h"

#include <QDir>
#include <QProcess>

namespace pdfcheck {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot start ends here too; the marker stands in for its output, so a
    // comparison shows it.
    if (!p.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList barcodes(const QString &pdf, int page, int x, int y, int w, int h, const QString &pngBase)
{
    // With -singlefile the picture is named pngBase plus ".png", without a page number, which is
    // the name zbarimg is given next.
    run(QStringLiteral("pdftoppm"),
        {"-r", "600", "-gray", "-png", "-singlefile", "-f", QString::number(page), "-l", QString::number(page), "-x",
         QString::number(x), "-y", QString::number(y), "-W", QString::number(w), "-H", QString::number(h), pdf, pngBase});
    QStringList found = run(QStringLiteral("zbarimg"), {"-q", pngBase + ".png"}).split('\n', Qt::SkipEmptyParts);
    found.sort();
    return found;
}

QString onlyPdf(const QString &folder)
{
    const QStringList files = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    return files.size() == 1 ? QDir(folder).filePath(files[0]) : QString();
}

}  // namespace pdfcheck
