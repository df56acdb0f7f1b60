/*
 * Checks how the capabilities a printer reports become the paper, bin and resolution lists, and
 * how the default printer is switched, all against a fake printer system. A test describes a
 * printer in DeviceCaps, usePrinter installs it and names it in the shared working copy, and a
 * fill function then builds the list from it. Each list is judged by its texts, the numbers behind
 * them and the selected index, where -1 means no selection.
 */
#include "EnvFixture.h"
#include "SUBMODULE/environment/modPrinter.h"

using namespace Jorv_Environment;
using printers::DeviceCaps;

namespace {

QStringList texts(const ComboList &l)
{
    QStringList out;
    for (const auto &e : l.items)
        out << e.text;
    return out;
}

// -9999 marks an entry without a number, so it cannot pass for 0 or -1, which both occur as real
// numbers in these lists.
QList<qint32> numbers(const ComboList &l)
{
    QList<qint32> out;
    for (const auto &e : l.items)
        out << e.data.value_or(-9999);
    return out;
}

}  // namespace

// The fill functions take no printer argument; they find it through PrinterName in the working
// copy. usePrinter resets that whole copy, so values of an earlier call are gone, but it only
// appends to printerList, which is why tests calling it repeatedly clear that list first.
class EnvPrinterLists : public EnvFixture {
protected:
    // A printer "P" reporting caps; the working copy names it.
    void usePrinter(const DeviceCaps &caps)
    {
        auto p = printers::FakePrinterSystem::standardPrinter(QStringLiteral("P"));
        p.caps = caps;
        fake->printerList.push_back(p);
        printerWorkCopy() = PrinterWorkCopy{};
        printerWorkCopy().PrinterName = QStringLiteral("P");
    }
};

TEST_F(EnvPrinterLists, papersListNamesWithNumbersAndDimensionsAndSkipTheUserSize)
{
    DeviceCaps caps;
    // Dropping the middle entry, 256, must drop its name and size with it, so paper 12 moves to
    // index 1 and keeps its own dimensions. Sizes are in tenths of a millimetre: 3645 shows as
    // 364.5.
    caps.papers = {9, 256, 12};
    caps.paperNames = {QStringLiteral("A4"), QStringLiteral("ユーザー定義"), QStringLiteral("B4 (JIS)")};
    caps.paperSizes = {{2100, 2970}, {1000, 1000}, {2570, 3645}};
    usePrinter(caps);

    struct Row { qint16 stored; int selected; };
    // Paper 70 is not offered, and the first entry is selected instead; FillPaperBins selects
    // nothing in that situation.
    for (const auto &r : {Row{12, 1}, Row{9, 0}, Row{70, 0}}) {
        ComboList names, dims;
        int clicks = 0;
        names.onClick = [&](ComboList &) { ++clicks; };
        qint16 paper = r.stored;
        FillPaperSizes(names, dims, paper);
        EXPECT_EQ(texts(names), (QStringList{QStringLiteral("A4"), QStringLiteral("B4 (JIS)")}));
        EXPECT_EQ(numbers(names), (QList<qint32>{9, 12}));
        EXPECT_EQ(texts(dims), (QStringList{QStringLiteral("210 x 297  mm"), QStringLiteral("257 x 364.5  mm")}));
        EXPECT_EQ(names.listIndex, r.selected) << "stored " << r.stored;
        EXPECT_GE(clicks, 1) << "selecting raises the click";
    }
}

TEST_F(EnvPrinterLists, papersFallBackToA4WhenAnyReportIsMissing)
{
    DeviceCaps full;
    full.papers = {12};
    full.paperNames = {QStringLiteral("B4")};
    full.paperSizes = {{2570, 3640}};
    // Each round takes one of the three reports away from a printer that otherwise offers B4. A
    // list with only A4, number 9 and an empty dimension shows that one missing report discards
    // the other two.
    for (int missing = 0; missing < 3; ++missing) {
        DeviceCaps caps = full;
        if (missing == 0) caps.papers.clear();
        if (missing == 1) caps.paperNames.clear();
        if (missing == 2) caps.paperSizes.clear();
        fake->printerList.clear();
        usePrinter(caps);
        ComboList names, dims;
        qint16 paper = 9;
        FillPaperSizes(names, dims, paper);
        EXPECT_EQ(texts(names), QStringList{QStringLiteral("A4")}) << missing;
        EXPECT_EQ(numbers(names), QList<qint32>{9});
        EXPECT_EQ(texts(dims), QStringList{QString()});
        EXPECT_EQ(names.listIndex, 0);
    }
    // an unknown printer answers nothing at all: the same fallback
    printerWorkCopy().PrinterName = QStringLiteral("Nobody");
    ComboList names, dims;
    qint16 paper = 12;
    FillPaperSizes(names, dims, paper);
    EXPECT_EQ(texts(names), QStringList{QStringLiteral("A4")});

    // Papers reported, but only the user-defined size: nothing to offer, and no A4 made up.
    DeviceCaps userOnly;
    userOnly.papers = {256};
    userOnly.paperNames = {QStringLiteral("ユーザー定義")};
    userOnly.paperSizes = {{1000, 1000}};
    fake->printerList.clear();
    usePrinter(userOnly);
    ComboList userNames, userDims;
    paper = 9;
    FillPaperSizes(userNames, userDims, paper);
    EXPECT_EQ(userNames.count(), 0);
    EXPECT_EQ(userDims.count(), 0);
    EXPECT_EQ(userNames.listIndex, -1);
}

TEST_F(EnvPrinterLists, papersFollowTheNameCountWhenOtherReportsAreShorter)
{
    DeviceCaps caps;
    caps.papers = {9, 12, 13};
    caps.paperNames = {QStringLiteral("A4"), QStringLiteral("B4"), QStringLiteral("B5")};
    // One size for three papers: the two without a size still get a row in dims, so both lists
    // keep the same count and an index means the same paper in each.
    caps.paperSizes = {{2100, 2970}};
    usePrinter(caps);
    ComboList names, dims;
    qint16 paper = 13;
    FillPaperSizes(names, dims, paper);
    EXPECT_EQ(numbers(names), (QList<qint32>{9, 12, 13}));
    EXPECT_EQ(names.listIndex, 2);
    EXPECT_EQ(dims.count(), 3);
}

TEST_F(EnvPrinterLists, binsListNamesWithNumbersAndNameTheBlankOnes)
{
    DeviceCaps caps = printers::FakePrinterSystem::standardPrinter(QStringLiteral("x")).caps;
    caps.bins = {7, 4, 258};
    // A name of blanks and a null name both get the same placeholder text, while their numbers 4
    // and 258 still serve for the selection.
    caps.binNames = {QStringLiteral("自動選択"), QStringLiteral("  "), QString()};
    usePrinter(caps);
    struct Row { qint16 stored; int selected; };
    for (const auto &r : {Row{4, 1}, Row{258, 2}, Row{2, -1}}) {
        ComboList bins;
        qint16 bin = r.stored;
        // 33 is no bin of this printer; finding it unchanged shows that a fill with bins on offer
        // leaves this field of the working copy alone.
        printerWorkCopy().DelPaperBin = 33;
        FillPaperBins(bins, bin);
        EXPECT_TRUE(bins.enabled);
        EXPECT_EQ(texts(bins), (QStringList{QStringLiteral("自動選択"), QStringLiteral("(不明なﾄﾚｲ)"),
                                            QStringLiteral("(不明なﾄﾚｲ)")}));
        EXPECT_EQ(numbers(bins), (QList<qint32>{7, 4, 258}));
        EXPECT_EQ(bins.listIndex, r.selected) << "stored " << r.stored << ": not offered selects nothing";
        EXPECT_EQ(printerWorkCopy().DelPaperBin, 33);
    }
}

// The two bins of the working copy start at 7 and 4, and both must end at -1 although only one
// list is filled: a single call settles the two.
TEST_F(EnvPrinterLists, aPrinterWithoutBinsDisablesTheListAndSetsBothBinsToMinusOne)
{
    DeviceCaps caps = printers::FakePrinterSystem::standardPrinter(QStringLiteral("x")).caps;
    caps.bins.clear();
    caps.binNames.clear();
    usePrinter(caps);
    printerWorkCopy().DelPaperBin = 7;
    printerWorkCopy().LabPaperBin = 4;
    ComboList bins;
    qint16 bin = 7;
    FillPaperBins(bins, bin);
    EXPECT_FALSE(bins.enabled);
    EXPECT_EQ(texts(bins), QStringList{QStringLiteral("トレイなし")});
    EXPECT_EQ(numbers(bins), QList<qint32>{-1});
    EXPECT_EQ(bins.listIndex, 0);
    EXPECT_EQ(printerWorkCopy().DelPaperBin, -1);
    EXPECT_EQ(printerWorkCopy().LabPaperBin, -1);
}

TEST_F(EnvPrinterLists, resolutionsShowDpiPairsAndQualityNames)
{
    DeviceCaps caps;
    // Equal positive pairs show as one dpi figure, unequal ones as both figures, and the negative
    // ones as quality names. The number of an entry is the first of its pair, so 600×300 carries
    // 600. A stored 1200 matches nothing and selects index 0.
    caps.resolutions = {{600, 600}, {300, 300}, {600, 300}, {-4, -4}, {-1, -1}, {-2, -2}, {-3, -3}};
    usePrinter(caps);
    struct Row { qint32 stored; int selected; };
    // 600 is offered twice (600 dpi and 600×300): as the list is walked every match is selected, so the later stands
    for (const auto &r : {Row{300, 1}, Row{1200, 0}, Row{-4, 3}, Row{600, 2}}) {
        ComboList list;
        qint32 res = r.stored;
        FillResolutions(list, res);
        EXPECT_TRUE(list.enabled);
        EXPECT_EQ(texts(list), (QStringList{QStringLiteral("600 dpi"), QStringLiteral("300 dpi"),
                                            QStringLiteral("600×300"), QStringLiteral("高品位"),
                                            QStringLiteral("簡易印刷"), QStringLiteral("低品位"),
                                            QStringLiteral("中品位")}));
        EXPECT_EQ(numbers(list), (QList<qint32>{600, 300, 600, -4, -1, -2, -3}));
        EXPECT_EQ(list.listIndex, r.selected) << "stored " << r.stored;
        EXPECT_EQ(res, r.stored) << "the stored value is left to the click";
    }
}

TEST_F(EnvPrinterLists, noResolutionsDisablesTheListAndSetsZero)
{
    // A failed query and an empty answer must give the same list. res starts at 600 so that the 0
    // can only come from the fill, which overwrites the stored value here, unlike when resolutions
    // are on offer.
    for (bool failed : {false, true}) {
        DeviceCaps caps;
        caps.resolutionQueryFailed = failed;
        fake->printerList.clear();
        usePrinter(caps);
        ComboList list;
        qint32 res = 600;
        FillResolutions(list, res);
        EXPECT_FALSE(list.enabled);
        EXPECT_EQ(texts(list), QStringList{QStringLiteral("このﾌﾟﾘﾝﾀは制御できません!!")});
        EXPECT_EQ(numbers(list), QList<qint32>{0});
        EXPECT_EQ(list.listIndex, 0);
        EXPECT_EQ(res, 0);
    }
}

TEST_F(EnvPrinterLists, settingTheDefaultPrinterChangesWhatTheNextQueryReturns)
{
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Ne01 Laser"),
                                                                             QStringLiteral("Ne01:")));
    fake->printerList.back().defaults = printers::DeviceDefaults{printers::paper::B5, printers::bin::Manual, 300};
    EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Office"));

    SetDefaultPrinter(QStringLiteral("Ne01 Laser"));
    EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Ne01 Laser"));
    EXPECT_EQ(printers::defaultPrinter().port, QStringLiteral("Ne01:"));
    EXPECT_EQ(printers::defaultPrinterSettings().paperSize, printers::paper::B5);
    EXPECT_EQ(printers::GetProfileString(QStringLiteral("windows"), QStringLiteral("device"), QString()),
              QStringLiteral("Ne01 Laser,winspool,Ne01:"));

    {
        // The same Printing object goes from true to false without being given a new name, so
        // DefaultPrinter must compare at each call and not remember an answer.
        nlEnvironment env;
        env.Printing()->setPrinterName(QStringLiteral("Ne01 Laser"));
        EXPECT_TRUE(env.Printing()->DefaultPrinter());
        SetDefaultPrinter(QStringLiteral("Office"));
        EXPECT_FALSE(env.Printing()->DefaultPrinter());
    }

    // A printer with no "devices" entry: its name and four commas, which names no installed printer.
    SetDefaultPrinter(QStringLiteral("Gone"));
    EXPECT_EQ(printers::GetProfileString(QStringLiteral("windows"), QStringLiteral("device"), QString()),
              QStringLiteral("Gone,,,,"));
    EXPECT_EQ(OSPlatformId(), 2);
    EXPECT_FALSE(OSVersionText().isEmpty());
}
