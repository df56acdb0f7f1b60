#pragma once
// frmPrinting: the modeless progress window of a print run: a status line, the percentage bar and
// the Stop button. A confirmed Stop sets StopPrinting, which the run reads between its items. The
// user cannot close the window: a close request asks the stop question instead; the run closes it
// with unload(), which asks nothing.
#include "modProgress.h"
#include <QDialog>

class QLabel;
class QPushButton;

class frmPrinting : public QDialog {
    Q_OBJECT
public:
    explicit frmPrinting(QWidget *parent = nullptr);

    bool StopPrinting() const { return m_stopPrinting; }
    QLabel *lblPrinting() const { return m_lblPrinting; }
    modProgress::PictureBox *picPercent() const { return m_picPercent; }
    QPushButton *cmdStop() const { return m_cmdStop; }

    // "印刷処理を中止しますか": Yes sets StopPrinting and greys Stop, No clears it again.
    void ConfirmStop();
    // Closes the window for the run, without a question.
    void unload();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;   // Esc: nothing

private:
    QLabel *m_lblPrinting;
    modProgress::PictureBox *m_picPercent;
    QPushButton *m_cmdStop;
    bool m_stopPrinting = false;
    bool m_unloading = false;
};
