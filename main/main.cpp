// The program Nalo5.
#include "mdlMain.h"
#include "frmMain.h"
#include "StartupRules.h"
#include <QApplication>
#include <QFont>
#include <csignal>
#include "platform/ui/FontNames.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/LockWait.h"
#include "common/FileName.h"
#include "modLibraries.h"
#include "InputAdapter.h"
#include "PrintingAdapter.h"
#include "SatoAdapter.h"
#include "SUBMODULE/labelprinter/LabelPrinterJob.h"
#include "SUBMODULE/printlog/nlPrintLog.h"
#include "SUBMODULE/export/nlCooperation.h"
#include "SUBMODULE/environment/forms/EnvironmentDialogs.h"
#include "SUBMODULE/customer/forms/CustomerWindows.h"
#include "SUBMODULE/takein/frame/nlGetData.h"

namespace {

// The print history behind the main window's command.
class PrintLogAdapter : public mainlib::PrintLogObject {
public:
    QString GetDllVersion() const override { return m_log.GetDllVersion(); }
    QString GetFileName() const override { return m_log.GetFileName(); }
    QString GetFileDescription() const override { return m_log.GetFileDescription(); }
    void setDbNalo(const dao::DatabasePtr &db) override { m_log.setDbNalo(db); }
    void ShowLog() override { m_log.ShowLog(); }
private:
    nlPrintLog m_log;
};

// The take-in behind the main window's command and the start with a data file.
class TakeInAdapter : public mainlib::TakeInObject {
public:
    QString GetDllVersion() const override { return m_getData.GetDllVersion(); }
    QString GetFileName() const override { return m_getData.GetFileName(); }
    QString GetFileDescription() const override { return m_getData.GetFileDescription(); }
    void ShowStart() override { m_getData.ShowStart(); }
    bool AutoStart(const QString &filePath, bool resultView) override
    {
        m_getData.AutoStart(filePath, resultView);
        return true;
    }
private:
    Jorv_GetData::nlGetData m_getData;
};

// The export behind the main window's data-management command.
class CooperationAdapter : public mainlib::CooperationObject {
public:
    QString GetDllVersion() const override { return m_export.GetDllVersion(); }
    QString GetFileName() const override { return m_export.GetFileName(); }
    QString GetFileDescription() const override { return m_export.GetFileDescription(); }
    void setPathNaloDB(const QString &path) override { m_export.setPathNaloDB(path); }
    void setSelectedItems(const QStringList &keys) override { m_export.setSelectedItems(keys); }
    void ViewBackup() override { m_export.ViewBackup(); }
private:
    nlCooperation m_export;
};

}  // namespace

int main(int argc, char **argv)
{
    // A file-size limit makes a write fail (EFBIG), reported like a full disk, instead of ending the
    // program in the middle of a take-in or a save.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // The program's title, which message boxes without a title of their own show. Not set as the
    // display name: Qt would append that to every window's caption ("移動 — Nalo").
    QApplication::setApplicationName(startup::FileDescription);
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(startup::VersionMajor)
                                            .arg(startup::VersionMinor)
                                            .arg(startup::VersionRevision));
    QApplication::setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    vbform::installQtTranslation();
    // Every wait for another program's lock keeps the windows answering and gives up on Esc.
    lockwait::install();
    // The program ends when its main window has run the shut-down, not when some window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    Jorv_Environment::registerEnvironmentDialogs();
    Jorv_Customer::RegisterCustomerWindows();

    mainlib::libraries().createPrintLog = [] { return std::make_unique<PrintLogAdapter>(); };
    mainlib::libraries().createInput = [] { return std::make_unique<InputAdapter>(); };
    mainlib::libraries().createTakeIn = [] { return std::make_unique<TakeInAdapter>(); };
    mainlib::libraries().createCooperation = [] { return std::make_unique<CooperationAdapter>(); };
    mainlib::libraries().createPrinting = [] { return std::make_unique<PrintingAdapter>(); };
    mainlib::libraries().createSato = [] { return std::make_unique<mainlib::SatoAdapter>(); };
    // Label runs of the printing library print on the label printer through the add-in.
    Jorv_Sato::installLabelPrinter();

    // The arguments as the bytes given (Qt has taken its own out of argv): a file name in Shift-JIS,
    // as copied from a Windows share, must still name its file.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << filenames::decodeName(QByteArray(argv[i]));
    const std::optional<int> ended = mdlMain::Main(arguments);
    if (ended)
        return *ended;
    // The window is destroyed while the event loop still runs: it holds the last environment, whose
    // release saves the environment's settings and shows the box of a settings file that would not
    // take them. After quit() no box could be shown (its own loop would end at once).
    QObject::connect(
        mdlMain::state().mainWindow.data(), &frmMain::unloaded, &app,
        [] {
            delete mdlMain::state().mainWindow.data();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    return app.exec();
}
