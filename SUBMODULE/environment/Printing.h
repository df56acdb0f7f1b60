#pragma once
// The printer settings: one Printing per process (the printer, its paper size and resolution), with one
// Delivery for delivery slips and one Label for labels. nlEnvironment creates, loads and saves them
// (registry section "Printing"); the printer dialog edits them; the printing side reads them.
//
// Objects are shared by reference (std::shared_ptr): whoever holds one sees every change.
// The trapped members turn any error inside them into 9999 + 0x80040000 with the source
// "<class>:<member> Property Let|Get|Set" and the text "未定義のｴﾗｰが発生しました !". The overloads
// taking a QVariant convert the value inside the trap, as a late-bound caller's value was converted.
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>
#include <array>
#include <memory>

namespace Jorv_Environment {

// Seven 16-bit values of one Code 39 parameter set (index 0 to 6).
using BarCodeSet = std::array<qint16, 7>;

// Settings of delivery slips.
class Delivery {
public:
    qint32 Ymargin() const { return m_ymargin; }           // 0.01 mm
    void setYmargin(qint32 v) { m_ymargin = v; }
    qint32 Xmargin() const { return m_xmargin; }           // 0.01 mm
    void setXmargin(qint32 v) { m_xmargin = v; }
    // Index outside 0 to 6: NlError 9 (subscript out of range), the set unchanged.
    qint16 BarCodes(qint16 index) const;
    void setBarCodes(qint16 index, qint16 value);
    qint32 PaperBin() const;                               // trapped; DMBIN number, -1 no bin
    void setPaperBin(qint32 v);
    void setPaperBin(const QVariant &v);
    qint32 Copies() const;                                 // trapped
    void setCopies(qint32 v);
    void setCopies(const QVariant &v);

    const BarCodeSet &barCodeSet() const { return m_barCodes; }

private:
    qint32 m_ymargin = 0;
    qint32 m_xmargin = 0;
    BarCodeSet m_barCodes{};
    qint32 m_paperBin = 0;
    qint32 m_copies = 0;
};

// Settings of labels.
class Label {
public:
    bool SATOEnabled() const { return m_satoEnabled; }     // labels go to the SATO label printer
    void setSATOEnabled(bool v) { m_satoEnabled = v; }
    qint32 Ymargin() const { return m_ymargin; }
    void setYmargin(qint32 v) { m_ymargin = v; }
    qint32 Xmargin() const { return m_xmargin; }
    void setXmargin(qint32 v) { m_xmargin = v; }
    qint16 BarCodes(qint16 index) const;                   // NlError 9 outside 0 to 6
    void setBarCodes(qint16 index, qint16 value);
    qint32 PaperBin() const;                               // trapped
    void setPaperBin(qint32 v);
    void setPaperBin(const QVariant &v);
    qint32 Copies() const;                                 // trapped
    void setCopies(qint32 v);
    void setCopies(const QVariant &v);

    const BarCodeSet &barCodeSet() const { return m_barCodes; }

private:
    bool m_satoEnabled = false;
    qint32 m_ymargin = 0;
    qint32 m_xmargin = 0;
    BarCodeSet m_barCodes{};
    qint32 m_paperBin = 0;
    qint32 m_copies = 0;
};

using DeliveryPtr = std::shared_ptr<Delivery>;
using LabelPtr = std::shared_ptr<Label>;

class Printing {
public:
    Printing();     // creates its Delivery and Label

    const dao::DatabasePtr &dbNalo() const { return m_db; }
    void setDbNalo(dao::DatabasePtr db) { m_db = std::move(db); }
    // True exactly when the current default printer's device name equals PrinterName (case counts).
    // No printer installed: NlError 484, unchanged.
    bool DefaultPrinter() const;
    LabelPtr Label() const;                                // trapped ("Printing:Label Property Get")
    void setLabel(LabelPtr v);                             // trapped ("... Property Set")
    DeliveryPtr Delivery() const;                          // trapped
    void setDelivery(DeliveryPtr v);                       // trapped
    qint32 PaperSize() const;                              // trapped; DMPAPER number
    void setPaperSize(qint32 v);
    void setPaperSize(const QVariant &v);
    qint32 Resolution() const;                             // trapped; dpi, or -1..-4, or 0
    void setResolution(qint32 v);
    void setResolution(const QVariant &v);
    QString PrinterName() const;                           // trapped
    void setPrinterName(const QString &v);
    void setPrinterName(const QVariant &v);

private:
    dao::DatabasePtr m_db;
    QString m_printerName;
    qint32 m_resolution = 0;
    qint32 m_paperSize = 0;
    DeliveryPtr m_delivery;
    LabelPtr m_label;
};

using PrintingPtr = std::shared_ptr<Printing>;

}  // namespace Jorv_Environment
