#pragma once
// The customer-information record (1000 bytes, kind "999A") and the sub-code record (100 bytes,
// kind "999B") of a data file, cut into their fields; nothing is trimmed or converted here.
#include "SUBMODULE/takein/CutRecord.h"

namespace Jorv_GetData {

struct CustomerInfoRecord : CutRecord<97> {
    // The fields the validation reads, by their number in the layout.
    enum Field {
        KindCode = 2, OrdererCode = 3, CustomerName = 4, CombineName = 5, UnityForm = 6,
        FollowOrder = 8, UnitPrice = 9, Amount = 10, AmountFraction = 11, Tax = 12, TaxFraction = 13,
        Sum = 14, Stamp = 15, NonLabel = 16, CustomUsed = 17, CustomWord = 18,
        RemarksItem = 19, RemarksStart = 20, RemarksLength = 21, UnUsed = 22, BarCodeUsed = 23,
        BarCodeSet1 = 24, BarCodeSet2 = 31, OriginalOption = 38, VendorName = 39, NonDelivery = 40,
        ReverseSequence = 41, UsedRemarks = 42, LabelRemarksItem1 = 44, UsedUsed = 63, OrdererUseItem1 = 65,
    };
    static int width(int field);        // bytes of field 1..97
    static int offset(int field);       // first byte of the field, 0-based
};

struct SubCodeRecord : CutRecord<6> {
    enum Field { KindCode = 2, OrdererCode = 3, SubCode = 4, SubName = 5 };
    static int width(int field);
    static int offset(int field);
};

// Cut one record (its text without CR LF) into the fields of its layout. Every field is overwritten;
// a text shorter than the layout leaves the rest blank, bytes beyond it are ignored.
void SplitCustomerInfoRecord(const QString &text, CustomerInfoRecord &record);
void SplitSubCodeRecord(const QString &text, SubCodeRecord &record);
// The same from the record's bytes as the driver hands them over.
void SplitCustomerInfoRecord(const QByteArray &bytes, CustomerInfoRecord &record);
void SplitSubCodeRecord(const QByteArray &bytes, SubCodeRecord &record);

}  // namespace Jorv_GetData
