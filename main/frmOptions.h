#pragma once
// The options window: four tabs over one page each; nothing it shows is stored yet.
#include <QDialog>

class QCheckBox;
class QTabBar;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget *parent = nullptr);

    QTabBar *tabStrip() const { return m_tabs; }
    QWidget *page(int index) const { return index >= 0 && index < 4 ? m_pages[index] : nullptr; }
    // Shows the page of a tab: it moves beside the tab strip's left edge and is enabled; the others go
    // out of sight and are disabled.
    void showPage(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTabBar *m_tabs = nullptr;
    QWidget *m_pages[4] = {};
    QWidget *m_frame = nullptr;
};
