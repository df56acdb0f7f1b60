/*
 * Turns one delivery record into the list of printer commands for one label. labelCommands fixes
 * the order: it opens the block, recalls the stored frame if wanted, adds the text items, the
 * remarks and the bar codes, then the copy count and the end. Field text passes through
 * PrintableData before it is joined to a command, and SelectLabelFont picks the font from the text
 * it is given. Nothing is sent from here and no state is kept between labels; the caller writes
 * the entries one by one in list order.
 */
#include "LabelContent.h"
#include "SatoCommands.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "common/SjisText.h"
#include "common/VbConv.h"

namespace Jorv_Sato::LabelContent {

namespace {

using SatoCommands::ESC;
using SatoCommands::ETX;
using SatoCommands::STX;

// The text follows the font command directly, so the commas in the single-byte names belong to the
// command and must stay.
const QString SingleFont = QStringLiteral("X22,");
const QString DoubleFont = QStringLiteral("K2B");
const QString SmallSingleFont = QStringLiteral("X21,");
const QString SmallDoubleFont = QStringLiteral("K1B");

// Pads to four digits: 175 gives "V0175", the same form as the literal positions.
QString vertical(int dots) { return QStringLiteral("V%1").arg(dots, 4, 10, QLatin1Char('0')); }

// One text at its place: ESC V, ESC H, ESC pitch, ESC enlargement, ESC font and the text.
QString textCommand(const QString &v, const char *h, const char *pitch, const char *enlarge, const QString &font)
{
    return ESC + v + ESC + QString::fromLatin1(h) + ESC + QString::fromLatin1(pitch) + ESC + QString::fromLatin1(enlarge) +
           ESC + font;
}

QString item(const char *v, const char *h, const char *pitch, const char *enlarge, const QString &text)
{
    return textCommand(QString::fromLatin1(v), h, pitch, enlarge, SelectLabelFont(DoubleFont, SingleFont, text));
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

// The bar-code item as the drawing engine takes it: its text up to the NUL, as label data, in CP932.
QByteArray barItem(const Jorv_Printing::LabelRecord &record, Field field)
{
    // The encoded bytes are returned by value, so the caller must keep them while it uses a
    // pointer into them.
    return sjis::encode(PrintableData(record.fieldText(field)));
}

void orderersRemarks(const QString &text, QStringList &out)
{
    // Up to 25 characters go on one line at L0102. Longer text goes on two lines at L0101, and
    // what follows the 50th character is dropped: 60 characters print as 25 and 25. Each line
    // chooses its own font.
    if (text.size() > 25) {
        out << item("V0515", "H0150", "P00", "L0101", text.left(25));
        out << item("V0545", "H0150", "P00", "L0101", text.mid(25, 25));
    } else {
        out << item("V0515", "H0150", "P00", "L0102", text);
    }
}

void vendorRemarks(const Jorv_Printing::LabelRecord &record, QStringList &out)
{
    const int at = Jorv_Printing::LabelRecord::position(Field::VendorUsed);
    // A NUL in the first position of the vendor field means that it is empty. The record must
    // reach that position, because at() does no range handling.
    if (record.text().at(at) == QChar(u'\0')) {
        // No vendor remarks: the own remarks, in up to six pieces.
        const QString text = LabelFieldText(record, Field::MyRemarksS);
        // A double-byte character anywhere halves the piece length for the whole text, so six
        // pieces hold 60 characters, or 120 without one. The pieces stand 50 dots apart, from
        // V0175 to V0425.
        const int length = HasDoubleByte(text) ? 10 : 20;
        for (int i = 0; i < 6; ++i) {
            const QString piece = text.mid(i * length, length);
            if (piece.isEmpty())
                break;
            out << textCommand(vertical(175 + 50 * i), "H0725", "P00", "L0102",
                               SelectLabelFont(DoubleFont, SingleFont, piece));
        }
        return;
    }
    // Narrowing first shows whether any character really needs two bytes; only then is the whole
    // text widened, so that one line never mixes the two widths.
    QString text = sjis::toHalfWidth(record.fieldText(Field::VendorUsed));
    if (HasDoubleByte(text))
        text = sjis::toFullWidth(text);
    // The split must come before PrintableData, which turns CR and LF into blanks and would leave
    // nothing to split at.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i)
        out << textCommand(vertical(175 + 30 * i), "H0725", "P00", "L0102",
                           SelectLabelFont(SmallDoubleFont, SmallSingleFont, trimBlanks(PrintableData(lines[i]))));
}

void barCodes(const Jorv_Printing::LabelRecord &record, const SatoSettings &s, QStringList &out)
{
    // The array owns the encoded bytes for the length of the call below, which takes bare
    // pointers. Its order is the argument order of makeBarcode.
    const QByteArray items[] = {barItem(record, Field::PaymentKeyNo),    barItem(record, Field::BarcodeQuantity),
                                barItem(record, Field::ArticleCode),     barItem(record, Field::BarcodeQuantity2),
                                barItem(record, Field::CustomBar),       barItem(record, Field::MyBar)};
    // Zero-filled, so a slot that makeBarcode leaves untouched reads back as empty text. Three
    // slots of 100 bytes are read from each buffer.
    QByteArray human(400, '\0'), bar(400, '\0');
    const int result = jorvdraw::makeBarcode(items[0].constData(), items[1].constData(), items[2].constData(),
                                             items[3].constData(), items[4].constData(), items[5].constData(),
                                             human.data(), bar.data(), barLineLength(s.BarType),
                                             record.fieldNumber(Field::BarcodeLineOption));
    QStringList printed(3), codes(3);
    // On any other result the strings stay empty and get no prefix, yet the three lines below are
    // still sent.
    if (result == 0) {
        printed = SplitFixedParts(human, 3, 100);
        codes = SplitFixedParts(bar, 3, 100);
        // The number in the prefix runs from 3 to 5: the first line gets "(3N)3" for reading and
        // "3N3" in the bar code.
        for (int k = 0; k < 3; ++k) {
            printed[k].prepend(QStringLiteral("(3N)%1").arg(k + 3));
            codes[k].prepend(QStringLiteral("3N%1").arg(k + 3));
        }
    }
    const char *printedAt[] = {"V0610", "V0780", "V0950"};
    const char *codeAt[] = {"V0660", "V0830", "V1000"};
    for (int k = 0; k < 3; ++k) {
        out << textCommand(QString::fromLatin1(printedAt[k]), "H0110", "P00", "L0102", SingleFont + printed[k]);
        // The asterisks are the start and stop characters of Code 39, so they enclose the data
        // including its prefix.
        out << ESC + QString::fromLatin1(codeAt[k]) + ESC + QStringLiteral("H0120") + ESC + s.BarType +
                   QStringLiteral("102100*") + codes[k] + u'*';
    }
}

}  // namespace

QString PrintableData(QString text)
{
    // Replaces one for one, so the length is unchanged; LabelFieldText depends on that when it
    // compares the length with the field width.
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return text;
}

QString LabelFieldText(const Jorv_Printing::LabelRecord &record, Field field)
{
    QString text = PrintableData(record.fieldText(field));
    // Only a field filled to its width has padding to remove. Text that ended at a NUL keeps its
    // trailing blanks.
    if (text.size() == Jorv_Printing::LabelRecord::width(field))
        text = vb::RTrim(text);   // no NUL: the whole field
    // The narrowed copy serves only for the test. "１２" narrows to "12" and is returned as it was,
    // still full-width, while "A品" becomes "Ａ品" because 品 has no narrow form.
    if (HasDoubleByte(sjis::toHalfWidth(text)))
        return sjis::toFullWidth(text);
    return text;
}

// Half-width katakana take one byte in CP932 and do not count: "ｱ" is 1 byte for 1 character, "A品"
// is 3 bytes for 2. Empty text gives false.
bool HasDoubleByte(const QString &text) { return sjis::byteLength(text) > text.size(); }

QString SelectLabelFont(const QString &doubleByteFont, const QString &singleByteFont, const QString &text)
{
    return (HasDoubleByte(text) ? doubleByteFont : singleByteFont) + text;
}

QString CentreText(const QString &text, int width)
{
    // Text that is as long as the width or longer is returned whole, never cut. The width counts
    // characters, not bytes: "3 / 12" has 6, so a width of 8 puts one blank before it.
    if (text.size() >= width)
        return text;
    return QString((width - text.size()) / 2, u' ') + text;
}

QStringList SplitFixedParts(const QByteArray &buffer, int count, int width)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        // Slots are cut as bytes before decoding, since their width is in bytes. A slot past the
        // end of the buffer is empty, so the list has an entry for each slot asked for and can be
        // indexed.
        QByteArray slot = buffer.mid(i * width, width);
        if (const qsizetype end = slot.indexOf('\0'); end >= 0)
            slot.truncate(end);
        parts << sjis::decode(slot);
    }
    return parts;
}

QStringList labelCommands(const Jorv_Printing::LabelRecord &r, const SatoSettings &s)
{
    QStringList out{QString(STX) + ESC + u'A'};
    // The recall needs a frame already stored in the printer; PrintStart stores it under the same
    // setting.
    if (s.Keisen)
        out << SatoCommands::frameRecall(s.PrDriver);
    const auto text = [&r](Field f) { return LabelFieldText(r, f); };
    out << item("V0010", "H0190", "P00", "L0102", text(Field::CustomerName));
    out << item("V0085", "H0230", "P00", "L0102", text(Field::PlaceDeliveryS));
    out << item("V0180", "H0090", "P01", "L0102", text(Field::PaymentKeyNo));
    out << item("V0285", "H0090", "P00", "L0102", text(Field::ArticleCode));
    out << item("V0355", "H0240", "P00", "L0101", text(Field::ArticleNameS));
    // "10 / 200" has 8 characters, so 11 blanks go before it in the width of 30.
    out << item("V0410", "H0270", "P00", "L0102",
                CentreText(text(Field::PackageQuantity) + QStringLiteral(" / ") + text(Field::AmountDeliveryS), 30));
    orderersRemarks(text(Field::CustomerRemarksS), out);
    out << item("V0045", "H0730", "P00", "L0102", text(Field::MyName));
    vendorRemarks(r, out);
    out << item("V0415", "H1110", "P00", "L0102", text(Field::Unit));
    out << item("V0515", "H0950", "P00", "L0102",
                CentreText(text(Field::PackageSerial) + QStringLiteral(" / ") + text(Field::PackageNumber), 8));
    // The same name as at V0045, repeated in the lower part beside the "[EIAJ D]" caption of the
    // frame.
    out << item("V1150", "H0450", "P00", "L0101", text(Field::MyName));
    barCodes(r, s, out);
    // The copy count has to be inside the block, before ESC Z closes it.
    out << QString(ESC) + u'Q' + QString::number(s.CopyS);
    out << QString(ESC) + u'Z' + ETX;
    return out;
}

}  // namespace Jorv_Sato::LabelContent
