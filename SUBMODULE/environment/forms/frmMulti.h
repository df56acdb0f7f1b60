#pragma once
// The own-codes editor "複数受注者コード": the own supplier codes in a list with the boxes of the row
// shown. The rules live in MultiCodesEditor; this file wires the controls to them. When the window
// closes (by 閉じる or its close box) the edited list goes back to the shared collection and table
// M_MyCode, when it was changed.
#include "MultiCodesEditor.h"
#include "platform/database/Dao.h"
#include "platform/ui/FieldValidator.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class frmMulti : public QDialog {
    Q_OBJECT
public:
    // readOnly: the three action buttons hidden and both boxes disabled; the list is never written.
    frmMulti(Jorv_Environment::MultiCodesPtr codes, dao::DatabasePtr db, bool readOnly, QWidget *parent = nullptr);
    ~frmMulti() override;

    const Jorv_Environment::MultiCodesEditor &editor() const { return m_editor; }

public slots:
    // Every way of closing ends here: the list goes back before the window goes.
    void done(int r) override;

public:

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit *txtCode = nullptr, *txtName = nullptr;
    QTreeWidget *lvwMulti = nullptr;
    QPushButton *cmdAction[3] = {nullptr, nullptr, nullptr};   // 新規, 削除, 保存
    QPushButton *cmdExit = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncView();
    void onExit();
    // After each action of the editor: the window shows its state.
    template <typename F>
    void act(F &&f)
    {
        f();
        syncView();
    }

    Jorv_Environment::MultiCodesEditor m_editor;
    Jorv_Environment::MultiCodesPtr m_codes;
    dao::DatabasePtr m_db;
    vbform::FieldValidator m_validator;
    bool m_syncing = false;
    bool m_closed = false;
    bool m_centred = false;
};
