#pragma once
// The question before rows are deleted: into the dust box, deleted directly, or nothing.
#include <QDialog>

class QLabel;

class frmDelDialog : public QDialog {
    Q_OBJECT
public:
    explicit frmDelDialog(QWidget *parent = nullptr);

    void setDataCount(qint32 count) { m_dataCount = count; }
    qint32 DataCount() const { return m_dataCount; }
    // 0 cancel, 1 move to the dust box, 2 delete directly.
    qint16 Result() const { return m_result; }

    // Shows the dialog modally for a number of rows and gives its Result.
    static int ask(QWidget *parent, qint32 count);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void choose(qint16 index);
    QLabel *m_label = nullptr;
    qint32 m_dataCount = 0;
    qint16 m_result = 0;
};
