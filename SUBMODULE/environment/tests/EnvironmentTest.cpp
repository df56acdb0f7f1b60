/*
 * Checks nlEnvironment through the registry and its public members: a test stores texts, creates
 * an instance, reads or changes values and often reads the registry again after the release. The
 * inner scopes matter, because loading happens at the first creation and saving at the last
 * release. The three groups cover loading and saving, the state shared between instances, and the
 * errors raised by the environment and its printing objects. Table-driven tests put input and
 * expected result in one row and mostly name the row in the failure message.
 */
#include "EnvFixture.h"
#include <QFile>
#include <functional>

using namespace Jorv_Environment;

namespace {
const QString Company = QStringLiteral("Company");
// Not called Printing, since that name is the class the using directive brings in.
const QString PrintingSec = QStringLiteral("Printing");
}  // namespace

// Adds nothing to the fixture; the name groups these tests in gtest's report and filters.
class EnvSettings : public EnvFixture {};

TEST_F(EnvSettings, emptyRegistryGivesTheDefaultsAndTheDefaultPrintersSettings)
{
    // Replaces the A4, auto bin and 600 dpi of SetUp before the instance loads. Seeing 300, B4 and
    // the manual bin below then proves that they come from the default printer and are not fixed
    // numbers.
    fake->printerList.back().defaults = printers::DeviceDefaults{printers::paper::B4, printers::bin::Manual, 300};
    {
        nlEnvironment env;
        EXPECT_EQ(env.MyCompanyCode(), QString());
        EXPECT_EQ(env.MyCompanyName(), QString());
        EXPECT_FLOAT_EQ(env.TaxRate(), 5.0f);
        EXPECT_FALSE(env.LabelPrint());
        EXPECT_FALSE(env.MultiCode());
        EXPECT_FALSE(env.ReditInstalled());
        EXPECT_FALSE(env.Stamp());
        EXPECT_FALSE(env.SATOLabelPrint());
        EXPECT_FALSE(env.QorOption());
        EXPECT_EQ(env.UserType(), utUsers);
        const auto p = env.Printing();
        // The printer name stays empty although the other defaults were taken from a printer: the
        // default printer is asked for its settings, not entered as the configured one.
        EXPECT_EQ(p->PrinterName(), QString());
        EXPECT_EQ(p->Resolution(), 300);
        EXPECT_EQ(p->PaperSize(), printers::paper::B4);
        // Delivery and Label must start alike, so both go through the same checks: the bin comes
        // from the default printer, while one copy, zero margins and seven zero bar codes are
        // fixed defaults.
        for (const auto &[bin, copies, x, y, set] :
             {std::tuple{p->Delivery()->PaperBin(), p->Delivery()->Copies(), p->Delivery()->Xmargin(),
                         p->Delivery()->Ymargin(), p->Delivery()->barCodeSet()},
              std::tuple{p->Label()->PaperBin(), p->Label()->Copies(), p->Label()->Xmargin(), p->Label()->Ymargin(),
                         p->Label()->barCodeSet()}}) {
            EXPECT_EQ(bin, printers::bin::Manual);
            EXPECT_EQ(copies, 1);
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
            EXPECT_EQ(set, (BarCodeSet{0, 0, 0, 0, 0, 0, 0}));
        }
        EXPECT_FALSE(p->Label()->SATOEnabled());
        // No database was assigned, so no own codes have been loaded.
        EXPECT_EQ(env.MultiCodes()->Count(), 0);
    }
    // Nothing was changed, so the last release wrote nothing: the defaults stay defaults.
    for (const char *name : {"Code", "Name", "TaxRate", "LabelPrint", "QorOption"})
        EXPECT_EQ(machineValue(Company, QString::fromLatin1(name)), std::nullopt) << name;
    for (const char *name : {"Printer", "Resolution", "PaperSize", "DelPaperBin", "LabCopies", "LabBarCode6", "LabelPrinter"})
        EXPECT_EQ(userValue(PrintingSec, QString::fromLatin1(name)), std::nullopt) << name;
}

TEST_F(EnvSettings, everyStoredValueLoadsFromItsTreeAndSavesBackToIt)
{
    // Each stored value here and in the printing table differs from its default, so a value that
    // was not loaded cannot pass by chance.
    const std::pair<const char *, const char *> company[] = {
        {"Code", "1234567890AB"}, {"Name", "ﾅﾛ商事株式会社"}, {"TaxRate", "8.5"},
        {"LabelPrint", "True"}, {"MultiCode", "True"}, {"ReditInstalled", "True"}, {"Stamp", "True"},
        {"SATOLabelPrint", "True"}, {"QorOption", "True"}};
    for (const auto &[n, v] : company)
        setMachine(Company, QString::fromUtf8(n), QString::fromUtf8(v));
    // Company lives in the machine tree only: a user value is never read.
    setUser(Company, QStringLiteral("Code"), QStringLiteral("USERS"));
    // The machine tree holds 8.5, so a rate of 10 after loading would show that the user tree had
    // been read.
    setUser(Company, QStringLiteral("TaxRate"), QStringLiteral("10"));

    const std::pair<const char *, const char *> printing[] = {
        {"Printer", "Laser 2"}, {"Resolution", "-4"}, {"PaperSize", "12"},
        {"DelPaperBin", "4"}, {"DelCopies", "2"},
        {"DelBarCode0", "-1"}, {"DelBarCode1", "3"}, {"DelBarCode2", "4"}, {"DelBarCode3", "7"},
        {"DelBarCode4", "8"}, {"DelBarCode5", "5"}, {"DelBarCode6", "20"},
        {"DelMarginX", "-150"}, {"DelMarginY", "1500"},
        {"LabPaperBin", "2"},
        {"LabBarCode0", "1"}, {"LabBarCode1", "2"}, {"LabBarCode2", "3"}, {"LabBarCode3", "4"},
        {"LabBarCode4", "5"}, {"LabBarCode5", "6"}, {"LabBarCode6", "7"},
        {"LabMarginX", "10"}, {"LabMarginY", "-20"}, {"LabelPrinter", "True"}};
    for (const auto &[n, v] : printing)
        setUser(PrintingSec, QString::fromUtf8(n), QString::fromUtf8(v));
    // Printing falls back to the machine tree when the user has no value of its own.
    setMachine(PrintingSec, QStringLiteral("LabCopies"), QStringLiteral("5"));
    // The user tree already holds 12 for PaperSize, so this 8 must lose. LabCopies above has no
    // user value, so its 5 must be taken.
    setMachine(PrintingSec, QStringLiteral("PaperSize"), QStringLiteral("8"));

    {
        nlEnvironment env;
        EXPECT_EQ(env.MyCompanyCode(), QStringLiteral("1234567890AB"));
        EXPECT_EQ(env.MyCompanyName(), QStringLiteral("ﾅﾛ商事株式会社"));
        EXPECT_FLOAT_EQ(env.TaxRate(), 8.5f);
        EXPECT_TRUE(env.LabelPrint());
        EXPECT_TRUE(env.MultiCode());
        EXPECT_TRUE(env.ReditInstalled());
        EXPECT_TRUE(env.Stamp());
        EXPECT_TRUE(env.SATOLabelPrint());
        EXPECT_TRUE(env.QorOption());
        const auto p = env.Printing();
        EXPECT_EQ(p->PrinterName(), QStringLiteral("Laser 2"));
        // Negative resolutions are kept as they are; they do not count as bad values.
        EXPECT_EQ(p->Resolution(), -4);
        EXPECT_EQ(p->PaperSize(), 12);
        EXPECT_EQ(p->Delivery()->PaperBin(), 4);
        EXPECT_EQ(p->Delivery()->Copies(), 2);
        EXPECT_EQ(p->Delivery()->barCodeSet(), (BarCodeSet{-1, 3, 4, 7, 8, 5, 20}));
        EXPECT_EQ(p->Delivery()->Xmargin(), -150);
        EXPECT_EQ(p->Delivery()->Ymargin(), 1500);
        EXPECT_EQ(p->Label()->PaperBin(), 2);
        EXPECT_EQ(p->Label()->Copies(), 5);
        EXPECT_EQ(p->Label()->barCodeSet(), (BarCodeSet{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(p->Label()->Xmargin(), 10);
        EXPECT_EQ(p->Label()->Ymargin(), -20);
        EXPECT_TRUE(p->Label()->SATOEnabled());

        // Changes a few values in both sections and leaves the rest, so the checks after the scope
        // cover written and untouched values alike.
        env.setTaxRate(10.0f);
        env.setStamp(false);
        p->setPaperSize(9);
        p->Label()->setCopies(3);
        p->Label()->setSATOEnabled(false);
        p->Delivery()->setBarCodes(6, -7);
    }
    // The rate is written as "10", without a decimal part, and to the machine tree it was loaded
    // from.
    EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QStringLiteral("10"));
    EXPECT_EQ(machineValue(Company, QStringLiteral("Stamp")), QStringLiteral("False"));
    EXPECT_EQ(machineValue(Company, QStringLiteral("Name")), QStringLiteral("ﾅﾛ商事株式会社"));
    EXPECT_EQ(userValue(Company, QStringLiteral("TaxRate")), QStringLiteral("10")) << "the user's own value is left alone";
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("PaperSize")), QStringLiteral("9"));
    // The 5 was loaded from the machine tree, but the changed value goes to the user tree; the
    // last check finds the machine's 5 still in place.
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("LabCopies")), QStringLiteral("3"));
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("DelBarCode6")), QStringLiteral("-7"));
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("DelMarginX")), QStringLiteral("-150"));
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("LabelPrinter")), QStringLiteral("False"));
    EXPECT_EQ(machineValue(PrintingSec, QStringLiteral("PaperSize")), QStringLiteral("8")) << "Printing is saved per user only";
    EXPECT_EQ(machineValue(PrintingSec, QStringLiteral("LabCopies")), QStringLiteral("5"));
}

TEST_F(EnvSettings, storedTextsConvertByTheirRulesAndBadOnesTakeTheirDefaults)
{
    // The values sit behind different getters, so each row brings its own reader; results are
    // widened to qint32 to share one expected column.
    struct Row {
        const char *name;
        const char *stored;
        std::function<qint32(const Printing &)> read;
        qint32 expected;
    };
    // Builds a reader for one bar code. The index is captured by value because the parameter is
    // gone by the time the reader runs.
    auto del = [](qint16 i) { return [i](const Printing &p) { return qint32(p.Delivery()->BarCodes(i)); }; };
    auto lab = [](qint16 i) { return [i](const Printing &p) { return qint32(p.Label()->BarCodes(i)); }; };
    // Conversion takes the leading number, rounds halves to the even neighbour and then checks the
    // range. "-7.5mm" gives -7.5, which lies between -7 and -8 and becomes -8. "99999999999" does
    // not fit 32 bits, so Copies takes its default 1. "&H10" is hexadecimal, 16. "fine" gives the
    // printer's 600 and not 0, so a text without a number means the default, not zero.
    const std::vector<Row> rows = {
        {"DelBarCode0", "2.5", del(0), 2},          // halves to the even neighbour
        {"DelBarCode1", "3.5", del(1), 4},
        {"DelBarCode2", "abc", del(2), 0},          // no leading number
        {"DelBarCode3", "-2.5", del(3), -2},
        {"DelBarCode4", "12 dots", del(4), 12},     // leading number only
        {"DelBarCode5", "40000", del(5), 0},        // does not fit 16 bits: the default
        {"DelBarCode6", "&H10", del(6), 16},
        {"LabBarCode0", "", lab(0), 0},
        {"DelMarginX", "12.5", [](const Printing &p) { return p.Delivery()->Xmargin(); }, 12},
        {"DelMarginY", "-7.5mm", [](const Printing &p) { return p.Delivery()->Ymargin(); }, -8},
        {"LabMarginX", "1e3", [](const Printing &p) { return p.Label()->Xmargin(); }, 1000},
        {"Resolution", "fine", [](const Printing &p) { return p.Resolution(); }, 600},   // the default printer's
        {"PaperSize", "", [](const Printing &p) { return p.PaperSize(); }, 9},
        {"DelCopies", "99999999999", [](const Printing &p) { return p.Delivery()->Copies(); }, 1},
        {"LabCopies", " 3 ", [](const Printing &p) { return p.Label()->Copies(); }, 3},
        {"LabPaperBin", "x", [](const Printing &p) { return p.Label()->PaperBin(); }, 7},
    };
    for (const auto &r : rows)
        setUser(PrintingSec, QString::fromUtf8(r.name), QString::fromUtf8(r.stored));
    // A bad text in the machine tree must not stop the load either; the rate takes its default of
    // 5.
    setMachine(Company, QStringLiteral("TaxRate"), QStringLiteral("five"));
    {
        nlEnvironment env;
        for (const auto &r : rows)
            EXPECT_EQ(r.read(*env.Printing()), r.expected) << r.name << " = \"" << r.stored << "\"";
        EXPECT_FLOAT_EQ(env.TaxRate(), 5.0f);
    }
    // Nothing was changed: the texts stay as stored for whoever wrote them to mend.
    EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QStringLiteral("five"));
    // The value loaded as 0, but this process did not change it, so the release must not write
    // that 0 over the text.
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("DelBarCode5")), QStringLiteral("40000"));
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("Resolution")), QStringLiteral("fine"));
}

TEST_F(EnvSettings, switchesNeedExactlyTrueAndSatoFollowsLabelPrinting)
{
    // Three stored texts, then the three switches expected after loading them.
    struct Row {
        const char *labelPrint, *satoLabelPrint, *labelPrinter;
        bool expLabelPrint, expSato, expSatoEnabled;
    };
    // The switches form a chain: SATOLabelPrint counts only when LabelPrint is on, and
    // LabelPrinter only when SATOLabelPrint is on. In the third row both later texts are "True",
    // yet all three end up off. In the last row "TRUE" already fails for LabelPrint, so the rest
    // is off whatever it says.
    const Row rows[] = {
        {"True", "True", "True", true, true, true},
        {"true", "True", "True", false, false, false},    // only "True" turns a switch on
        {"False", "True", "True", false, false, false},   // SATO needs label printing
        {"True", "False", "True", true, false, false},    // the SATO printer needs the SATO switch
        {"True", "True", "1", true, true, true},          // LabelPrinter reads as VB's CBool
        {"True", "True", "false", true, true, false},
        {"True", "True", "yes", true, true, false},       // no truth value: the default
        {"TRUE", "True", "TRUE", false, false, false},
    };
    // Each row overwrites all three texts, and its instance ends before the next row, so each
    // creation loads afresh. Without the inner scope, the second row would still see the state of
    // the first.
    for (const auto &r : rows) {
        setMachine(Company, QStringLiteral("LabelPrint"), QString::fromLatin1(r.labelPrint));
        setMachine(Company, QStringLiteral("SATOLabelPrint"), QString::fromLatin1(r.satoLabelPrint));
        setUser(PrintingSec, QStringLiteral("LabelPrinter"), QString::fromLatin1(r.labelPrinter));
        {
            nlEnvironment env;
            EXPECT_EQ(env.LabelPrint(), r.expLabelPrint) << r.labelPrint << "/" << r.satoLabelPrint << "/" << r.labelPrinter;
            EXPECT_EQ(env.SATOLabelPrint(), r.expSato) << r.labelPrint << "/" << r.satoLabelPrint;
            EXPECT_EQ(env.Printing()->Label()->SATOEnabled(), r.expSatoEnabled) << r.labelPrinter;
        }
    }
}

TEST_F(EnvSettings, taxRateIsSavedInItsShortestForm)
{
    // The order matters, since only a changed value is written. 5 is also the default: placed
    // first, on an empty registry, it would equal the loaded rate and nothing would be stored.
    // After 8.5 it is a change. 8.1f is really about 8.10000038, so the expected "8.1" shows that
    // the shortest text which reads back as the same float is written.
    for (const auto &[rate, text] : {std::pair{8.5f, "8.5"}, std::pair{5.0f, "5"}, std::pair{0.0f, "0"},
                                     std::pair{99.99f, "99.99"}, std::pair{8.1f, "8.1"}}) {
        {
            nlEnvironment env;
            env.setTaxRate(rate);
        }
        EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QString::fromLatin1(text));
        // Loads the text just written, to show that it gives the same float. It ends with the loop
        // body, so the next rate starts from a count of 0.
        nlEnvironment again;
        EXPECT_FLOAT_EQ(again.TaxRate(), rate);
    }
}

TEST_F(EnvSettings, anOrdinaryUserKeepsNoCompanyChangesButSavesPrinting)
{
    setMachine(Company, QStringLiteral("Code"), QStringLiteral("ABC"));
    // Must follow setMachine, which asserts that its own write succeeds.
    reg.setMachineReadOnly(true);
    {
        nlEnvironment env;
        EXPECT_EQ(env.MyCompanyCode(), QStringLiteral("ABC"));
        // This change cannot be written. The release must neither throw nor give up there: the
        // printer name set next still has to reach the user tree.
        env.setMyCompanyCode(QStringLiteral("XYZ"));
        env.Printing()->setPrinterName(QStringLiteral("Office"));
    }
    EXPECT_EQ(machineValue(Company, QStringLiteral("Code")), QStringLiteral("ABC"));
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("Printer")), QStringLiteral("Office"));
}

TEST_F(EnvSettings, exitWritesOnlyWhatThisProcessChangedSoAnotherWritersValuesStay)
{
    setMachine(Company, QStringLiteral("TaxRate"), QStringLiteral("8"));
    setMachine(Company, QStringLiteral("Name"), QStringLiteral("Nalo"));
    setUser(PrintingSec, QStringLiteral("DelCopies"), QStringLiteral("2"));
    setUser(PrintingSec, QStringLiteral("LabMarginX"), QStringLiteral("10"));
    {
        // Loads 8, "Nalo", 2 and 10; at the release, the values are judged as changed or not
        // against what was loaded here.
        nlEnvironment env;
        // Meanwhile an administrator, another user or another instance writes some values ...
        setMachine(Company, QStringLiteral("TaxRate"), QStringLiteral("10"));
        setMachine(Company, QStringLiteral("Stamp"), QStringLiteral("True"));
        setUser(PrintingSec, QStringLiteral("DelCopies"), QStringLiteral("3"));
        // No printer name was stored at loading, so this process holds an empty one. As it did not
        // change it, the release must not put the empty name over "Laser 2".
        setUser(PrintingSec, QStringLiteral("Printer"), QStringLiteral("Laser 2"));
        // ... and this process changes others, and one back to what it loaded.
        env.setMyCompanyName(QStringLiteral("Nalo Trading"));
        env.Printing()->Label()->setXmargin(-20);
        // Loaded as 0, set to 5 and back to 0. Its row below expects no stored value, so what
        // counts is the difference at the release, not that a setter was called.
        env.Printing()->Delivery()->setYmargin(5);
        env.Printing()->Delivery()->setYmargin(0);
    }
    const struct {
        const char *section, *name;
        // nullopt demands that the value is absent, which an empty text would not satisfy.
        std::optional<QString> expected;
    } rows[] = {
        {"Company", "TaxRate", QStringLiteral("10")},            // the other writer's
        {"Company", "Stamp", QStringLiteral("True")},
        {"Printing", "DelCopies", QStringLiteral("3")},
        {"Printing", "Printer", QStringLiteral("Laser 2")},
        {"Company", "Name", QStringLiteral("Nalo Trading")},     // this process's
        {"Printing", "LabMarginX", QStringLiteral("-20")},
        {"Printing", "DelMarginY", std::nullopt},                // changed and changed back
        {"Company", "Code", std::nullopt},                       // never changed
    };
    for (const auto &r : rows) {
        const QString section = QString::fromLatin1(r.section), name = QString::fromLatin1(r.name);
        // Company values are looked up in the machine tree, the others in the user tree, as they
        // are saved.
        EXPECT_EQ(section == Company ? machineValue(section, name) : userValue(section, name), r.expected)
            << r.section << '\\' << r.name;
    }
}

TEST_F(EnvSettings, anUnreadableCompanyNameIsNeitherReplacedNorSilenced)
{
    setMachine(Company, QStringLiteral("Code"), QStringLiteral("123456"));
    // The name written in Shift-JIS by another tool: the line cannot be read as text.
    const QByteArray line("\"Name\"=sz:\"\x83\x69\x83\x8d\x8f\xa4\x8e\x96\"");
    {
        // Appends to the tree's file directly, since the registry helpers take a QString and could
        // not write such bytes. The scope closes the file before the first instance reads it.
        QFile tree(reg.machinePath());
        ASSERT_TRUE(tree.open(QIODevice::Append));
        tree.write(line + '\n');
    }
    // The first round changes the rate from the default 5 to 8, so the tree is saved with the
    // damaged line in it. The second round starts from that saved tree and must find the line
    // again.
    for (int start = 0; start < 2; ++start) {
        {
            nlEnvironment env;
            // The unreadable name gives the default, and the line beside it still loads.
            EXPECT_EQ(env.MyCompanyName(), QString());
            EXPECT_EQ(env.MyCompanyCode(), QStringLiteral("123456"));
            env.setTaxRate(8.0f);
        }
        QFile tree(reg.machinePath());
        ASSERT_TRUE(tree.open(QIODevice::ReadOnly));
        const QByteArray bytes = tree.readAll();
        EXPECT_TRUE(bytes.contains(line + '\n')) << "the line is kept as found";
        // The name in memory is empty but unchanged, so no second "Name" line may appear.
        EXPECT_EQ(bytes.count("\"Name\""), 1) << "and no empty name is written beside it";
        EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QStringLiteral("8"));
    }
    // Each read of it was told (once in this process: the program shows it at its start).
    const QList<registry::DamageReport> reports = registry::takeDamageReports();
    // ASSERT and not EXPECT, because reports[0] below needs an entry. Two rounds read the line,
    // yet one report is expected.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].file, reg.machinePath());
}

// These tests are about what instances have in common, so they watch the count and the order of
// creation and release.
class EnvSharedState : public EnvFixture {};

TEST_F(EnvSharedState, instancesShareOneStateLoadedOnceAndSavedByTheLastRelease)
{
    setMachine(Company, QStringLiteral("TaxRate"), QStringLiteral("8"));
    // Held by unique_ptr so that the test can choose when each instance is released.
    auto first = std::make_unique<nlEnvironment>();
    first->setUserType(utAdministrators);
    // Written after the load, so the second instance must still see 8; the 3 also marks the
    // registry as not yet saved further down.
    setMachine(Company, QStringLiteral("TaxRate"), QStringLiteral("3"));   // not read again
    auto second = std::make_unique<nlEnvironment>();
    EXPECT_EQ(nlEnvironment::instanceCount(), 2);
    EXPECT_FLOAT_EQ(second->TaxRate(), 8.0f);
    EXPECT_EQ(second->UserType(), utAdministrators) << "only the first creation resets the user type";
    // The same pointers, not equal copies: a change through one instance has to show in the other.
    EXPECT_EQ(first->Printing(), second->Printing());
    EXPECT_EQ(first->MultiCodes(), second->MultiCodes());

    second->setTaxRate(10.0f);
    second->setMultiCode(true);
    second->Printing()->Delivery()->setCopies(4);
    EXPECT_FLOAT_EQ(first->TaxRate(), 10.0f);
    EXPECT_TRUE(first->MultiCode());
    EXPECT_EQ(first->Printing()->Delivery()->Copies(), 4);

    // The count goes from 2 to 1, so the changed rate, switch and copies stay in memory only.
    second.reset();
    EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QStringLiteral("3")) << "nothing saved yet";
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("DelCopies")), std::nullopt);
    first.reset();
    EXPECT_EQ(nlEnvironment::instanceCount(), 0);
    // The 3 is overwritten here because this process did change the rate, from 8 to 10. Only
    // values it left alone give way to another writer's.
    EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QStringLiteral("10"));
    EXPECT_EQ(machineValue(Company, QStringLiteral("MultiCode")), QStringLiteral("True"));
    EXPECT_EQ(userValue(PrintingSec, QStringLiteral("DelCopies")), QStringLiteral("4"));

    // A new creation loads again and resets the user type.
    setMachine(Company, QStringLiteral("TaxRate"), QStringLiteral("6.5"));
    // Released at the end of the test body, while the fixture's registry and printers still exist.
    nlEnvironment third;
    EXPECT_FLOAT_EQ(third.TaxRate(), 6.5f);
    EXPECT_EQ(third.UserType(), utUsers);
}

TEST_F(EnvSharedState, withoutAnyPrinterCreationFailsWith484AndCountsNothing)
{
    // A copy of the list, put back later to show that a failed creation leaves the way open for a
    // new one.
    const auto saved = fake->printerList;
    fake->printerList.clear();
    setMachine(Company, QStringLiteral("TaxRate"), QStringLiteral("8"));
    // The error leaves the constructor, so the instance never exists and no destructor runs; the
    // count has to be 0 without it.
    const NlError e = errorOf([] { nlEnvironment env; });
    EXPECT_EQ(e.number(), 484);
    EXPECT_EQ(nlEnvironment::instanceCount(), 0);
    EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QStringLiteral("8")) << "nothing was saved";

    fake->printerList = saved;
    // The count is still 0, so this creation makes the shared objects again and loads in full.
    // PaperSize 9 is the A4 of the restored printer.
    nlEnvironment env;
    EXPECT_EQ(nlEnvironment::instanceCount(), 1);
    ASSERT_TRUE(env.Printing());
    EXPECT_EQ(env.Printing()->PaperSize(), 9);
}

TEST_F(EnvSharedState, dialogsRunThroughTheirRegisteredHandlersOnly)
{
    nlEnvironment env;
    env.InputCompany();   // nothing registered: nothing happens
    env.InputPrinter();
    int company = 0, printer = 0;
    // The handler gets the instance whose method was called, here env itself, not a copy.
    nlEnvironment::setInputCompanyHandler([&](nlEnvironment &e) { ++company; EXPECT_EQ(&e, &env); });
    nlEnvironment::setInputPrinterHandler([&](nlEnvironment &) { ++printer; });
    env.InputCompany();
    env.InputPrinter();
    env.InputPrinter();
    // The handlers stay in the process-wide state after this test, while env and the two counters
    // they refer to end with it, so they have to be unregistered here.
    nlEnvironment::setInputCompanyHandler(nullptr);
    nlEnvironment::setInputPrinterHandler(nullptr);
    env.InputCompany();
    // InputCompany ran three times: before registration, while registered and after clearing. Only
    // the middle call counts.
    EXPECT_EQ(company, 1);
    EXPECT_EQ(printer, 2);
}

TEST_F(EnvSharedState, versionTrio)
{
    nlEnvironment env;
    EXPECT_EQ(env.GetDllVersion(), QStringLiteral("50.0.7"));
    // The name is taken from the loaded file that holds the code. If dladdr finds none, the
    // fallback gives the same text.
    EXPECT_EQ(env.GetFileName(), QStringLiteral("JORVENV"));
    EXPECT_EQ(env.GetFileDescription(), QStringLiteral("Environment"));
}

// Covers what happens when a value or an index is refused.
class EnvTrapped : public EnvFixture {};

TEST_F(EnvTrapped, badValuesRaise9999WithTheMembersSourceAndTheUndefinedText)
{
    nlEnvironment env;
    const auto p = env.Printing();
    // Three kinds of bad input: a null variant, a text without a number and a number too large for
    // an integer. The rate needs 1e40 instead, because a float still holds 1e20; its limit is
    // about 3.4e38.
    const QVariant null, text(QStringLiteral("abc")), huge(QStringLiteral("1e20"));
    struct Row {
        // Deferred in a function so that errorOf can run it and hand back the error it raises.
        std::function<void()> act;
        const char *source;
    };
    const Row rows[] = {
        {[&] { env.setTaxRate(text); }, "nlEnvironment:TaxRate Property Let"},
        {[&] { env.setTaxRate(QVariant(QStringLiteral("1e40"))); }, "nlEnvironment:TaxRate Property Let"},
        {[&] { env.setLabelPrint(text); }, "nlEnvironment:LabelPrint Property Let"},
        {[&] { env.setSATOLabelPrint(null); }, "nlEnvironment:SATOLabelPrint Property Let"},
        {[&] { env.setMyCompanyName(null); }, "nlEnvironment:MyCompanyName Property Let"},
        {[&] { env.setMyCompanyCode(null); }, "nlEnvironment:MyCompanyCode Property Let"},
        {[&] { p->setPaperSize(text); }, "Printing:PaperSize Property Let"},
        {[&] { p->setResolution(huge); }, "Printing:Resolution Property Let"},
        {[&] { p->setPrinterName(null); }, "Printing:PrinterName Property Let"},
        {[&] { p->Delivery()->setPaperBin(text); }, "Delivery:PaperBin Property Let"},
        {[&] { p->Delivery()->setCopies(huge); }, "Delivery:Copies Property Let"},
        {[&] { p->Label()->setPaperBin(null); }, "Label:PaperBin Property Let"},
        {[&] { p->Label()->setCopies(text); }, "Label:Copies Property Let"},
    };
    for (const auto &r : rows) {
        const NlError e = errorOf(r.act);
        // 9999 is 0x270F, and adding 0x80040000 gives 0x8004270F. As a qint32 this is negative,
        // hence the cast.
        EXPECT_EQ(e.number(), qint32(0x8004270Fu)) << r.source;
        EXPECT_EQ(e.source(), QString::fromLatin1(r.source));
        EXPECT_EQ(e.description(), QStringLiteral("未定義のｴﾗｰが発生しました !")) << r.source;
    }
    // Good values of the same kind pass, converted as VB converted them.
    env.setTaxRate(QVariant(QStringLiteral("8.5")));
    env.setLabelPrint(QVariant(QStringLiteral("True")));
    p->setPaperSize(QVariant(QStringLiteral("12")));
    // 2.5 is a half and goes to the even neighbour, so 2 copies are expected, not 3.
    p->Delivery()->setCopies(QVariant(2.5));
    EXPECT_FLOAT_EQ(env.TaxRate(), 8.5f);
    EXPECT_TRUE(env.LabelPrint());
    EXPECT_EQ(p->PaperSize(), 12);
    EXPECT_EQ(p->Delivery()->Copies(), 2);
}

TEST_F(EnvTrapped, barCodeIndexOutsideZeroToSixIsError9AndTheSetsAreSeparate)
{
    nlEnvironment env;
    const auto del = env.Printing()->Delivery();
    const auto lab = env.Printing()->Label();
    // 6 is the last valid index. The 42 must appear in Delivery and leave the same place in Label
    // at 0.
    del->setBarCodes(6, 42);
    EXPECT_EQ(del->BarCodes(6), 42);
    EXPECT_EQ(lab->BarCodes(6), 0);
    // Taken before the bad calls, to show that a refused index changes no element.
    const BarCodeSet before = del->barCodeSet();
    // One step past each end of 0 to 6. Writing and reading both raise the plain number 9, not the
    // 0x8004270F of the trapped members.
    for (qint16 bad : {qint16(7), qint16(-1)}) {
        EXPECT_EQ(errorOf([&] { del->setBarCodes(bad, 1); }).number(), 9);
        EXPECT_EQ(errorOf([&] { lab->BarCodes(bad); }).number(), 9);
    }
    EXPECT_EQ(del->barCodeSet(), before);
    del->setPaperBin(-1);
    EXPECT_EQ(del->PaperBin(), -1) << "no range check";
}

TEST_F(EnvTrapped, defaultPrinterComparesTheExactDeviceName)
{
    // Added second and not made the default, so "Laser" is a printer that exists and still must
    // not match in the table.
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Laser")));
    nlEnvironment env;
    const auto p = env.Printing();
    struct Row { const char *configured; bool expected; };
    for (const auto &r : {Row{"Office", true}, Row{"office", false}, Row{"", false}, Row{"Laser", false}}) {
        // An empty configured name gives false; it does not stand for the default printer.
        p->setPrinterName(QString::fromLatin1(r.configured));
        EXPECT_EQ(p->DefaultPrinter(), r.expected) << r.configured;
    }
    // The loop left "Laser" configured. Only the default changes here, so a true result shows that
    // the default printer is looked up at each call.
    ASSERT_TRUE(printers::setDefaultPrinterAttribute(QStringLiteral("Laser")));
    EXPECT_TRUE(p->DefaultPrinter());

    // Emptied only after env exists, since creation itself would fail with 484. The error arrives
    // as the plain 484, not as the trapped number.
    fake->printerList.clear();
    EXPECT_EQ(errorOf([&] { p->DefaultPrinter(); }).number(), 484);
}
