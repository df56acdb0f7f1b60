#pragma once
// "ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ - 印刷中...": the progress window of a label job. It names the label being sent and
// takes the focus back every five seconds; the user cannot close it.
#include <QWidget>

class QLabel;
class QTimer;

namespace Jorv_Sato {

class frmComm : public QWidget {
    Q_OBJECT
public:
    explicit frmComm(QWidget *parent = nullptr);

    // One more label: "標準荷札 <n>枚目 を 印刷中...", drawn at once.
    void PageCount();
    qint16 count() const { return m_count; }

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    qint16 m_count = 0;
};

// The progress window of the process: none before the first job and after every PrintEnd.
frmComm *progressWindow();
// The window object that counts the labels, created (not shown) when there is none.
frmComm &progressCounter();
// Shows it (creating it when there is none) and lets it be drawn.
frmComm &showProgressWindow();
// Closes it, keeping the window object and its count (the release of a clsSATO).
void closeProgressWindow();
// Closes and discards it (PrintEnd): the next job counts from 1.
void discardProgressWindow();

}  // namespace Jorv_Sato
