#include "FileJobs.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/files/SafeFile.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <cerrno>

namespace printers::detail {

QString newJobFile(const QString &folder, const QString &docName, const QString &ext)
{
    QDir().mkpath(folder);
    // Each job's file has a name of its own: the temporary a killed job's process left (one that
    // carries the mark of the program's temporaries, its lock free) goes with the next job; a
    // clerk's file of a look-alike name stays.
    safefile::removeDeadTemporaries(folder);
    QString base = docName;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : base)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("job");
    base += QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = QDir(folder).filePath(base + QLatin1Char('.') + ext);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(base + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + ext);
    return path;
}

QPageSize pageSizeOf(qint32 paperNumber)
{
    if (const auto *p = paperByNumber(paperNumber))
        return QPageSize(QSizeF(p->width / 10.0, p->height / 10.0), QPageSize::Millimeter,
                         QString::fromUtf8(p->name), QPageSize::FuzzyMatch);
    return QPageSize(QPageSize::A4);
}

PdfFileJob::PdfFileJob(std::unique_ptr<QFileDevice> file, const QString &docName, const PageSetup &setup,
                       const QPageSize &pageSize, const QMarginsF &marginsMm)
    : m_file(std::move(file)), m_writer(std::make_unique<QPdfWriter>(m_file.get()))
{
    m_writer->setTitle(docName);
    m_writer->setCreator(QStringLiteral("Nalo5"));
    m_writer->setPageLayout(QPageLayout(pageSize, setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        marginsMm, QPageLayout::Millimeter));
    m_writer->setResolution(setup.resolution > 0 ? setup.resolution : 600);
}

PdfFileJob::~PdfFileJob() = default;

QPagedPaintDevice *PdfFileJob::device() { return m_writer.get(); }

bool PdfFileJob::writeRefused() const
{
    const auto *refusals = dynamic_cast<const WriteRefusals *>(m_file.get());
    return m_file->error() != QFileDevice::NoError || (refusals && refusals->writeError());
}

bool PdfFileJob::newPage()
{
    if (m_done)
        return false;
    errno = 0;
    if (m_writer->newPage() && !writeRefused())
        return true;
    pageRefused();
    return false;
}

bool PdfFileJob::closePdf()
{
    m_done = true;
    m_writer.reset();
    return m_file->isOpen() && m_file->flush() && !writeRefused();
}

QMarginsF orientedMargins(const QMarginsF &portrait, bool landscape)
{
    if (!landscape)
        return portrait;
    return QMarginsF(portrait.bottom(), portrait.left(), portrait.top(), portrait.right());
}

namespace {

// A job's file: written to a temporary file beside its name (through the program's one way of
// replacing a file) and renamed to it by finish() only when every write, the sync, the close and
// the rename worked; dropped otherwise, so no half file ever carries the job's name. Whatever step
// fails (the making of the file, a write, the sync, the close, the rename), the failure is kept
// with the file's name and the system's reason, for the box that reports the job.
class JobFile : public ReasonKeepingFile<QFile> {
public:
    explicit JobFile(const QString &path) : m_path(path)
    {
        if (m_file.open(path))
            QFile::open(m_file.handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        else
            failed(errno);
    }
    ~JobFile() override { drop(); }
    bool finish()
    {
        errno = 0;
        const bool written = isOpen() && flush() && error() == QFileDevice::NoError && !writeError();
        const int writeError = errno;
        if (!written) {
            fail(writeError);
            return false;
        }
        QFile::close();
        if (!m_file.commit()) {
            failed(errno);
            return false;
        }
        return true;
    }
    // Drops the file after a write that failed; lastError is errno as the failure left it.
    void fail(int lastError)
    {
        const int why = failureReason(lastError);
        drop();
        failed(why);
    }
    void drop()
    {
        QFile::close();
        m_file.drop();
    }
private:
    // The clerk is told the file and the reason, in the run time's words (a write whose system
    // error is gone counts as the device's).
    void failed(int systemError)
    {
        const QByteArray target = m_file.target();
        const QString path = target.isEmpty() ? m_path : filenames::decodeName(target);
        setJobFailure(path, NlError::fileErrorNumber(systemError ? systemError : EIO, path));
    }
    QString m_path;
    safefile::NewFile m_file;
};

class FileRawJob : public RawJob {
public:
    explicit FileRawJob(const QString &path) : m_file(path) {}
    ~FileRawJob() override { if (!m_done) cancel(); }
    bool write(const QByteArray &bytes) override
    {
        return m_file.isOpen() && !m_done && m_file.write(bytes) == bytes.size();
    }
    bool end() override
    {
        if (m_done)
            return false;
        m_done = true;
        return m_file.finish();
    }
    void cancel() override
    {
        m_file.drop();
        m_done = true;
    }
    bool isOpen() const { return m_file.isOpen(); }
private:
    JobFile m_file;
    bool m_done = false;
};

// The "PDF" printer's page job: the PDF is handed over (renamed to its name) only when the whole
// file was written and synced; a cancelled, failed or abandoned job leaves nothing.
class SavedPdfJob : public PdfFileJob {
public:
    SavedPdfJob(const QString &path, const QString &docName, const PageSetup &setup)
        : PdfFileJob(std::make_unique<JobFile>(path), docName, setup, pageSizeOf(setup.paperSize),
                     QMarginsF(OfficePrinterEdgeMm, OfficePrinterEdgeMm, OfficePrinterEdgeMm, OfficePrinterEdgeMm)),
          m_path(path)
    {
    }
    bool end() override
    {
        if (done())
            return false;
        auto &saved = static_cast<JobFile &>(file());
        errno = 0;
        if (!closePdf()) {
            saved.fail(errno);
            return false;
        }
        return saved.finish();
    }
    void cancel() override
    {
        setDone();
        static_cast<JobFile &>(file()).drop();
    }
    QString outputFile() const override { return m_path; }
protected:
    void pageRefused() override { static_cast<JobFile &>(file()).fail(errno); }
private:
    QString m_path;
};

}  // namespace

std::unique_ptr<RawJob> makeFileRawJob(const QString &path)
{
    auto job = std::make_unique<FileRawJob>(path);
    if (!job->isOpen())
        return nullptr;
    return job;
}

std::unique_ptr<PageJob> makePdfPageJob(const QString &path, const QString &docName, const PageSetup &setup)
{
    auto job = std::make_unique<SavedPdfJob>(path, docName, setup);
    if (!job->isOpen())
        return nullptr;
    return job;
}

DeviceCaps pdfCapabilities()
{
    DeviceCaps caps;
    for (qint16 n : {paper::A4, paper::A3, paper::A5, paper::A6, paper::B4, paper::B5, paper::B6Jis, paper::Letter,
                     paper::Legal, paper::JapanesePostcard}) {
        const auto *p = paperByNumber(n);
        caps.papers.push_back(n);
        caps.paperNames.push_back(QString::fromUtf8(p->name));
        caps.paperSizes.push_back({p->width, p->height});
    }
    caps.bins.push_back(bin::Auto);
    caps.binNames.push_back(QString::fromUtf8(binByNumber(bin::Auto)->name));
    caps.resolutions = {{600, 600}, {300, 300}};
    return caps;
}

DeviceDefaults pdfDefaults()
{
    return DeviceDefaults{paper::A4, bin::Auto, 600};
}

}  // namespace printers::detail
