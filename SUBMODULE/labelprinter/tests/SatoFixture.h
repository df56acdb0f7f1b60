#pragma once
// What the label-printer tests share: a settings file in a temporary folder, a fake printer set
// whose jobs can refuse to open or to take a write, scripted message boxes, and a settings dialog
// that fails the test when it is shown unasked.
#include "SUBMODULE/labelprinter/SatoSettings.h"
#include "SUBMODULE/labelprinter/frmSetting.h"
#include "SUBMODULE/labelprinter/frmComm.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include "common/SjisText.h"
#include <QFile>
#include <gtest/gtest.h>

namespace satotest {

// Fake printers whose raw jobs can be refused, or refuse the write with the given number (from 1).
class Printers : public printers::FakePrinterSystem {
public:
    bool refuseOpen = false;
    int refuseWrite = 0;

    std::unique_ptr<printers::RawJob> startRawJob(const QString &name, const QString &docName) override
    {
        if (refuseOpen)
            return nullptr;
        auto inner = FakePrinterSystem::startRawJob(name, docName);
        if (!inner)
            return nullptr;
        return std::make_unique<Job>(std::move(inner), *this);
    }

private:
    class Job : public printers::RawJob {
    public:
        Job(std::unique_ptr<printers::RawJob> inner, Printers &sys) : m_inner(std::move(inner)), m_sys(sys) {}
        bool startPage() override { return m_inner->startPage(); }
        bool write(const QByteArray &bytes) override
        {
            if (++m_writes == m_sys.refuseWrite)
                return false;
            return m_inner->write(bytes);
        }
        bool endPage() override { return m_inner->endPage(); }
        bool end() override { return m_inner->end(); }
        void cancel() override { m_inner->cancel(); }
    private:
        std::unique_ptr<printers::RawJob> m_inner;
        Printers &m_sys;
        int m_writes = 0;
    };
};

// "<STX><ESC>A<ETX>" as the CP932 bytes the printer receives.
inline QByteArray stream(const QString &notation)
{
    QString text = notation;
    text.replace(QStringLiteral("<ESC>"), QString(QChar(27)));
    text.replace(QStringLiteral("<STX>"), QString(QChar(2)));
    text.replace(QStringLiteral("<ETX>"), QString(QChar(3)));
    return sjis::encode(text);
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        printerSet = std::make_shared<Printers>();
        for (const char *name : {"Office", "SATO-TEST", "PDF"})
            printerSet->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QString::fromUtf8(name)));
        scoped = std::make_unique<printers::ScopedPrinterSystem>(printerSet);
        iniPath = dir.file(QStringLiteral("SatoBPR.ini"));
        Jorv_Sato::frmSetting::presenter() = [](Jorv_Sato::frmSetting &) { ADD_FAILURE() << "settings dialog shown"; };
    }
    void TearDown() override
    {
        Jorv_Sato::frmSetting::presenter() = [](Jorv_Sato::frmSetting &w) { w.exec(); };
        Jorv_Sato::discardProgressWindow();
    }

    void writeIni(const QString &text)
    {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(sjis::encode(text));
    }
    QByteArray iniBytes() const
    {
        QFile f(iniPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The settings a test needs, the others at their defaults.
    void writeSettings(const QString &printer, const QString &label, const QString &barType = QStringLiteral("B"))
    {
        writeIni(QStringLiteral("[Sato]\r\nPrDriver=%1\r\n[Label]\r\n%2[BarSet]\r\nBarType=%3\r\n").arg(printer, label, barType));
    }

    nalotest::TempDir dir;
    QString iniPath;
    std::shared_ptr<Printers> printerSet;
    std::unique_ptr<printers::ScopedPrinterSystem> scoped;
    vbmsg::ScriptedDialogs dialogs;
};

}  // namespace satotest
