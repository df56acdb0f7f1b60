/*
 * Builds the fixed command texts that a label job sends around its labels. At job start the start
 * commands go out first; if the frame is wanted, the block head, the ruled lines and the block
 * tail follow, and each label then recalls the stored frame. The printer's name selects the
 * variants, so head, tail and recall must be given the same name to match. The functions only
 * return text and keep no state.
 */
#include "SatoCommands.h"

namespace Jorv_Sato::SatoCommands {

namespace {
QString esc(const char *command) { return ESC + QString::fromUtf8(command); }
}  // namespace

bool isKrv500(const QString &prDriver) { return prDriver.toUpper().contains(u"KRV500"); }

QStringList startCommands(const SatoSettings &s)
{
    // Two complete STX to ETX blocks: the first holds only the reset, the second the settings. The
    // vertical correction comes before the horizontal one and neither is padded: DTagDy 5 and
    // DTagDx 3 give "A3V5H3".
    return {STX,
            esc("A"),
            esc("*X"),
            esc("Z"),
            ETX,
            STX,
            esc("A"),
            esc("CS") + QString::number(s.Speed),
            esc("#E") + QString::number(s.Noudo),
            esc("A3V") + QString::number(s.DTagDy) + u'H' + QString::number(s.DTagDx),
            esc("Z"),
            ETX};
}

QStringList ruledLineForm(const QString &prDriver)
{
    struct Rule { const char *v, *h, *line; };
    // Each rule becomes a single write of position and line, such as ESC V0065 ESC H0050 ESC
    // FW04H0670. The first one, with both a V and an H length, is the outer frame.
    static const Rule rules[] = {
        {"V0000", "H0050", "FW0404V0580H1155"}, {"V0065", "H0050", "FW04H0670"}, {"V0140", "H0050", "FW04H0670"},
        {"V0235", "H0050", "FW04H0670"},        {"V0335", "H0050", "FW04H1155"}, {"V0395", "H0050", "FW04H1155"},
        {"V0470", "H0050", "FW04H1155"},        {"V0000", "H0720", "FW04V0335"}, {"V0395", "H1010", "FW04V0080"},
        {"V0470", "H0890", "FW04V0110"},
    };
    struct Caption { const char *v, *h; bool japanese; const char *text; };
    static const Caption captions[] = {
        {"V0007", "H0060", true, "発注者"},          {"V0037", "H0060", false, "(CUST.)"},
        {"V0075", "H0060", true, "受渡場所名"},      {"V0105", "H0060", false, "(DELIVERY POINT)"},
        {"V0150", "H0060", true, "納品キー番号"},    {"V0150", "H0220", false, "(TRANS.NO.)"},
        {"V0245", "H0060", true, "品名コード"},      {"V0245", "H0190", false, "(PART.NO.)"},
        {"V0355", "H0060", true, "品名"},            {"V0355", "H0120", false, "(PART NAME)"},
        {"V0405", "H0060", true, "入数／納入数量"},  {"V0435", "H0060", false, "(Q'TY/TOTAL Q'TY)"},
        {"V0480", "H0060", true, "発注者用備考"},    {"V0480", "H0220", false, "(CUSTOMER'S REMARKS)"},
        {"V0010", "H0730", true, "受注者"},          {"V0010", "H0810", false, "(VENDOR)"},
        {"V0140", "H0730", true, "受注者用備考"},    {"V0140", "H0890", false, "(VDR'S REMARKS)"},
        {"V0405", "H1020", true, "単位"},            {"V0435", "H1020", false, "(UNIT)"},
        {"V0480", "H0900", true, "包装個数"},        {"V0480", "H1020", false, "(PACKAGE COUNT)"},
        {"V1150", "H0080", false, "[EIAJ D]"},
    };
    QStringList out;
    for (const Rule &r : rules)
        out << esc(r.v) + esc(r.h) + esc(r.line);
    // ESC PS before the captions and ESC PR after them are sent under the same flag, so they stay
    // paired.
    const bool sato = prDriver.toUpper().contains(u"SATO");
    if (sato)
        out << esc("PS");
    for (const Caption &c : captions) {
        // Pitch P-7 is used only for the Latin captions on printers without SATO in their name;
        // all other captions use P02.
        const char *pitch = c.japanese || sato ? "P02" : "P-7";
        const QString font = c.japanese ? esc("L0101") + esc("K2B") : esc("L0102") + esc("X21,");
        out << esc(c.v) + esc(c.h) + esc(pitch) + font + QString::fromUtf8(c.text);
    }
    if (sato)
        out << esc("PR");
    return out;
}

QStringList frameBlockHead(const QString &prDriver)
{
    QStringList out{STX, esc("A")};
    if (isKrv500(prDriver))
        out << esc("*F") << esc("YS,1");
    return out;
}

QStringList frameBlockTail(const QString &prDriver)
{
    QStringList out;
    // Where the head sent no storing command, ESC & does it here, after the frame commands and
    // before the block closes.
    if (!isKrv500(prDriver))
        out << esc("&");
    out << esc("Z") << ETX;
    return out;
}

// The 1 is the number the frame was stored under by ESC YS,1.
QString frameRecall(const QString &prDriver) { return isKrv500(prDriver) ? esc("YR,1") : esc("/"); }

}  // namespace Jorv_Sato::SatoCommands
