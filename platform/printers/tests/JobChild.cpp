// A page job on the "PDF" printer in a process of its own, for the tests that a job's process can
// die or run out of room during: pages of lines and text, drawn into folder as document "slip".
//   printers_job_child <folder> <pages> [<file size limit in bytes>]
// With a limit, every file of the process stops growing there (a full disk). pages 0 draws until
// the process is killed, writing "drawing" to its output once the first pages are in the file.
// Exit code 0 when the job ended well, 1 when its end failed, 2 when it could not start.
//   printers_job_child cups <queue> raw|page <request>
// hands a job (a label's bytes, or three pages) to a queue of the CUPS scheduler of CUPS_SERVER and
// is killed (SIGKILL) just before its hand-over's request of that number, or, one past the last,
// just after the job's end answered; 0 kills nowhere and writes "requests N" once the end answered.
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/FileJobs.h"
#include <QGuiApplication>
#include <QPainter>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int handOverKilled(const QString &queue, bool raw, int killAt)
{
    printers::ScopedPrinterSystem system{std::make_shared<printers::CupsPrinterSystem>()};
    int requests = 0;
    printers::detail::setHandOverObserver([&] {
        if (++requests == killAt)
            ::kill(::getpid(), SIGKILL);
    });
    bool ended = false;
    if (raw) {
        auto job = printers::startRawJob(queue, QStringLiteral("labels"));
        if (!job || !job->write("\x02\x1b" "A\x1bZ\x03"))
            return 2;
        ended = job->end();
    } else {
        auto job = printers::startPageJob(queue, QStringLiteral("slips"), printers::PageSetup());
        if (!job)
            return 2;
        QPainter painter(job->device());
        for (int page = 1; page <= 3; ++page) {
            if (page > 1)
                job->newPage();
            painter.drawText(QPointF(600, 600), QStringLiteral("納品書 %1").arg(page));
        }
        painter.end();
        ended = job->end();
    }
    if (killAt == requests + 1)
        ::kill(::getpid(), SIGKILL);
    std::printf("requests %d\n", requests);
    std::fflush(stdout);
    return ended ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    if (qstrcmp(argv[1], "cups") == 0)
        return argc < 5 ? 2 : handOverKilled(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "raw") == 0, std::atoi(argv[4]));
    if (argc > 3) {
        std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead of ending the process
        const rlim_t limit = std::strtoull(argv[3], nullptr, 10);
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0)
            return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int pages = std::atoi(argv[2]);
    auto job = printers::detail::makePdfPageJob(printers::detail::newJobFile(folder, QStringLiteral("slip"), QStringLiteral("pdf")),
                                                QStringLiteral("slip"), printers::PageSetup());
    if (!job)
        return 2;
    QPainter painter;
    if (!painter.begin(job->device()))
        return 2;
    for (int page = 1; pages == 0 || page <= pages; ++page) {
        if (page > 1)
            job->newPage();
        for (int i = 0; i < 40; ++i) {
            painter.drawLine(0, i * 150, 4000, 6000 - i * 150);
            painter.drawText(100, 100 + i * 150, QStringLiteral("納品書 %1-%2").arg(page).arg(i));
        }
        if (pages == 0 && page == 40) {
            std::printf("drawing\n");
            std::fflush(stdout);
        }
    }
    painter.end();
    return job->end() ? 0 : 1;
}
