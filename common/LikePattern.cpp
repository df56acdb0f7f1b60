#include "LikePattern.h"

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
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
            const bool lower = c >= u'a' && c <= u'z' && e >= u'a' && e <= u'z';
            const bool upper = c >= u'A' && c <= u'Z' && e >= u'A' && e <= u'Z';
            if (lower || upper) {
                out += lower ? c.toUpper() : c.toLower();
                out += u'-';
                out += lower ? e.toUpper() : e.toLower();
            }
            i += 2;
            continue;
        }
        out += c;
        if (isAsciiLetter(c))
            out += c.isUpper() ? c.toLower() : c.toUpper();
    }
    return out;
}

}  // namespace

QString likePatternToGlob(const QString &p)
{
    QString out;
    out.reserve(p.size() * 2);
    for (int i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'*' || c == u'?') {
            out += c;
        } else if (c == u'#') {
            out += QStringLiteral("[0-9]");
        } else if (c == u'[') {
            const int close = p.indexOf(u']', i + 1);
            if (close < 0) {               // no list: a plain "["
                out += QStringLiteral("[[]");
                continue;
            }
            QString content = p.mid(i + 1, close - i - 1);
            i = close;
            if (content.isEmpty())          // "[]" matches the empty text
                continue;
            bool negate = false;
            if (content.size() > 1 && content.startsWith(u'!')) {
                negate = true;
                content.remove(0, 1);
            }
            QString members = classMembers(content);
            if (!negate && members.count(u'^') == members.size()) {   // "[^]": a plain caret
                out += u'^';
                continue;
            }
            // A leading "^" would negate the GLOB class: move it to the end, where it is plain.
            while (!negate && members.startsWith(u'^'))
                members = members.mid(1) + u'^';
            out += u'[';
            if (negate)
                out += u'^';
            out += members;
            out += u']';
        } else if (isAsciiLetter(c)) {
            out += u'[';
            out += c.toUpper();
            out += c.toLower();
            out += u']';
        } else {
            out += c;                       // "]" and everything else stand for themselves in GLOB
        }
    }
    return out;
}
