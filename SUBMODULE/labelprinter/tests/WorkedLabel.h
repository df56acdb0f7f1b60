#pragma once
// The worked label of the label-content tests and of the CUPS check (tools/SatoRawCheck.cpp): package 1
// of 10, plain and full-width texts, a mixed article name, own remarks, six short bar-code items.
#include "SUBMODULE/printing/jobs/LabelRecord.h"
#include <utility>

namespace satotest {

inline Jorv_Printing::LabelRecord workedRecord()
{
    using Field = Jorv_Printing::LabelRecord::Field;
    Jorv_Printing::LabelRecord r;
    const std::pair<Field, const char *> texts[] = {
        {Field::CustomerName, "ABC"},        {Field::PaymentKeyNo, "K123"},       {Field::PlaceDeliveryS, "第一倉庫"},
        {Field::ArticleCode, "ab-1"},         {Field::ArticleNameS, "ﾃｽﾄ部品A"},   {Field::CustomerRemarksS, "ＡＢＣ"},
        {Field::AmountDeliveryS, "1,000"},    {Field::Unit, "PCS"},                 {Field::MyRemarksS, "R1"},
        {Field::MyName, "Nalo Co."},          {Field::BarcodeQuantity, "1000"},     {Field::BarcodeQuantity2, "100"},
        {Field::CustomBar, "C9"},             {Field::MyBar, "M7"},                 {Field::PackageQuantity, "100"},
        {Field::PackageSerial, "1"},          {Field::PackageNumber, "10"},
    };
    for (const auto &[field, text] : texts)
        r.setFieldText(field, QString::fromUtf8(text));
    r.setFieldNumber(Field::BarcodeLineOption, 0);
    return r;
}

}  // namespace satotest
