#pragma once
// A started program for tests: temporary registry trees with a company code, a copy of the delivered
// database holding three customers and a few delivery rows, a fake printer set, scripted message
// boxes; start() runs the start-up and gives the main window.
#include "main/frmMain.h"
#include "main/mdlMain.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class MainFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Customers 1 "東亜電機株式会社" (A001, sub codes 01 and 02), 2 "北辰ｴﾚｸﾄﾛﾆｸｽ" (B002), both in use, and 3
    // "旧取引先工業" (C003) not in use. Rows: customer 1 A00101 and A00102, customer 2 B002 and one
    // B002 in the dust box, customer 3 C003.
    void seed();
    // Runs the start-up; nullptr when it ended.
    frmMain *start(const QStringList &arguments = {});
    std::optional<int> lastExit() const { return m_exit; }
    // Closes the main window (the shut-down runs) and lets it go, as the end of the process would.
    void closeMain();

    // A second connection to the database file, for checking what the program wrote.
    dao::DatabasePtr check();
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Lists rows by choosing a node, as a click does.
    void choose(const QString &key);
    QString countPanel() const;

    nalotest::TempRegistry reg;
    nalotest::TempDatabase db;
    std::shared_ptr<printers::FakePrinterSystem> fake = std::make_shared<printers::FakePrinterSystem>();
    std::unique_ptr<printers::ScopedPrinterSystem> printerScope;
    std::unique_ptr<vbmsg::ScriptedDialogs> dialogs;
    frmMain *window = nullptr;

private:
    std::optional<int> m_exit;
};
