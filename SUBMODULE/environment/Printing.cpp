/*
 * Implements the accessors of the printer settings: a Printing object that creates and then hands
 * out one Delivery and one Label. Plain values pass through trapProperty, which runs the small
 * function it is given and labels any error with the class, member and kind of access named in the
 * call. Bar code values go through two shared helpers that check the index and raise their error
 * untrapped. Nothing here checks a setting against what the printer supports.
 */
#include "Printing.h"
#include "EnvironmentErrors.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/printers/Printers.h"

namespace Jorv_Environment {

namespace {

// The test comes before the conversion to size_t, because a negative index would otherwise become
// a huge one. With seven values, 6 is the last index accepted.
qint16 barCodeAt(const BarCodeSet &set, qint16 index)
{
    if (index < 0 || index >= qint16(set.size()))
        raiseSubscriptOutOfRange();
    return set[size_t(index)];
}

void setBarCodeAt(BarCodeSet &set, qint16 index, qint16 value)
{
    if (index < 0 || index >= qint16(set.size()))
        raiseSubscriptOutOfRange();
    set[size_t(index)] = value;
}

}  // namespace

// ---- Delivery ----

qint16 Delivery::BarCodes(qint16 index) const { return barCodeAt(m_barCodes, index); }
void Delivery::setBarCodes(qint16 index, qint16 value) { setBarCodeAt(m_barCodes, index, value); }

qint32 Delivery::PaperBin() const
{
    // The three texts build the error source, here "Delivery:PaperBin Property Get", so they must
    // be kept in step with the member when one is copied or renamed.
    return trapProperty("Delivery", "PaperBin", "Get", [&] { return m_paperBin; });
}
void Delivery::setPaperBin(qint32 v)
{
    trapProperty("Delivery", "PaperBin", "Let", [&] { m_paperBin = v; });
}
void Delivery::setPaperBin(const QVariant &v)
{
    // The conversion sits inside the trapped function, so a value that cannot be converted is
    // reported as an error of this property. The assignment follows the conversion, so the old bin
    // then stays.
    trapProperty("Delivery", "PaperBin", "Let", [&] { m_paperBin = vb::CLng(v); });
}
qint32 Delivery::Copies() const
{
    return trapProperty("Delivery", "Copies", "Get", [&] { return m_copies; });
}
void Delivery::setCopies(qint32 v)
{
    trapProperty("Delivery", "Copies", "Let", [&] { m_copies = v; });
}
void Delivery::setCopies(const QVariant &v)
{
    trapProperty("Delivery", "Copies", "Let", [&] { m_copies = vb::CLng(v); });
}

// ---- Label ----

qint16 Label::BarCodes(qint16 index) const { return barCodeAt(m_barCodes, index); }
// As for Delivery, the index error reaches the caller under its own number because no trap
// surrounds the call.
void Label::setBarCodes(qint16 index, qint16 value) { setBarCodeAt(m_barCodes, index, value); }

qint32 Label::PaperBin() const
{
    return trapProperty("Label", "PaperBin", "Get", [&] { return m_paperBin; });
}
void Label::setPaperBin(qint32 v)
{
    trapProperty("Label", "PaperBin", "Let", [&] { m_paperBin = v; });
}
void Label::setPaperBin(const QVariant &v)
{
    trapProperty("Label", "PaperBin", "Let", [&] { m_paperBin = vb::CLng(v); });
}
qint32 Label::Copies() const
{
    return trapProperty("Label", "Copies", "Get", [&] { return m_copies; });
}
void Label::setCopies(qint32 v)
{
    trapProperty("Label", "Copies", "Let", [&] { m_copies = v; });
}
void Label::setCopies(const QVariant &v)
{
    trapProperty("Label", "Copies", "Let", [&] { m_copies = vb::CLng(v); });
}

// ---- Printing ----

Printing::Printing()
    : m_delivery(std::make_shared<Jorv_Environment::Delivery>()),
      m_label(std::make_shared<Jorv_Environment::Label>())
{
}

// The default printer is asked for on each call and nothing is remembered here. The call is left
// outside trapProperty so that its own error number gets through.
bool Printing::DefaultPrinter() const
{
    return printers::defaultPrinterName() == m_printerName;
}

LabelPtr Printing::Label() const
{
    return trapProperty("Printing", "Label", "Get", [&] { return m_label; });
}
void Printing::setLabel(LabelPtr v)
{
    // Object properties report "Set" where plain values report "Let", the two kinds of property
    // assignment in VB. Only the pointer is replaced: whoever still holds the former Label keeps
    // that object and no longer sees changes made through this Printing.
    trapProperty("Printing", "Label", "Set", [&] { m_label = std::move(v); });
}
DeliveryPtr Printing::Delivery() const
{
    return trapProperty("Printing", "Delivery", "Get", [&] { return m_delivery; });
}
void Printing::setDelivery(DeliveryPtr v)
{
    trapProperty("Printing", "Delivery", "Set", [&] { m_delivery = std::move(v); });
}

qint32 Printing::PaperSize() const
{
    return trapProperty("Printing", "PaperSize", "Get", [&] { return m_paperSize; });
}
void Printing::setPaperSize(qint32 v)
{
    trapProperty("Printing", "PaperSize", "Let", [&] { m_paperSize = v; });
}
void Printing::setPaperSize(const QVariant &v)
{
    trapProperty("Printing", "PaperSize", "Let", [&] { m_paperSize = vb::CLng(v); });
}

qint32 Printing::Resolution() const
{
    return trapProperty("Printing", "Resolution", "Get", [&] { return m_resolution; });
}
void Printing::setResolution(qint32 v)
{
    trapProperty("Printing", "Resolution", "Let", [&] { m_resolution = v; });
}
void Printing::setResolution(const QVariant &v)
{
    trapProperty("Printing", "Resolution", "Let", [&] { m_resolution = vb::CLng(v); });
}

QString Printing::PrinterName() const
{
    return trapProperty("Printing", "PrinterName", "Get", [&] { return m_printerName; });
}
void Printing::setPrinterName(const QString &v)
{
    trapProperty("Printing", "PrinterName", "Let", [&] { m_printerName = v; });
}
void Printing::setPrinterName(const QVariant &v)
{
    // Converting inside the trap matters here as well: if the value has no text form, the former
    // name stays and the error names PrinterName.
    trapProperty("Printing", "PrinterName", "Let", [&] { m_printerName = vb::CStr(v); });
}

}  // namespace Jorv_Environment
