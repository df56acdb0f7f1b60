#pragma once
// What the customer window tests share: a copy of the delivered database with a customer collection
// over it, a fake printer, temporary settings, scripted message boxes, and a way to act in a modal
// window while its caller waits.
#include "SUBMODULE/customer/forms/CustomerWindows.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <QApplication>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QVariantMap>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>

// Texts in failure messages as UTF-8.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace custtest {

using namespace Jorv_Customer;

inline std::shared_ptr<printers::FakePrinterSystem> onePrinter()
{
    auto sys = std::make_shared<printers::FakePrinterSystem>();
    sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    sys->platformDefault = QStringLiteral("Office");
    return sys;
}

// Runs act on the modal window of type W as soon as its caller's modal loop runs; a window the act
// left open is closed, so that no test waits for ever.
template <class W>
void whenModal(std::function<void(W &)> act)
{
    QTimer::singleShot(0, [act] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no modal window of the expected kind";
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        act(*w);
        if (w->isVisible())
            w->reject();
    });
}

// Every value of a customer, by name, to compare before and after.
QMap<QString, QString> describe(const nlCustom &c);
// The differences: name -> "before => after".
QMap<QString, QString> changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after);

class CustomerWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    qint32 addRow(const QString &code, const QString &name, const QVariantMap &more = {});
    void addItem(const QString &table, qint32 id, int index, const QString &field, const QString &attr, qint32 start,
                 qint32 length);
    void addSub(qint32 id, qint32 seq, const QString &code, const QString &name);
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    void load() { customs->setDbNalo(db); }
    nlCustomPtr customer(qint32 id) { return customs->Item(QString::number(id)); }
    nlEnvironment &environment() { return *nlCustoms::Environment(); }

    nalotest::TempRegistry registry;
    printers::ScopedPrinterSystem printerSet{onePrinter()};
    vbmsg::ScriptedDialogs dialogs;
    nalotest::TempDatabase file;
    dao::DatabasePtr db;
    std::unique_ptr<nlCustoms> customs;
};

}  // namespace custtest
