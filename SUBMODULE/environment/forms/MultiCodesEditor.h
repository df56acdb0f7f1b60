#pragma once
// The own-codes editor without its window: the list of rows (code, name), the two boxes, the row
// shown, the pending changes (the Store button's state) and what New, Delete, Store, a row click
// and Close do, with their questions and checks. The window shows this state and hands it the
// user's actions.
#include "CompanyChecks.h"
#include "SUBMODULE/environment/MultiCodes.h"
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace Jorv_Environment {

class MultiCodesEditor {
public:
    using Row = CodesRow;
    enum class Field { Code, Name };

    explicit MultiCodesEditor(bool readOnly = false) : m_readOnly(readOnly) {}

    // Where the window wants the focus, and the parent of the message boxes.
    std::function<void(Field)> focusField;
    QWidget *messageParent = nullptr;
    // The window's caption, the title of the check messages.
    QString caption = QStringLiteral("複数受注者コード");

    // Rows from the collection; shows row 1, or starts a new entry when there is none.
    void open(const MultiCodes &codes);
    // The same after reading M_MyCode afresh into the shared collection, so the editor starts from
    // what the table holds now (codes another program added since the start among them). When the
    // table cannot be read, the failure is shown and the editor opens on the collection as it is
    // (without a database, silently).
    void open(MultiCodes &shared, const dao::DatabasePtr &db);

    // Text typed into a box: pending changes once it differs from what the box showed.
    void setCodeText(const QString &text);
    void setNameText(const QString &text);
    // The box checks, as when the focus leaves a box; the box takes the checked text.
    bool checkCode();
    bool checkName();

    // A click on row p (1-based).
    void clickRow(int p);
    // A click on the list beside its rows.
    void clickBesideRows();
    void cmdNew();
    void cmdDelete();
    void cmdStore();
    // The Close button: true when the window may close (pending changes stored or dropped).
    bool requestClose();
    // The window closes: only when the list differs from the one opened and never in read-only mode,
    // M_MyCode takes the rows removed, changed and added here (SaveMultiCodesChanges: every other row
    // of the table stays) and the shared collection is read again from it. A failed write is shown
    // and rolled back; the collection then keeps the edited list. True when the list was handed on.
    bool writeBack(MultiCodes &shared, const dao::DatabasePtr &db);

    const std::vector<Row> &rows() const { return m_rows; }
    int currentRow() const { return m_current; }    // 0: new entry
    int selectedRow() const { return m_selected; }  // 0: none
    const QString &codeText() const { return m_code; }
    const QString &nameText() const { return m_name; }
    bool deleteEnabled() const { return m_deleteEnabled; }
    bool storeEnabled() const { return m_storeEnabled; }
    bool readOnly() const { return m_readOnly; }
    bool listChanged() const { return m_rows != m_opened; }

private:
    bool store();
    void showRow(int p);
    int askSave(const QString &title);
    void putCode(const QString &text);
    void putName(const QString &text);
    void focus(Field f);

    bool m_readOnly;
    std::vector<Row> m_rows, m_opened;
    int m_current = 0;
    int m_selected = 0;
    QString m_code, m_name;
    bool m_deleteEnabled = false;
    bool m_storeEnabled = false;
};

}  // namespace Jorv_Environment
