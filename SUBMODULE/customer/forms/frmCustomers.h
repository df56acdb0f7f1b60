#pragma once
// The customer list window: every customer of the shared collection with a check box that tells
// whether it is in use; new, copy, edit, delete, mark in use and unused, refresh. Every change is
// saved at once by the command that makes it. A command whose save or delete fails reports the error
// and leaves the customer as it is in the database.
#include "CustomerListRules.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include <QDialog>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace Jorv_Customer {

class frmCustomers : public QDialog {
    Q_OBJECT
public:
    explicit frmCustomers(QWidget *parent = nullptr);
    ~frmCustomers() override;

    void FillCustomerList();

    // The commands, as the toolbar, the pop-up menu and the keys run them.
    void markInUse(bool inUse);
    void newCustomer();
    void copyCustomer();
    void DeleteSelectedCustomers();
    void editCustomer();

    QToolBar *Toolbar1 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QMenu *mnuCustomer = nullptr;
    QAction *mnuCustomerUse = nullptr, *mnuCustomerUnUse = nullptr, *mnuCustomerNew = nullptr,
            *mnuCustomerCopy = nullptr, *mnuCustomerDel = nullptr, *mnuCustomerRefresh = nullptr;
    const CustomerListRules::SortState &sortState() const { return m_sort; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toolbarButton(const QString &key);
    void checkChanged(QTreeWidgetItem *item, int column);
    void headerClicked(int column);
    void applySort();
    QTreeWidgetItem *currentSelectedRow() const;
    // Runs a command's step that reaches the customer store; a failure is shown and false returned.
    bool guarded(const std::function<void()> &step);

    std::unique_ptr<nlCustoms> mCustoms;
    int mButton = 0;
    CustomerListRules::SortState m_sort;
    bool m_filling = false;
};

// What nlCustoms::ShowEdit runs: the window, modal, until the user closes it.
void ShowCustomerList(nlCustoms &customs);

}  // namespace Jorv_Customer
