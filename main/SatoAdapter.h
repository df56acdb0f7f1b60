#pragma once
// The label-printer add-in behind the main window: its presence test, its settings command and its
// about-box row. The program creates it quietly; only a label run asks for a printer on creation.
#include "main/modLibraries.h"
#include "SUBMODULE/labelprinter/clsSATO.h"

namespace mainlib {

class SatoAdapter : public SatoObject {
public:
    // settingsPath: the settings file; the program folder's when empty.
    explicit SatoAdapter(const QString &settingsPath = QString())
        : m_sato(Jorv_Sato::clsSATO::Creation::Quiet, settingsPath) {}
    QString GetDllVersion() const override { return m_sato.GetDllVersion(); }
    QString GetFileName() const override { return m_sato.GetFileName(); }
    QString GetFileDescription() const override { return m_sato.GetFileDescription(); }
    void ShowSetting() override { m_sato.ShowSetting(); }
private:
    Jorv_Sato::clsSATO m_sato;
};

}  // namespace mainlib
