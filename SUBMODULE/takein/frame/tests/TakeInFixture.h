#pragma once
// A take-in context over a fresh copy of the delivered database, as the program sets it up: the
// main program's environment and customers hold the database, the context creates its own objects
// over them. Temporary settings, a fake printer set (the environment needs one), scripted message
// boxes, a temporary shared folder and a temporary folder of the clerk's own work files, kept lines
// and error log ($XDG_STATE_HOME).
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/CustomerRows.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <QFile>
#include <memory>

class TakeInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        fake->platformDefault = QStringLiteral("Office");
        db = dao::Database::open(tdb.path());
        env = std::make_unique<nlEnvironment>();
        env->setDbNalo(db);
        customs = std::make_unique<nlCustoms>();
        customs->setDbNalo(db);
        ctx = std::make_unique<Jorv_GetData::TakeInContext>(folder.path());
        // The clerk's own folder of work files, this test's alone (children inherit it).
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    }
    void TearDown() override
    {
        ctx.reset();
        customs.reset();
        env.reset();
        qunsetenv("XDG_STATE_HOME");
    }
    // The clerk's own folder of work files and error log.
    QString workFolder() const { return state.path() + QStringLiteral("/Nalo5"); }

    // A customer row; the collection is reloaded so that SearchCode finds it.
    qint32 addCustomer(const QString &code, bool unused = false)
    {
        const qint32 id = nalotest::addCustomerRow(*db, code, code, {{QStringLiteral("UnUsed"), unused}});
        customs->setDbNalo(db);
        return id;
    }
    qint64 count(const QString &sql, const QVariantList &params = {}) const
    {
        auto rs = db->openRecordset(sql, dao::RecordsetType::Snapshot, params);
        return rs->field(0).toLongLong();
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    nalotest::TempRegistry reg;
    std::shared_ptr<printers::FakePrinterSystem> fake = std::make_shared<printers::FakePrinterSystem>();
    printers::ScopedPrinterSystem scope{fake};
    vbmsg::ScriptedDialogs dialogs;
    nalotest::TempDatabase tdb;
    nalotest::TempDir folder;
    nalotest::TempDir state;
    dao::DatabasePtr db;
    std::unique_ptr<nlEnvironment> env;
    std::unique_ptr<nlCustoms> customs;
    std::unique_ptr<Jorv_GetData::TakeInContext> ctx;
};
