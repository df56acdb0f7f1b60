#pragma once
// The take-in window: the list of data files (saved in M_TakeInFile), and the run over the selected
// ones with its stop, the error notice and the result. Apart from the main program's window of the
// same name.
#include "TakeInContext.h"
#include <QDialog>
#include <QFileInfo>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace Jorv_GetData {

class ProgressPicture;

class frmMain : public QDialog, public TakeInView {
    Q_OBJECT
public:
    explicit frmMain(TakeInContext &ctx, QWidget *parent = nullptr);
    ~frmMain() override;

    // Adds the saved rows (a data file first, empty and missing files after).
    void loadSavedFiles();
    // One row: a data file (inserted first, selected), an empty file (appended, dimmed) or, without
    // a file, a missing one (appended, dimmed).
    void AddFileRow(const std::optional<QFileInfo> &file, const QString &showName, const QString &fullPath);
    bool IsFileListed(const QString &path) const;

    // Commands.
    void addFile();
    void deleteRows();
    void selectAll();
    bool renameRow(int row, const QString &name);
    void MoveSelectedRow(const QString &key);
    void showContents();
    void showLog();
    void showCalculator();
    bool saveList();
    void showOptions();
    void run();
    void stop();

    QTreeWidget *list() const { return m_list; }
    QCheckBox *overWriteBox() const { return m_overWrite; }
    bool listChanged() const { return m_listChanged; }
    bool running() const { return m_running; }

    // Every way of closing (Esc, the close box, "閉じる" on the menu and the tool bar) comes here:
    // the question on a changed list, then the window's place and widths are saved. During a run it
    // does nothing: only Stop acts.
    void reject() override;

    // What the driver shows while it runs.
    void setStatusText(const QString &text) override;
    void setProgress(double fraction) override;
    void processEvents() override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void EnableControls(bool enabled);
    // The closing question and the saved placement; false when the window is to stay.
    bool queryClose();
    void reportFailure(const QString &title, const std::exception &e);
    bool isDimmed(QTreeWidgetItem *item) const;
    void startViewer(const QString &path);

    TakeInContext &m_ctx;
    QTreeWidget *m_list;
    QCheckBox *m_overWrite;
    QLabel *m_status;
    ProgressPicture *m_bar;
    QMenu *m_fileMenu;
    QAction *m_stopAction, *m_stopMenu;
    std::vector<QAction *> m_idleActions;
    bool m_listChanged = false;
    bool m_running = false;
    bool m_filling = false;
};

}  // namespace Jorv_GetData
