#pragma once
// What the writers' tests share: short text and number literals, and the user's answers to the
// overwrite question.
#include "SUBMODULE/takein/order/dlgOverWrite.h"
#include "testing/NaloTest.h"
#include "common/Decimal.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace ordertest {

using nalotest::u;
inline Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
// A Kanji item's text filled up to its characters with "ー", so that an item cut one byte off shows.
inline QString full(const char *utf8, int chars)
{
    const QString text = u(utf8);
    return text + QString(chars - text.size(), QChar(0x30FC));
}

// Presses the given buttons of the overwrite question, one a question (-1: its close box), and
// keeps the value labels of the last question shown. Arm it before the call that asks.
class OverwriteAnswers {
public:
    explicit OverwriteAnswers(std::vector<int> buttons, std::function<void()> whileShown = {})
        : m_buttons(std::move(buttons)), m_whileShown(std::move(whileShown))
    {
        arm();
    }
    int asked() const { return m_asked; }
    const QStringList &labels() const { return m_labels; }

private:
    void arm()
    {
        QTimer::singleShot(0, [this] {
            auto *dlg = qobject_cast<Jorv_GetData::dlgOverWrite *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            const int button = m_buttons.at(size_t(m_asked++));
            if (size_t(m_asked) < m_buttons.size())
                arm();
            m_labels.clear();
            for (int i = 0; i < 7; ++i)
                m_labels << dlg->lblData(i)->text();
            if (m_whileShown)
                m_whileShown();
            if (button < 0)
                dlg->close();
            else
                dlg->OKButton(button)->click();
        });
    }

    std::vector<int> m_buttons;
    std::function<void()> m_whileShown;   // run while each question is shown, before its button
    int m_asked = 0;
    QStringList m_labels;
};

}  // namespace ordertest
