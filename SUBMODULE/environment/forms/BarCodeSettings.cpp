/*
 * Works out and edits the seven numbers of a Code 39 parameter set, where the first number selects
 * the form: 0 default, -1 absolute widths, anything else relative. BarCodeFrame keeps the cell
 * texts and writes each change straight through to the caller's array. CheckBarCodeMaxDigits
 * compares the seventh number with an advised maximum and asks the user when it is exceeded.
 * BarCodePresets reads ready-made sets from M_BarCode as texts, which putPreset can place in the
 * frame.
 */
#include "BarCodeSettings.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"
#include <cmath>
#include <limits>

namespace Jorv_Environment {

namespace {

// Characters of a Code 39 bar code fit into this many millimetres of a slip and of a label.
constexpr double SlipLength = 84, LabelLength = 88;
// Millimetres per inch as the advice has always counted them (not 25.4).
constexpr double MmPerInch = 25.7;

// The limits are tested before the cast because converting an out-of-range double to a 16-bit
// integer is undefined in C++.
qint16 clampedShort(double v)
{
    if (v > std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    if (v < std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    return qint16(v);
}

std::optional<qint16> absoluteAdvice(qint32 narrowBar, qint32 narrowSpace, qint32 wideBar, qint32 wideSpace,
                                     qint32 gap, qint32 resolution, int kind)
{
    // Resolution is a divisor below, and the printer settings also allow 0 and negative values for
    // it, which give no advice.
    if (resolution <= 0)
        return std::nullopt;
    // Three narrow bars, three narrow spaces, two wide bars, one wide space and the gap make one character.
    const qint32 width = 3 * narrowBar + 3 * narrowSpace + 2 * wideBar + wideSpace + gap;
    if (width <= 0 || width > std::numeric_limits<qint16>::max())
        return std::nullopt;
    const double length = kind == SlipLabel ? LabelLength : SlipLength;
    // Example with widths 2, 9, 6, 15, 9 at 600 dpi: the character is 6 + 27 + 12 + 15 + 9 = 69
    // dots, or 69 * 25.7 / 600 = 2.96 mm. On 84 mm 28 characters fit, and less five that gives 23;
    // on 88 mm 29 fit, giving 24.
    const double advice = std::floor(length / (width * MmPerInch / resolution)) - 5;
    // Coarse resolutions can leave fewer than five characters: the same 69 dots at 100 dpi fit 4
    // times into 84 mm, and 4 - 5 means no advice.
    if (advice < 0)
        return std::nullopt;
    return clampedShort(advice);
}

}  // namespace

BarForm barFormOf(qint16 index0)
{
    if (index0 == 0)
        return DefaultForm;
    return index0 == -1 ? AbsoluteForm : RelativeForm;
}

std::optional<qint16> maxDigitsAdvice(const qint16 *values, qint32 resolution, int kind)
{
    if (resolution <= 0)
        return std::nullopt;
    // Default and relative sets carry no dot widths to calculate from, so they get a fixed figure
    // by resolution. Only -1 leads to the calculation from values 1 to 5.
    if (values[0] != -1) {
        if (resolution == 600 || resolution == 1200)
            return qint16(27);
        return qint16(21);
    }
    return absoluteAdvice(values[1], values[2], values[3], values[4], values[5], resolution, kind);
}

// The result tells the caller whether to go on. Yes lowers values[6] to the advice and goes on, No
// goes on with the number as entered, and any other answer returns false with the array untouched.
// Without advice, or at or below it, nothing is asked.
bool CheckBarCodeMaxDigits(qint16 *values, qint32 resolution, int kind, QWidget *parent)
{
    const std::optional<qint16> advice = maxDigitsAdvice(values, resolution, kind);
    if (!advice || values[6] <= *advice)
        return true;
    const QString crlf = QStringLiteral("\r\n");
    const QString text =
        (kind == SlipLabel ? QStringLiteral("荷札の ﾊﾞｰｺｰﾄﾞ 設定において") : QStringLiteral("納品書の ﾊﾞｰｺｰﾄﾞ 設定において"))
        + crlf + QStringLiteral("設定された最大桁数 ") + QString::number(values[6])
        + QStringLiteral(" は標準仕様範囲を超える可能性があります") + crlf + crlf
        + QStringLiteral("設定された解像度 ") + QString::number(resolution) + QStringLiteral(" dpi での最大桁数の推奨値は ")
        + QString::number(*advice) + QStringLiteral(" です") + crlf + crlf + QStringLiteral("最大桁数を ")
        + QString::number(*advice) + QStringLiteral(" に設定しますか");
    const int answer = vbmsg::MsgBox(text, vbmsg::vbExclamation + vbmsg::vbYesNoCancel + vbmsg::vbDefaultButton3,
                                     QStringLiteral("ﾊﾞｰｺｰﾄﾞ最大桁数ﾁｪｯｸ..."), parent);
    if (answer == vbmsg::vbYes) {
        values[6] = *advice;
        return true;
    }
    return answer == vbmsg::vbNo;
}

// ---- the frame ----

std::array<QString, 6> BarCodeFrame::offeredTexts(int form)
{
    // Cell 0 of each offer must lead barFormOf back to the same form: -1 to absolute, 3 to
    // relative. The seventh cell, the maximum digits, is not part of an offer.
    switch (form) {
    case AbsoluteForm:
        return {QStringLiteral("-1"), QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("6"),
                QStringLiteral("15"), QStringLiteral("9")};
    case RelativeForm:
        return {QStringLiteral("3"), QStringLiteral("-1"), QString(), QString(), QString(), QString()};
    default:
        return {};
    }
}

void BarCodeFrame::chooseForm(int index)
{
    // This range test relies on DefaultForm being the lowest and RelativeForm the highest of the
    // form numbers.
    if (index < DefaultForm || index > RelativeForm)
        return;
    m_option = index;
    const auto offered = offeredTexts(index);
    for (int i = 0; i < 6; ++i) {
        bool on = false;
        if (index == AbsoluteForm)
            on = i >= 1;
        else if (index == RelativeForm)
            on = i <= 1;
        m_enabled[size_t(i)] = on;
        // Goes through setText, so choosing a form also overwrites the first six numbers in the
        // target array; the seventh stays.
        setText(i, offered[size_t(i)]);
    }
    m_referEnabled = index != DefaultForm;
}

void BarCodeFrame::setText(int index, const QString &text)
{
    if (index < 0 || index >= BarCodeValues)
        return;
    m_texts[size_t(index)] = text;
    // The text is kept as typed while the target receives the rounded and clamped number, so the
    // two can differ. The target must have room for BarCodeValues numbers.
    if (m_target)
        m_target[index] = valueOf(text);
}

void BarCodeFrame::loadSet()
{
    if (!m_target)
        return;
    qint16 kept[BarCodeValues];
    // chooseForm writes its offered values into the target, so the stored numbers are copied first
    // and put back afterwards. Without this, loading a set would replace it with the offer.
    std::copy(m_target, m_target + BarCodeValues, kept);
    chooseForm(barFormOf(kept[0]));
    std::copy(kept, kept + BarCodeValues, m_target);
    // In the default form only the maximum digits are shown. Numbers 1 to 5 remain in the target
    // as stored, though their cells are blank.
    if (m_option == DefaultForm) {
        setText(6, QString::number(kept[6]));
        return;
    }
    for (int i = 0; i < BarCodeValues; ++i) {
        if (kept[i] != 0)
            setText(i, QString::number(kept[i]));
        else
            setText(i, i <= 1 ? QStringLiteral("0") : QString());
    }
}

// Fills all seven cells, and through setText the target, but leaves the chosen form and the
// enabled cells alone. The preset should therefore come from the list of the current form.
void BarCodeFrame::putPreset(const std::array<QString, BarCodeValues> &cells)
{
    for (int i = 0; i < BarCodeValues; ++i)
        setText(i, cells[size_t(i)]);
}

// Judges one character without its position, so a minus sign is also let through in the middle of
// a number.
bool BarCodeFrame::keyAllowed(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

qint16 BarCodeFrame::valueOf(const QString &text)
{
    // Under the default rounding mode halves go to the even number, so "2.5" gives 2 and "3.5"
    // gives 4. A text such as "40000" ends at 32767.
    return clampedShort(std::nearbyint(vb::Val(text)));
}

// ---- the pick list ----

std::array<QString, BarCodeValues> BarCodePreset::values() const
{
    std::array<QString, BarCodeValues> v;
    // Cell 0 holds the preset's name, so the numbers start one cell later: P0 is in cell 1 and the
    // maximum digits in cell 7.
    for (int i = 0; i < BarCodeValues; ++i)
        v[size_t(i)] = cells[size_t(i + 1)];
    return v;
}

namespace BarCodePresets {

std::array<QString, Columns> headers()
{
    return {QStringLiteral("名称"),   QStringLiteral("ｽﾍﾟｰｽ幅"), QStringLiteral("細ﾊﾞｰ"),  QStringLiteral("狭ｽﾍﾟｰｽ"),
            QStringLiteral("太ﾊﾞｰ"), QStringLiteral("広ｽﾍﾟｰｽ"), QStringLiteral("ｷﾞｬｯﾌﾟ"), QStringLiteral("最大桁数")};
}

std::array<std::optional<int>, Columns> columnWidths(int form)
{
    // The absolute list gives P0 no width, since source() selects only rows where it is -1. The
    // relative list does the same for P2 to P5 and shows P0 and P1.
    if (form == AbsoluteForm)
        return {std::nullopt, 0, 700, 700, 700, 700, 700, 915};
    return {std::nullopt, 915, 915, 0, 0, 0, 0, 915};
}

QString source(int form)
{
    // The table names no order of its own: list the presets in the order they were delivered.
    if (form == AbsoluteForm)
        return QStringLiteral("SELECT * FROM M_BarCode WHERE P0 = -1 ORDER BY IDBarCode");
    return QStringLiteral("SELECT * FROM M_BarCode WHERE P0 <> -1 ORDER BY IDBarCode");
}

QString maxCell(qint16 p0, const std::array<qint16, 5> &p1to5, qint32 resolution, int kind)
{
    if (p0 != -1)
        return resolution == 600 ? QStringLiteral("27") : QStringLiteral("21");
    const auto advice = absoluteAdvice(p1to5[0], p1to5[1], p1to5[2], p1to5[3], p1to5[4], resolution, kind);
    return advice ? QString::number(*advice) : QString();
}

std::vector<BarCodePreset> load(dao::Database &db, int form, int kind)
{
    std::vector<BarCodePreset> presets;
    auto rs = db.openRecordset(source(form), dao::RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext()) {
        BarCodePreset p;
        p.cells[0] = vb::CStr(rs->field(QStringLiteral("Name")));
        const qint16 p0 = vb::CInt(rs->field(QStringLiteral("P0")));
        std::array<qint16, 5> rest{};
        for (int i = 0; i < 5; ++i)
            rest[size_t(i)] = vb::CInt(rs->field(QStringLiteral("P%1").arg(i + 1)));
        p.cells[1] = QString::number(p0);
        p.cells[2] = QString::number(rest[0]);
        // P2 to P5 are left blank unless positive, while P0 and P1 above always show their number,
        // even 0. BarCodeFrame::loadSet likewise shows zeros only in its first two cells.
        for (int i = 1; i < 5; ++i)
            p.cells[size_t(i + 2)] = rest[size_t(i)] > 0 ? QString::number(rest[size_t(i)]) : QString();
        // The maximum is worked out from the resolution stored with the preset, not from the one
        // set for the printer.
        p.cells[7] = maxCell(p0, rest, vb::CLng(rs->field(QStringLiteral("Resolution"))), kind);
        presets.push_back(std::move(p));
    }
    rs->close();
    return presets;
}

}  // namespace BarCodePresets
}  // namespace Jorv_Environment
