#pragma once
// Design mode's view of a form: the form as stored, the grid, the selection
// with its handles, and the mouse and keys of design mode. Every change it
// makes is a step of the window's DesignMode.
//
//   the mouse                      | what happens
//   -------------------------------+-------------------------------------------
//   click an object                | it alone is selected (the topmost there)
//   Shift+click                    | it is added to the selection, or taken out
//   press on the page and drag     | a rubber band: what lies wholly in it is selected
//   press on the empty area of a   | a rubber band within it: its contents wholly in
//   box or group not selected, drag| the band are selected (a click selects the container)
//   drag a selected object         | the selection moves, snapped; one step
//   drag an object not selected    | it alone is selected and moves
//   drag a handle                  | the object is sized, snapped; one step
//   Alt held while dragging        | no snapping
//   click with a palette kind armed| one is inserted there; a drop from the palette likewise
//
//   the keys                       | what happens
//   -------------------------------+-------------------------------------------
//   Tab, Shift+Tab                 | the next or previous object in stored order
//   Escape                         | the container of the selection
//   arrows / Shift+arrows          | move / size by one grid step (Alt: one twip)
//   Delete                         | the selection removed
//   Ctrl+C, Ctrl+X, Ctrl+V         | copy, cut, paste (at the mouse when it is over the form)
//   Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y   | undo, redo

#include <optional>
#include <vector>

#include "desktop/design/design_mode.h"
#include "desktop/view/form_canvas.h"

namespace tabulon::desktop {

// What the palette's drags carry: the kind of object or sample, as an insert names it.
inline constexpr char kPaletteMime[] = "application/x-tabulon-design-kind";

using SessionPlacement = DesignSession::Placement;

class DesignView : public FormCanvas {
    Q_OBJECT
public:
    explicit DesignView(DesignMode& design, QWidget* parent = nullptr);


    // The kind the next click on the form inserts (a palette entry picked); empty for none.
    void arm(const QString& kind);
    const QString& armed() const { return m_armed; }
    // Inserts a kind where the keys are: beside the selection, else at the page's corner.
    void insertHere(const QString& kind);
    // Where on the form, in pixels of this view, a handle of the selected item is drawn (0 the top-left, clockwise).
    QRect handleArea(const ItemPath& item, int handle) const;
    // The selection as it was last told: the view's name to a screen reader.
    const QString& announcement() const { return m_announcement; }

signals:
    // The selection told, for the status line and the screen reader.
    void announced(const QString& text);

protected:
    const Form* canvasForm() const override { return &m_design.shown(); }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Drag { None, Moving, Sizing, Band };
    // An item being dragged: where it lay in its container when the drag began.
    struct Held {
        ItemPath item;
        Rect from;
    };
    void insertAt(const QString& kind, Point p);
    void showDrag(const std::vector<SessionPlacement>& placements);
    std::vector<SessionPlacement> dragged(Point p, bool snapping) const;
    void endDrag(QPointF px, bool snapping);
    bool farEnough(QPointF px);
    void moveByKeys(int dx, int dy, bool size);
    void stepSelection(int direction);
    void announce();
    std::optional<int> handleAt(QPointF px, ItemPath& item) const;

    DesignMode& m_design;
    QString m_armed;
    Drag m_drag = Drag::None;
    Point m_pressedAt;
    QPoint m_pressedPx;
    // Whether the mouse has gone far enough from the press for a drag, not a click with a shaking hand.
    bool m_dragging = false;
    std::vector<Held> m_held;
    int m_handle = 0;
    Rect m_band;
    // Where the mouse is over the form, where a paste lands; none while it is elsewhere.
    std::optional<Point> m_mouse;
    bool m_bandAdds = false;
    // The container a band was started in: it selects only that container's
    // contents, and the container itself when the mouse never went far enough.
    ItemPath m_bandIn;
    QString m_announcement;
};

}  // namespace tabulon::desktop
