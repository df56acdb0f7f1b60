#pragma once
// Colours as the old controls took them: 0x00BBGGRR, or 0x800000nn for system colour nn, which here
// is the matching role of the widget's palette.
#include <QColor>
#include <QPalette>

namespace vbform {

inline constexpr quint32 SystemWindowBackground = 0x80000005u;
inline constexpr quint32 SystemWindowText = 0x80000008u;

inline QColor oleColor(quint32 value, const QPalette &palette)
{
    if ((value & 0xff000000u) == 0x80000000u) {
        switch (value & 0xffu) {
        case 5: return palette.color(QPalette::Base);
        case 8: return palette.color(QPalette::Text);
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);
        case 18: return palette.color(QPalette::ButtonText);
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(int(value & 0xffu), int((value >> 8) & 0xffu), int((value >> 16) & 0xffu));
}

}  // namespace vbform
