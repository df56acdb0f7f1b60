/*
 * Keeps the one label-printer factory in a function-local static, built on first use, so that
 * installing, testing and creating jobs all work on the same slot.
 */
#include "LabelPrinterPort.h"

namespace Jorv_Printing {

namespace {
LabelPrinterFactory &factorySlot()
{
    static LabelPrinterFactory factory;
    return factory;
}
}  // namespace

void setLabelPrinterFactory(LabelPrinterFactory factory) { factorySlot() = std::move(factory); }

bool hasLabelPrinter() { return bool(factorySlot()); }

std::unique_ptr<LabelPrinterJob> createLabelPrinterJob()
{
    const LabelPrinterFactory &factory = factorySlot();
    return factory ? factory() : nullptr;
}

}  // namespace Jorv_Printing
