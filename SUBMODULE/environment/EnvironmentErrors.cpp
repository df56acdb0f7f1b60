#include "EnvironmentErrors.h"
#include "common/NlError.h"

namespace Jorv_Environment {

namespace {
[[noreturn]] void raiseVb(qint32 number, const char *text)
{
    throw NlError(number, QString::fromLatin1(LibrarySource), QString::fromUtf8(text));
}
}  // namespace

void raiseSubscriptOutOfRange() { raiseVb(9, "インデックスが有効範囲にありません。"); }
void raiseInvalidArgument() { raiseVb(5, "プロシージャの呼び出し、または引数が不正です。"); }
void raiseDuplicateKey() { raiseVb(457, "このキーは既にこのコレクションの要素に割り当てられています。"); }
void raiseOverflow() { raiseVb(6, "オーバーフローしました。"); }

}  // namespace Jorv_Environment
