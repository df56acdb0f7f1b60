#include "platform/ui/FontDialogSetup.h"
#include "platform/ui/FontNames.h"
#include <QAbstractItemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>

namespace vbmsg {

namespace {

// The style list's entries shown in Japanese; the entries themselves stay as the font names them.
class JapaneseStyles : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        return japaneseStyleName(value.toString());
    }
};

template <typename T>
QList<T *> ownChildren(QFontDialog &dialog)
{
    return dialog.findChildren<T *>(Qt::FindDirectChildrenOnly);
}

}  // namespace

QString japaneseStyleName(const QString &style)
{
    QString s = style.trimmed();
    s.replace(QStringLiteral("Oblique"), QStringLiteral("Italic"), Qt::CaseInsensitive);
    const struct {
        const char *english;
        const char16_t *japanese;
    } names[] = {
        {"Regular", u"標準"}, {"Normal", u"標準"}, {"Bold", u"太字"}, {"Italic", u"斜体"}, {"Bold Italic", u"太字 斜体"},
    };
    for (const auto &n : names)
        if (s.compare(QLatin1String(n.english), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(n.japanese);
    return style;
}

QString fontSampleText() { return QStringLiteral("Aaあぁアァ亜宇"); }

void setupFontDialog(QFontDialog &dialog, const QFont &initial)
{
    // Qt's own dialog: its lists, edits and sample are the ones set up here.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    QFont start = initial;
    start.setFamily(vbform::listedFamily(initial.family(), QFontDatabase::families()));
    dialog.setCurrentFont(start);

    // Its family, style and size lists, each under an edit that shows the list's choice.
    const QList<QListView *> lists = ownChildren<QListView>(dialog);
    const QList<QLineEdit *> edits = ownChildren<QLineEdit>(dialog);
    if (lists.size() == 3 && edits.size() == 3) {
        lists[1]->setItemDelegate(new JapaneseStyles(lists[1]));
        QLineEdit *style = edits[1];
        const auto japanese = [style] {
            const QString shown = japaneseStyleName(style->text());
            if (shown != style->text())
                style->setText(shown);
        };
        QObject::connect(style, &QLineEdit::textChanged, style, japanese);
        japanese();
    }
    if (auto *sample = dialog.findChild<QLineEdit *>(QStringLiteral("qt_fontDialog_sampleEdit")))
        sample->setText(fontSampleText());
}

}  // namespace vbmsg
