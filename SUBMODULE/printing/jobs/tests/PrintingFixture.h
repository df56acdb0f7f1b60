#pragma once
// A print-job object over a copy of the delivered database, as the main program sets it up: its
// environment holds the database, the customer collection is loaded from rows the test writes, and
// the printing library's own objects see both. Message boxes are scripted.
#include "SUBMODULE/printing/jobs/PrintingState.h"
#include "SUBMODULE/printing/jobs/nlPrinting.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/CustomerRows.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QStringList>

class PrintingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dao::Database::open(file.path());
        env = std::make_unique<nlEnvironment>();
        env->setDbNalo(db);
        env->setTaxRate(5.0f);
        customs = std::make_unique<nlCustoms>();
        printing = std::make_unique<nlPrinting>();
    }
    void TearDown() override
    {
        printing.reset();
        customs.reset();
        env.reset();
    }

    // Page runs as the program makes them: the delivered form files, bar codes of both kinds set
    // up, A4 paper, ruled lines.
    void useDeliveredForms()
    {
        printing->CurrentFolder = QFileInfo(nalotest::sourcePath("platform/codraw/DUMMY.FED")).absolutePath();
        const qint16 values[7] = {3, -1, 0, 0, 0, 0, 28};
        for (qint16 i = 0; i < 7; ++i) {
            env->Printing()->Delivery()->setBarCodes(i, values[i]);
            env->Printing()->Label()->setBarCodes(i, values[i]);
        }
        env->Printing()->setPaperSize(9);
        Jorv_Printing::PrintingState::shared().options.Line = true;
    }

    static std::shared_ptr<printers::FakePrinterSystem> onePrinter()
    {
        auto sys = std::make_shared<printers::FakePrinterSystem>();
        sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        sys->platformDefault = QStringLiteral("Office");
        return sys;
    }

    qint32 insert(const QString &table, const QVariantMap &cols)
    {
        QStringList names, marks;
        QVariantList values;
        for (auto it = cols.cbegin(); it != cols.cend(); ++it) {
            names << u'[' + it.key() + u']';
            marks << QStringLiteral("?");
            values << it.value();
        }
        db->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')), values);
        return qint32(db->lastInsertId());
    }
    // A customer row; the collection is (re)loaded, so its object is there at once.
    qint32 addCustomer(const QString &code, const QVariantMap &more = {})
    {
        const qint32 id = nalotest::addCustomerRow(*db, code, QStringLiteral("Customer ") + code, more);
        customs->setDbNalo(db);
        return id;
    }
    nlCustomPtr customer(qint32 id) const { return customs->Item(QString::number(id)); }
    qint32 addDelivery(qint32 customerId, const QVariantMap &more = {})
    {
        QVariantMap cols = more;
        cols.insert(QStringLiteral("IDCustomer"), customerId);
        return insert(QStringLiteral("T_Delivery"), cols);
    }
    void addPackage(qint32 idData, qint32 sequence, const QVariant &quantity)
    {
        insert(QStringLiteral("T_DeliveryQTY"), {{"IDData", idData}, {"Sequence", sequence}, {"Quantity", quantity}});
    }
    dao::RecordsetPtr row(qint32 idData)
    {
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"), dao::RecordsetType::Snapshot, {idData});
        EXPECT_FALSE(rs->eof());
        return rs;
    }

    nalotest::TempRegistry registry;
    printers::ScopedPrinterSystem printerSet{onePrinter()};
    vbmsg::ScriptedDialogs dialogs;
    nalotest::TempDatabase file;
    dao::DatabasePtr db;
    std::unique_ptr<nlEnvironment> env;
    std::unique_ptr<nlCustoms> customs;
    std::unique_ptr<nlPrinting> printing;
};
