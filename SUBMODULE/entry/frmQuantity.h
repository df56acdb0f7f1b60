#pragma once
// The package quantities window "個別 入数情報": one column of 100 package cells and their sum over
// the rules of PackageGrid, the delivered quantity, the per-package quantity and the total. It is
// left only through "戻る", which asks about changes and stores the list when the total matches.
#include "PackageGrid.h"
#include <QDialog>

class QAction;
class QLineEdit;
class QTableView;

namespace Jorv_Input {

class PackageGridModel;

class frmQuantity : public QDialog {
    Q_OBJECT
public:
    // Shows the list; saving writes it back and sets `changedFlag`.
    frmQuantity(PackageGrid::Packages &packages, bool &changedFlag, QWidget *owner = nullptr);
    ~frmQuantity() override;

    QLineEdit *txtDelivery() const { return m_delivery; }
    QLineEdit *txtEquality() const { return m_equality; }
    QLineEdit *txtTotal() const { return m_total; }
    QTableView *grid() const { return m_view; }
    QAction *toolButton(const QString &key) const;
    const PackageGrid &rules() const { return m_grid; }

    void CloseQuantityForm();
    void DivideEquallyIntoPackages();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTotal();
    void moveTo(int row);

    PackageGrid::Packages &m_packages;
    bool &m_changedFlag;
    PackageGrid m_grid;
    PackageGridModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_delivery = nullptr;
    QLineEdit *m_equality = nullptr;
    QLineEdit *m_total = nullptr;
    bool m_moving = false;
};

}  // namespace Jorv_Input
