#pragma once
// How the driver reaches the record writers. Each writer folder registers its writers once, at load,
// with one line per writer:
//
//     static const Jorv_GetData::WriterRegistration reg(Jorv_GetData::RecordKind::OrderInfo1D, &PutOrderInfo1D);
//
// A writer is handed the raw bytes of one line (its CR LF removed; for order and instruction
// records the own code is already trimmed and left-aligned in its field), the customer found for it
// (none for customer information), the overwrite switch and the take-in context, whose
// TakeInCounters it adds to. It returns what was taken in: the rows written for the writers that
// count rows, 1 or 0 for those that answer true or false. It reports its own errors and returns 0.
//
// A kind without a registered writer is still counted and checked, and its lines are kept in the
// work file: nothing is dropped.
#include "SUBMODULE/customer/nlCustom.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

namespace Jorv_GetData {

class TakeInContext;

enum class RecordKind {
    OrderInfo1D,         // 3009 bytes  PutOrderInfo1D         rows written
    OrderInfo2E,         // 4066 bytes  PutOrderInfo2E         true = 1
    OrderInfo2F,         // 4146 bytes  PutOrderInfo2F         true = 1
    OrderInfo2G,         // 4169 bytes  PutOrderInfo2G         true = 1
    InstructionInfo1D,   // 2381 bytes  PutInstructionInfo1D   rows written
    InstructionInfo2E,   // 2937 bytes  PutInstructionInfo2E   true = 1
    DeliveryInfo1D,      // 450 bytes   PutDeliveryInfo1D      rows written (1 or 0)
    DeliveryInfo2F,      // 1000 bytes, kind "9990"  PutDeliveryInfo2F
    DeliveryInfo2G,      // 2000 bytes, kind "999G"  PutDeliveryInfo2G
    CustomerInfo,        // 1000 bytes, kind "999A"  TakeInCustomerInfo (customer is none; no transaction of its own)
    SubCode,             // 100 bytes, kind "999B"   TakeInSubCode (no transaction of its own)
};
constexpr int RecordKindCount = int(RecordKind::SubCode) + 1;

using RecordWriter = std::function<qint32(const QByteArray &record, const nlCustomPtr &customer, bool overWrite,
                                          TakeInContext &ctx)>;
// GetCompanyGroupIDAndUnUsed: for a sub-code record, the customer row of its orderer code (the
// 6-byte field as it stands). True when there is one; it then sets the customer's CustomID and UnUsed.
using CompanyGroupLookup = std::function<bool(const QString &code, nlCustom &customer, TakeInContext &ctx)>;

struct RecordWriters {
    std::array<RecordWriter, RecordKindCount> writers;
    CompanyGroupLookup getCompanyGroupIDAndUnUsed;

    const RecordWriter &writer(RecordKind kind) const { return writers[std::size_t(kind)]; }
    void setWriter(RecordKind kind, RecordWriter w) { writers[std::size_t(kind)] = std::move(w); }
};

// The writers registered in this process; a new take-in context starts with a copy of them.
RecordWriters &registeredWriters();

struct WriterRegistration {
    WriterRegistration(RecordKind kind, RecordWriter writer);
    explicit WriterRegistration(CompanyGroupLookup lookup);
};

}  // namespace Jorv_GetData
