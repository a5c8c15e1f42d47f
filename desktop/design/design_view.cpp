/*
 * Draws the stored form with its grid, outlines and selection handles, and turns mouse, key and
 * drop input into steps of the design session. A press decides what the gesture is and records the
 * starting rects; moves only shift the shown objects or the band; the release places everything as
 * one step or sets the selection. Changes to the document go through DesignMode, whose signals
 * bring the view back here to refit, repaint and announce. Points from the mouse are in page
 * twips, while an object's rect is relative to its container, so insertAt converts between them.
 */
#include "desktop/design/design_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "desktop/accessibility/accessibility.h"

namespace tabulon::desktop {

namespace {

// A handle's side and how near the mouse must come to one, in logical pixels.
constexpr int kHandle = 7;
// The grid is drawn only where its dots lie at least this far apart.
constexpr double kGridDotsApart = 6.0;
const QColor kSelection(0, 90, 200);

// True only for a strict prefix: {2, 0} lies within {2}, but {2} does not lie within itself. The
// page's empty path holds every other path.
bool within(const ItemPath& inner, const ItemPath& outer) {
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// The selected items that no other selected item holds: those a drag moves.
std::vector<ItemPath> outermost(const std::vector<ItemPath>& items) {
    // With {1}, {1, 0} and {2} selected, the result is {1} and {2}. An object's rect is relative
    // to its container, so moving {1, 0} as well as {1} would shift it twice.
    std::vector<ItemPath> out;
    for (const ItemPath& p : items)
        if (std::none_of(items.begin(), items.end(), [&](const ItemPath& o) { return within(p, o); })) out.push_back(p);
    return out;
}

// Where handle `h` (0 top-left, clockwise to 7 left) sits on a rect.
QPointF handlePoint(const QRectF& r, int h) {
    // Even numbers are corners and odd ones the middles of edges. The painting of handles, the
    // edge tests in dragged and the cursor table in mouseMoveEvent all rely on this numbering.
    const qreal xs[] = {r.left(), r.center().x(), r.right(), r.right(), r.right(), r.center().x(), r.left(), r.left()};
    const qreal ys[] = {r.top(), r.top(), r.top(), r.center().y(), r.bottom(), r.bottom(), r.bottom(), r.center().y()};
    return {xs[h], ys[h]};
}

// The view to a screen reader: a pane named by what is selected, so that a
// change of the selection is heard as the name of the focused pane changing.
class DesignViewAccessible : public QAccessibleWidget {
public:
    explicit DesignViewAccessible(DesignView* view) : QAccessibleWidget(view, QAccessible::Client), m_view(view) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return m_view->announcement();
        return QAccessibleWidget::text(t);
    }

private:
    DesignView* m_view;
};

QAccessibleInterface* designViewFactory(const QString& className, QObject* object) {
    // Only the exact class name is answered, which is what allows the cast below. A null result
    // leaves other classes to the other factories.
    if (className != QLatin1String(DesignView::staticMetaObject.className()) || !object || !object->isWidgetType())
        return nullptr;
    return new DesignViewAccessible(static_cast<DesignView*>(object));
}

}  // namespace

DesignView::DesignView(DesignMode& design, QWidget* parent) : FormCanvas(parent), m_design(design) {
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button down too: they keep m_mouse current for a paste and change
    // the cursor over a handle.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    fitToForm();
    // The static makes the factory be installed once, however many views are created.
    static const bool accessible = [] {
        QAccessible::installFactory(designViewFactory);
        return true;
    }();
    (void)accessible;
    m_announcement = m_design.describeSelection();
    connect(&m_design, &DesignMode::documentChanged, this, &DesignView::fitToForm);
    connect(&m_design, &DesignMode::selectionChanged, this, [this] {
        update();
        announce();
    });
}

// An empty kind disarms and brings the arrow back; Escape uses this.
void DesignView::arm(const QString& kind) {
    m_armed = kind;
    setCursor(kind.isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor);
}

// The selection told on the status line and to a screen reader, which hears
// the view's name change while the keys are in it.
void DesignView::announce() {
    const QString text = m_design.describeSelection();
    // The stored text is replaced before the event goes out, because a screen reader may ask for
    // the name in reply to it.
    m_announcement = text;
    QAccessibleEvent e(this, QAccessible::NameChanged);
    // The namespace must be written out: inside the class, the plain name finds the member
    // function instead.
    desktop::announce(&e);
    emit announced(text);
}

void DesignView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const Scale s = scale();
    paintForm(p, m_design.shown(), s, s.twips(event->rect()));
    // At 100 % a grid of 60 twips is 4 pixels wide and stays undrawn, while 120 twips gives 8
    // pixels and is drawn. Snapping does not depend on whether the dots show.
    if (const int g = m_design.grid(); g > 0 && s.px(g) >= kGridDotsApart) {
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        const Rect dirty = s.twips(event->rect());
        // The division rounds down to a grid line, so a repaint starting at 250 with a grid of 120
        // begins at 240. The dots therefore fall on the same places whichever part is repainted.
        for (int y = dirty.y / g * g; y <= dirty.y + dirty.h; y += g)
            for (int x = dirty.x / g * g; x <= dirty.x + dirty.w; x += g) p.drawPoint(QPointF(s.px(x), s.px(y)));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // An object with no frame of its own (a new field, a text) shows its edges, so it can be found and picked.
    const Rect dirty = s.twips(event->rect());
    p.setPen(QPen(QColor(0, 0, 0, 110), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    for (const auto& [item, o] : m_design.objects()) {
        if (frameInset(o->look().frame) > 0 || !o->shown()) continue;
        const Rect r = o->absoluteRect();
        if (r.x > dirty.x + dirty.w || r.y > dirty.y + dirty.h || r.x + r.w < dirty.x || r.y + r.h < dirty.y) continue;
        // A one-pixel pen draws the right and bottom edges just outside the rect, so the rect is
        // shrunk by one to keep the outline within the object.
        p.drawRect(s.rect(r).adjusted(0, 0, -1, -1));
    }
    for (const ItemPath& item : m_design.session().selection()) {
        const QRectF r = s.rect(m_design.rectOf(item));
        p.setPen(QPen(kSelection, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        // An item with a size of its own gets eight white handles. Any other gets four filled
        // corners, which only mark the selection: handleAt passes over them.
        const bool sizable = m_design.sizable(item);
        for (int h = 0; h < 8; ++h) {
            p.setPen(QPen(kSelection, 1));
            p.setBrush(sizable ? QBrush(Qt::white) : QBrush(kSelection));
            if (sizable || h % 2 == 0) p.drawRect(handleArea(item, h));
        }
    }
    if (m_drag == Drag::Band) {
        p.setPen(QPen(kSelection, 1, Qt::DotLine));
        p.setBrush(QColor(0, 90, 200, 40));
        p.drawRect(s.rect(m_band));
    }
}

QRect DesignView::handleArea(const ItemPath& item, int handle) const {
    const QPointF c = handlePoint(scale().rect(m_design.rectOf(item)), handle);
    // The square is centred on its point: 7 / 2 is 3, so a centre at 100 covers pixels 97 to 103.
    return QRect(qRound(c.x()) - kHandle / 2, qRound(c.y()) - kHandle / 2, kHandle, kHandle);
}

// Returns the handle's number and sets `item` to its owner; `item` is left alone when there is no
// hit. Where handles overlap, the item selected earlier wins, then the lower number.
std::optional<int> DesignView::handleAt(QPointF px, ItemPath& item) const {
    for (const ItemPath& sel : m_design.session().selection()) {
        if (!m_design.sizable(sel)) continue;
        for (int h = 0; h < 8; ++h)
            if (handleArea(sel, h).adjusted(-1, -1, 1, 1).contains(px.toPoint())) {
                item = sel;
                return h;
            }
    }
    return std::nullopt;
}

void DesignView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const Point p = formPoint(event->position());
    m_mouse = p;
    if (!m_armed.isEmpty()) {
        // The kind is taken out before the insert, so one arming gives one object, and the press
        // starts no drag.
        const QString kind = std::exchange(m_armed, QString());
        setCursor(Qt::ArrowCursor);
        insertAt(kind, p);
        return;
    }
    m_pressedAt = p;
    m_pressedPx = event->position().toPoint();
    m_dragging = false;
    m_held.clear();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    ItemPath sized;
    // Shift skips the handles, so that a Shift click on one still adds or removes the item under
    // it.
    if (const std::optional<int> h = shift ? std::nullopt : handleAt(event->position(), sized)) {
        m_drag = Drag::Sizing;
        m_handle = *h;
        m_held.push_back({sized, m_design.objectOf(sized)->rect()});
        return;
    }
    const ItemPath hit = m_design.itemAt(p);
    std::vector<ItemPath> sel = m_design.session().selection();
    const bool selected = std::find(sel.begin(), sel.end(), hit) != sel.end();
    // The page, or a container's own area (none of its contents is under
    // the mouse) while the container is not selected: a band starts there.
    if (hit.empty() || (!selected && m_design.holdsContents(hit))) {
        m_drag = Drag::Band;
        m_bandAdds = shift;
        m_bandIn = hit;
        m_band = {p.x, p.y, 0, 0};
        if (!shift) m_design.select({});
        return;
    }
    if (shift) {
        if (selected) std::erase(sel, hit);
        else sel.push_back(hit);
        m_design.select(std::move(sel));
        m_drag = Drag::None;
        return;
    }
    // Pressing an item that is already selected keeps the whole selection, so that several items
    // can be dragged together.
    if (!selected) m_design.select({hit});
    m_drag = Drag::Moving;
    // The rects at the press are kept and each move is worked out from them, so rounding never
    // adds up. If the pressed item lies in a selected container, only the container is held, and
    // the first held item leads the snapping.
    for (const ItemPath& item : outermost(m_design.session().selection()))
        if (const Object* o = m_design.objectOf(item)) m_held.push_back({item, o->rect()});
    // The object pressed snaps; the others keep their places beside it.
    std::stable_partition(m_held.begin(), m_held.end(), [&](const Held& h) { return h.item == hit; });
}

// Where the held items lie with the mouse at `p`: a move keeps every held
// item's place beside the one pressed, which snaps to the grid; a handle
// moves the edges it sits on, each snapped.
std::vector<SessionPlacement> DesignView::dragged(Point p, bool snapping) const {
    const int dx = p.x - m_pressedAt.x, dy = p.y - m_pressedAt.y;
    auto snap = [&](int v) { return snapping ? m_design.snap(v) : v; };
    std::vector<SessionPlacement> out;
    if (m_held.empty()) return out;
    if (m_drag == Drag::Moving) {
        const Rect& lead = m_held.front().from;
        // The lead's snapped shift is applied to all. With the lead at 100, dragged by 37 and
        // snapped from 137 to 135, the shift is 35, and an item at 212 goes to 247 even though
        // that is off the grid.
        const int mx = snap(lead.x + dx) - lead.x, my = snap(lead.y + dy) - lead.y;
        for (const Held& h : m_held) out.push_back({h.item, h.from.translated(mx, my)});
        return out;
    }
    const Rect& r = m_held.front().from;
    // The smallest side a handle can leave, never zero even with the grid hidden. With a grid of
    // 60, an object from 300 to 600 whose left edge is dragged 500 to the right stops at 540, 60
    // wide. The edges the handle does not sit on keep their exact place.
    const int least = std::max(m_design.grid(), kDefaultGrid);
    int left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
    const int h = m_handle;
    if (h == 0 || h == 6 || h == 7) left = std::min(snap(r.x + dx), right - least);
    if (h == 2 || h == 3 || h == 4) right = std::max(snap(right + dx), left + least);
    if (h == 0 || h == 1 || h == 2) top = std::min(snap(r.y + dy), bottom - least);
    if (h == 4 || h == 5 || h == 6) bottom = std::max(snap(bottom + dy), top + least);
    out.push_back({m_held.front().item, Rect{left, top, right - left, bottom - top}});
    return out;
}

// While the mouse drags, the stored form's own objects move; the document
// changes once, when the button is let go.
void DesignView::showDrag(const std::vector<SessionPlacement>& placements) {
    for (const SessionPlacement& pl : placements) {
        Object* o = m_design.objectOf(pl.item);
        if (!o) continue;
        Rect r = pl.rect;
        if (!m_design.sizable(pl.item)) r.w = o->rect().w, r.h = o->rect().h;
        // The old place is read before the object moves, since both places need repainting. The
        // margin covers the handles, which stick out past the rect.
        const Rect was = o->absoluteRect();
        try {
            o->setRect(r);
        } catch (const std::exception&) {
            continue;  // beyond where an object may lie: it stays where it was shown last
        }
        update(scale().covering(was).adjusted(-kHandle, -kHandle, kHandle, kHandle));
        update(scale().covering(o->absoluteRect()).adjusted(-kHandle, -kHandle, kHandle, kHandle));
    }
}

// With the mouse outside, a paste by key gets no point and does not land at a stale one.
void DesignView::leaveEvent(QEvent*) { m_mouse.reset(); }

void DesignView::mouseMoveEvent(QMouseEvent* event) {
    const Point p = formPoint(event->position());
    m_mouse = p;
    const bool snapping = !(event->modifiers() & Qt::AltModifier);
    switch (m_drag) {
        case Drag::Moving:
        case Drag::Sizing:
            if ((event->buttons() & Qt::LeftButton) && farEnough(event->position())) showDrag(dragged(p, snapping));
            break;
        case Drag::Band: {
            // The old and new bands are repainted together, or a shrinking band would leave
            // traces. The next statement allows dragging in any direction: a press at (300, 300)
            // with the mouse at (120, 450) gives {120, 300, 180, 150}.
            const Rect was = m_band;
            m_band = {std::min(p.x, m_pressedAt.x), std::min(p.y, m_pressedAt.y), std::abs(p.x - m_pressedAt.x),
                      std::abs(p.y - m_pressedAt.y)};
            update(scale().covering(was.united(m_band)).adjusted(-2, -2, 2, 2));
            break;
        }
        case Drag::None: {
            ItemPath item;
            const std::optional<int> h = handleAt(event->position(), item);
            static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                     Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                     Qt::SizeBDiagCursor, Qt::SizeHorCursor};
            // While a kind is armed the cross stays, even over a handle.
            if (m_armed.isEmpty()) setCursor(h ? shapes[*h] : Qt::ArrowCursor);
            break;
        }
    }
}

void DesignView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    endDrag(event->position(), !(event->modifiers() & Qt::AltModifier));
}

// A move starts once the mouse has left the press by the desktop's drag
// distance; a handle follows the mouse from the first pixel.
bool DesignView::farEnough(QPointF px) {
    if (m_drag == Drag::Sizing) m_dragging = true;
    // Once set, the flag holds until the next press, so an object dragged back close to its start
    // keeps following the mouse.
    if (!m_dragging && (px.toPoint() - m_pressedPx).manhattanLength() >= QApplication::startDragDistance()) m_dragging = true;
    return m_dragging;
}

void DesignView::endDrag(QPointF px, bool snapping) {
    const Point p = formPoint(px);
    // The drag is over from here on, so the repaint of a finished band no longer draws it.
    const Drag drag = std::exchange(m_drag, Drag::None);
    if (drag == Drag::Band) {
        std::vector<ItemPath> sel = m_bandAdds ? m_design.session().selection() : std::vector<ItemPath>();
        const ItemPath in = std::exchange(m_bandIn, ItemPath());
        const bool click = (px.toPoint() - m_pressedPx).manhattanLength() < QApplication::startDragDistance();
        if (click && !in.empty()) {
            // A click on a container's own area selects it (Shift adds or takes it out).
            if (const auto at = std::find(sel.begin(), sel.end(), in); at != sel.end()) sel.erase(at);
            else sel.push_back(in);
        } else {
            // A band begun in a container picks only among that container's contents; one begun on
            // the page may pick anything. The search keeps an item already selected with Shift
            // from being listed twice.
            for (const ItemPath& item : m_design.itemsWithin(m_band))
                if ((in.empty() || within(item, in)) && std::find(sel.begin(), sel.end(), item) == sel.end())
                    sel.push_back(item);
        }
        update(scale().covering(m_band).adjusted(-2, -2, 2, 2));
        m_design.select(std::move(sel));
        return;
    }
    if (drag != Drag::Moving && drag != Drag::Sizing) return;
    // farEnough and dragged both read m_drag, so it is put back until the final placements are
    // known.
    m_drag = drag;
    if (!farEnough(px)) {
        m_drag = Drag::None;
        m_held.clear();
        return;
    }
    const std::vector<SessionPlacement> to = dragged(p, snapping);
    m_drag = Drag::None;
    // A click on a handle, or a drag that ends where it began, takes no step, so undo gets no
    // empty entry.
    const bool moved = std::any_of(to.begin(), to.end(), [&](const SessionPlacement& pl) {
        const auto h = std::find_if(m_held.begin(), m_held.end(), [&](const Held& x) { return x.item == pl.item; });
        return h != m_held.end() && (h->from.x != pl.rect.x || h->from.y != pl.rect.y || h->from.w != pl.rect.w ||
                                     h->from.h != pl.rect.h);
    });
    m_held.clear();
    if (!moved) return;
    // A refused step leaves the document as it was: show it so again.
    if (!m_design.take([&] { return m_design.session().place(to); })) m_design.changed();
}

// Shared by the armed click, the drop and insertHere. The page point is made relative to the
// container before it snaps: with a box at x 600 and a point at 1000, it is 400 that is snapped.
void DesignView::insertAt(const QString& kind, Point p) {
    const ItemPath into = m_design.containerAt(p);
    const Rect c = m_design.rectOf(into);
    m_design.take([&] {
        return m_design.session().insert(kind.toStdString(), m_design.snap(p.x - c.x), m_design.snap(p.y - c.y), into);
    });
}

void DesignView::insertHere(const QString& kind) {
    const std::vector<ItemPath>& sel = m_design.session().selection();
    const int step = std::max(m_design.grid(), kDefaultGrid);
    if (sel.empty()) {
        insertAt(kind, Point{step, step});
        return;
    }
    // Just below the last selected object, in its container.
    const Rect r = m_design.rectOf(sel.back());
    // insertAt looks up the container from this point, so the new object goes into the innermost
    // box or group found there.
    insertAt(kind, Point{r.x, r.y + r.h + step});
}

// Moves or resizes by a plain difference without snapping: an object at 100 moved by 15 lands at
// 115. Resizing skips items without a size of their own and keeps each side at 1 twip or more.
void DesignView::moveByKeys(int dx, int dy, bool size) {
    std::vector<SessionPlacement> to;
    for (const ItemPath& item : outermost(m_design.session().selection())) {
        const Object* o = m_design.objectOf(item);
        if (!o) continue;
        Rect r = o->rect();
        if (!size) r = r.translated(dx, dy);
        else if (!m_design.sizable(item)) continue;
        else r.w = std::max(1, r.w + dx), r.h = std::max(1, r.h + dy);
        to.push_back({item, r});
    }
    if (to.empty()) {
        // The reason is thrown inside a step so that take reports it like any other refusal.
        m_design.take([size]() -> std::string {
            throw DesignError(size ? "nothing selected has a size of its own: a paste is as large as its sample"
                                   : "nothing is selected to move");
        });
        return;
    }
    m_design.take([&] { return m_design.session().place(to); });
}

void DesignView::stepSelection(int direction) {
    const std::vector<ItemPath> order = m_design.storedOrder();
    if (order.empty()) return;
    const std::vector<ItemPath>& sel = m_design.session().selection();
    // The last selected item is the starting point, and an unknown or empty selection starts at
    // one end of the order. The step wraps round: with five items, going back from index 0 gives
    // (0 + 5 - 1) % 5, which is 4.
    auto at = sel.empty() ? order.end() : std::find(order.begin(), order.end(), sel.back());
    std::size_t i;
    if (at == order.end()) i = direction > 0 ? 0 : order.size() - 1;
    else i = (static_cast<std::size_t>(at - order.begin()) + order.size() + direction) % order.size();
    m_design.select({order[i]});
}

bool DesignView::event(QEvent* event) {
    // Design mode's keys are the view's own while it has the focus: the
    // running form's Edit actions on the same keys do not take them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const QKeyCombination c = k->keyCombination();
        const bool ctrl = c.keyboardModifiers() & Qt::ControlModifier;
        const int key = c.key();
        if (key == Qt::Key_Delete || key == Qt::Key_Escape ||
            (ctrl && (key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V || key == Qt::Key_Z || key == Qt::Key_Y))) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which
            // keyPressEvent then handles, rather than trigger a shortcut.
            event->accept();
            return true;
        }
    }
    return FormCanvas::event(event);
}

void DesignView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    const bool ctrl = m & Qt::ControlModifier, shift = m & Qt::ShiftModifier, alt = m & Qt::AltModifier;
    // Arrows go by one grid step, or by 1 twip with Alt or with the grid hidden; Shift resizes
    // instead of moving.
    const int step = alt ? 1 : std::max(m_design.grid(), 1);
    switch (event->key()) {
        case Qt::Key_Tab: stepSelection(+1); return;
        case Qt::Key_Backtab: stepSelection(-1); return;
        case Qt::Key_Escape: {
            if (!m_armed.isEmpty()) {
                arm(QString());
                return;
            }
            const std::vector<ItemPath>& sel = m_design.session().selection();
            if (sel.empty()) return;
            // Each Escape climbs one level from the first selected item: {2, 0} becomes {2}, and
            // then nothing is selected. An armed kind is dropped first, with the selection left as
            // it was.
            ItemPath up = sel.front();
            up.pop_back();
            m_design.select(up.empty() ? std::vector<ItemPath>() : std::vector<ItemPath>{up});
            return;
        }
        case Qt::Key_Left: moveByKeys(-step, 0, shift); return;
        case Qt::Key_Right: moveByKeys(step, 0, shift); return;
        case Qt::Key_Up: moveByKeys(0, -step, shift); return;
        case Qt::Key_Down: moveByKeys(0, step, shift); return;
        case Qt::Key_Delete:
            m_design.take([this] { return m_design.session().remove(m_design.session().selection()); });
            return;
        default: break;
    }
    if (ctrl) {
        switch (event->key()) {
            case Qt::Key_C: m_design.copy(); return;
            case Qt::Key_X: m_design.cut(); return;
            case Qt::Key_V: m_design.paste(m_mouse); return;
            case Qt::Key_Z:
                if (shift) m_design.redo();
                else m_design.undo();
                return;
            case Qt::Key_Y: m_design.redo(); return;
            default: break;
        }
    }
    FormCanvas::keyPressEvent(event);
}

void DesignView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(kPaletteMime)) event->acceptProposedAction();
}

void DesignView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(kPaletteMime)) event->acceptProposedAction();
}

void DesignView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(kPaletteMime)) return;
    event->acceptProposedAction();
    insertAt(QString::fromUtf8(event->mimeData()->data(kPaletteMime)), formPoint(event->position()));
    // The focus moves from the palette to the form, so the arrow keys and Delete act here straight
    // after a drop.
    setFocus(Qt::OtherFocusReason);
}

}  // namespace tabulon::desktop
