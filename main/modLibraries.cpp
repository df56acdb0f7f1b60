/*
 * Holds the one table of library factories, empty when first used.
 */
#include "modLibraries.h"

namespace mainlib {

LibraryObject::~LibraryObject() = default;

Libraries &libraries()
{
    static Libraries installed;
    return installed;
}

}  // namespace mainlib
