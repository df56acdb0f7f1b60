#pragma once
// Establish: the twelve take-in options, kept in section "TakeIn" of the settings. Loaded when a
// take-in object is created and written back, every value, when it is released.
#include <QString>

namespace Jorv_GetData {

class Establish {
public:
    bool SetAmount = false;      // "Amount" (user): delivered quantity from the instructed quantity
    bool SetPayment = false;     // "Payment" (user): delivery date F00040 from the due date F00031
    bool SetShipment = false;    // "Shipment" (user): shipment date F00039 from the due date F00031
    bool AutoDelete = false;     // "Delete" (machine): automatic deletion before each run
    qint32 adType = 0;           // "DeleteType" (machine): 0 any, 1 slip printed, 2 slip and label, 3 label
    qint32 adDays = 0;           // "DeleteDays" (machine): age in days of the shipment date
    bool NotInDustBox = false;   // "NotInDustBox" (machine): delete instead of moving to the dust box
    bool AutoArticle = false;    // "AutoArticle" (user): register unknown article codes
    QString TextViewer = QStringLiteral("NotePad");   // "TextViewer" (user)
    bool TookDelete = false;     // "TookDelete" (user): replace a taken-in file by the lines not taken in
    bool NoCheckCode = false;    // "NoCheckCode" (user): only a blank own code is refused
    bool OverWriteMsg = false;   // "WriteMessage" (user): ask before overwriting a delivery row

    // User values fall back to the machine value, then to the default; machine values to the
    // default. A stored value that is not a valid Boolean or number keeps the default.
    void load();
    // Writes all twelve, changed or not; machine values fail silently for an ordinary user.
    void save() const;
};

}  // namespace Jorv_GetData
