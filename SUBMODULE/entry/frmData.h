#pragma once
// The entry form "納品ﾃﾞｰﾀの入力": the widgets of one delivery row over the form state (EntryForm).
// Every user action goes to the state; every change of the state is mirrored back onto the widgets.
// Its menus and tool bars run the entry run's commands (EntryRun.h).
#include "EntryForm.h"
#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class QToolBar;
class QToolButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace vbform { class FieldValidator; }

namespace Jorv_Input {

class frmData : public QDialog {
    Q_OBJECT
public:
    // Builds the widgets and runs the form's load handling.
    explicit frmData(QWidget *parent = nullptr);
    ~frmData() override;

    EntryForm &state() { return m_state; }
    QLineEdit *box(Fld f) const { return m_boxes[size_t(f)]; }
    QComboBox *combo(Lst l) const { return m_combos[size_t(l)]; }
    QCheckBox *taxType() const { return m_taxType; }
    QRadioButton *option(int n) const { return m_options[size_t(n - 1)]; }
    QGroupBox *quantityFrame() const { return m_frame; }
    QLabel *infoLabel() const { return m_info; }
    QTabWidget *tabs() const { return m_tabs; }
    vbform::FieldValidator *validator() const { return m_validator; }
    // The supplier's labels, whose colour shows the supplier's lock.
    const std::vector<QLabel *> &supplierLabels() const { return m_supplierLabels; }

    // The menu items by name ("mnuDataSave") and the tool-bar buttons by key ("変更保存").
    QAction *action(const QString &name) const;
    QAction *toolButton(const QString &key) const;
    QToolBar *toolbar1() const { return m_toolbar1; }
    QToolBar *toolbar2() const { return m_toolbar2; }
    QMenu *dataMenu() const { return m_mnuData; }
    QMenu *newDataMenu() const { return m_mnuNewData; }
    // The drop-down menu of "一覧選択".
    QMenu *listMenu() const { return m_listMenu; }

    // Mirrors the whole state onto the widgets.
    void refresh();
    // Ends the modal display without the closing question (the program's own close).
    void unloadForm();

    // The commands (Ctrl+S and the rest reach them through the menus).
    void cmdNew();
    void cmdSave();
    void cmdPrevious();
    void cmdNext();
    void cmdChosen(int index);
    void cmdDivide();
    void cmdQuantity();
    void cmdDetail();
    void cmdHardCopy();
    void cmdExitCancel();
    void cmdExit();
    void cmdNewSave();
    void cmdNewCancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A user's close asks about unsaved changes (unless the changes were discarded).
    void closeEvent(QCloseEvent *event) override;
    // Escape does not close the window: it has no cancel button.
    void reject() override {}

private:
    void build();
    void buildCommands();
    void refreshCommands();
    // Runs a command; its error is shown under the command's title, and the form stays.
    void run(const QString &title, const std::function<void()> &command);
    QLineEdit *makeBox(Fld f, QWidget *parent, int left, int top, int width);
    QLabel *makeLabel(const QString &text, QWidget *parent, int left, int top, int width);
    QComboBox *makeCombo(Lst l, const char *name, int left, int top, int width, int height);
    void setTabOrder();
    void focusControl(const QString &name);

    EntryForm m_state;
    std::array<QLineEdit *, FieldCount> m_boxes{};
    std::array<QComboBox *, ListCount> m_combos{};
    std::array<QRadioButton *, 3> m_options{};
    QCheckBox *m_taxType = nullptr;
    QCheckBox *m_new = nullptr;
    QGroupBox *m_frame = nullptr;
    QPushButton *m_cmdQuantity = nullptr;
    QPushButton *m_cmdFind = nullptr;
    QLabel *m_info = nullptr;
    QTabWidget *m_tabs = nullptr;
    std::vector<QLabel *> m_supplierLabels;
    vbform::FieldValidator *m_validator = nullptr;
    QWidget *m_client = nullptr;
    QMenu *m_mnuData = nullptr;
    QMenu *m_mnuNewData = nullptr;
    QToolBar *m_toolbar1 = nullptr;
    QToolBar *m_toolbar2 = nullptr;
    QMenu *m_listMenu = nullptr;
    QStringList m_listMenuTexts;
    bool m_syncing = false;
};

// An editing run on the caller's keys (the list itself, which the run extends); nothing opens for
// an empty list. Returns when the window has been closed.
void EditSelectedRecords(QStringList &Items);
// A new-row run. Returns when the window has been closed.
void EnterNewRecord();

}  // namespace Jorv_Input
