#pragma once
// The environment library's dialogs. Loading this library registers them with nlEnvironment, so
// that nlEnvironment::InputCompany and InputPrinter open them; a program only has to link it.
// registerEnvironmentDialogs() does the same explicitly (calling it again does no harm).
namespace Jorv_Environment {

class nlEnvironment;

void registerEnvironmentDialogs();

// What InputCompany and InputPrinter run.
void InputCompanyDialog(nlEnvironment &env);
void InputPrinterDialog(nlEnvironment &env);

}  // namespace Jorv_Environment
