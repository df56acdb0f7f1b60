#pragma once
// The label-printer port: how a label run hands its labels to the label-printer library instead
// of the page printer. The label-printer library implements LabelPrinterJob and installs its
// factory when it is loaded; until then there is no label printer and label runs that ask for one
// print nothing on it.
#include <QString>
#include <functional>
#include <memory>

namespace Jorv_Printing {

class LabelPrinterJob {
public:
    virtual ~LabelPrinterJob() = default;
    // Selects the label printer and opens its job; true when the job is open.
    virtual bool PrintStart() = 0;
    // One label from its label record (the 3,206-character text image of the label's data fields);
    // true when the label was written to the job.
    virtual bool PrintLabel(const QString &record) = 0;
    // Closes the job; true on success.
    virtual bool PrintEnd() = 0;
};

using LabelPrinterFactory = std::function<std::unique_ptr<LabelPrinterJob>()>;

// Installs (or, with an empty factory, removes) the label printer's factory.
void setLabelPrinterFactory(LabelPrinterFactory factory);
bool hasLabelPrinter();
// A new job object for one label job; nullptr when no label printer is installed.
std::unique_ptr<LabelPrinterJob> createLabelPrinterJob();

}  // namespace Jorv_Printing
