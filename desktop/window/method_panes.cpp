#include "desktop/window/method_panes.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QSharedPointer>
#include <QSplitter>
#include <QTreeWidget>

#include "desktop/design/method_editor.h"
#include "desktop/dock/object_dock.h"

namespace tabulon::desktop {

namespace {

// The last widget of `w` (or w itself) that Tab stops at; null when none does.
QWidget* lastInFocusChain(QWidget* w) {
    QWidget* last = (w->focusPolicy() & Qt::TabFocus) ? w : nullptr;
    for (QWidget* n = w->nextInFocusChain(); n && n != w && w->isAncestorOf(n); n = n->nextInFocusChain())
        if (n->focusPolicy() & Qt::TabFocus) last = n;
    return last;
}

}  // namespace

void attachMethodEditor(Inspector& dock) {
    auto* split = qobject_cast<QSplitter*>(dock.widget());
    if (!split) return;
    QWidget* running[] = {&dock.methods(), &dock.about(), &dock.source()};
    auto editor = QSharedPointer<QPointer<MethodEditor>>::create();
    QObject::connect(&dock, &Inspector::designChanged, &dock, [&dock, split, running, editor](DesignMode* design) {
        if (*editor) delete editor->data();
        for (QWidget* pane : running) pane->setVisible(!design);
        if (!design) return;
        auto* e = new MethodEditor(*design);
        e->setObjectName("methodEditor");
        e->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        e->setMinimumHeight(160);
        // Where the methods pane stands, taking its place and the source's below it.
        const int at = split->indexOf(&dock.methods());
        split->insertWidget(at, e);
        *editor = e;
        // Tab goes from the pane above into the editor, through it, and on as before.
        QWidget* before = nullptr;
        for (int i = at - 1; i >= 0 && !before; --i)
            if (split->widget(i)->isVisibleTo(&dock)) before = lastInFocusChain(split->widget(i));
        if (before) {
            for (QWidget* next : {static_cast<QWidget*>(&e->methods()), static_cast<QWidget*>(&e->source()),
                                  static_cast<QWidget*>(&e->applyButton()), static_cast<QWidget*>(&e->newButton()),
                                  static_cast<QWidget*>(&e->removeButton())}) {
                QWidget::setTabOrder(before, next);
                before = next;
            }
        }
    });
}

}  // namespace tabulon::desktop
