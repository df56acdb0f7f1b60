#pragma once
// The main window's rules apart from its widgets: the settings it reads at load and writes at
// shut-down, where tree, splitter and list go, and the toolbar's button captions.
#include <QString>
#include <vector>

namespace mainwindow {

// Section "Settings" and "Font" of the user tree (user values fall back to the machine's).
struct WindowSettings {
    int left = 1000, top = 1000, width = 6500, height = 6500;   // twips
    int windowState = 2;                                         // 0 normal, 1 minimized, 2 maximized
    int splitPoint = 2700;                                       // twips from the left edge
    bool buttonName = true;
    bool unusedCustoms = true;
    bool viewRoot = true;
    QString customName = QStringLiteral("ＭＳ Ｐゴシック");
    double customSize = 9;
    bool customBold = false, customItalic = false;
    QString dataName = QStringLiteral("ＭＳ Ｐゴシック");
    double dataSize = 10;
    bool dataBold = false, dataItalic = false;
};

WindowSettings loadWindowSettings();

// The values written at shut-down. The position and size go only with a normal window state.
void saveWindowState(int windowState, int splitPoint, int left, int top, int width, int height);
void saveViewOptions(bool buttonName, bool unusedCustoms, bool viewRoot);
void saveTreeFont(const QString &name, double size, bool bold, bool italic);
void saveListFont(const QString &name, double size, bool bold, bool italic);
// A size as the settings keep it: whole points without decimals ("9", "10.5").
QString sizeText(double points);

// The window is never smaller than this (twips).
inline constexpr int MinWidth = 5300;
inline constexpr int MinHeight = 5000;
// The splitter keeps this distance from both edges (twips).
inline constexpr int SplitMargin = 1500;

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};
struct Layout {
    int split = 0;   // the splitter position after clamping
    Rect tree, splitter, list;
};
// Places tree, splitter handle and list in an area of the given width and height (twips); the
// splitter position is clamped to [SplitMargin, width - SplitMargin]. toolbarHeight and
// statusHeight are 0 when those bars are hidden or lie outside the area.
Layout layoutMainWindow(int split, int width, int height, int toolbarHeight, int statusHeight,
                        int splitterWidth);
int clampSplit(int split, int width);

// Toolbar buttons in their order: key, caption at design, caption of the caption switch
// (separators and the placeholder have neither key nor caption).
struct ToolButton {
    enum class Kind { Button, Separator, Placeholder };
    Kind kind = Kind::Button;
    QString key;
    QString caption;        // as designed
    QString switchCaption;  // what the caption switch gives back
    QString toolTip;
    QString description;
    QString image;
};
const std::vector<ToolButton> &toolButtons();

}  // namespace mainwindow
