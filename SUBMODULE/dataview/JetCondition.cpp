// The free condition's translation into SQLite: the condition's tokens (ConditionTokens.h) read
// into a tree (ConditionReader.h), the kinds of its nodes set by the rules (ConditionRules.h), and
// the tree written as SQL (ConditionWriter.h).
#include "JetCondition.h"
#include "ConditionReader.h"
#include "ConditionRules.h"
#include "ConditionTokens.h"
#include "ConditionWriter.h"
#include "SqlChain.h"
#include <algorithm>

namespace Jorv_DataView {

using namespace condition;

SqlCondition translateFreeCondition(const QString &text, TranslationWork *work)
{
    return translateFreeCondition(text, ColumnTypes(), work);
}

SqlCondition translateFreeCondition(const QString &text, const ColumnTypes &columns, TranslationWork *work)
{
    // A text longer than the bound is refused as soon as the reading passes it.
    const std::vector<Token> tokens = tokenize(text, MaxConditionTokens);
    // Parentheses and function calls are translated by calling down one level for each: a deeper
    // nesting than the limit is refused before it is read.
    int open = 0;
    for (const Token &t : tokens) {
        if (t.kind != Tok::Op)
            continue;
        if (t.text == QStringLiteral("(") && ++open > MaxConditionNesting)
            refuseNesting();
        else if (t.text == QStringLiteral(")") && --open < 0)
            break;
    }
    if (open != 0)
        refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
    const bool any = std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) { return t.kind != Tok::Space; });
    if (!any)
        return {};
    // Read into a tree, its kinds set by the rules, then written.
    ConditionTree tree;
    readCondition(tokens, tree);
    assignTypes(*tree.root, columns);
    SqlChain sql(qint64(tokens.size()) * 64 + 4096, [] { refuseNesting(); });
    SqlCondition out = sql.write(sql.parenthesized(writeCondition(*tree.root, sql)));
    out.typed = true;
    if (work) {
        work->pieces = sql.piecesMade();
        work->characters = sql.charactersWritten();
    }
    return out;
}

}  // namespace Jorv_DataView
