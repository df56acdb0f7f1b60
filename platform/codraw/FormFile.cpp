/*
 * Reads a form file into a list of items and looks up its named fields. loadForm checks the first
 * line, then hands each remaining line that is neither blank nor a comment to parseItem, which
 * recognises the item by its first word. A single bad line refuses the whole file. Items keep the
 * order of the file.
 */
#include "FormFile.h"

#include <QFile>
#include <QRegularExpression>

namespace codraw {

// The kind must match too, because Text items keep their printed text in the same member as a
// field's name. Of duplicates the first wins; the pointer holds only until items changes.
const FormItem *Form::field(const QString &name, FormItem::Kind kind) const
{
    for (const FormItem &item : items)
        if (item.kind == kind && item.text == name)
            return &item;
    return nullptr;
}

namespace {

bool parseInts(const QStringList &words, int from, int count, int *out)
{
    if (words.size() < from + count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = words[from + i].toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// The word counts are exact, so a surplus word refuses the line just as a missing one does. item
// is written only after its line has passed the checks.
bool parseItem(const QString &line, FormItem *item)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList w = line.split(blanks, Qt::SkipEmptyParts);
    const QString kind = w.value(0);
    int v[6] = {};
    if (kind == QLatin1String("line") || kind == QLatin1String("circle")) {
        if (w.size() != 5 || !parseInts(w, 1, 4, v))
            return false;
        item->kind = kind == QLatin1String("line") ? FormItem::Line : FormItem::Circle;
    } else if (kind == QLatin1String("box")) {
        if (w.size() != 7 || !parseInts(w, 1, 6, v))
            return false;
        item->kind = FormItem::Box;
        item->radius = v[4];
        item->pattern = v[5];
    } else if (kind == QLatin1String("text")) {
        // The text keeps its own blanks: it is what follows the fifth number and one blank.
        static const QRegularExpression head(QStringLiteral("^\\s*text\\s+(-?\\d+)\\s+(-?\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+) (.*)$"));
        const auto m = head.match(line);
        if (!m.hasMatch())
            return false;
        item->kind = FormItem::Text;
        v[0] = m.captured(1).toInt();
        v[1] = m.captured(2).toInt();
        v[2] = m.captured(3).toInt();
        item->size = m.captured(4).toInt();
        item->align = m.captured(5).toInt();
        item->text = m.captured(6);
    } else if (kind == QLatin1String("field")) {
        if (w.size() != 7 || !w[1].startsWith(QLatin1Char('D')) || !parseInts(w, 2, 5, v))
            return false;
        item->kind = FormItem::Field;
        item->text = w[1];
        item->size = v[3];
        item->align = v[4];
    } else if (kind == QLatin1String("barfield")) {
        if (w.size() != 6 || !w[1].startsWith(QLatin1Char('B')) || !parseInts(w, 2, 4, v))
            return false;
        item->kind = FormItem::BarField;
        item->text = w[1];
    } else {
        return false;
    }
    item->x1 = v[0];
    item->y1 = v[1];
    item->x2 = v[2];
    item->y2 = v[3];
    // A field's fourth number is its size, not a coordinate: "field DQTY 200 700 4000 12 2" leaves
    // 12 in v[3], which would otherwise stay in y2.
    if (item->kind == FormItem::Text || item->kind == FormItem::Field)
        item->y2 = 0;
    return true;
}

}  // namespace

FormLoad loadForm(const QString &path, Form *form)
{
    form->items.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return FormLoad::Missing;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // An empty file ends here too, as its only line is empty.
    if (lines.value(0).trimmed() != QLatin1String("NALOFORM 1"))
        return FormLoad::ForeignFormat;
    Form read;
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        // The file is opened without newline translation, so a CR LF ending leaves a CR that would
        // become part of a text item.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // A fresh item for each line, so members the line doesn't set keep their defaults, such as
        // pattern 1.
        FormItem item;
        if (!parseItem(line, &item))
            return FormLoad::BadItem;
        // Items gather in a local form, so a bad line further down leaves the caller's form empty
        // rather than half filled.
        read.items.push_back(item);
    }
    *form = std::move(read);
    return FormLoad::Ok;
}

}  // namespace codraw
