/*
 * Answers printer queries from a list held in memory and records what each started job was given.
 * Lookups go by exact name and take the first match; an unknown name yields a failed answer or no
 * job. Raw jobs write straight into the system's own records, so the system must outlive them,
 * while page jobs go through the real PDF file job, wrapped when a refusal is to be played.
 */
#include "FakePrinters.h"
#include "FileJobs.h"

namespace printers {

FakePrinterSystem::Printer FakePrinterSystem::standardPrinter(const QString &name, const QString &port)
{
    Printer p;
    p.info = {name, port, QStringLiteral("winspool")};
    p.caps.papers = {paper::A4, paper::B5};
    p.caps.paperNames = {QStringLiteral("A4"), QStringLiteral("B5 (JIS)")};
    // Tenths of a millimetre: 2100 x 2970 is A4's 210 x 297 mm. Papers, names and sizes match by
    // position, as do the bins and their names.
    p.caps.paperSizes = {{2100, 2970}, {1820, 2570}};
    p.caps.bins = {bin::Auto, bin::Manual};
    p.caps.binNames = {QStringLiteral("自動選択"), QStringLiteral("手差し")};
    p.caps.resolutions = {{600, 600}, {300, 300}};
    p.defaults = DeviceDefaults{paper::A4, bin::Auto, 600};
    return p;
}

std::vector<PrinterInfo> FakePrinterSystem::printers()
{
    std::vector<PrinterInfo> list;
    for (const auto &p : printerList)
        list.push_back(p.info);
    return list;
}

DeviceCaps FakePrinterSystem::capabilities(const QString &name)
{
    for (const auto &p : printerList)
        if (p.info.name == name)
            return p.caps;
    DeviceCaps none;
    // Tells an unknown printer from one that merely lists no resolutions.
    none.resolutionQueryFailed = true;
    return none;
}

std::optional<DeviceDefaults> FakePrinterSystem::defaults(const QString &name)
{
    for (const auto &p : printerList)
        if (p.info.name == name)
            return p.defaults;
    return std::nullopt;
}

namespace {
class MemoryRawJob : public RawJob {
public:
    // Keeps an index, not a reference to the record: a later job's push_back may move the vector's
    // elements. Records must not be removed or reordered while a job lives.
    MemoryRawJob(FakePrinterSystem &sys, size_t index) : m_sys(sys), m_index(index) {}
    // A job abandoned before end() is recorded as cancelled.
    ~MemoryRawJob() override { if (!out().ended && !out().cancelled) cancel(); }
    bool startPage() override { return !done(); }
    bool write(const QByteArray &bytes) override
    {
        if (done())
            return false;
        out().bytes += bytes;
        return true;
    }
    bool endPage() override
    {
        if (done())
            return false;
        ++out().pages;
        return true;
    }
    bool end() override
    {
        if (done())
            return false;
        out().ended = true;
        return true;
    }
    void cancel() override { if (!out().ended) out().cancelled = true; }
private:
    FakePrinterSystem::RawOutput &out() { return m_sys.rawJobs[m_index]; }
    bool done() { return out().ended || out().cancelled; }
    FakePrinterSystem &m_sys;
    size_t m_index;
};
// A page job whose further pages or hand-over the printer refuses.
class RefusingPageJob : public PageJob {
public:
    RefusingPageJob(std::unique_ptr<PageJob> inner, bool newPageFails, bool endFails)
        : m_inner(std::move(inner)), m_newPageFails(newPageFails), m_endFails(endFails)
    {
    }
    QPagedPaintDevice *device() override { return m_inner->device(); }
    // A played refusal never reaches the inner job, which stays open and can still be ended or
    // cancelled.
    bool newPage() override { return !m_newPageFails && m_inner->newPage(); }
    bool end() override
    {
        if (!m_endFails)
            return m_inner->end();
        // Drops the temporary file, so a refused hand-over leaves no PDF under the job's name.
        m_inner->cancel();
        return false;
    }
    void cancel() override { m_inner->cancel(); }
private:
    std::unique_ptr<PageJob> m_inner;
    bool m_newPageFails, m_endFails;
};

}  // namespace

std::unique_ptr<RawJob> FakePrinterSystem::startRawJob(const QString &name, const QString &docName)
{
    if (!defaults(name))
        return nullptr;
    rawJobs.push_back({name, docName, {}, 0, false, false});
    return std::make_unique<MemoryRawJob>(*this, rawJobs.size() - 1);
}

std::unique_ptr<PageJob> FakePrinterSystem::startPageJob(const QString &name, const QString &docName,
                                                         const PageSetup &setup)
{
    if (!defaults(name) || pageJobFolder.isEmpty())
        return nullptr;
    const QString path = detail::newJobFile(pageJobFolder, docName, QStringLiteral("pdf"));
    // Recorded before the job is made, so the three lists stay in step, and a job whose file
    // cannot be opened still has its entry.
    pageJobFiles << path;
    pageJobPrinters << name;
    pageJobSetups.push_back(setup);
    std::unique_ptr<PageJob> job = detail::makePdfPageJob(path, docName, setup);
    // The flags are copied here; changing them later affects only jobs started afterwards.
    if (job && (pageJobNewPageFails || pageJobEndFails))
        return std::make_unique<RefusingPageJob>(std::move(job), pageJobNewPageFails, pageJobEndFails);
    return job;
}

}  // namespace printers
