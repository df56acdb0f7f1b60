/*
 * Puts a customer check in front of the entry window. Both entry calls first go through the
 * customers that the constructor placed in the library's shared state, and open the window only if
 * one of them is not marked unused.
 */
#include "nlInput.h"

#include "EntryLibrary.h"
#include "frmData.h"

#include "SUBMODULE/customer/nlCustom.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Input {

nlInput::nlInput()
{
    auto env = std::make_shared<Jorv_Environment::nlEnvironment>();
    setEntryEnvironment(env);
    setEntryDatabase(env->dbNalo());
    setEntryCustoms(std::make_shared<Jorv_Customer::nlCustoms>());
}

nlInput::~nlInput()
{
    setEntryEnvironment(nullptr);
    setEntryCustoms(nullptr);
}

bool nlInput::customersInUse() const
{
    // A missing collection and one holding only unused customers end alike, in the message and
    // False.
    if (const auto customs = EntryCustoms())
        for (const auto &c : customs->NewEnum())
            if (!c->UnUsed())
                return true;
    vbmsg::MsgBox(QStringLiteral("得意先を登録してください"), vbmsg::vbExclamation | vbmsg::vbOKOnly,
                  QStringLiteral("入力..."));
    return false;
}

void nlInput::InputData(QStringList &Items)
{
    if (customersInUse())
        EditSelectedRecords(Items);
}

bool nlInput::NewData()
{
    if (customersInUse())
        EnterNewRecord();
    // False comes back whether or not the window ran, so callers learn nothing from it.
    return false;
}

QString nlInput::GetDllVersion() const { return QStringLiteral("50.0.1"); }
QString nlInput::GetFileName() const { return QStringLiteral("JORVINPT"); }
QString nlInput::GetFileDescription() const { return QStringLiteral("Data Input"); }

}  // namespace Jorv_Input
