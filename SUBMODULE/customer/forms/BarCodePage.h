#pragma once
// The customer's own bar-code page without its widgets: the switch, the form chosen per frame, the
// fourteen box texts (slip set in 0 to 6, label set in 7 to 13) with their enabled states and
// colours, and the conversions between the customer's stored sets and the box texts.
#include <QChar>
#include <QString>
#include <array>

namespace Jorv_Customer {

using BarValues = std::array<qint16, 7>;

class BarCodePage {
public:
    enum Form { NoForm = -1, Absolute = 0, Relative = 1 };
    static constexpr int Boxes = 14;

    // Read only: changed through the members below.
    bool checked = false;          // chkBarCode
    bool framesEnabled = false;    // both fraBarValue frames
    std::array<Form, 2> form{NoForm, NoForm};   // slip frame (optBar 0/1), label frame (optBar 2/3)
    std::array<QString, Boxes> texts;
    std::array<bool, Boxes> enabled;
    std::array<bool, Boxes> windowColour;       // false: the button-face colour

    BarCodePage();

    // The switch changed (by the user or the program); nothing happens when it stays as it was.
    void setChecked(bool on);
    // An option button selected: optBar index 0 slip absolute, 1 slip relative, 2 label absolute,
    // 3 label relative. Selecting the option already selected changes nothing.
    void chooseForm(int optIndex);
    // The options restored from the texts of boxes 0 and 7, leaving the texts alone.
    void SetBarcodeView();
    void setText(int box, const QString &text) { texts[std::size_t(box)] = text; }

    // Digits, "-" and control characters pass the boxes' key filter.
    static bool keyAllowed(QChar c);

    // The offered values of a form, maximum digits included.
    static std::array<QString, 7> offeredTexts(Form f);

    // The box texts for a customer: its own sets when it uses them (a width of 0 or less shown as an
    // empty box for values 2 to 5), else the printer settings' sets, or the built-in absolute values
    // where the printer set is unset (value 0 is 0). Boxes not written keep the texts given.
    static std::array<QString, Boxes> fillTexts(std::array<QString, Boxes> texts, bool used,
                                                const BarValues &own1, const BarValues &own2,
                                                const BarValues &printer1, const BarValues &printer2);
    // Values read back from the boxes (an empty or non-numeric text gives 0).
    static BarValues valuesOf(const std::array<QString, Boxes> &texts, int firstBox);

private:
    bool m_settingView = false;
};

}  // namespace Jorv_Customer
