/*
 * Holds the state of a bar code page without any widgets: two frames of seven boxes, their texts,
 * and which are enabled or shown in window colour. Texts come from fillTexts, SetBarcodeView then
 * derives each frame's form from them, and valuesOf turns a frame back into numbers. The second
 * frame starts at box 7.
 */
#include "BarCodePage.h"
#include "CustomTextRules.h"
#include <algorithm>
#include <limits>

namespace Jorv_Customer {

BarCodePage::BarCodePage()
{
    enabled.fill(true);
    windowColour.fill(true);
}

void BarCodePage::setChecked(bool on)
{
    if (checked == on)
        return;
    checked = on;
    framesEnabled = on;
    // With the page unchecked no box has the window colour; checked again, only the enabled ones
    // regain it.
    for (int i = 0; i < Boxes; ++i)
        windowColour[std::size_t(i)] = on && enabled[std::size_t(i)];
}

std::array<QString, 7> BarCodePage::offeredTexts(Form f)
{
    if (f == Absolute)
        return {QStringLiteral("-1"), QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("6"),
                QStringLiteral("15"), QStringLiteral("9"), QStringLiteral("23")};
    return {QStringLiteral("3"), QStringLiteral("-1"), QString(), QString(), QString(), QString(),
            QStringLiteral("27")};
}

// Option buttons come in pairs, one pair per frame: optIndex 3 gives frame 1, Relative and base 7,
// so boxes 7 and 8 are enabled and 9 to 12 disabled.
void BarCodePage::chooseForm(int optIndex)
{
    const int frame = optIndex / 2;
    const Form f = optIndex % 2 == 0 ? Absolute : Relative;
    // Choosing the form already set must not replace typed texts with the offered ones.
    if (form[std::size_t(frame)] == f)
        return;
    form[std::size_t(frame)] = f;
    const int base = frame * 7;
    // Boxes 6 and 13 (maximum digits) stay enabled in both forms.
    enabled[std::size_t(base)] = f == Relative;
    enabled[std::size_t(base + 1)] = true;
    for (int i = 2; i <= 5; ++i)
        enabled[std::size_t(base + i)] = f == Absolute;
    if (!m_settingView) {
        const auto offered = offeredTexts(f);
        for (int i = 0; i < 7; ++i)
            texts[std::size_t(base + i)] = offered[std::size_t(i)];
    }
    for (int i = 0; i < Boxes; ++i)
        windowColour[std::size_t(i)] = enabled[std::size_t(i)];
}

void BarCodePage::SetBarcodeView()
{
    // While this is set, chooseForm switches the boxes but leaves the texts alone; otherwise the
    // loaded values would be overwritten by the offered ones. A first box of "-1" means Absolute,
    // as in offeredTexts.
    m_settingView = true;
    chooseForm(texts[0] == QLatin1String("-1") ? 0 : 1);
    chooseForm(texts[7] == QLatin1String("-1") ? 2 : 3);
    m_settingView = false;
}

bool BarCodePage::keyAllowed(QChar c)
{
    // Control characters such as backspace must pass or the box could not be edited. The minus is
    // needed for "-1"; its place in the text is not checked.
    return c.unicode() < 0x20 || (c >= QChar(u'0') && c <= QChar(u'9')) || c == QChar(u'-');
}

std::array<QString, BarCodePage::Boxes> BarCodePage::fillTexts(std::array<QString, Boxes> texts, bool used,
                                                               const BarValues &own1, const BarValues &own2,
                                                               const BarValues &printer1, const BarValues &printer2)
{
    // Values 2 to 5 are written only when above 0, so for {3,-1,0,0,0,0,27} boxes 2 to 5 keep the
    // text passed in.
    auto own = [&texts](int base, const BarValues &v) {
        for (int i = 0; i < 7; ++i) {
            const bool always = i == 0 || i == 1 || i == 6;
            if (always || v[std::size_t(i)] > 0)
                texts[std::size_t(base + i)] = QString::number(v[std::size_t(i)]);
        }
    };
    auto printer = [&texts](int base, const BarValues &v, qint16 maxDigits) {
        // A first value of 0 selects the offered Absolute texts, with the maximum digits of the
        // frame: 23 for the first, 24 for the second.
        if (v[0] == 0) {
            auto offered = offeredTexts(Absolute);
            offered[6] = QString::number(maxDigits);
            for (int i = 0; i < 7; ++i)
                texts[std::size_t(base + i)] = offered[std::size_t(i)];
        } else {
            for (int i = 0; i < 7; ++i)
                texts[std::size_t(base + i)] = QString::number(v[std::size_t(i)]);
        }
    };
    if (used) {
        own(0, own1);
        own(7, own2);
    } else {
        printer(0, printer1, 23);
        printer(7, printer2, 24);
    }
    return texts;
}

BarValues BarCodePage::valuesOf(const std::array<QString, Boxes> &texts, int firstBox)
{
    BarValues v{};
    for (int i = 0; i < 7; ++i) {
        const qint32 n = WholeNumberOf(texts[std::size_t(firstBox + i)]);
        // Clamped before the cast, so 40000 becomes 32767 instead of wrapping to a negative
        // number.
        v[std::size_t(i)] = qint16(std::clamp<qint32>(n, std::numeric_limits<qint16>::min(),
                                                      std::numeric_limits<qint16>::max()));
    }
    return v;
}

}  // namespace Jorv_Customer
