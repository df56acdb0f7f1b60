#pragma once
// The writer of the kill test: one delivery row with three package rows per 450-byte record (order
// number at bytes 23-32, delivery key at 33-42), overwriting the row of the same delivery, in a
// transaction of its own (its packages written anew and its print date cleared, as a writer overwrites). A hook between the row and its packages lets the child die mid-record.
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include <functional>

namespace killtest {

Jorv_GetData::RecordWriter writer(std::function<void()> midRecord = {});

}  // namespace killtest
