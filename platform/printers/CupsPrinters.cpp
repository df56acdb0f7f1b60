#include "CupsPrinters.h"
#include "FileJobs.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUuid>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <cups/cups.h>
#include <set>
#include <vector>

namespace printers {

namespace {

// The print server answers now: it takes a new connection within a few seconds and answers a
// question on it (the default destination, which every server answers, naming one or none) within a
// few more. False when it is gone (stopped, its socket or port closed) or hangs: a server stopped in
// its tracks or stuck takes connections (the kernel queues them) and never answers, and the
// library's own connection would wait minutes for each question, then take the silence for a server
// without printers.
bool serverTakesConnection()
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return false;
    httpSetTimeout(http, 5.0, nullptr, nullptr);   // no callback: a wait that long fails the question
    ipp_t *answer = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    const bool answered = answer != nullptr || httpError(http) == 0;
    ippDelete(answer);
    httpClose(http);
    return answered;
}

// A failure that is not the scheduler's answer: the connection broke, none could be made, it timed
// out, or the server went before it answered ("No request sent.").
bool connectionFailed(ipp_status_t status)
{
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_INTERNAL
           || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

// Whether the last list of printers asked on this thread was the print server's answer.
thread_local bool t_lastListAnswered = true;

// The destination list of one question; CUPS answers from the server and the user's lpoptions.
// A server that does not answer now is not asked (see serverTakesConnection): the list is empty,
// and silent() says why. A server that stops answering while it lists (a pause after it took the
// first question) is as silent: the library then lists nothing, which is no answer that the
// server has no printers.
class Dests {
public:
    Dests()
    {
        m_silent = !serverTakesConnection();
        if (!m_silent) {
            m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests);
            m_silent = m_count <= 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && connectionFailed(cupsLastError());
        }
        t_lastListAnswered = !m_silent;
    }
    ~Dests() { cupsFreeDests(m_count, m_dests); }
    Dests(const Dests &) = delete;
    Dests &operator=(const Dests &) = delete;
    int count() const { return m_count; }
    bool silent() const { return m_silent; }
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
    bool m_silent = false;
};

class DestInfo {
public:
    // The queue's details as the server tells them, asked on http (the library's own connection
    // unless another is given).
    explicit DestInfo(cups_dest_t *dest, http_t *http = CUPS_HTTP_DEFAULT)
        : m_dest(dest), m_info(dest ? cupsCopyDestInfo(http, dest) : nullptr)
    {
    }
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

// The queue's medium nearest a size (hundredths of a millimetre), within half a millimetre each way
// (the library's own look-up by size may answer another of a label printer's custom sizes).
bool nearestMedium(const DestInfo &info, int width, int length, cups_size_t *size)
{
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, info.dest(), info.info(), CUPS_MEDIA_FLAGS_DEFAULT);
    int best = -1, bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        cups_size_t listed{};
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, info.dest(), info.info(), i, CUPS_MEDIA_FLAGS_DEFAULT, &listed))
            continue;
        const int dw = std::abs(listed.width - width), dl = std::abs(listed.length - length);
        if (dw <= 50 && dl <= 50 && (best < 0 || dw + dl < bestDistance)) {
            best = i;
            bestDistance = dw + dl;
        }
    }
    return best >= 0
        && cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, info.dest(), info.info(), best, CUPS_MEDIA_FLAGS_DEFAULT, size);
}

// The queue's medium of a PPD page size name ("Letter", "w142h85"), as CUPS maps the one to the other.
// A size the library does not know by name is one of the driver's own "w<width>h<length>", in points.
bool mediumOfPageSize(const DestInfo &info, const char *pageSize, cups_size_t *size)
{
    if (!pageSize || !*pageSize)
        return false;
    const auto bySize = [&](int width, int length) { return nearestMedium(info, width, length, size); };
    if (const pwg_media_t *pwg = pwgMediaForPPD(pageSize))
        return (pwg->pwg && cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, info.dest(), info.info(), pwg->pwg,
                                                   CUPS_MEDIA_FLAGS_DEFAULT, size))
            || bySize(pwg->width, pwg->length);
    static const QRegularExpression points(QStringLiteral("^w([0-9]+(?:\\.[0-9]*)?)h([0-9]+(?:\\.[0-9]*)?)$"));
    const auto m = points.match(QString::fromLatin1(pageSize));
    const auto hundredthsOfMm = [](const QString &pt) { return int(pt.toDouble() * 2540 / 72 + 0.5); };
    return m.hasMatch() && bySize(hundredthsOfMm(m.captured(1)), hundredthsOfMm(m.captured(2)));
}

// The driver's own names of a queue's papers, by the media names CUPS gives them: the localized
// texts the printer tells (IPP media), else the translation strings of its PPD's PageSize choices
// ("*PageSize w142h85/50x30mm Label:"), the Japanese ones ("*ja.PageSize") first.
class DriverPaperNames {
public:
    explicit DriverPaperNames(const DestInfo &info) : m_info(info)
    {
        if (!info.valid())
            return;
        QTemporaryFile ppd(QDir::temp().filePath(QStringLiteral("nalo5-ppd-XXXXXX")));
        if (!ppd.open())
            return;
        const QByteArray resource = "/printers/" + QByteArray(info.dest()->name) + ".ppd";
        if (cupsGetFd(CUPS_HTTP_DEFAULT, resource.constData(), ppd.handle()) != HTTP_STATUS_OK)
            return;
        QFile text(ppd.fileName());
        if (!text.open(QIODevice::ReadOnly))
            return;
        read(text.readAll());
    }
    // The driver's name of the medium, or an empty text when it tells none.
    QString nameOf(const cups_size_t &size) const
    {
        cups_size_t copy = size;
        if (const char *local = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, m_info.dest(), m_info.info(),
                                                      CUPS_MEDIA_FLAGS_DEFAULT, &copy);
            local && *local && qstrcmp(local, size.media) != 0)
            return QString::fromUtf8(local);
        return m_names.value(QByteArray(size.media));
    }
private:
    void read(const QByteArray &ppd)
    {
        // Texts are in the PPD's encoding; those of a language ("*ja.") in UTF-8. A "<hex>" part
        // stands for its bytes.
        enum class Encoding { Latin1, Sjis, Utf8 } encoding = Encoding::Latin1;
        static const QRegularExpression choice(QStringLiteral("^\\*(?:([A-Za-z_]+)\\.)?PageSize\\s+([^/:\\s]+)(?:/([^:]*))?:"));
        static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f\\s]*)>"));
        QHash<QByteArray, QString> plain, japanese;
        for (const QByteArray &line : ppd.split('\n')) {
            if (line.startsWith("*LanguageEncoding:")) {
                const QByteArray value = line.mid(18).trimmed();
                encoding = value == "JIS83-RKSJ" ? Encoding::Sjis : value == "UTF-8" ? Encoding::Utf8 : Encoding::Latin1;
                continue;
            }
            const auto m = choice.match(QString::fromLatin1(line));
            if (!m.hasMatch() || m.captured(3).trimmed().isEmpty())
                continue;
            const QString language = m.captured(1);
            if (!language.isEmpty() && language != QLatin1String("ja"))
                continue;
            QByteArray bytes = m.captured(3).toLatin1();
            for (auto h = hex.match(QString::fromLatin1(bytes)); h.hasMatch(); h = hex.match(QString::fromLatin1(bytes)))
                bytes.replace(h.capturedStart(), h.capturedLength(),
                              QByteArray::fromHex(h.captured(1).remove(QLatin1Char(' ')).toLatin1()));
            const QString text = !language.isEmpty() || encoding == Encoding::Utf8 ? QString::fromUtf8(bytes)
                               : encoding == Encoding::Sjis                        ? sjis::decode(bytes)
                                                                                   : QString::fromLatin1(bytes);
            // The medium CUPS makes of the choice, as a job names it.
            cups_size_t size{};
            if (mediumOfPageSize(m_info, m.captured(2).toLatin1().constData(), &size))
                (language.isEmpty() ? plain : japanese).insert(QByteArray(size.media), text.trimmed());
        }
        m_names = plain;
        for (auto it = japanese.cbegin(); it != japanese.cend(); ++it)
            m_names.insert(it.key(), it.value());
    }
    const DestInfo &m_info;
    QHash<QByteArray, QString> m_names;
};

// The place of a medium in the queue's list of media (as capabilities() lists them), by its name,
// else by its size; -1 when the list has no such medium.
int mediaIndexOf(const DestInfo &info, const cups_size_t &size)
{
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, info.dest(), info.info(), CUPS_MEDIA_FLAGS_DEFAULT);
    int bySize = -1;
    for (int i = 0; i < count; ++i) {
        cups_size_t listed{};
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, info.dest(), info.info(), i, CUPS_MEDIA_FLAGS_DEFAULT, &listed))
            continue;
        if (qstrcmp(listed.media, size.media) == 0)
            return i;
        if (bySize < 0 && listed.width == size.width && listed.length == size.length)
            bySize = i;
    }
    return bySize;
}

// A CUPS medium in the Windows numbering (table of Printers.cpp); a medium the table lacks keeps a
// number of the printer's own range, by its place in the queue's list, and the driver's name.
MediaNumber numberMedia(const cups_size_t &size, int index, const DriverPaperNames *names = nullptr)
{
    const QString media = QString::fromUtf8(size.media);
    const PaperEntry *p = paperByMediaName(media);
    if (!p)
        p = paperBySize(size.width, size.length);
    if (p)
        return {p->number, QString::fromUtf8(p->name), p->width, p->height};
    const QString local = names ? names->nameOf(size) : QString();
    return {qint16(paper::User + 1 + index), sjis::leftBytes(local.isEmpty() ? media : local, 64),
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

// The paper the queue says it prints on: the media its instance or the user's options name (as
// "media" or as the PPD's "PageSize"), else
// the queue's own default (its "media-default", from its PPD's default page size), else the first
// of "media-col-default". Only a queue that names none gets the library's guess, which favours
// Letter and is no answer for a queue that has its own default.
bool queueDefaultMedium(const DestInfo &info, cups_size_t *size)
{
    cups_dest_t *dest = info.dest();
    // A medium is named as CUPS names it, by a self-describing name of its size (the default of a
    // queue whose PPD defaults to one of its own sizes: "custom_50.09x29.99mm_..."), or by the PPD's
    // own name ("w142h85"), which CUPS takes for "media" as it does for "PageSize".
    // The queue's own list is asked first: the library's look-up by name answers a self-describing
    // name by a size of its choosing (60x40 for "custom_50.09x29.99mm_...").
    const auto byName = [&](const char *media) {
        if (!media || !*media)
            return false;
        const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info.info(), CUPS_MEDIA_FLAGS_DEFAULT);
        for (int i = 0; i < count; ++i)
            if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info.info(), i, CUPS_MEDIA_FLAGS_DEFAULT, size)
                && qstrcmp(size->media, media) == 0)
                return true;
        if (const pwg_media_t *pwg = pwgMediaForPWG(media); pwg && nearestMedium(info, pwg->width, pwg->length, size))
            return true;
        return cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info.info(), media, CUPS_MEDIA_FLAGS_DEFAULT, size)
            || mediumOfPageSize(info, media, size);
    };
    // As CUPS reads the options: "media" first, then the PPD's "PageSize" (a name CUPS maps to its medium).
    if (byName(cupsGetOption(CUPS_MEDIA, dest->num_options, dest->options))
        || mediumOfPageSize(info, cupsGetOption("PageSize", dest->num_options, dest->options), size))
        return true;
    if (ipp_attribute_t *media = info.defaultOf(CUPS_MEDIA); media && ippGetCount(media) > 0
        && byName(ippGetString(media, 0, nullptr)))
        return true;
    if (ipp_attribute_t *col = info.defaultOf("media-col"); col && ippGetValueTag(col) == IPP_TAG_BEGIN_COLLECTION) {
        ipp_t *value = ippGetCollection(col, 0);
        ipp_attribute_t *sizeCol = value ? ippFindAttribute(value, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
        ipp_t *dims = sizeCol ? ippGetCollection(sizeCol, 0) : nullptr;
        ipp_attribute_t *x = dims ? ippFindAttribute(dims, "x-dimension", IPP_TAG_INTEGER) : nullptr;
        ipp_attribute_t *y = dims ? ippFindAttribute(dims, "y-dimension", IPP_TAG_INTEGER) : nullptr;
        if (x && y && cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest, info.info(), ippGetInteger(x, 0),
                                             ippGetInteger(y, 0), CUPS_MEDIA_FLAGS_DEFAULT, size))
            return true;
    }
    return cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info.info(), CUPS_MEDIA_FLAGS_DEFAULT, size);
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
    const DriverPaperNames driverNames(info);
    const int mediaCount = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, info.dest(), info.info(), CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < mediaCount; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, info.dest(), info.info(), i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        const MediaNumber m = numberMedia(size, i, &driverNames);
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
    if (queueDefaultMedium(info, &size))
        d.paperSize = numberMedia(size, std::max(mediaIndexOf(info, size), 0)).number;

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

// A job's file in the temporary folder, until it is handed over. Whatever the folder refuses (the
// making of the file, a write, the flush before the hand-over) is kept with the file's name and the
// system's reason, for the box that reports the job.
class JobTemporary : public detail::ReasonKeepingFile<QTemporaryFile> {
public:
    explicit JobTemporary(const QString &suffix)
        : ReasonKeepingFile(QDir::temp().filePath(QStringLiteral("nalo5-job-XXXXXX") + suffix))
    {
        errno = 0;
        if (!open())
            failed(fileTemplate(), errno);
    }
    // The file as far as it was written, from its start; false (with the reason kept) when the
    // folder did not take all of it.
    bool rewound()
    {
        errno = 0;
        if (isOpen() && flush() && error() == QFileDevice::NoError && !writeError() && seek(0))
            return true;
        failed(fileName(), errno);
        return false;
    }
    void refused(int lastError) { failed(fileName(), lastError); }
private:
    void failed(const QString &path, int lastError)
    {
        const int why = failureReason(lastError);
        detail::setJobFailure(path, NlError::fileErrorNumber(why, path));
    }
};

std::unique_ptr<JobTemporary> openJobFile(const QString &suffix) { return std::make_unique<JobTemporary>(suffix); }


QString serverSilentText() { return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません"); }
QString notListedText() { return QStringLiteral("ﾌﾟﾘﾝﾀが登録されていません"); }

// The scheduler's refusal in the clerk's words: what its status means for the job. The scheduler's
// own text ("Job #12 does not exist.") is in its language, not the clerk's, and never reaches the box.
QString refusalText(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("ﾌﾟﾘﾝﾀが印刷を受け付けていません");
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
        return QStringLiteral("ﾌﾟﾘﾝﾀまたは印刷ｼﾞｮﾌﾞが ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ にありません");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷を許可していません");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return QStringLiteral("ﾌﾟﾘﾝﾀがこの形式の印刷ﾃﾞｰﾀを受け付けません");
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
        return QStringLiteral("印刷ﾃﾞｰﾀが大きすぎます");
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
        return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が混み合っています");
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        return QStringLiteral("ﾌﾟﾘﾝﾀが使用停止になっています");
    default:
        return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷を受け付けませんでした (状態 %1)")
            .arg(QStringLiteral("0x%1").arg(int(status), 4, 16, QLatin1Char('0')));
    }
}

// A queue refused the job: the queue and the reason are kept for the box that reports it. A
// failure that is not the scheduler's answer (the connection broke, none could be made, it timed
// out, or the server went before it answered) is the connection's: the server did not answer,
// which is the reason told, not the library's or the system's word for the connection, also where
// a server started again takes new connections by now.
void queueRefused(const QString &printer)
{
    const ipp_status_t status = cupsLastError();
    detail::setJobRefusal(printer, connectionFailed(status) ? serverSilentText() : refusalText(status));
}

// A queue the scheduler no longer lists: its answer to a question about the queue says why.
void queueGone(const QString &printer)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.section(QLatin1Char('/'), 0, 0).toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    const ipp_status_t status = cupsLastError();
    const bool notThere = status == IPP_STATUS_ERROR_NOT_FOUND || status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    detail::setJobRefusal(printer, notThere                   ? notListedText()
                                   : connectionFailed(status) ? serverSilentText()
                                                              : refusalText(status));
}

std::mutex g_handOverMutex;
std::function<void()> g_handOverObserver;
std::atomic<int> g_serverWaitMs{30000};

void handOverStep()
{
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(g_handOverMutex);
        observer = g_handOverObserver;
    }
    if (observer)
        observer();
}

// A connection of the hand-over's own to the print server, every wait on it bounded: the
// connection, each write (a server that stopped reading fills the socket) and each answer. A wait
// that runs out fails the request, as a broken connection does.
class ServerConnection {
public:
    ServerConnection()
    {
        const int waitMs = g_serverWaitMs.load();
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, std::min(waitMs, 5000), nullptr);
        if (m_http)
            httpSetTimeout(m_http, waitMs / 1000.0, [](http_t *, void *) { return 0; }, nullptr);   // 0: give up
    }
    ~ServerConnection()
    {
        if (m_http)
            httpClose(m_http);
    }
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;
    http_t *get() const { return m_http; }
private:
    http_t *m_http = nullptr;
};

// The endings of the queue's jobs as the server tells them (its "job-completed" events, pulled), from
// a subscription to the queue taken before the job's document goes over. A server that keeps no
// history of finished jobs forgets a job as soon as it printed it, and a subscription to the job
// itself ends with the job: the queue's subscription keeps the event, with the job's number and
// its last state, until it is cancelled or its lease runs out (the server ends it where the
// program could not). A server that refuses the subscription gives none; a job it forgot then
// stays unconfirmed.
class JobEndings {
public:
    JobEndings(http_t *http, const cups_dest_t *dest) : m_uri(queueUri(dest))
    {
        if (!http)
            return;
        ipp_t *request = ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, m_uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
        ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr, "job-completed");
        ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", LeaseSeconds);
        ipp_t *answer = cupsDoRequest(http, request, "/");
        if (answer && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
            if (ipp_attribute_t *id = ippFindAttribute(answer, "notify-subscription-id", IPP_TAG_INTEGER))
                m_id = ippGetInteger(id, 0);
        ippDelete(answer);
    }
    JobEndings(const JobEndings &) = delete;
    JobEndings &operator=(const JobEndings &) = delete;
    bool watching() const { return m_id > 0; }
    // The job's last state as the server told it at the job's end; 0 where it told none.
    int endOf(http_t *http, int job) const
    {
        if (!watching() || !http)
            return 0;
        ipp_t *request = ippNewRequest(IPP_OP_GET_NOTIFICATIONS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, m_uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", m_id);
        ippAddBoolean(request, IPP_TAG_OPERATION, "notify-wait", 0);
        ipp_t *answer = cupsDoRequest(http, request, "/");
        int ended = 0;
        if (answer && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            // One group of attributes an event; a nameless attribute parts two groups.
            int eventJob = 0, eventState = 0;
            const auto eventEnds = [&] {
                if (eventJob == job && eventState)
                    ended = eventState;
                eventJob = eventState = 0;
            };
            for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
                const char *name = ippGetName(a);
                if (!name || ippGetGroupTag(a) != IPP_TAG_EVENT_NOTIFICATION) {
                    eventEnds();
                    continue;
                }
                if (qstrcmp(name, "notify-job-id") == 0)
                    eventJob = ippGetInteger(a, 0);
                else if (qstrcmp(name, "job-state") == 0)
                    eventState = ippGetInteger(a, 0);
            }
            eventEnds();
        }
        ippDelete(answer);
        return ended;
    }
    // Ends the subscription on a connection that answers; where none does, its lease ends it.
    void cancel(http_t *http)
    {
        if (!watching() || !http)
            return;
        ipp_t *request = ippNewRequest(IPP_OP_CANCEL_SUBSCRIPTION);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, m_uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", m_id);
        ippDelete(cupsDoRequest(http, request, "/"));
        m_id = 0;
    }
private:
    // Long enough for a hand-over whose every step waits its longest; a job asked about later than
    // that is confirmed only while the server still lists it.
    static constexpr int LeaseSeconds = 900;
    static QByteArray queueUri(const cups_dest_t *dest)
    {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                         dest->name);
        return QByteArray(uri);
    }
    QByteArray m_uri;
    int m_id = 0;
};

// A job the program handed to the server: its number, and the mark (job-uuid) it was created with.
// A server that crashed before it wrote the job to disk has lost it, and may give its number again,
// to the next job, another clerk's: only the mark tells them apart.
struct ServerJob {
    int id = 0;
    QByteArray uuid;
};

// The server's answer to a question about the job of that number, with the attributes wanted and
// the job's mark; nullptr where it did not answer. status: the answer's status.
ipp_t *askAboutJob(http_t *http, const ServerJob &job, std::vector<const char *> wanted, ipp_status_t *status)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", job.id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    wanted.push_back("job-uuid");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr, wanted.data());
    ipp_t *answer = cupsDoRequest(http, request, "/");
    *status = cupsLastError();
    return answer;
}

// Whether the job the server answered about is the one created with the program's mark; a server
// that keeps no mark is taken at its word on the number.
bool isOurJob(ipp_t *answer, const ServerJob &job)
{
    ipp_attribute_t *mark = ippFindAttribute(answer, "job-uuid", IPP_TAG_ZERO);
    if (!mark)
        return true;
    for (int i = 0; i < ippGetCount(mark); ++i)
        if (job.uuid == ippGetString(mark, i, nullptr))
            return true;
    return false;
}

// What the server told at the end of a job it no longer lists, in the clerk's words; empty for a
// job that printed whole (completed).
QString forgottenJobText(int endedState)
{
    switch (endedState) {
    case IPP_JSTATE_COMPLETED:
        return QString();
    case IPP_JSTATE_CANCELED:
        return QStringLiteral("印刷ｼﾞｮﾌﾞが取り消されました");
    case IPP_JSTATE_ABORTED:
        return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷ｼﾞｮﾌﾞを中止しました");
    default:
        return QStringLiteral("印刷ｼﾞｮﾌﾞが ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ に残っていません");
    }
}

// What the server's answer about a job (its state, reasons and documents) says of it.
enum class Holding { Whole, Printed, Incomplete, HeldBack, Canceled, Aborted, Unknown };

Holding holdingOf(ipp_t *answer)
{
    ipp_attribute_t *state = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
    ipp_attribute_t *reasons = ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD);
    ipp_attribute_t *documents = ippFindAttribute(answer, "number-of-documents", IPP_TAG_INTEGER);
    const int value = state ? ippGetInteger(state, 0) : 0;
    bool incoming = false;
    for (int i = 0; reasons && i < ippGetCount(reasons); ++i) {
        const char *reason = ippGetString(reasons, i, nullptr);
        incoming = incoming || qstrcmp(reason, "job-incoming") == 0 || qstrcmp(reason, "document-incomplete") == 0
                   || qstrcmp(reason, "job-data-insufficient") == 0;
    }
    // A completed job may have given up its files already; a waiting one holds its document.
    const bool documented = value == IPP_JSTATE_COMPLETED || !documents || ippGetInteger(documents, 0) >= 1;
    switch (value) {
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_PROCESSING:
    case IPP_JSTATE_STOPPED:
    case IPP_JSTATE_COMPLETED:
        if (incoming || !documented)
            return Holding::Incomplete;
        return value == IPP_JSTATE_COMPLETED ? Holding::Printed : Holding::Whole;
    case IPP_JSTATE_HELD:
        return incoming ? Holding::Incomplete : Holding::HeldBack;
    case IPP_JSTATE_CANCELED:
        return Holding::Canceled;
    case IPP_JSTATE_ABORTED:
        return Holding::Aborted;
    default:
        return Holding::Unknown;
    }
}

// The attributes asked of a job to judge how the server holds it.
const std::vector<const char *> HoldingAttributes{"job-state", "job-state-reasons", "number-of-documents"};

// Whether the print server holds the job whole, asked on a connection of its own once the
// document was handed over: empty when it does (the job waits, prints or printed: pending,
// processing, stopped while processing, or completed, its document complete), else the reason in
// the clerk's words. A job the server holds back (held: its document incomplete, or waiting for
// someone to release it) is not printed; a server that does not answer within the wait confirms
// nothing. A job the server no longer lists is judged by what it told at the job's end (endings);
// another job under its number (the server lost it in a crash) is not it.
QString jobNotHeldWhole(const ServerJob &job, JobEndings &endings)
{
    ServerConnection http;
    if (!http.get())
        return serverSilentText();
    ipp_status_t status = IPP_STATUS_OK;
    ipp_t *answer = nullptr;
    // The watch is ended on this connection where the server answered; else its lease ends it.
    bool answered = false;
    const auto endingsDone = qScopeGuard([&] {
        if (answered)
            endings.cancel(http.get());
    });
    answer = askAboutJob(http.get(), job, HoldingAttributes, &status);
    answered = answer != nullptr;
    const auto lost = forgottenJobText(0);
    if (!answer || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(answer);
        return connectionFailed(status)                 ? serverSilentText()
               : status == IPP_STATUS_ERROR_NOT_FOUND ? forgottenJobText(endings.endOf(http.get(), job.id))
                                                      : refusalText(status);
    }
    const Holding holding = isOurJob(answer, job) ? holdingOf(answer) : Holding::Unknown;
    ippDelete(answer);
    switch (holding) {
    case Holding::Whole:
    case Holding::Printed:
        return QString();
    case Holding::Incomplete:
        return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷ﾃﾞｰﾀを最後まで受け取っていません");
    case Holding::HeldBack:
        return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷ｼﾞｮﾌﾞを保留しています");
    case Holding::Canceled:
        return forgottenJobText(IPP_JSTATE_CANCELED);
    case Holding::Aborted:
        return forgottenJobText(IPP_JSTATE_ABORTED);
    case Holding::Unknown:
        break;
    }
    return lost;
}

// A job that was not handed over whole is cancelled, on a connection of its own (that of the
// hand-over may be broken), so that what the server kept of it never prints unrecorded. A server
// that does not answer keeps it; one started again has dropped or holds back what it lacks, and
// another job it gave the number since (another clerk's) is not cancelled in its place. The watch
// on the queue's job endings ends with it.
void cancelJob(cups_dest_t *dest, const ServerJob &job, JobEndings &endings)
{
    ServerConnection http;
    if (!http.get())
        return;
    ipp_status_t status = IPP_STATUS_OK;
    ipp_t *answer = askAboutJob(http.get(), job, {"job-state"}, &status);
    if (!answer)   // no answer within the wait: nothing more is asked
        return;
    const bool another = status <= IPP_STATUS_OK_EVENTS_COMPLETE && !isOurJob(answer, job);
    ippDelete(answer);
    if (!another && status != IPP_STATUS_ERROR_NOT_FOUND)
        cupsCancelDestJob(http.get(), dest, job.id);
    endings.cancel(http.get());
}

// Hands a finished file to a queue as one job (cupsCreateDestJob, one document, the file's bytes,
// cupsFinishDestDocument) on a connection of its own whose every wait is bounded, then asks the
// server whether it holds the job whole (jobNotHeldWhole); true only when it says so. The library's
// end of the document can answer the success of an earlier request where the connection broke at
// the document's end: the server's own word decides. The queue is asked afresh, and its scheduler
// decides: a paused (stopped) queue takes the job and keeps it until it is resumed, as CUPS itself
// does; one that is gone or refuses jobs takes nothing, with its reason kept, and a job that fails
// half-way or that the server does not confirm is cancelled. A queue of that name that no longer
// prints where the job's queue printed when the job started (port: made again for another device,
// or pointed at one) is another printer: it takes nothing either. The options of the queue's
// instance come first, then the job's own.
bool handOver(const QString &printer, const QString &port, const QString &title, JobTemporary &file, const char *format,
              const std::function<int(const DestInfo &, int, cups_option_t **)> &jobOptions)
{
    if (!file.rewound())
        return false;
    handOverStep();
    Dests dests;
    if (dests.silent()) {
        detail::setJobRefusal(printer, serverSilentText());
        return false;
    }
    cups_dest_t *listed = dests.find(printer);
    if (!listed) {
        queueGone(printer);
        return false;
    }
    if (portOf(listed) != port) {
        detail::setJobRefusal(printer, QStringLiteral("ﾌﾟﾘﾝﾀの出力先が変更されています"));
        return false;
    }
    handOverStep();
    ServerConnection http;
    if (!http.get()) {
        detail::setJobRefusal(printer, serverSilentText());
        return false;
    }
    DestInfo info(listed, http.get());
    if (!info.valid()) {
        queueRefused(printer);
        return false;
    }
    cups_dest_t *dest = info.dest();

    cups_option_t *options = nullptr;
    int n = jobOptions ? jobOptions(info, 0, &options) : 0;
    // A job that names its paper carries that one only: none of the ways the instance's options
    // name a paper comes with it.
    const bool ownPaper = cupsGetOption(CUPS_MEDIA, n, options) != nullptr;
    const auto namesPaper = [](const char *option) {
        for (const char *paper : {CUPS_MEDIA, "media-col", "PageSize", "PageRegion"})
            if (qstricmp(option, paper) == 0)
                return true;
        return false;
    };
    for (int i = 0; i < dest->num_options; ++i)
        if (!cupsGetOption(dest->options[i].name, n, options) && !(ownPaper && namesPaper(dest->options[i].name)))
            n = cupsAddOption(dest->options[i].name, dest->options[i].value, n, &options);
    const QByteArray name = title.toUtf8();
    ServerJob job;
    job.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).prepend(QStringLiteral("urn:uuid:")).toLatin1();
    n = cupsAddOption("job-uuid", job.uuid.constData(), n, &options);
    handOverStep();
    const ipp_status_t created = cupsCreateDestJob(http.get(), dest, info.info(), &job.id, name.constData(), n, options);
    cupsFreeOptions(n, options);
    if (created > IPP_STATUS_OK_EVENTS_COMPLETE || job.id <= 0) {
        queueRefused(printer);
        return false;
    }

    // Watched from before its document goes over, the job's end is told even where the server
    // forgets the job as soon as it printed it.
    // On a connection of its own: a server's refusal of it leaves the hand-over's connection as it was.
    handOverStep();
    JobEndings endings(ServerConnection().get(), dest);
    // From the document's start on, a program killed before the job is recorded may leave a job
    // that prints: the caller notes it first, or it is not handed over.
    if (const QString why = detail::noteHandOver({printer, job.id, job.uuid}); !why.isEmpty()) {
        detail::setJobRefusal(printer, why);
        cancelJob(dest, job, endings);
        return false;
    }
    handOverStep();
    bool sent = cupsStartDestDocument(http.get(), dest, info.info(), job.id, name.constData(), format, 0, nullptr, 1)
                == HTTP_STATUS_CONTINUE;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (sent && !file.atEnd()) {
        handOverStep();
        const qint64 got = file.read(chunk.data(), chunk.size());
        sent = got > 0 && cupsWriteRequestData(http.get(), chunk.constData(), size_t(got)) == HTTP_STATUS_CONTINUE;
    }
    // The document is ended even after a failed write, so a scheduler still reading it sees its end.
    handOverStep();
    const ipp_status_t finished = cupsFinishDestDocument(http.get(), dest, info.info());
    if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        queueRefused(printer);   // before the cancel, whose answer would replace the reason
        cancelJob(dest, job, endings);
        return false;
    }
    handOverStep();
    if (const QString why = jobNotHeldWhole(job, endings); !why.isEmpty()) {
        detail::setJobRefusal(printer, why);
        cancelJob(dest, job, endings);
        return false;
    }
    return true;
}

// Bytes are gathered in a temporary file and handed to CUPS as one raw job at the end.
class CupsRawJob : public RawJob {
public:
    CupsRawJob(QString printer, QString port, QString docName)
        : m_printer(std::move(printer)), m_port(std::move(port)), m_docName(std::move(docName)),
          m_file(openJobFile(QStringLiteral(".prn")))
    {
    }
    bool isOpen() const { return m_file->isOpen(); }
    bool write(const QByteArray &bytes) override
    {
        if (!isOpen() || m_done)
            return false;
        errno = 0;
        if (m_file->write(bytes) == bytes.size() && !m_file->writeError())
            return true;
        m_file->refused(errno);
        return false;
    }
    bool end() override
    {
        if (m_done || !isOpen())
            return false;
        m_done = true;
        return handOver(m_printer, m_port, m_docName, *m_file, CUPS_FORMAT_RAW, {});
    }
    void cancel() override { m_done = true; }
private:
    QString m_printer, m_port, m_docName;
    std::unique_ptr<JobTemporary> m_file;
    bool m_done = false;
};

// The paper of a page set-up as the queue knows it (with the margins of its printable area); false
// when the queue cannot name it.
bool queueMedium(const DestInfo &info, qint32 paperNumber, cups_size_t *size)
{
    if (!info.valid())
        return false;
    if (const PaperEntry *p = paperByNumber(paperNumber))
        return cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, info.dest(), info.info(), p->pwgName, CUPS_MEDIA_FLAGS_DEFAULT, size)
            || cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, info.dest(), info.info(), p->ppdName, CUPS_MEDIA_FLAGS_DEFAULT, size);
    if (paperNumber > paper::User)   // a paper of the printer's own range: its place in the printer's list
        return cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, info.dest(), info.info(), paperNumber - paper::User - 1,
                                       CUPS_MEDIA_FLAGS_DEFAULT, size);
    return false;
}

// Whether the medium's printable area lies within its paper and is room enough for a form: at
// least a tenth of the paper in each direction (an area smaller than that holds no slip or label the
// layouts draw, and would put the form in the middle of the sheet with its frames cut away).
bool printableWithin(const cups_size_t &size)
{
    const qint64 across = qint64(size.left) + size.right, down = qint64(size.top) + size.bottom;
    if (size.left < 0 || size.right < 0 || size.top < 0 || size.bottom < 0 || size.width <= 0 || size.length <= 0)
        return false;
    const qint64 width = size.width - across, height = size.length - down;
    return width > 0 && height > 0 && width * 10 >= size.width && height * 10 >= size.length;
}

// The source keyword of a bin number, for the queue: the table's, a numbered tray, or a source of
// the printer's own by its place in the queue's list.
QByteArray sourceKeyword(const DestInfo &info, qint32 binNumber)
{
    if (const BinEntry *b = binByNumber(binNumber))
        return b->ippKeyword;
    if (binNumber > bin::User && binNumber < bin::User + 1000)
        return "tray-" + QByteArray::number(binNumber - bin::User);
    if (ipp_attribute_t *sources = info.supported("media-source"); sources && binNumber >= bin::User + 1000
        && binNumber - bin::User - 1000 < ippGetCount(sources))
        return ippGetString(sources, binNumber - bin::User - 1000, nullptr);
    return QByteArray();
}

// The copies, medium, source and resolution of a page set-up, each as far as the queue takes it.
int pageOptions(const PageSetup &setup, const DestInfo &info, int n, cups_option_t **options)
{
    auto add = [&](const char *name, const QByteArray &value) {
        if (!value.isEmpty() && cupsCheckDestSupported(CUPS_HTTP_DEFAULT, info.dest(), info.info(), name, value.constData()))
            n = cupsAddOption(name, value.constData(), n, options);
    };
    if (setup.copies > 1) {
        add(CUPS_COPIES, QByteArray::number(setup.copies));
        add("multiple-document-handling", setup.collate ? "separate-documents-collated-copies"
                                                        : "separate-documents-uncollated-copies");
    }
    cups_size_t size{};
    if (queueMedium(info, setup.paperSize, &size))
        add(CUPS_MEDIA, size.media);
    if (setup.paperBin > 0)
        add(CUPS_MEDIA_SOURCE, sourceKeyword(info, setup.paperBin));
    if (setup.resolution > 0)
        add("printer-resolution", QByteArray::number(setup.resolution) + "dpi");
    return n;
}

// A page job on a CUPS queue: the pages are drawn into a temporary PDF, from the corner of the
// printable area of the queue's medium, and the finished PDF is handed to the queue as one job. A
// stopped, cancelled or failed job hands nothing over.
class CupsPageJob : public detail::PdfFileJob {
public:
    CupsPageJob(const QString &printer, const QString &port, const QString &docName, const PageSetup &setup,
                const QPageSize &pageSize, const QMarginsF &marginsMm)
        : PdfFileJob(openJobFile(QStringLiteral(".pdf")), docName, setup, pageSize, marginsMm),
          m_printer(printer), m_port(port), m_docName(docName), m_setup(setup)
    {
    }
    bool end() override
    {
        if (done())
            return false;
        errno = 0;
        if (!closePdf()) {
            temporary().refused(errno);
            return false;
        }
        const PageSetup setup = m_setup;
        return handOver(m_printer, m_port, m_docName, temporary(), "application/pdf",
                        [&setup](const DestInfo &info, int n, cups_option_t **options) {
                            return pageOptions(setup, info, n, options);
                        });
    }
    void cancel() override { setDone(); }
protected:
    void pageRefused() override { temporary().refused(errno); }
private:
    JobTemporary &temporary() { return static_cast<JobTemporary &>(file()); }
    QString m_printer, m_port, m_docName;
    PageSetup m_setup;
};

// A job that cannot start on a queue the list did not hold: the list's own answer says why (a
// server silent while it listed, else a queue that is not there), not a question asked later, which
// a server that paused meanwhile answers otherwise.
void notStarted(const QString &name, const Dests &dests)
{
    detail::setJobRefusal(name, dests.silent() ? serverSilentText() : notListedText());
}

}  // namespace

namespace detail {
void setHandOverObserver(std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(g_handOverMutex);
    g_handOverObserver = std::move(observer);
}
void setServerWait(std::chrono::milliseconds wait) { g_serverWaitMs = int(wait.count()); }
}  // namespace detail

bool CupsPrinterSystem::serverAnswers() { return serverTakesConnection(); }

bool CupsPrinterSystem::lastListAnswered() { return t_lastListAnswered; }

JobFate CupsPrinterSystem::jobFate(const ServerJobMark &mark)
{
    // A server that does not answer a first question within a few seconds is asked nothing more.
    if (!serverTakesConnection())
        return JobFate::NoAnswer;
    ServerConnection http;
    if (!http.get())
        return JobFate::NoAnswer;
    const ServerJob job{mark.id, mark.uuid};
    ipp_status_t status = IPP_STATUS_OK;
    ipp_t *answer = askAboutJob(http.get(), job, HoldingAttributes, &status);
    const auto done = qScopeGuard([&] { ippDelete(answer); });
    if (status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_GONE)
        return JobFate::Forgotten;
    if (!answer || status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return JobFate::NoAnswer;
    if (!isOurJob(answer, job))
        return JobFate::Forgotten;
    switch (holdingOf(answer)) {
    case Holding::Whole: return JobFate::ToPrint;
    case Holding::Printed: return JobFate::Printed;
    case Holding::HeldBack: return JobFate::Held;
    case Holding::Incomplete:
    case Holding::Canceled:
    case Holding::Aborted: return JobFate::NotPrinted;
    case Holding::Unknown: break;
    }
    return JobFate::Forgotten;
}

std::unique_ptr<RawJob> CupsPrinterSystem::startRawJob(const QString &name, const QString &docName)
{
    if (isBuiltIn(name))
        return detail::makeFileRawJob(detail::newJobFile(pdfFolder(), docName, QStringLiteral("prn")));
    Dests dests;
    const cups_dest_t *dest = dests.find(name);
    if (!dest) {
        notStarted(name, dests);
        return nullptr;
    }
    // The job is the queue's that prints where this one prints now (see handOver).
    auto job = std::make_unique<CupsRawJob>(name, portOf(dest), docName);
    if (!job->isOpen())
        return nullptr;
    return job;
}

std::unique_ptr<PageJob> CupsPrinterSystem::startPageJob(const QString &name, const QString &docName, const PageSetup &setup)
{
    if (isBuiltIn(name))
        return detail::makePdfPageJob(detail::newJobFile(pdfFolder(), docName, QStringLiteral("pdf")), docName, setup);
    Dests dests;
    DestInfo info(dests.find(name));
    if (!info.dest()) {
        notStarted(name, dests);
        return nullptr;
    }
    // The margins of the queue's medium; a queue that tells none gets an office printer's edge.
    QPageSize pageSize = detail::pageSizeOf(setup.paperSize);
    QMarginsF margins(detail::OfficePrinterEdgeMm, detail::OfficePrinterEdgeMm, detail::OfficePrinterEdgeMm,
                      detail::OfficePrinterEdgeMm);
    if (cups_size_t size{}; queueMedium(info, setup.paperSize, &size)) {
        // A printable area that is not within the paper (a wrong PPD) would put the page off the
        // sheet: the queue is not printed on, as a printer that cannot take the job.
        if (!printableWithin(size))
            return nullptr;
        if (!paperByNumber(setup.paperSize))
            pageSize = QPageSize(QSizeF(size.width / 100.0, size.length / 100.0), QPageSize::Millimeter,
                                 QString::fromUtf8(size.media), QPageSize::FuzzyMatch);
        margins = QMarginsF(size.left / 100.0, size.top / 100.0, size.right / 100.0, size.bottom / 100.0);
    }
    auto job = std::make_unique<CupsPageJob>(name, portOf(info.dest()), docName, setup, pageSize,
                                             detail::orientedMargins(margins, setup.landscape));
    if (!job->isOpen())
        return nullptr;
    return job;
}

}  // namespace printers
