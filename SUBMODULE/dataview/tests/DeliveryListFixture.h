/*
 * Builds a delivery list view for each test and gives the test two ways to look at it: through the
 * view's model and selection, or by SQL on the tables behind it. SetUp joins database, environment
 * and view; tests then add rows through the same connection and compare what the view shows with
 * what the tables hold. The helpers share db and view, so they work only between SetUp and
 * TearDown.
 */
#pragma once
// A delivery list over a fresh copy of the delivered database, with temporary settings, a fake
// printer set (the environment needs one) and scripted message boxes.
#include "SUBMODULE/dataview/DeliveryModel.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/CustomerRows.h"
#include "testing/NaloTest.h"
#include <QItemSelectionModel>
#include <QTableView>
#include <gtest/gtest.h>
#include <set>

using namespace Jorv_DataView;

class DeliveryList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // scope was constructed with fake before SetUp runs, so the printer is added to an object
        // already handed over; it must be there before the environment is created.
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        fake->platformDefault = QStringLiteral("Office");
        db = dao::Database::open(tdb.path());
        env = std::make_shared<nlEnvironment>();
        env->setDbNalo(db);
        view = std::make_unique<viewDelivery>();
        view->resize(900, 600);
        view->setEnvironment(env);
    }

    void TearDown() override
    {
        // The view goes before the fixture lets go of the environment it was given.
        view.reset();
        env.reset();
    }

    qint64 addCustomer(const QString &code, bool unused = false)
    {
        return nalotest::addCustomerRow(*db, code, code, {{QStringLiteral("UnUsed"), unused}});
    }

    // A delivery row of a customer with the given columns (names are the test's own).
    qint32 addRow(qint64 customer, const std::vector<std::pair<QString, QVariant>> &columns = {})
    {
        // The three lists grow in step, one entry per column. With F00007 as the only extra column
        // the statement reads (IDCustomer,F00007) VALUES (?,?). Names become SQL text while values
        // are bound, so columns must not name IDCustomer again.
        QStringList names = {QStringLiteral("IDCustomer")};
        QStringList marks = {QStringLiteral("?")};
        QVariantList values = {customer};
        for (const auto &[name, value] : columns) {
            names << name;
            marks << QStringLiteral("?");
            values << value;
        }
        db->execute(QStringLiteral("INSERT INTO T_Delivery (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')),
                    values);
        return qint32(db->lastInsertId());
    }

    void setFields(const std::vector<FieldRow> &rows) { writeFields(*db, rows); }

    std::vector<qint32> shownIds() const
    {
        std::vector<qint32> ids;
        const DeliveryModel *m = view->ListItems();
        for (int r = 0; r < m->rowCount(); ++r)
            ids.push_back(m->idAt(r));
        return ids;
    }
    // Drops order and duplicates; use shownIds where either matters.
    std::set<qint32> shownSet() const
    {
        const auto v = shownIds();
        return {v.begin(), v.end()};
    }

    // The condition is pasted into the statement as it stands and bypasses the view, which gives
    // an expected set to hold against shownSet.
    std::set<qint32> idsWhere(const QString &condition) const
    {
        std::set<qint32> ids;
        auto rs = db->openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE ") + condition,
                                    dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            ids.insert(qint32(rs->field(0).toLongLong()));
        return ids;
    }

    // Every row's state, to prove that nothing was written.
    QString tableState() const
    {
        QString s;
        // The fixed order makes strings taken before and after an action comparable. Only these
        // columns, and the number of rows in S_Fields, are covered.
        auto rs = db->openRecordset(QStringLiteral(
            "SELECT IDData, Selected, InDustBox, F00007 FROM T_Delivery ORDER BY IDData"), dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            s += QStringLiteral("%1/%2/%3/%4;").arg(rs->field(0).toString(), rs->field(1).toString(),
                                                   rs->field(2).toString(), rs->field(3).toString());
        auto f = db->openRecordset(QStringLiteral("SELECT count(*) FROM S_Fields"), dao::RecordsetType::Snapshot);
        return s + QStringLiteral("fields=") + f->field(0).toString();
    }

    void selectIds(const std::set<qint32> &ids)
    {
        QItemSelection sel;
        const DeliveryModel *m = view->ListItems();
        // Ranges span all columns because selectedRows, used below, returns only fully selected
        // rows. Ids not in the list are skipped, and an empty set clears the selection.
        for (int r = 0; r < m->rowCount(); ++r)
            if (ids.count(m->idAt(r)))
                sel.select(m->index(r, 0), m->index(r, m->columnCount() - 1));
        view->listView()->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    }
    std::set<qint32> selectedIdsInView() const
    {
        std::set<qint32> ids;
        const DeliveryModel *m = view->ListItems();
        for (const QModelIndex &i : view->listView()->selectionModel()->selectedRows())
            ids.insert(m->idAt(i.row()));
        return ids;
    }

    QStringList headers() const
    {
        QStringList h;
        const DeliveryModel *m = view->ListItems();
        for (int c = 0; c < m->columnCount(); ++c)
            h << m->headerData(c, Qt::Horizontal).toString();
        return h;
    }

    // Members are built in this order and destroyed in reverse: fake must precede scope, and tdb
    // outlives db.
    nalotest::TempRegistry reg;
    std::shared_ptr<printers::FakePrinterSystem> fake = std::make_shared<printers::FakePrinterSystem>();
    printers::ScopedPrinterSystem scope{fake};
    nalotest::TempDatabase tdb;
    vbmsg::ScriptedDialogs dialogs;
    dao::DatabasePtr db;
    std::shared_ptr<nlEnvironment> env;
    std::unique_ptr<viewDelivery> view;
};
