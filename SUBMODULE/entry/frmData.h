#pragma once
// The entry form "納品ﾃﾞｰﾀの入力": the widgets of one delivery row over the form state (EntryForm).
// Every user action goes to the state; every change of the state is mirrored back onto the widgets.
#include "EntryForm.h"
#include <QDialog>
#include <array>

class QCheckBox;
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

    // Mirrors the whole state onto the widgets.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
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
    bool m_syncing = false;
};

}  // namespace Jorv_Input
