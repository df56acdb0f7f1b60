#pragma once
// The article master window "品名ﾏｽﾀ": the fields of one article above, every article in a list below.
// The rules live in ArticleEditor and ArticleChecks; this file wires the controls to them.
#include "ArticleEditor.h"
#include "ArticleListModel.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QToolBar;
class QTreeView;

class frmArticle : public QDialog {
    Q_OBJECT
public:
    explicit frmArticle(QWidget *parent = nullptr);
    ~frmArticle() override;

    // A toolbar button by its key ("新規作成", "上書き保存", "削除"), as the shortcuts and the popup menu press it.
    void pressButton(const QString &key);

    QLineEdit *txtCode = nullptr;
    QLineEdit *txtMyCode = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtNameKanji = nullptr;
    QLineEdit *txtQuantity = nullptr;
    QLineEdit *txtID = nullptr;
    QTreeView *lvwArticle = nullptr;
    QToolBar *Toolbar1 = nullptr;
    QMenu *mnuPop = nullptr;

    const ArticleEditor &editor() const { return m_editor; }
    const ArticleListModel &listModel() const { return m_list; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *addField(const char *name, int left, int top, int width, int maxLength, bool inputMethod);
    QLabel *addLabel(const QString &caption, int left, int top);
    void buildControls();

    // The check of a field, run when the focus leaves it; false keeps the focus there.
    bool runFieldCheck(QLineEdit *box);
    QLineEdit *fieldOf(QObject *o) const;
    QWidget *clickFocusTarget(const QPoint &windowPos) const;
    ArticleEditor::Field fieldKind(QLineEdit *box) const;
    bool handleKey(QObject *watched, QKeyEvent *key);

    void onTextChanged(QLineEdit *box, const QString &text);
    void onSelectionChanged();
    void onItemClicked(const QModelIndex &index);
    void onHeaderClicked(int column);
    // Shows the editor's fields and selects the shown record's item.
    void syncView();
    void cmdNew();
    void cmdSave();
    void cmdDelete();

    ArticleListModel m_list;
    ArticleEditor m_editor;
    bool m_syncing = false;
    int m_editorBusy = 0;
    bool m_centred = false;
    int mMouseButton = 0;
};
