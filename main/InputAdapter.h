#pragma once
// The data entry behind the main window's new-row and edit commands (the program registers it; the
// main window's tests register it too, to run the real entry window).
#include "modLibraries.h"
#include "SUBMODULE/entry/nlInput.h"

class InputAdapter : public mainlib::InputObject {
public:
    QString GetDllVersion() const override { return m_input.GetDllVersion(); }
    QString GetFileName() const override { return m_input.GetFileName(); }
    QString GetFileDescription() const override { return m_input.GetFileDescription(); }
    bool InputData(QStringList &items) override
    {
        m_input.InputData(items);
        return true;
    }
    bool NewData() override { return m_input.NewData(); }

private:
    Jorv_Input::nlInput m_input;
};
