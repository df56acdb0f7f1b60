/*
 * Gives each test its own entry environment and leaves the moment of opening the form to the test.
 * SetUp prepares the printer, the database and a single-company environment, and registers the
 * last two with the entry code through global setters. A test then writes customers and rows, or
 * changes environment settings, and calls openForm, which builds the customer collection and the
 * form from what is there by then. From that point the test drives `form` and reads the answers
 * from its fields, from `db` and from `dialogs`. TearDown takes the form down before the
 * registered objects.
 */
#pragma once
// The entry form's state over a fresh copy of the delivered database: temporary settings, a fake
// printer set (the environment needs one), customers and delivery rows written by the test, and
// scripted message boxes.
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/entry/DeliveryLoad.h"
#include "SUBMODULE/entry/EntryForm.h"
#include "SUBMODULE/entry/EntryLibrary.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/CustomerRows.h"
#include "testing/NaloTest.h"
#include <QDateTime>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace Jorv_Input;

class EntryFixture : public ::testing::Test {
protected:
    using Columns = std::vector<std::pair<QString, QVariant>>;

    void SetUp() override
    {
        // The printer has to be in place before the environment is constructed below.
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        fake->platformDefault = QStringLiteral("Office");
        db = dao::Database::open(tdb.path());
        env = std::make_shared<nlEnvironment>();
        env->setDbNalo(db);
        env->setMyCompanyName(QStringLiteral("Own Works"));
        env->setMyCompanyCode(QStringLiteral("OWN001"));
        // Several own codes are off by default; a test that wants them switches them on before
        // openForm.
        env->setMultiCode(false);
        env->setLabelPrint(true);
        env->setQorOption(false);
        setEntryEnvironment(env);
        setEntryDatabase(db);
    }

    void TearDown() override
    {
        // The form goes first, while the objects it may still use are registered. The
        // registrations are then cleared so that nothing of this test is left for the next one.
        form.reset();
        setEntryEnvironment(nullptr);
        setEntryCustoms(nullptr);
        setEntryDatabase(nullptr);
        customs.reset();
        env.reset();
    }

    // Inserts one row with the given columns and returns its id.
    qint32 insert(const QString &table, const Columns &columns)
    {
        QStringList names;
        QVariantList values;
        // Names and values are collected in one pass, so the n-th placeholder matches the n-th
        // column: two columns A and B give "(A,B) VALUES (?,?)". Table and column names go into
        // the SQL text as they are; only the values are bound.
        for (const auto &[n, v] : columns) {
            names << n;
            values << v;
        }
        db->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
                    values);
        // Read directly after the insert, because another insert on this connection would replace
        // the id.
        return qint32(db->lastInsertId());
    }

    qint32 addCustomer(const QString &code, const QString &name, const QVariantMap &more = {})
    {
        return nalotest::addCustomerRow(*db, code, name, more);
    }
    void addSubCode(qint32 customer, int sequence, const QString &sub, const QString &name)
    {
        nalotest::addCustomerSub(*db, customer, sequence, sub, name);
    }

    qint32 addRow(qint32 customer, Columns columns = {})
    {
        // IDCustomer is put in front here, so callers must not list it themselves.
        columns.insert(columns.begin(), {QStringLiteral("IDCustomer"), customer});
        return insert(QStringLiteral("T_Delivery"), columns);
    }
    // Rows an entry run can save unchanged (item code, quantities and dates set), with the keys
    // "KEY-1" ... ; returns their run keys ("<IDData>Key").
    QStringList addRunRows(qint32 customer, int count)
    {
        QStringList keys;
        // The split tests count on this quantity of 10 in every row.
        const QVariant ten = QVariant::fromValue(Decimal(10));
        for (int i = 1; i <= count; ++i) {
            const qint32 id = addRow(customer, {{QStringLiteral("F00004"), QStringLiteral("A100")},
                                                {QStringLiteral("F00007"), QStringLiteral("ORD")},
                                                {QStringLiteral("F00159"), QStringLiteral("KEY-%1").arg(i)},
                                                {QStringLiteral("F00024"), QStringLiteral("ITEM")},
                                                {QStringLiteral("F00015"), ten}, {QStringLiteral("F00036"), ten},
                                                {QStringLiteral("F00031"), QDateTime(QDate(2005, 1, 2), QTime(0, 0))},
                                                {QStringLiteral("F00039"), QDateTime(QDate(2005, 1, 3), QTime(0, 0))}});
            keys << QString::number(id) + QStringLiteral("Key");
        }
        return keys;
    }
    // Writes only the package rows, numbered from 1. The package type in T_Delivery stays as it
    // was, so the test sets that itself.
    void addPackages(qint32 id, const QList<int> &quantities)
    {
        int seq = 0;
        for (int q : quantities)
            db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"),
                        {id, ++seq, q});
    }

    // Loads the customers and opens the form as an entry run does: load, then the orderer list.
    void openForm()
    {
        // The collection is created and registered before the form is built and loaded, and
        // customers are expected to be in the database by now.
        customs = std::make_shared<nlCustoms>();
        customs->setDbNalo(db);
        setEntryCustoms(customs);
        form = std::make_unique<EntryForm>();
        form->load();
        FillCustomerCombo(*form);
    }

    QString chosenText(Lst l) const
    {
        const ListState &s = form->list(l);
        // An index of -1 means that nothing is chosen and gives an empty string.
        return s.index >= 0 ? s.entries[size_t(s.index)].text : QString();
    }

    nalotest::TempRegistry reg;
    // Members are built in this order and destroyed in reverse. `scope` is initialised from
    // `fake`, so it must follow it, and `db`, which TearDown does not reset, is released before
    // `tdb` because it is declared later.
    std::shared_ptr<printers::FakePrinterSystem> fake = std::make_shared<printers::FakePrinterSystem>();
    printers::ScopedPrinterSystem scope{fake};
    nalotest::TempDatabase tdb;
    vbmsg::ScriptedDialogs dialogs;
    dao::DatabasePtr db;
    std::shared_ptr<nlEnvironment> env;
    std::shared_ptr<nlCustoms> customs;
    std::unique_ptr<EntryForm> form;
};
