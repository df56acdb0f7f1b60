/*
 * Copies a customer's values out of its object tree into plain members, and writes them back into
 * a customer on request. The constructor and restoreInto walk the same tree: the customer's own
 * fields, its sub codes, then the Delivery, Label, Original and BarCode objects under the print
 * options. A value added to one walk must be added to the other, or a restore leaves it as edited.
 */
#include "CustomerSnapshot.h"

namespace Jorv_Customer {

CustomerSnapshot::CustomerSnapshot(const nlCustom &c)
    : m_code(c.CustomCode()), m_name(c.CustomName()), m_unUsed(c.UnUsed()), m_changed(c.CustomChanged()),
      m_actionCopy(c.ActionCopy()), m_combineName(c.CombineName())
{
    for (const SubGroupPtr &s : c.SubGroups()->NewEnum())
        m_subs.push_back(Sub{s->SubCode(), s->SubName(), s->SubSequence()});
    const PrintOption &po = *c.PrintOption();
    m_vendorName = po.VendorName();
    m_unityForm = po.UnityForm();
    m_unityFormNo = po.UnityFormNo();
    Delivery &dv = *po.Delivery();
    m_stamp = dv.Stamp;
    m_nonDelivery = dv.NonDelivery;
    m_usedUsed = dv.UsedUsed;
    m_followOrder = dv.FollowOrder();
    m_sum = dv.Sum();
    m_tax = dv.Tax();
    m_unitPrice = dv.UnitPrice();
    m_amount = dv.Amount();
    m_amountFraction = dv.AmountFraction();
    m_taxFraction = dv.TaxFraction();
    auto item = [](const LabelRemarksPtr &r) { return Item{r->FieldName, r->FieldAttr, r->Start, r->Length}; };
    // GetUsed puts a new empty item into an empty slot, so the customer itself may gain items
    // here. It also means five entries are stored, which restoreInto relies on when it indexes 0
    // to 4.
    for (int i = 0; i < 5; ++i)
        m_used.push_back(item(dv.GetUsed(i)));
    Label &lb = *po.Label();
    m_usedRemarks = lb.UsedRemarks;
    m_reverse = lb.ReverseSequence;
    m_nonLabel = lb.NonLabel();
    for (int i = 0; i < 5; ++i)
        m_remarks.push_back(item(lb.GetRemarks(i)));
    const Original &og = *po.Original();
    m_remarksItem = og.Remarks;
    m_remarksStart = og.RemarksStart;
    m_remarksLength = og.RemarksLength;
    m_optional = og.DeliveryOptional;
    m_customWord = og.CustomWord();
    m_customUsed = og.CustomUsed();
    const BarCode &bc = *po.BarCode();
    m_barUsed = bc.Used();
    m_bar1 = bc.set1();
    m_bar2 = bc.set2();
}

void CustomerSnapshot::restoreInto(nlCustom &c) const
{
    c.setCustomCode(m_code);
    c.setCustomName(m_name);
    c.setUnUsed(m_unUsed);
    c.setCustomChanged(m_changed);
    c.setActionCopy(m_actionCopy);
    c.setCombineName(m_combineName);
    // The sub codes are rebuilt instead of compared. Positions count from 1 and the rest move up
    // after a removal, so removing position 1 until none is left empties the collection.
    const SubGroupsPtr subs = c.SubGroups();
    while (subs->Count() > 0)
        subs->Remove(1);
    // Adding in the stored order restores the positions. The keys are formed with m_code, the code
    // as it was at the copy, and the SubGroup objects are new ones, so pointers taken earlier no
    // longer belong to the customer.
    for (const Sub &s : m_subs)
        subs->AddSub(m_code, s.sequence, s.code, s.name);
    PrintOption &po = *c.PrintOption();
    po.setVendorName(m_vendorName);
    po.setUnityForm(m_unityForm);
    po.setUnityFormNo(m_unityFormNo);
    Delivery &dv = *po.Delivery();
    dv.Stamp = m_stamp;
    dv.NonDelivery = m_nonDelivery;
    dv.UsedUsed = m_usedUsed;
    dv.setFollowOrder(m_followOrder);
    dv.setSum(m_sum);
    dv.setTax(m_tax);
    dv.setUnitPrice(m_unitPrice);
    dv.setAmount(m_amount);
    dv.setAmountFraction(m_amountFraction);
    dv.setTaxFraction(m_taxFraction);
    // Builds a fresh item for each slot, because SetUsed and SetRemarks keep the pointer they are
    // given. An item held elsewhere is therefore left unchanged.
    auto item = [](const Item &i) {
        auto r = std::make_shared<LabelRemarks>();
        r->FieldName = i.fieldName;
        r->FieldAttr = i.fieldAttr;
        r->Start = i.start;
        r->Length = i.length;
        return r;
    };
    for (int i = 0; i < 5; ++i)
        dv.SetUsed(i, item(m_used[std::size_t(i)]));
    Label &lb = *po.Label();
    lb.UsedRemarks = m_usedRemarks;
    lb.ReverseSequence = m_reverse;
    lb.setNonLabel(m_nonLabel);
    for (int i = 0; i < 5; ++i)
        lb.SetRemarks(i, item(m_remarks[std::size_t(i)]));
    Original &og = *po.Original();
    og.Remarks = m_remarksItem;
    og.RemarksStart = m_remarksStart;
    og.RemarksLength = m_remarksLength;
    og.DeliveryOptional = m_optional;
    og.setCustomWord(m_customWord);
    og.setCustomUsed(m_customUsed);
    BarCode &bc = *po.BarCode();
    bc.setUsed(m_barUsed);
    for (qint16 i = 0; i < 7; ++i) {
        bc.setValues1(i, m_bar1[std::size_t(i)]);
        bc.setValues2(i, m_bar2[std::size_t(i)]);
    }
}

}  // namespace Jorv_Customer
