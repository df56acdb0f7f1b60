#pragma once
// "上書き確認": asks whether a delivery that is already stored is to be written over.
// Shown by ConfirmOverwrite alone; the button pressed is read from choice() afterwards.
#include <QDialog>
#include <array>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace Jorv_GetData {

class dlgOverWrite : public QDialog {
    Q_OBJECT
public:
    enum Button { Yes = 0, All = 1, No = 2, Cancel = 3 };

    explicit dlgOverWrite(QWidget *parent = nullptr);

    // Value labels, in the order of their captions: 0 発注者, 1 注文番号, 2 納品ｷｰ番号, 3 注文日,
    // 4 前回取込日時, 5 品名, 6 数量.
    QLabel *lblData(int index) const { return m_data.at(size_t(index)); }
    QPushButton *OKButton(int index) const { return m_buttons.at(size_t(index)); }
    QLabel *message() const { return m_message; }

    // The index of the button that closed the window, or -1 when it was closed by its close box.
    int choice() const { return m_choice; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void press(int index);

    std::array<QLabel *, 7> m_data{};
    std::array<QPushButton *, 4> m_buttons{};
    QLabel *m_message = nullptr;
    int m_choice = -1;
};

}  // namespace Jorv_GetData
