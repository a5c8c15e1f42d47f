#pragma once
// What a message box of the window says, for tests: its heading repeats the
// title, and its text is shown as written.

#include <QMessageBox>
#include <QTextDocumentFragment>

namespace tabulon::desktop::testing {

inline QString boxHeading(const QMessageBox& box) { return QTextDocumentFragment::fromHtml(box.text()).toPlainText(); }
inline QString boxText(const QMessageBox& box) {
    return QTextDocumentFragment::fromHtml(box.informativeText()).toPlainText();
}

}  // namespace tabulon::desktop::testing
