#include "desktop/window/dialog_focus.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace tabulon::desktop {

namespace {

class DialogFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->parentWidget()) return false;
        QPointer<QWidget> owner = dialog->parentWidget()->window();
        // Once the box is gone: a window that some other window took the
        // keys from in between (another dialog, the user's choice) keeps them.
        QTimer::singleShot(0, owner, [owner] {
            if (!owner || !owner->isVisible()) return;
            QWidget* active = QApplication::activeWindow();
            if (!active || active == owner) owner->activateWindow();
        });
        return false;
    }
};

}  // namespace

void returnKeysAfterDialogs() {
    static DialogFocus* watcher = [] {
        auto* w = new DialogFocus(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    (void)watcher;
}

}  // namespace tabulon::desktop
