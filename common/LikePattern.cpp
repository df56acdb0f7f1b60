#include "LikePattern.h"
#include "CaseFold.h"

namespace {

// Letters with another case (A-Z and the full-width Ａ-Ｚ) match both.
bool hasCase(QChar c)
{
    return casefold::hasCase(c.unicode());
}

QChar otherCase(QChar c)
{
    return QChar(casefold::otherCase(c.unicode()));
}

// Both ends of a range of small letters, or both of capitals, of one width.
bool isLetterRange(QChar a, QChar b)
{
    const auto kind = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') return 1;
        if (u >= u'A' && u <= u'Z') return 2;
        if (u >= u'\uFF41' && u <= u'\uFF5A') return 3;
        if (u >= u'\uFF21' && u <= u'\uFF3A') return 4;
        return 0;
    };
    return kind(a) != 0 && kind(a) == kind(b);
}

// One character of a list, or a range of two, as GLOB class members matching both cases.
QString classMembers(const QString &content)
{
    QString out;
    for (int i = 0; i < content.size(); ++i) {
        const QChar c = content[i];
        if (i + 2 < content.size() && content[i + 1] == u'-') {
            const QChar e = content[i + 2];
            out += c;
            out += u'-';
            out += e;
            if (isLetterRange(c, e)) {
                out += otherCase(c);
                out += u'-';
                out += otherCase(e);
            }
            i += 2;
            continue;
        }
        out += c;
        if (hasCase(c))
            out += otherCase(c);
    }
    return out;
}

}  // namespace

namespace {

// A run of literal characters after folding: a character GLOB reads as a wildcard is put in a class.
void appendFoldedLiterals(QString &out, const QString &run)
{
    for (const QChar c : casefold::foldForComparison(run)) {
        if (c == u'*' || c == u'?' || c == u'[')
            out += u'[' + QString(c) + u']';
        else
            out += c;
    }
}

// The pattern as GLOB: with folded, every literal and every list over the texts of
// casefold::foldForComparison (the text matched goes through the same folding), else with both
// cases of each letter.
QString toGlob(const QString &p, bool folded)
{
    QString out;
    out.reserve(p.size() * 2);
    QString run;   // literal characters waiting to be folded together (ｶ and ﾞ are one character)
    const auto flush = [&] {
        if (!run.isEmpty())
            appendFoldedLiterals(out, run);
        run.clear();
    };
    for (const LikePiece &piece : likePieces(p)) {
        switch (piece.kind) {
        case LikePiece::Star:
            flush();
            out += u'*';
            break;
        case LikePiece::One:
            flush();
            out += u'?';
            break;
        case LikePiece::Digit:
            flush();
            out += QStringLiteral("[0-9]");
            break;
        case LikePiece::Literal: {
            const QChar c = piece.text[0];
            if (folded) {
                run += c;
            } else if (c == u'[') {         // a "[" without a "]"
                out += QStringLiteral("[[]");
            } else if (hasCase(c)) {
                out += u'[';
                out += c;
                out += otherCase(c);
                out += u']';
            } else {
                out += c;                   // "]" and everything else stand for themselves in GLOB
            }
            break;
        }
        case LikePiece::List: {
            flush();
            if (piece.text.isEmpty())       // "[]" matches the empty text
                break;
            const bool negate = piece.negated;
            QString members = folded ? casefold::foldForComparison(piece.text) : classMembers(piece.text);
            // A "]" the folding made (of a full-width "］") is a member, not the end of the list:
            // GLOB reads it so only as the list's first member.
            if (folded && members.contains(u']')) {
                QString moved;
                for (qsizetype k = 0; k < members.size();) {
                    const bool inRange = (k >= 2 && members[k - 1] == u'-') || (k + 2 < members.size() && members[k + 1] == u'-');
                    if (members[k] == u']' && !inRange) {
                        moved += u']';
                        members.remove(k, 1);
                    } else {
                        ++k;
                    }
                }
                members = moved.left(1) + members;
            }
            if (!negate && members.count(u'^') == members.size()) {   // "[^]": a plain caret
                out += u'^';
                break;
            }
            // A leading "^" would negate the GLOB class: move it to the end, where it is plain.
            while (!negate && members.startsWith(u'^'))
                members = members.mid(1) + u'^';
            out += u'[';
            if (negate)
                out += u'^';
            out += members;
            out += u']';
            break;
        }
        }
    }
    flush();
    return out;
}

}  // namespace

std::vector<LikePiece> likePieces(const QString &p)
{
    std::vector<LikePiece> pieces;
    pieces.reserve(size_t(p.size()));
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        const qsizetype close = c == u'[' ? p.indexOf(u']', i + 1) : -1;
        if (c == u'*') {
            pieces.push_back({LikePiece::Star, {}, false});
        } else if (c == u'?') {
            pieces.push_back({LikePiece::One, {}, false});
        } else if (c == u'#') {
            pieces.push_back({LikePiece::Digit, {}, false});
        } else if (close >= 0) {
            QString content = p.mid(i + 1, close - i - 1);
            i = close;
            const bool negated = content.size() > 1 && content.startsWith(u'!');
            if (negated)
                content.remove(0, 1);
            pieces.push_back({LikePiece::List, content, negated});
        } else {
            pieces.push_back({LikePiece::Literal, QString(c), false});
        }
    }
    return pieces;
}

QString likePatternToGlob(const QString &p)
{
    return toGlob(p, false);
}

QString likePatternToFoldedGlob(const QString &p)
{
    return toGlob(p, true);
}
