#include "CupsPrinters.h"
#include "FileJobs.h"
#include <QPrinter>
#include <QTemporaryFile>
#include <cups/cups.h>
#include <set>

namespace printers {

namespace {

// The destination list of one question; CUPS answers from the server and the user's lpoptions.
class Dests {
public:
    Dests() { m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests); }
    ~Dests() { cupsFreeDests(m_count, m_dests); }
    Dests(const Dests &) = delete;
    Dests &operator=(const Dests &) = delete;
    int count() const { return m_count; }
    cups_dest_t *at(int i) const { return &m_dests[i]; }
    cups_dest_t *find(const QString &fullName) const
    {
        for (int i = 0; i < m_count; ++i)
            if (nameOf(at(i)) == fullName)
                return at(i);
        return nullptr;
    }
    static QString nameOf(const cups_dest_t *d)
    {
        QString name = QString::fromUtf8(d->name);
        if (d->instance)
            name += QLatin1Char('/') + QString::fromUtf8(d->instance);
        return name;
    }
private:
    int m_count = 0;
    cups_dest_t *m_dests = nullptr;
};

class DestInfo {
public:
    explicit DestInfo(cups_dest_t *dest) : m_dest(dest), m_info(dest ? cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest) : nullptr) {}
    ~DestInfo() { if (m_info) cupsFreeDestInfo(m_info); }
    DestInfo(const DestInfo &) = delete;
    DestInfo &operator=(const DestInfo &) = delete;
    bool valid() const { return m_info != nullptr; }
    ipp_attribute_t *supported(const char *option) const { return cupsFindDestSupported(CUPS_HTTP_DEFAULT, m_dest, m_info, option); }
    ipp_attribute_t *defaultOf(const char *option) const { return cupsFindDestDefault(CUPS_HTTP_DEFAULT, m_dest, m_info, option); }
    cups_dest_t *dest() const { return m_dest; }
    cups_dinfo_t *info() const { return m_info; }
private:
    cups_dest_t *m_dest;
    cups_dinfo_t *m_info;
};

bool isBuiltIn(const QString &name) { return name == QLatin1String(PdfPrinterName); }

QString portOf(const cups_dest_t *d)
{
    for (const char *opt : {"device-uri", "printer-uri-supported"})
        if (const char *v = cupsGetOption(opt, d->num_options, d->options))
            return QString::fromUtf8(v);
    return QString();
}

struct MediaNumber { qint16 number; QString name; qint32 width, height; };

// A CUPS medium in the Windows numbering (table of Printers.cpp); a medium the table lacks keeps a
// number of the printer's own range.
MediaNumber numberMedia(const cups_size_t &size, int index, const DestInfo &info)
{
    const QString media = QString::fromUtf8(size.media);
    const PaperEntry *p = paperByMediaName(media);
    if (!p)
        p = paperBySize(size.width, size.length);
    if (p)
        return {p->number, QString::fromUtf8(p->name), p->width, p->height};
    cups_size_t copy = size;
    const char *local = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, info.dest(), info.info(), CUPS_MEDIA_FLAGS_DEFAULT, &copy);
    return {qint16(paper::User + 1 + index), local ? QString::fromUtf8(local) : media,
            size.width / 10, size.length / 10};
}

QString binNameOf(const QString &keyword, qint16 number, const DestInfo &info)
{
    for (const auto &b : binTable())
        if (keyword.compare(QLatin1String(b.ippKeyword), Qt::CaseInsensitive) == 0
            || keyword.compare(QLatin1String(b.ppdName), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(b.name);
    if (number > bin::User && number < bin::User + 1000)
        return QStringLiteral("トレイ %1").arg(number - bin::User);
    const QByteArray kw = keyword.toUtf8();
    if (const char *local = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, info.dest(), info.info(), "media-source", kw.constData()))
        return QString::fromUtf8(local);
    return keyword;
}

qint16 sourceNumber(const QString &keyword, int index)
{
    if (qint16 n = binNumberOf(keyword))
        return n;
    return qint16(bin::User + 1000 + index);   // a source the table cannot name: the printer's own
}

int dpiOf(int value, ipp_res_t units)
{
    return units == IPP_RES_PER_CM ? int(value * 2.54 + 0.5) : value;
}

}  // namespace

std::vector<PrinterInfo> CupsPrinterSystem::printers()
{
    std::vector<PrinterInfo> list;
    Dests dests;
    for (int i = 0; i < dests.count(); ++i) {
        const QString name = Dests::nameOf(dests.at(i));
        if (isBuiltIn(name))
            continue;   // the built-in "PDF" keeps its name; a CUPS queue of that name is not offered
        list.push_back({name, portOf(dests.at(i)), QStringLiteral("winspool")});
    }
    list.push_back({QString::fromLatin1(PdfPrinterName), pdfFolder(), QStringLiteral("winspool")});
    return list;
}

QString CupsPrinterSystem::systemDefault()
{
    Dests dests;
    for (int i = 0; i < dests.count(); ++i)
        if (dests.at(i)->is_default && !isBuiltIn(Dests::nameOf(dests.at(i))))
            return Dests::nameOf(dests.at(i));
    return QString();
}

DeviceCaps CupsPrinterSystem::capabilities(const QString &name)
{
    if (isBuiltIn(name))
        return detail::pdfCapabilities();
    DeviceCaps caps;
    Dests dests;
    DestInfo info(dests.find(name));
    if (!info.valid()) {
        caps.resolutionQueryFailed = true;
        return caps;
    }

    std::set<qint16> seen;
    const int mediaCount = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, info.dest(), info.info(), CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < mediaCount; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, info.dest(), info.info(), i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        const MediaNumber m = numberMedia(size, i, info);
        if (!seen.insert(m.number).second)
            continue;   // the same paper with other margins
        caps.papers.push_back(m.number);
        caps.paperNames.push_back(m.name);
        caps.paperSizes.push_back({m.width, m.height});
    }

    seen.clear();
    if (ipp_attribute_t *sources = info.supported("media-source")) {
        for (int i = 0; i < ippGetCount(sources); ++i) {
            const QString kw = QString::fromUtf8(ippGetString(sources, i, nullptr));
            const qint16 n = sourceNumber(kw, i);
            if (!seen.insert(n).second)
                continue;
            caps.bins.push_back(n);
            caps.binNames.push_back(binNameOf(kw, n, info));
        }
    }

    if (ipp_attribute_t *res = info.supported("printer-resolution");
        res && ippGetValueTag(res) == IPP_TAG_RESOLUTION) {
        for (int i = 0; i < ippGetCount(res); ++i) {
            int y = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int x = ippGetResolution(res, i, &y, &units);
            caps.resolutions.push_back({dpiOf(x, units), dpiOf(y, units)});
        }
    }
    // A printer that offers qualities instead of resolutions: the quality codes, as a driver reported them.
    if (caps.resolutions.empty()) {
        if (ipp_attribute_t *q = info.supported("print-quality")) {
            for (int i = ippGetCount(q) - 1; i >= 0; --i)
                if (const qint32 code = qualityOfIpp(ippGetInteger(q, i)))
                    caps.resolutions.push_back({code, code});
        }
    }
    return caps;
}

std::optional<DeviceDefaults> CupsPrinterSystem::defaults(const QString &name)
{
    if (isBuiltIn(name))
        return detail::pdfDefaults();
    Dests dests;
    cups_dest_t *dest = dests.find(name);
    if (!dest)
        return std::nullopt;
    DestInfo info(dest);
    DeviceDefaults d;
    d.printQuality = 0;
    if (!info.valid())
        return d;

    cups_size_t size{};
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info.info(), CUPS_MEDIA_FLAGS_DEFAULT, &size))
        d.paperSize = numberMedia(size, 0, info).number;

    const char *source = cupsGetOption("media-source", dest->num_options, dest->options);
    ipp_attribute_t *sourceDefault = source ? nullptr : info.defaultOf("media-source");
    const QString kw = source ? QString::fromUtf8(source)
                              : sourceDefault ? QString::fromUtf8(ippGetString(sourceDefault, 0, nullptr)) : QString();
    if (!kw.isEmpty() && binNumberOf(kw))
        d.paperBin = binNumberOf(kw);

    if (ipp_attribute_t *res = info.defaultOf("printer-resolution"); res && ippGetValueTag(res) == IPP_TAG_RESOLUTION) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        d.printQuality = dpiOf(ippGetResolution(res, 0, &y, &units), units);
    } else if (ipp_attribute_t *q = info.defaultOf("print-quality")) {
        d.printQuality = qualityOfIpp(ippGetInteger(q, 0));
    }
    return d;
}

namespace {

// Bytes are gathered in a temporary file and handed to CUPS as one raw job at the end.
class CupsRawJob : public RawJob {
public:
    CupsRawJob(QString printer, QString docName) : m_printer(std::move(printer)), m_docName(std::move(docName))
    {
        m_open = m_file.open();
    }
    bool isOpen() const { return m_open; }
    bool write(const QByteArray &bytes) override { return m_open && !m_done && m_file.write(bytes) == bytes.size(); }
    bool end() override
    {
        if (m_done || !m_open)
            return false;
        m_done = true;
        if (!m_file.flush())
            return false;
        // A listed name may be "queue/instance": CUPS takes jobs for the queue, with the instance's
        // options added, as lp does.
        Dests dests;
        const cups_dest_t *dest = dests.find(m_printer);
        if (!dest)
            return false;
        cups_option_t *options = nullptr;
        int n = cupsAddOption("raw", "true", 0, &options);
        for (int i = 0; i < dest->num_options; ++i)
            if (!cupsGetOption(dest->options[i].name, n, options))
                n = cupsAddOption(dest->options[i].name, dest->options[i].value, n, &options);
        const QByteArray path = m_file.fileName().toLocal8Bit(), title = m_docName.toUtf8();
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, path.constData(), title.constData(), n, options);
        cupsFreeOptions(n, options);
        return job > 0;
    }
    void cancel() override { m_done = true; }
private:
    QString m_printer, m_docName;
    QTemporaryFile m_file;
    bool m_open = false;
    bool m_done = false;
};

// DMBIN number to Qt's paper source (whose order follows the Windows bins, one lower).
std::optional<QPrinter::PaperSource> paperSourceOf(qint32 binNumber)
{
    if (binNumber >= 1 && binNumber <= 11)
        return QPrinter::PaperSource(binNumber - 1);
    if (binNumber == bin::Cassette)
        return QPrinter::Cassette;
    if (binNumber == bin::FormSource)
        return QPrinter::FormSource;
    return std::nullopt;
}

class QtPrinterJob : public PageJob {
public:
    QtPrinterJob(const QString &printer, const QString &docName, const PageSetup &setup)
        : m_printer(QPrinter::HighResolution)
    {
        m_printer.setPrinterName(printer);
        m_printer.setDocName(docName);
        m_printer.setPageSize(detail::pageSizeOf(setup.paperSize));
        m_printer.setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        m_printer.setFullPage(true);
        if (setup.resolution > 0)
            m_printer.setResolution(setup.resolution);
        m_printer.setCopyCount(std::max(1, setup.copies));
        m_printer.setCollateCopies(setup.collate);
        if (auto src = paperSourceOf(setup.paperBin))
            m_printer.setPaperSource(*src);
    }
    QPagedPaintDevice *device() override { return &m_printer; }
    bool newPage() override { return m_printer.newPage(); }
    bool end() override { return m_printer.printerState() != QPrinter::Error && m_printer.printerState() != QPrinter::Aborted; }
    void cancel() override { m_printer.abort(); }
private:
    QPrinter m_printer;
};

}  // namespace

std::unique_ptr<RawJob> CupsPrinterSystem::startRawJob(const QString &name, const QString &docName)
{
    if (isBuiltIn(name))
        return detail::makeFileRawJob(detail::newJobFile(pdfFolder(), docName, QStringLiteral("prn")));
    Dests dests;
    if (!dests.find(name))
        return nullptr;
    auto job = std::make_unique<CupsRawJob>(name, docName);
    if (!job->isOpen())
        return nullptr;
    return job;
}

std::unique_ptr<PageJob> CupsPrinterSystem::startPageJob(const QString &name, const QString &docName, const PageSetup &setup)
{
    if (isBuiltIn(name))
        return detail::makePdfPageJob(detail::newJobFile(pdfFolder(), docName, QStringLiteral("pdf")), docName, setup);
    Dests dests;
    if (!dests.find(name))
        return nullptr;
    return std::make_unique<QtPrinterJob>(name, docName, setup);
}

}  // namespace printers
