#pragma once
// The bar-code frame of the printer dialog without its widgets: the form chosen by the option
// buttons, the seven boxes and the set they write, the rule for loading a set, the maximum-digit
// advice and its question, and the rows of the preset pick list read from M_BarCode.
#include "platform/database/Dao.h"
#include <QChar>
#include <QString>
#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace Jorv_Environment {

inline constexpr int BarCodeValues = 7;

enum BarForm : int { DefaultForm = 0, AbsoluteForm = 1, RelativeForm = 2 };   // optBar index
enum SlipKind : int { SlipDelivery = 0, SlipLabel = 1 };

// The form a set is in, read from its index 0.
BarForm barFormOf(qint16 index0);

// Largest number of characters recommended for a set at a resolution (dpi). nullopt where no advice
// can be had: a resolution of 0 or less, or absolute widths whose character width is 0 or less.
std::optional<qint16> maxDigitsAdvice(const qint16 *values, qint32 resolution, int kind);

// The advice check the dialog's OK runs on one set: true to go on, false when the user cancels.
// Asks only when index 6 exceeds the advice; Yes writes the advice into index 6.
bool CheckBarCodeMaxDigits(qint16 *values, qint32 resolution, int kind, QWidget *parent = nullptr);

class BarCodeFrame {
public:
    // The set the boxes write (seven values); nullptr writes nothing.
    void setTarget(qint16 *values) { m_target = values; }
    qint16 *target() const { return m_target; }

    // A click on optBar(index): boxes 0 to 5 enabled or not and filled with the offered values,
    // box 6 untouched. Every box whose text changes writes its value into the set.
    void chooseForm(int index);
    // The text of a box changed (typed, pasted or written by the frame): the set takes its value.
    void setText(int index, const QString &text);
    // Shows a set by the loading rule: the option by index 0, the set kept as it was, the boxes
    // filled (zeros shown as "0" in boxes 0 and 1 and empty in the others; only box 6 in the default form).
    void loadSet();
    // The seven cells of a preset written into the boxes (an empty cell gives an empty box).
    void putPreset(const std::array<QString, BarCodeValues> &cells);

    int option() const { return m_option; }
    const QString &text(int index) const { return m_texts[size_t(index)]; }
    bool boxEnabled(int index) const { return m_enabled[size_t(index)]; }
    bool referEnabled() const { return m_referEnabled; }

    // Characters the boxes accept when typed: digits and "-" (control characters always pass).
    static bool keyAllowed(QChar c);
    // The value of a box's text: its leading number as a 16-bit integer, 0 when there is none.
    static qint16 valueOf(const QString &text);
    // The texts a form offers for boxes 0 to 5.
    static std::array<QString, 6> offeredTexts(int form);

private:
    qint16 *m_target = nullptr;
    int m_option = DefaultForm;
    std::array<QString, BarCodeValues> m_texts;
    std::array<bool, BarCodeValues> m_enabled{false, false, false, false, false, false, true};
    bool m_referEnabled = false;
};

// One row of the pick list: its cells Name, P0 to P5 and Max, as the list shows them.
struct BarCodePreset {
    std::array<QString, 8> cells;
    // The seven values the row hands to the boxes (cells 1 to 7).
    std::array<QString, BarCodeValues> values() const;
};

namespace BarCodePresets {

inline constexpr int Columns = 8;
// Column headers and whether each is right-aligned.
std::array<QString, Columns> headers();
// Column widths in twips for the form shown (0 hides a column); nullopt keeps the design width.
std::array<std::optional<int>, Columns> columnWidths(int form);
// The query that lists the presets of a form (absolute or relative).
QString source(int form);
// The maximum digits shown for a preset: the advice at the preset's own resolution for absolute
// widths; for relative presets 27 at 600 dpi and 21 otherwise. Empty when no advice can be had.
QString maxCell(qint16 p0, const std::array<qint16, 5> &p1to5, qint32 resolution, int kind);
// Every preset of the form, in the order stored. Errors of the database reach the caller.
std::vector<BarCodePreset> load(dao::Database &db, int form, int kind);

}  // namespace BarCodePresets

}  // namespace Jorv_Environment
