#pragma once
// Delivery-information records, one delivery each: slip type 1D (450 bytes, no kind code), 2F
// (1000 bytes, kind "9990"; bytes 800-1000 are not cut) and 2G (2000 bytes, kind "999G", bytes
// 1-799 laid out as 2F). Each layout gives, per field, its width, the T_Delivery column it feeds
// and how it is converted on the way.
#include "SUBMODULE/takein/CutRecord.h"
#include <array>

namespace Jorv_GetData {

enum class Conv {
    None,   // not read by the writer
    T,      // trimmed text
    R,      // text without trailing blanks
    TW,     // T, widened to full width
    RW,     // R, widened to full width
    N3,     // leading number divided by 1000; never fails
    N0,     // leading number; never fails
    D,      // YYMMDD date or Null
    P5,     // point before the last five characters, exact; stored as "00000000000.00000"
    C3,     // point before the last three characters, exact; a blank field fails
};

struct DeliveryField {
    int width;
    const char *column;   // nullptr: feeds no column by itself
    Conv conv;
};

struct DeliveryInfoRecord1D : CutRecord<27> {
    enum Field { OrdererCode = 2, OwnCode = 4, OrderNumber = 6, ArticleName = 10, CustomerArticle = 11,
                 PackageQuantity = 17, DeliveryKey = 20 };
    static const std::array<DeliveryField, 27> &layout();
};

struct DeliveryInfoRecord2F : CutRecord<40> {
    enum Field { Number = 1, KindCode = 2, OrdererCode = 3, OwnCode = 5, OrderNumber = 7, ArticleName = 11,
                 OwnArticle = 12, CustomerArticle = 13, PackageQuantity = 19, DeliveryKey = 22 };
    static const std::array<DeliveryField, 40> &layout();
};

struct DeliveryInfoRecord2G : CutRecord<59> {
    enum Field { Number = 1, KindCode = 2, OrdererCode = 3, OwnCode = 5, Field6 = 6, OrderNumber = 7,
                 ArticleName = 11, OwnArticle = 12, CustomerArticle = 13, PackageQuantity = 19, DeliveryKey = 22,
                 Field59 = 59 };
    static const std::array<DeliveryField, 59> &layout();
};

// Cut the first bytes of text (the record; whatever follows it is ignored) into the record's fields.
void SplitDeliveryRecord1D(const QString &text, DeliveryInfoRecord1D &record);
void SplitDeliveryRecord2F(const QString &text, DeliveryInfoRecord2F &record);
void SplitDeliveryRecord2G(const QString &text, DeliveryInfoRecord2G &record);
// The same from the record's bytes as the driver hands them over.
void SplitDeliveryRecord1D(const QByteArray &bytes, DeliveryInfoRecord1D &record);
void SplitDeliveryRecord2F(const QByteArray &bytes, DeliveryInfoRecord2F &record);
void SplitDeliveryRecord2G(const QByteArray &bytes, DeliveryInfoRecord2G &record);

}  // namespace Jorv_GetData
