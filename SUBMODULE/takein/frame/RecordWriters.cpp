/*
 * Keeps the process's writers in a function-local static, built on first use, so registrations
 * made during static initialization find it ready whatever their order.
 */
#include "RecordWriters.h"

namespace Jorv_GetData {

RecordWriters &registeredWriters()
{
    static RecordWriters writers;
    return writers;
}

WriterRegistration::WriterRegistration(RecordKind kind, RecordWriter writer)
{
    registeredWriters().setWriter(kind, std::move(writer));
}

WriterRegistration::WriterRegistration(CompanyGroupLookup lookup)
{
    registeredWriters().getCompanyGroupIDAndUnUsed = std::move(lookup);
}

}  // namespace Jorv_GetData
