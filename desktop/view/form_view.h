#pragma once
// The widget that shows a form: it paints with the form painter and turns
// the mouse and keys into the engine's input, in form twips.

#include <QMenu>

#include "desktop/view/form_canvas.h"
#include "engine/form.h"

namespace tabulon::desktop {

// Called before the application object is made. The form repaints small
// areas often and each on its own (a turning wheel, a lamp, while updates
// are not delayed). Through X11 shared memory each such paint first waits for
// the X server to finish reading the one before; putting the few hundred
// pixels of a small area through the connection costs less, and a whole-window
// paint (opening, zooming) is rare. Someone who sets QT_XCB_NO_MITSHM decides.
void prepareRepaints();

class FormView : public FormCanvas {
    Q_OBJECT
public:
    explicit FormView(QWidget* parent = nullptr);

    void setForm(Form* form);
    Form* form() const { return m_form; }

    // An area of the form (twips) needs drawing: later, or now.
    void invalidate(const Rect& area, bool immediate);

    // The object the inspector has selected, outlined on the form; null for none.
    void setOutlined(const Object* o);
    const Object* outlined() const { return m_outlined; }
    // What a right click on an entry (or the menu key in one) opens, the entry made active first.
    void setContextMenu(QMenu* menu) { m_contextMenu = menu; }

signals:
    // Something of the form changed that is drawn: the inspector reads it again.
    void formChanged();
    // The mouse is over `o` while Ctrl is held.
    void inspectAt(const Object* o);
    // The key focus moved to what lies at `area` (pixels of the view).
    void keyFocusMoved(const QRect& area);

protected:
    const Form* canvasForm() const override { return m_form; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A button's tooltip is the hint it writes on the status line.
    bool event(QEvent* event) override;

private:
    void showPressed(const Object* button);

    Form* m_form = nullptr;
    // The button the left button went down on, and whether it shows pressed
    // (it does while the mouse is over it).
    const Object* m_downButton = nullptr;
    const Object* m_pressedLook = nullptr;
    const Object* m_outlined = nullptr;
    int m_wheelRemainder = 0;
    // The entry whose text a drag with the left button selects.
    Object* m_selecting = nullptr;
    const Object* m_seenKeyFocus = nullptr;
    QMenu* m_contextMenu = nullptr;
};

}  // namespace tabulon::desktop
