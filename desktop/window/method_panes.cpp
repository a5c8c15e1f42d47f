#include "desktop/window/method_panes.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QSharedPointer>
#include <QSplitter>
#include <QTreeWidget>

#include "desktop/design/method_editor.h"
#include "desktop/dock/object_dock.h"

namespace tabulon::desktop {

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
        split->insertWidget(split->indexOf(&dock.methods()), e);
        *editor = e;
    });
}

}  // namespace tabulon::desktop
