// Runs one label job on the installed printers, for the CUPS raw-queue check (scripts/sato-cups-check.sh):
//   SatoRawCheck <settings file> <labels>
// PrintStart, the given number of labels of the tests' worked record (package 1, 2, ... of 10), PrintEnd.
// Exit code 0 when every step answered true.
#include "SUBMODULE/labelprinter/clsSATO.h"
#include "SUBMODULE/labelprinter/tests/WorkedLabel.h"
#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: SatoRawCheck <settings file> <labels>\n");
        return 2;
    }
    using Field = Jorv_Printing::LabelRecord::Field;
    Jorv_Printing::LabelRecord record = satotest::workedRecord();

    Jorv_Sato::clsSATO sato(Jorv_Sato::clsSATO::Creation::Quiet, QString::fromLocal8Bit(argv[1]));
    if (!sato.PrintStart())
        return 1;
    const int labels = std::atoi(argv[2]);
    for (int i = 1; i <= labels; ++i) {
        record.setFieldText(Field::PackageSerial, QString::number(i));
        if (!sato.PrintLabel(record.text()))
            return 1;
    }
    return sato.PrintEnd() ? 0 : 1;
}
