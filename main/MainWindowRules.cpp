/*
 * Reads and writes the window's settings as text under two sections, computes where its parts go,
 * and holds the toolbar's table. Loading starts from the defaults of WindowSettings and replaces
 * each with the stored value; the save functions write under the same names, so a name changed on
 * one side must change on the other. The layout is plain integer arithmetic on its arguments and
 * touches no widget or setting.
 */
#include "MainWindowRules.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"
#include <QtGlobal>

namespace mainwindow {

namespace {

const QString Settings = QStringLiteral("Settings");
const QString Font = QStringLiteral("Font");

QString user(const QString &section, const QString &name, const QString &def)
{
    return modRegistry::GetUserSetting(section, name, def);
}
// The default travels as text through the same conversion as a stored value, and int() cuts off a
// fraction.
int number(const QString &name, int def)
{
    return int(vb::Val(user(Settings, name, QString::number(def))));
}
// Any stored text other than "True", in whatever case, reads as false, even where the default is
// true: "1" gives false.
bool flag(const QString &section, const QString &name, bool def)
{
    return user(section, name, def ? QStringLiteral("True") : QStringLiteral("False"))
               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}
// Writes the exact spelling that the loading code compares with.
QString boolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
void save(const QString &section, const QString &name, const QString &value)
{
    modRegistry::SaveUserSettingValue(section, name, value);
}

}  // namespace

// Passing the field itself as the default keeps those defaults in one place, the struct.
WindowSettings loadWindowSettings()
{
    WindowSettings s;
    s.left = number(QStringLiteral("MainLeft"), s.left);
    s.top = number(QStringLiteral("MainTop"), s.top);
    s.width = number(QStringLiteral("MainWidth"), s.width);
    s.height = number(QStringLiteral("MainHeight"), s.height);
    s.windowState = number(QStringLiteral("WindowState"), s.windowState);
    s.splitPoint = number(QStringLiteral("SplitPoint"), s.splitPoint);
    // Compared exactly, unlike the other switches: "true" in small letters turns this one off,
    // where flag would accept it.
    s.buttonName = user(Settings, QStringLiteral("ButtonName"), QStringLiteral("True")) == QLatin1String("True");
    s.unusedCustoms = flag(Settings, QStringLiteral("UnUsedCustoms"), true);
    s.viewRoot = flag(Settings, QStringLiteral("ViewRoot"), true);
    s.customName = user(Font, QStringLiteral("CustomName"), s.customName);
    // The sizes have their defaults here as text, so "9" and "10" must agree with customSize and
    // dataSize in WindowSettings.
    s.customSize = vb::Val(user(Font, QStringLiteral("CustomSize"), QStringLiteral("9")));
    s.customBold = flag(Font, QStringLiteral("CustomBold"), false);
    s.customItalic = flag(Font, QStringLiteral("CustomItalic"), false);
    s.dataName = user(Font, QStringLiteral("DataName"), s.dataName);
    s.dataSize = vb::Val(user(Font, QStringLiteral("DataSize"), QStringLiteral("10")));
    s.dataBold = flag(Font, QStringLiteral("DataBold"), false);
    s.dataItalic = flag(Font, QStringLiteral("DataItalic"), false);
    return s;
}

void saveWindowState(int windowState, int splitPoint, int left, int top, int width, int height)
{
    save(Settings, QStringLiteral("WindowState"), QString::number(windowState));
    save(Settings, QStringLiteral("SplitPoint"), QString::number(splitPoint));
    // A maximized or minimized window leaves the stored rectangle alone. Closing maximized after a
    // normal width of 6500 keeps 6500 for the next normal window.
    if (windowState == 0) {
        save(Settings, QStringLiteral("MainLeft"), QString::number(left));
        save(Settings, QStringLiteral("MainTop"), QString::number(top));
        save(Settings, QStringLiteral("MainWidth"), QString::number(width));
        save(Settings, QStringLiteral("MainHeight"), QString::number(height));
    }
}

void saveViewOptions(bool buttonName, bool unusedCustoms, bool viewRoot)
{
    save(Settings, QStringLiteral("ButtonName"), boolText(buttonName));
    save(Settings, QStringLiteral("UnUsedCustoms"), boolText(unusedCustoms));
    save(Settings, QStringLiteral("ViewRoot"), boolText(viewRoot));
}

// Six significant digits without trailing zeros and with a point whatever the locale: 10.25 gives
// "10.25", 8.3333333 gives "8.33333".
QString sizeText(double points)
{
    return QString::number(points, 'g', 6);
}

// The tree's font lives under the Custom names, the list's under the Data names.
void saveTreeFont(const QString &name, double size, bool bold, bool italic)
{
    save(Font, QStringLiteral("CustomName"), name);
    save(Font, QStringLiteral("CustomSize"), sizeText(size));
    save(Font, QStringLiteral("CustomBold"), boolText(bold));
    save(Font, QStringLiteral("CustomItalic"), boolText(italic));
}

void saveListFont(const QString &name, double size, bool bold, bool italic)
{
    save(Font, QStringLiteral("DataName"), name);
    save(Font, QStringLiteral("DataSize"), sizeText(size));
    save(Font, QStringLiteral("DataBold"), boolText(bold));
    save(Font, QStringLiteral("DataItalic"), boolText(italic));
}

// With width 6500 the range is 1500 to 5000, so 5800 becomes 5000. With width 2500 the upper limit
// would be 1000, below the margin, and the result is 1500.
int clampSplit(int split, int width)
{
    // Clamped from below last: a window narrower than both margins keeps the tree visible.
    return qMax(SplitMargin, qMin(split, width - SplitMargin));
}

// Split 2700 in an area of 6500 by 6500, with a toolbar of 600 and a status bar of 300, gives a
// tree 2700 wide and 5600 high from top 600. The list then starts at 2740 and is 3660 wide.
Layout layoutMainWindow(int split, int width, int height, int toolbarHeight, int statusHeight, int splitterWidth)
{
    Layout l;
    l.split = clampSplit(split, width);
    const int top = toolbarHeight;
    // Bars taller than the area give height 0 instead of a negative one.
    const int h = qMax(0, height - (top + statusHeight));
    l.tree = {0, top, l.split, h};
    l.splitter = {l.split, top, splitterWidth, h};
    // The list starts 40 past the split whatever splitterWidth is, and ends 100 short of the right
    // edge; its width stops at 0 in a narrow area.
    l.list = {l.split + 40, top, qMax(0, width - (l.split + 140)), h};
    return l;
}

// Built at the first call and kept until the program ends, so callers may hold on to the reference
// and to pointers into it.
const std::vector<ToolButton> &toolButtons()
{
    using K = ToolButton::Kind;
    // Rows are filled by position in the order of ToolButton's fields. Most of these are strings,
    // so a field inserted or moved in the struct would shift the texts without a compile error.
    // Image names are not derived from keys: Delivery goes with Delive.
    static const std::vector<ToolButton> buttons = {
        {K::Button, QStringLiteral("TakeIn"), QStringLiteral(" 取込み "), QStringLiteral(" 取込み "),
         QStringLiteral("取込み"), QStringLiteral("取込み処理"), QStringLiteral("Takein")},
        {K::Button, QStringLiteral("Delete"), QStringLiteral(" 削除 "), QStringLiteral("削除"),
         QStringLiteral("削除"), QStringLiteral("納品 ﾃﾞｰﾀ の削除"), QStringLiteral("Delete")},
        {K::Separator, {}, {}, {}, {}, {}, {}},
        {K::Button, QStringLiteral("Input"), QStringLiteral(" 入力 "), QStringLiteral("入力"),
         QStringLiteral("入力"), QStringLiteral("納品 ﾃﾞｰﾀ の入力"), QStringLiteral("Input")},
        {K::Separator, {}, {}, {}, {}, {}, {}},
        {K::Button, QStringLiteral("Delivery"), QStringLiteral(" 納品書 "), QStringLiteral("納品書"),
         QStringLiteral("納品書"), QStringLiteral("納品書を印刷"), QStringLiteral("Delive")},
        {K::Button, QStringLiteral("Label"), QStringLiteral(" 荷札 "), QStringLiteral("荷札"),
         QStringLiteral("荷札"), QStringLiteral("荷札を印刷"), QStringLiteral("Label")},
        {K::Button, QStringLiteral("DeliveryLable"), QStringLiteral("両方"), QStringLiteral("両方"), QString(),
         QStringLiteral("納品書を印刷、続けて荷札を印刷"), QStringLiteral("DeliveLabel")},
        {K::Placeholder, {}, {}, {}, {}, {}, {}},
        {K::Button, QStringLiteral("Option"), QStringLiteral("ｵﾌﾟｼｮﾝ"), QStringLiteral("ｵﾌﾟｼｮﾝ"), QString(),
         QString(), QString()},
        {K::Button, QStringLiteral("Help"), QStringLiteral(" ﾍﾙﾌﾟ "), QStringLiteral("ﾍﾙﾌﾟ"), QString(), QString(),
         QString()},
    };
    return buttons;
}

}  // namespace mainwindow
