#pragma once
// The window's actions as a test reaches them: by the text of their menu
// entry, as a person finds them. For tests.

#include <QAction>
#include <QObject>
#include <QString>

namespace tabulon::desktop::testing {

// The action of the window with this text ('&' of the mnemonic included); nullptr when it has none.
inline QAction* menuAction(const QObject& window, const QString& text) {
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace tabulon::desktop::testing
