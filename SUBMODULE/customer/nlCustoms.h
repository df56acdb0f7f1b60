#pragma once
// nlCustoms: the customer collection of the process over the open database. Every instance is a
// handle on one process-wide state: the collection, the database handle and an nlEnvironment of the
// library's own. The first instance creates the collection (empty) and the environment, the last one
// destroyed releases both; the database handle stays until the next assignment of dbNalo, and an
// instance created after that starts with an empty collection until dbNalo is assigned.
//
// A customer is named by a position counted from 1 (a number) or by its key (a text: its CustomID as
// decimal text); a missing key raises error 5, a position out of range error 9.
//
// Creating a customer inserts its row and saves its values in one transaction, so a failed save
// leaves no row behind and the customer out of the collection. Deleting one removes its row and its
// rows of M_Company, M_DeliveryUsed and M_LabelRemarks in one transaction; a customer that still has
// delivery rows (in the dust box too) is not deleted.
#include "nlCustom.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace Jorv_Customer {

// "他のﾕｰｻﾞが この 得意先 を変更したため保存できません", two line breaks, "変更後の 得意先 を読み込みますか".
QString staleCustomerText();
// "他のﾕｰｻﾞが この 得意先 を削除したため保存できません": the save of a customer whose row is gone.
QString goneCustomerText();

class nlCustoms {
public:
    nlCustoms();    // the first one creates an nlEnvironment, whose error reaches the caller
    ~nlCustoms();
    nlCustoms(const nlCustoms &) = delete;
    nlCustoms &operator=(const nlCustoms &) = delete;

    // The shared handle (nullptr before the first assignment). Assigning replaces it (the previous one
    // is not closed here) and reloads every customer; an error of the load reaches the caller.
    dao::DatabasePtr dbNalo() const;
    void setDbNalo(dao::DatabasePtr db);

    // Loads every customer of M_CompanyGroup, in code order, into the emptied collection. Without a
    // database: message "ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません" and False. A failure ends the load with its
    // error; the collection then holds the customers completed before it.
    bool GetAll();

    // Gives Newmember itself a new row and id, adds it and saves it (no dialog); it is returned.
    nlCustomPtr AddNewEx(const nlCustomPtr &Newmember);
    // A new customer, or a copy of Newmember, edited in the customer dialog; on OK it gets its row
    // and id, is added and saved, and is returned. nullptr when the dialog was cancelled.
    nlCustomPtr AddNew(const nlCustomPtr &Newmember = nullptr);
    // The customer's dialog, then, on OK, Update. True on OK when the customer was saved.
    bool Edit(const QVariant &vIndex);
    // Asks first (No is the default); on Yes deletes the customer's rows and drops it. False on No,
    // and False after the message "[<name>] には 納品ﾃﾞｰﾀ が <n> 件 あるため、削除できません ..." (title
    // "得意先の削除", no question) while the customer has delivery rows, in the dust box or not.
    bool Delete(const QVariant &vIndex);
    // Saves the customer in one transaction; True when saved. A failure is rolled back and raised:
    // 1301 + 0x80040000 "nlCustom" "ﾌｨｰﾙﾄﾞの値が不正です" for a refused code, name or column value,
    // else the database error unchanged. The customer object keeps its values.
    // A customer that another program changed since it was loaded here is not saved (SaveCustomer):
    // nothing is written, staleCustomerText() asks (title "得意先情報", Yes/No, No the default) whether
    // to load it as it now stands; Yes loads it into the object, No puts the object back as loaded.
    // The result is then False. A customer whose row another program deleted is not saved either:
    // nothing is written and the save raises 3021 "nlCustoms" with goneCustomerText().
    bool Update(const QVariant &vIndex);

    // The customer whose code is the longest prefix of the (trimmed) orderer code; nullptr for none.
    // Customers not in use are found too. The rest of the orderer code is the customer's sub code.
    nlCustomPtr SearchCode(const QString &CustomCode) const;

    // The customer list window; does nothing until the window registers itself.
    void ShowEdit();

    nlCustomPtr Item(const QVariant &vntIndexKey) const;
    // The customer of key (its CustomID as text). One that another program registered after the
    // collection was loaded is found too: the collection is loaded again when the table holds it.
    // nullptr when the table holds no such customer either.
    nlCustomPtr Lookup(const QString &key);
    nlCustomPtr operator[](const QVariant &vntIndexKey) const { return Item(vntIndexKey); }
    qint32 Count() const;
    // The customers in collection order (a copy: deleting while walking it is safe).
    std::vector<nlCustomPtr> NewEnum() const;

    QString GetDllVersion() const;        // "50.0.6"
    QString GetFileName() const;          // file name of the library as loaded, without extension
    QString GetFileDescription() const;   // "Customers Master"

    // Shared state for the customer windows: the library's own environment and the open database
    // (nullptr while no nlCustoms lives, or before the first dbNalo).
    static std::shared_ptr<nlEnvironment> Environment();
    static dao::DatabasePtr sharedDatabase();
    static qint32 instanceCount();

    // The customer list window registers itself here.
    using ShowEditHandler = std::function<void(nlCustoms &)>;
    static void setShowEditHandler(ShowEditHandler handler);

private:
    nlCustomPtr insertAndSave(const nlCustomPtr &customer);
};

}  // namespace Jorv_Customer

using Jorv_Customer::nlCustoms;
