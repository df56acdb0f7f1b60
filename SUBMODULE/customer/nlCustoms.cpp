/*
 * Keeps one list of customers that all nlCustoms objects share and moves customers between that
 * list, the dialogs and the tables. The first nlCustoms object creates the list and the last one
 * drops it; setDbNalo has to supply a database before customers can be read, added or deleted.
 * Rows become customers in loadCustomer, and changes go back through SaveCustomer. Beside the
 * list, a map keeps the stored text and the values of each customer as loaded, so that a refused
 * save can be undone in memory. Customers handed out are the shared objects themselves, not
 * copies.
 */
#include "nlCustoms.h"
#include "CustomsState.h"
#include "modErrorHandling.h"
#include "modFriend.h"
#include "common/ErrorHandling.h"
#include "platform/ui/MsgBox.h"
#include <QFileInfo>
#include <dlfcn.h>

namespace Jorv_Customer {

CustomsState &customsState()
{
    static CustomsState state;
    return state;
}

// Raises ObjectNotSet while no nlCustoms object is alive, since the collection exists only between
// the first constructor and the last destructor. The reference must not be kept beyond that time.
CustomerCollection &sharedCustoms()
{
    auto &s = customsState();
    if (!s.customs)
        raiseRunTimeError(vberr::ObjectNotSet);
    return *s.customs;
}

// Raises ObjectNotSet until setDbNalo has supplied a database, so callers can use the reference
// without a check of their own.
dao::Database &sharedDb()
{
    auto &s = customsState();
    if (!s.db)
        raiseRunTimeError(vberr::ObjectNotSet);
    return *s.db;
}

namespace {

nlCustoms::ShowEditHandler &showEditHandler()
{
    static nlCustoms::ShowEditHandler handler;
    return handler;
}

// The key of a customer in the collection: its id as decimal text without blanks.
QString keyOf(const QVariant &customID)
{
    return trimBlanks(textOf(customID));
}

// The customer must already have its id, because the key is made from it: id 12 is filed under
// "12". The same text is set on the object, so that customer->Key() finds it again in the
// collection and in the map of loaded states.
void AddCustomerToCollection(const nlCustomPtr &customer)
{
    const QString key = keyOf(customer->CustomID());
    customer->setKey(key);
    sharedCustoms().add(customer, key);
}

// One item row of M_DeliveryUsed or M_LabelRemarks as a slot item.
LabelRemarksPtr itemOf(const dao::Recordset &rs)
{
    auto item = std::make_shared<LabelRemarks>();
    item->FieldName = textOf(rs.field(QStringLiteral("FieldName")));
    item->FieldAttr = textOf(rs.field(QStringLiteral("Attribute")));
    item->Start = longOf(rs.field(QStringLiteral("Start")));
    item->Length = longOf(rs.field(QStringLiteral("Length")));
    return item;
}

// Fills c from its M_CompanyGroup row, its item rows and its sub codes. Columns that are Null or
// skipped here leave c's value as it was, so c has to be a newly made customer whose defaults then
// apply; both callers pass one.
void loadCustomer(dao::Database &db, const dao::Recordset &row, nlCustom &c)
{
    auto f = [&row](const char *name) { return row.field(QString::fromLatin1(name)); };
    auto present = [](const QVariant &v) { return v.isValid() && !v.isNull(); };

    c.setCustomID(QVariant(longOf(f("IDCompanyGroup"))));
    c.setCustomCode(textOf(f("CodeCompanyGroup")));
    c.setCustomName(textOf(f("NameCompanyGroup")));
    c.setUnUsed(boolOf(f("UnUsed")));
    c.setCombineName(longOf(f("POCombineName")));

    PrintOption &po = *c.PrintOption();
    po.setUnityForm(boolOf(f("POUnityForm")));
    const qint32 formNo = longOf(f("POUnityFormNo"));
    // Form number 0 is read as form 1; any other number is kept.
    po.setUnityFormNo(formNo == 0 ? 1 : formNo);
    if (present(f("VendorName")))
        po.setVendorName(textOf(f("VendorName")));

    Delivery &dv = *po.Delivery();
    dv.NonDelivery = boolOf(f("PODNonDelivery"));
    dv.setFollowOrder(f("PODFollowOrder"));
    dv.setUnitPrice(f("PODUnitPrice"));
    dv.setAmount(f("PODAmount"));
    dv.setAmountFraction(f("PODAmountFraction"));
    dv.setTax(f("PODTax"));
    dv.setTaxFraction(f("PODTaxFraction"));
    dv.setSum(f("PODSum"));
    dv.Stamp = boolOf(f("PODStamp"));
    dv.UsedUsed = boolOf(f("PODUsedUsed"));

    const QVariant id = c.CustomID();
    // The item rows are loaded whatever the print flags say, so that a save (which rewrites them)
    // never drops choices the user did not touch; printing decides by the flags.
    {
        auto rs = db.openRecordset(
            QStringLiteral("SELECT * FROM M_DeliveryUsed WHERE IDCompanyGroup = ? ORDER BY [Index]"),
            dao::RecordsetType::Snapshot, {id});
        for (; !rs->eof(); rs->moveNext()) {
            const qint32 index = longOf(rs->field(QStringLiteral("Index")));
            // The row with Index 9 goes into slot 4, after the rows 0 to 3, which keep their
            // number as slot.
            dv.SetUsed(index == 9 ? 4 : index, itemOf(*rs));
        }
    }

    Label &lb = *po.Label();
    lb.setNonLabel(f("POLNonLabel"));
    // For a customer without labels the two flags are not read and keep their defaults; the
    // remarks rows below are loaded all the same.
    if (!lb.NonLabel()) {
        lb.UsedRemarks = boolOf(f("POLUsedRemarks"));
        lb.ReverseSequence = boolOf(f("POLReverse"));
    }
    {
        auto rs = db.openRecordset(
            QStringLiteral("SELECT * FROM M_LabelRemarks WHERE IDCompanyGroup = ? ORDER BY [Index]"),
            dao::RecordsetType::Snapshot, {id});
        for (; !rs->eof(); rs->moveNext())
            lb.SetRemarks(longOf(rs->field(QStringLiteral("Index"))), itemOf(*rs));
    }

    Original &og = *po.Original();
    og.setCustomUsed(boolOf(f("POOCustomUsed")));
    og.setCustomWord(present(f("POOCustUsedWord")) ? textOf(f("POOCustUsedWord")) : QString());
    og.Remarks = textOf(f("POORemarks"));
    og.RemarksStart = integerOf(f("POORemarksStart"));
    og.RemarksLength = integerOf(f("POORemarksLength"));
    if (present(f("Optional")))
        og.DeliveryOptional = integerOf(f("Optional"));

    BarCode &bc = *po.BarCode();
    bc.setUsed(boolOf(f("BarCodeUnique")));
    const QVariant bar1 = f("BarCode1"), bar2 = f("BarCode2");
    // A Null column gives seven zeros, so the loop below can set all seven positions of both sets
    // in every case.
    const auto set1 = present(bar1) ? BarCode::fromStoredText(textOf(bar1)) : std::array<qint16, 7>{};
    const auto set2 = present(bar2) ? BarCode::fromStoredText(textOf(bar2)) : std::array<qint16, 7>{};
    for (qint16 i = 0; i < 7; ++i) {
        bc.setValues1(i, set1[std::size_t(i)]);
        bc.setValues2(i, set2[std::size_t(i)]);
    }

    auto subs = db.openRecordset(QStringLiteral("SELECT * FROM Q_Maker WHERE IDCompanyGroup = ?"),
                                 dao::RecordsetType::Snapshot, {id});
    // The sub codes come last because AddSub takes the customer code, which has to be set on c by
    // then.
    const SubGroupsPtr groups = c.SubGroups();
    for (; !subs->eof(); subs->moveNext())
        groups->AddSub(c.CustomCode(), longOf(subs->field(QStringLiteral("GroupSequence"))),
                       textOf(subs->field(QStringLiteral("CodeCompany"))),
                       textOf(subs->field(QStringLiteral("NameCompany"))));
}

}  // namespace

nlCustoms::nlCustoms()
{
    auto &s = customsState();
    // Only the first object builds the shared state; later ones find it ready and just raise the
    // count, so they see the customers already loaded.
    if (s.instances == 0) {
        auto environment = std::make_shared<nlEnvironment>();   // may throw: then nothing is counted
        s.environment = std::move(environment);
        s.customs = std::make_shared<CustomerCollection>();
    }
    // Counted as the last step: the destructor of an object whose constructor threw does not run,
    // so an earlier count would never be taken back and the state would outlive the last object.
    ++s.instances;
}

nlCustoms::~nlCustoms()
{
    auto &s = customsState();
    if (--s.instances == 0) {
        s.customs.reset();
        s.environment.reset();
    }
}

dao::DatabasePtr nlCustoms::dbNalo() const { return customsState().db; }

// Setting a database also reads all customers from it. With a null pointer GetAll shows its
// message and the collection keeps the customers it had.
void nlCustoms::setDbNalo(dao::DatabasePtr db)
{
    customsState().db = std::move(db);
    GetAll();
}

// Reads every customer anew and replaces the collection and the map of loaded states together.
// Returns false only when there is no database; errors while reading are raised and leave both as
// they were. Each call makes new customer objects: a pointer taken earlier stays valid, but
// changes to that object no longer reach the collection.
bool nlCustoms::GetAll()
{
    auto &s = customsState();
    if (!s.db) {
        vbmsg::MsgBox(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません"), vbmsg::vbOKOnly | vbmsg::vbCritical,
                      QStringLiteral("得意先情報 - GetAll"));
        return false;
    }
    // Load into a fresh collection and take it only when every customer loaded: a load that stops
    // half-way must not leave a partial list that lookups and saves would then trust.
    CustomerCollection loaded;
    dao::Database &db = *s.db;
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup ORDER BY CodeCompanyGroup"),
                               dao::RecordsetType::Snapshot);
    std::map<QString, LoadedCustomer> states;
    for (; !rs->eof(); rs->moveNext()) {
        auto customer = std::make_shared<nlCustom>();
        // The stored text is read before the values: a change in between then refuses a later save
        // rather than letting it write over what was never loaded.
        const QString stored = StoredCustomerText(db, rs->field(QStringLiteral("IDCompanyGroup")));
        loadCustomer(db, *rs, *customer);
        const QString key = keyOf(customer->CustomID());
        customer->setKey(key);
        loaded.add(customer, key);
        // The text is what a later save compares with the tables; the snapshot is what Update puts
        // back when that save is refused and the clerk does not want the new values.
        states.insert_or_assign(key, LoadedCustomer{stored, CustomerSnapshot(*customer)});
    }
    sharedCustoms() = std::move(loaded);
    s.loaded = std::move(states);
    return true;
}

namespace {

// The customer as the table now holds it, in place (every holder of the object sees it), and what a
// later save is made over. A customer whose row is gone stays as it is.
void reloadCustomer(dao::Database &db, nlCustom &customer)
{
    const QVariant id = customer.CustomID();
    // Read before the row and its values, for the same reason as in GetAll: a change in between
    // makes the next save refuse instead of overwriting it.
    const QString stored = StoredCustomerText(db, id);
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup WHERE IDCompanyGroup = ?"),
                               dao::RecordsetType::Snapshot, {id});
    if (rs->eof())
        return;
    // Loading into a separate object first means that an error half-way leaves the customer, which
    // others may hold, untouched.
    nlCustom fresh;
    loadCustomer(db, *rs, fresh);
    CustomerSnapshot(fresh).restoreInto(customer);
    customsState().loaded.insert_or_assign(customer.Key(), LoadedCustomer{stored, CustomerSnapshot(customer)});
}

}  // namespace

// Creates the row, files the customer in the collection and saves its values, all in one
// transaction. On failure the customer leaves the collection and loses its id and key, so the
// caller can try again with the same object; the error is raised on.
nlCustomPtr nlCustoms::insertAndSave(const nlCustomPtr &customer)
{
    dao::Database &db = sharedDb();
    // The row and the customer's values are one unit: a failed save leaves no row that holds only an
    // id (such a row has no code and would stop every later load).
    dao::Transaction tx(db);
    try {
        // The recordset serves only to add a row; none of its existing rows is read.
        auto rs = db.openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup WHERE IDCompanyGroup IS NULL"),
                                   dao::RecordsetType::Dynaset);
        rs->addNew();
        // The id is taken between addNew and update, while the new row is the current one; in DAO
        // the current record after an update is not the added row.
        customer->setCustomID(QVariant(longOf(rs->field(QStringLiteral("IDCompanyGroup")))));
        rs->update();
    } catch (...) {
        customer->setCustomID(QVariant());
        throw;
    }
    bool added = false;
    try {
        // Has to come before the save, because SaveCustomer looks the customer up in the shared
        // collection by its key.
        AddCustomerToCollection(customer);
        added = true;
        SaveCustomer(customer->Key());
        tx.commit();
    } catch (...) {
        // When the adding itself failed, whatever the collection holds under this key is not this
        // customer and must stay.
        if (added) {
            vb::resumeNext([&] { sharedCustoms().remove(customer->Key()); });
        }
        // The key is still needed here and in the removal above, so it is cleared only afterwards.
        customsState().loaded.erase(customer->Key());
        customer->setKey(QString());
        customer->setCustomID(QVariant());
        throw;   // the transaction rolls back as it goes out of scope
    }
    return customer;
}

// Stores the given customer without showing a dialog. The object passed in becomes the member of
// the collection, so the caller goes on sharing it.
nlCustomPtr nlCustoms::AddNewEx(const nlCustomPtr &Newmember)
{
    if (!Newmember)
        raiseRunTimeError(vberr::ObjectNotSet);
    return insertAndSave(Newmember);
}

// Lets the clerk fill in a new customer, starting from a copy of Newmember or, when that is null,
// from an empty one. The copy is made value by value into the new customer's own sub codes and
// print options, so edits in the dialog cannot reach the source. Returns null when the dialog does
// not end with OK.
nlCustomPtr nlCustoms::AddNew(const nlCustomPtr &Newmember)
{
    auto customer = std::make_shared<nlCustom>();
    if (Newmember) {
        const nlCustom &src = *Newmember;
        customer->setActionCopy(true);
        customer->setCustomCode(src.CustomCode());
        // The source name "ABC" becomes "ｺﾋﾟｰ ～ ABC", while the code is taken over unchanged.
        customer->setCustomName(QStringLiteral("ｺﾋﾟｰ ～ ") + src.CustomName());
        customer->setCombineName(src.CombineName());
        customer->setUnUsed(false);
        const SubGroupsPtr subs = customer->SubGroups();
        for (const SubGroupPtr &sub : src.SubGroups()->NewEnum())
            subs->AddSub(customer->CustomCode(), sub->SubSequence(), sub->SubCode(), sub->SubName());

        const PrintOption &from = *src.PrintOption();
        PrintOption &to = *customer->PrintOption();
        const Delivery &fd = *from.Delivery();
        Delivery &td = *to.Delivery();
        td.setAmount(fd.Amount());
        td.setAmountFraction(fd.AmountFraction());
        td.setFollowOrder(fd.FollowOrder());
        td.Stamp = fd.Stamp;
        td.setSum(fd.Sum());
        td.setTax(fd.Tax());
        td.setTaxFraction(fd.TaxFraction());
        td.setUnitPrice(fd.UnitPrice());
        to.Label()->setNonLabel(from.Label()->NonLabel());
        const Original &fo = *from.Original();
        Original &oo = *to.Original();
        oo.setCustomUsed(fo.CustomUsed());
        oo.setCustomWord(fo.CustomWord());
        oo.DeliveryOptional = fo.DeliveryOptional;
        oo.Remarks = fo.Remarks;
        oo.RemarksLength = fo.RemarksLength;
        oo.RemarksStart = fo.RemarksStart;
        to.setUnityForm(from.UnityForm());
        to.setUnityFormNo(from.UnityFormNo());
        to.setVendorName(from.VendorName());
        const BarCode &fb = *from.BarCode();
        BarCode &tb = *to.BarCode();
        tb.setUsed(fb.Used());
        for (qint16 i = 0; i < 7; ++i) {
            tb.setValues1(i, fb.Values1(i));
            tb.setValues2(i, fb.Values2(i));
        }
    }
    // Nothing has been stored or added to the collection up to here, so a cancelled dialog needs
    // no cleaning up.
    if (!customer->ShowDialog())
        return nullptr;
    return insertAndSave(customer);
}

// The dialog works on the shared object itself, so other holders see the edits before they are
// saved. True only when the dialog ended with OK and the save was accepted.
bool nlCustoms::Edit(const QVariant &vIndex)
{
    const nlCustomPtr customer = Item(vIndex);
    if (!customer->ShowDialog())
        return false;
    return Update(vIndex);
}

namespace {

// The customer's delivery rows, in the lists and in the dust box alike.
qint64 deliveryCount(dao::Database &db, const QVariant &id)
{
    auto rs = db.openRecordset(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDCustomer = ?"),
                               dao::RecordsetType::Snapshot, {id});
    const qint64 n = rs->field(0).toLongLong();
    rs->close();
    return n;
}

// The lists show delivery rows under their customer only: a customer that still has some is kept,
// so that none of them is left where nothing can show, print or delete it.
void tellDeliveriesRemain(const nlCustom &customer, qint64 rows)
{
    vbmsg::MsgBox(QStringLiteral("[") + customer.CustomName() + QStringLiteral("] には 納品ﾃﾞｰﾀ が ")
                      + QString::number(rows) + QStringLiteral(" 件 あるため、削除できません\r\n\r\n")
                      + QStringLiteral("ごみ箱 の中の ﾃﾞｰﾀ も含めて 納品ﾃﾞｰﾀ をすべて削除してから、得意先を削除してください"),
                  vbmsg::vbExclamation, QStringLiteral("得意先の削除"));
}

}  // namespace

// Deletes a customer with its item rows and sub codes after asking the clerk. False means that
// nothing was deleted, because delivery rows exist or the clerk said no; errors of the database
// are raised.
bool nlCustoms::Delete(const QVariant &vIndex)
{
    CustomerCollection &customs = sharedCustoms();
    const nlCustomPtr customer = customs.item(vIndex);
    dao::Database &db = sharedDb();
    const QVariant id = customer->CustomID();
    // Checked before the question, so that the clerk is not asked to confirm a deletion that would
    // be refused anyway.
    if (const qint64 rows = deliveryCount(db, id); rows > 0) {
        tellDeliveriesRemain(*customer, rows);
        return false;
    }
    const int answer = vbmsg::MsgBox(QStringLiteral("[") + customer->CustomName()
                                         + QStringLiteral("] を削除してもよろしいですか"),
                                     vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                                     QStringLiteral("得意先の削除"));
    if (answer == vbmsg::vbNo)
        return false;

    qint64 rows = 0;
    {
        // The customer's own rows go with it, unless delivery rows were written for it meanwhile
        // (counted again inside the transaction that deletes).
        dao::Transaction tx(db);
        rows = deliveryCount(db, id);
        if (rows == 0) {
            // The dependent rows go first and the M_CompanyGroup row last, so at no step does a
            // row refer to a customer that is already gone.
            db.execute(QStringLiteral("DELETE FROM M_DeliveryUsed WHERE IDCompanyGroup = ?"), {id});
            db.execute(QStringLiteral("DELETE FROM M_LabelRemarks WHERE IDCompanyGroup = ?"), {id});
            db.execute(QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ?"), {id});
            db.execute(QStringLiteral("DELETE FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id});
            tx.commit();
        }
    }
    // The message waits until the block above has ended, so that no transaction stays open while
    // the clerk reads it.
    if (rows > 0) {
        tellDeliveriesRemain(*customer, rows);
        return false;
    }
    // The memory follows only after the commit: if a delete statement raises, the customer is
    // still in the collection, as it is in the table.
    customsState().loaded.erase(customer->Key());
    customs.remove(vIndex);
    return true;
}

QString staleCustomerText()
{
    return QStringLiteral("他のﾕｰｻﾞが この 得意先 を変更したため保存できません\r\n\r\n変更後の 得意先 を読み込みますか");
}

QString goneCustomerText()
{
    return QStringLiteral("他のﾕｰｻﾞが この 得意先 を削除したため保存できません");
}

// Saves the customer and, when the save is refused because another program changed its rows, asks
// whether to read the new values. The clerk's own edits are given up with either answer, and the
// result is false even after a successful reload, since nothing was saved.
bool nlCustoms::Update(const QVariant &vIndex)
{
    if (SaveCustomer(vIndex))
        return true;
    // Nothing was written. The customer goes back to what was loaded, or, on Yes, to what the table
    // now holds.
    const nlCustomPtr customer = Item(vIndex);
    const int answer = vbmsg::MsgBox(staleCustomerText(),
                                     vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton2,
                                     QStringLiteral("得意先情報"));
    if (answer == vbmsg::vbYes) {
        reloadCustomer(sharedDb(), *customer);
    } else {
        const auto &loaded = customsState().loaded;
        // Restores the values into the existing object rather than replacing it, so every holder
        // sees them return.
        if (const auto at = loaded.find(customer->Key()); at != loaded.end())
            at->second.values.restoreInto(*customer);
    }
    return false;
}

// Finds the customer whose code begins the given full code, the longest such code winning. For
// "AB01" it tries "AB01", "AB0", "AB" and "A" in turn, so a customer "AB" is found before a
// customer "A". Returns null for a blank code, when no code fits, and, unlike Item, also when
// there is no collection.
nlCustomPtr nlCustoms::SearchCode(const QString &CustomCode) const
{
    const QString code = trimBlanks(CustomCode);
    const auto &s = customsState();
    if (!s.customs)
        return nullptr;
    const auto &items = s.customs->items();
    for (qsizetype n = code.size(); n >= 1; --n) {
        const QString head = code.left(n);
        for (const nlCustomPtr &customer : items)
            if (customer->CustomCode() == head)
                return customer;
    }
    return nullptr;
}

void nlCustoms::ShowEdit()
{
    // Copied for the same reason as in nlCustom::ShowDialog: the registered handler may be
    // replaced while this one runs. Without a handler the call does nothing.
    const ShowEditHandler handler = showEditHandler();
    if (handler)
        handler(*this);
}

nlCustomPtr nlCustoms::Item(const QVariant &vntIndexKey) const { return sharedCustoms().item(vntIndexKey); }

// Finds a customer by key and, unlike Item, returns null for an unknown one. A key missing from
// the collection is looked up in the table too, and if its row exists the whole collection is read
// again, which replaces all customer objects in it.
nlCustomPtr nlCustoms::Lookup(const QString &key)
{
    if (sharedCustoms().containsKey(key))
        return sharedCustoms().item(key);
    const auto &db = customsState().db;
    bool number = false;
    const qint64 id = key.toLongLong(&number);
    // Asking for the single row first spares a full reload for ids that do not exist. The test for
    // a database also keeps GetAll from showing its message here.
    if (!db || !number
        || !db->firstRow(QStringLiteral("SELECT 1 FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}))
        return nullptr;
    // Registered by another program since the collection was read: read it again, in code order.
    if (!GetAll() || !sharedCustoms().containsKey(key))
        return nullptr;
    return sharedCustoms().item(key);
}

qint32 nlCustoms::Count() const { return sharedCustoms().count(); }

// The vector is returned by value, so a caller may add or delete customers while walking through
// it.
std::vector<nlCustomPtr> nlCustoms::NewEnum() const { return sharedCustoms().items(); }

QString nlCustoms::GetDllVersion() const { return QStringLiteral("50.0.6"); }

// Asks the dynamic loader which binary contains customsState and returns its file name without
// folder and without anything from the first dot on: "/opt/libx.so.1" gives "libx". A fixed name
// is returned when the loader cannot tell.
QString nlCustoms::GetFileName() const
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&customsState), &info) == 0 || !info.dli_fname)
        return QStringLiteral("JORVCUST");
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).baseName();
}

QString nlCustoms::GetFileDescription() const { return QStringLiteral("Customers Master"); }

// Null while no nlCustoms object is alive.
std::shared_ptr<nlEnvironment> nlCustoms::Environment() { return customsState().environment; }

dao::DatabasePtr nlCustoms::sharedDatabase() { return customsState().db; }

qint32 nlCustoms::instanceCount() { return customsState().instances; }

void nlCustoms::setShowEditHandler(ShowEditHandler handler) { showEditHandler() = std::move(handler); }

}  // namespace Jorv_Customer
