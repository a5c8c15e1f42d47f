#pragma once
// What a message box of the window says, for tests: its heading repeats the
// title, and its text is shown as written; and a test's answer to the next box.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

namespace tabulon::desktop::testing {

inline QString boxHeading(const QMessageBox& box) { return QTextDocumentFragment::fromHtml(box.text()).toPlainText(); }
inline QString boxText(const QMessageBox& box) {
    return QTextDocumentFragment::fromHtml(box.informativeText()).toPlainText();
}

// Answers the next message box with `button` as soon as it is up, noting its title and text.
struct BoxAnswer {
    QTimer poll;
    QString title, text;
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        QObject::connect(&poll, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            title = box->windowTitle();
            text = boxText(*box);
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        });
        poll.start(5);
    }
};

}  // namespace tabulon::desktop::testing
