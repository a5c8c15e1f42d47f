/*
 * Keeps a form's document under edit in a session, together with an inert form built from it that
 * serves for drawing and for finding objects by position. An edit made here runs as a step inside
 * take(), which then rebuilds the inert form and emits signals, or emits a refusal and leaves the
 * form as it was. Rebuilding also refills the map from item paths to built objects, and the
 * geometry queries look rectangles up there, so they answer for the form last built. An empty item
 * path stands for the page throughout. Copied objects stay in the session, and the system
 * clipboard carries just a mark by which a later paste recognizes them.
 */
#include "desktop/design/design_mode.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include "form/form_build.h"

namespace tabulon::desktop {

// The stored form's host: it is never opened and no method of it runs, so
// nothing reaches it but the repaints of building it, which the view does
// itself once the form is built.
class DesignMode::StillHost : public Host {
public:
    std::int64_t now() override { return 0; }
    void sound(int, int) override {}
    void status(std::string_view) override {}
    void msgStop(std::string_view, std::string_view) override {}
    Answer msgQuestion(std::string_view, std::string_view, Answer byDefault) override { return byDefault; }
    Answer msgYesNoCancel(std::string_view, std::string_view) override { return Answer::Cancel; }
    void showError(ErrorCode, std::string_view) override {}
    Answer conflict(std::string_view, std::string_view, std::string_view) override { return Answer::Cancel; }
    void invalidate(const Rect&, bool) override {}
};

namespace {

// The document as design mode draws it: no table is opened and no method
// compiled, so a bound field shows the column it is bound to in place of
// a record's value, and a method being written cannot keep the form from
// showing.
void asStored(std::vector<FormItem>& items) {
    // Changes the items in place, so callers pass a copy of the document, as rebuild() does; run
    // on the session's own document it would erase the bindings and methods.
    for (FormItem& item : items) {
        if (auto* p = std::get_if<PasteEntry>(&item.what)) {
            p->methods = {};
            continue;
        }
        ObjectEntry& o = std::get<ObjectEntry>(item.what);
        // The text has to be taken before the two fields it is made from are cleared: bind
        // "people" with column "name" shows as "people.name", and without a column just as
        // "people".
        if (!o.bind.empty()) o.text = o.bindColumn ? o.bind + "." + *o.bindColumn : o.bind;
        o.bind.clear();
        o.bindColumn.reset();
        o.positionOf.clear();
        o.methods = {};
        asStored(o.contents);
    }
}

// Null for a pasted item, which is how callers tell the two sorts of item apart. The pointer leads
// into the item itself and lasts no longer than it does.
const ObjectEntry* objectIn(const FormItem& item) { return std::get_if<ObjectEntry>(&item.what); }

std::string shownKind(Kind k) {
    switch (k) {
        case Kind::Box: return "Box";
        case Kind::Text: return "Text";
        case Kind::Button: return "Button";
        case Kind::Bitmap: return "Picture";
        case Kind::Field: return "Field";
        case Kind::List: return "List";
        case Kind::Group: return "Group";
        default: return "Object";
    }
}

}  // namespace

// Building at once means m_shown is set from here on, which rectOf() and mapItems() rely on when
// they dereference it without a test.
DesignMode::DesignMode(FormDoc doc) : m_session(std::move(doc)), m_host(std::make_unique<StillHost>()) { rebuild(); }

DesignMode::~DesignMode() = default;

void DesignMode::setSwitch(std::function<bool()> enter, std::function<Form&()> leave) {
    m_enter = std::move(enter);
    m_leave = std::move(leave);
}

void DesignMode::enter() {
    if (m_on) return;
    // The callback may be unset, and entering then needs no consent. A false answer throws before
    // anything has changed, so the mode stays off.
    if (m_enter && !m_enter()) throw std::runtime_error("the form keeps running: its record's changes were not settled");
    // Built before the mode is on: those told of the new document do not
    // yet take the window for one in design mode (its title is read on entering).
    rebuild();
    m_on = true;
    emit entered();
}

Form& DesignMode::leave() {
    if (!m_leave) throw std::runtime_error("this window cannot run a form built afresh");
    // Runs while the mode is still on: if the callback throws, m_on stays true and left() is not
    // emitted.
    Form& running = m_leave();
    m_on = false;
    emit left();
    return running;
}

void DesignMode::changed() {
    rebuild();
    emit selectionChanged();
}

// Works on a copy, so what asStored() strips is still in the session's document. The empty
// TableOpener suffices because the copy has no bindings left.
void DesignMode::rebuild() {
    FormDoc doc = m_session.doc();
    asStored(doc.objects);
    try {
        m_shown = buildForm(doc, *m_host, TableOpener());
    } catch (const std::exception& e) {
        // Every step was read back by the form file reader, so this is a
        // form the builder cannot make for another reason: the last one
        // that could be made stays shown.
        if (m_shown) {
            emit refused(QString::fromStdString(e.what()));
            return;
        }
        // Reached when the very first build fails. A bare page of the same title and size takes
        // the form's place, so m_shown is never left null; mapItems() then finds no children and
        // the map stays empty.
        FormDoc empty;
        empty.title = doc.title;
        empty.width = doc.width;
        empty.height = doc.height;
        m_shown = buildForm(empty, *m_host, TableOpener());
    }
    // The old pointers belong to the form just replaced, so the map is refilled before
    // documentChanged() lets listeners ask for objects. When a failed build keeps the previous
    // form, the return above leaves its map in place too.
    m_objects.clear();
    ItemPath path;
    mapItems(doc.objects, m_shown->page(), path);
    emit documentChanged();
}

// The builder makes one object an item, in stored order, after a button's label.
void DesignMode::mapItems(const std::vector<FormItem>& items, const Object& container, ItemPath& path) {
    std::size_t child = 0;
    // With a label, child 0 is the label itself, so stored item 0 pairs with child 1, item 1 with
    // child 2, and so on.
    if (container.kind() == Kind::Button && container.label()) child = 1;
    for (std::size_t i = 0; i < items.size(); ++i, ++child) {
        if (child >= container.children().size()) return;
        Object* o = container.children()[child].get();
        path.push_back(i);
        m_objects[path] = o;
        // A pasted item is mapped as a whole: the objects built inside it get no path, so a hit on
        // one of them counts as a hit on the paste.
        if (const ObjectEntry* e = objectIn(items[i])) mapItems(e->contents, *o, path);
        path.pop_back();
    }
}

// The pointer is good until the next rebuild(), so keep the path across edits rather than the
// object. Null means the form last built has no object for that path.
Object* DesignMode::objectOf(const ItemPath& item) const {
    const auto it = m_objects.find(item);
    return it == m_objects.end() ? nullptr : it->second;
}

// The empty path is never in the map, so it gets the page's rectangle, as does a path with no
// built object.
Rect DesignMode::rectOf(const ItemPath& item) const {
    if (const Object* o = objectOf(item)) return o->absoluteRect();
    return m_shown->page().absoluteRect();
}

bool DesignMode::sizable(const ItemPath& item) const {
    try {
        return !item.empty() && objectIn(m_session.item(item));
    } catch (const DesignError&) {
        return false;
    }
}

// Gives the path of the topmost, innermost shown object at the point, or the empty path where
// there is just the page.
ItemPath DesignMode::itemAt(Point p) const {
    ItemPath best;
    // Later items lie on top of earlier ones, and contents on their container.
    auto search = [&](auto& self, const ItemPath& container, const std::vector<FormItem>& items) -> bool {
        for (std::size_t i = items.size(); i-- > 0;) {
            ItemPath path = container;
            path.push_back(i);
            const Object* o = objectOf(path);
            // Skipping a container skips its contents as well: what is inside a hidden one, or
            // sticks out beyond its edge, is not hit there.
            if (!o || !o->shown() || !o->absoluteRect().contains(p)) continue;
            if (const ObjectEntry* e = objectIn(items[i]); e && self(self, path, e->contents)) return true;
            best = path;
            return true;
        }
        return false;
    };
    search(search, {}, m_session.doc().objects);
    return best;
}

std::vector<ItemPath> DesignMode::itemsWithin(const Rect& area) const {
    std::vector<ItemPath> out;
    auto inside = [&](const Rect& r) {
        // Edges may touch: an area from 0 to 1000 takes an object at 600 that is 400 wide, but not
        // one 401 wide.
        return r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w && r.y + r.h <= area.y + area.h;
    };
    auto search = [&](auto& self, const ItemPath& container, const std::vector<FormItem>& items) -> void {
        for (std::size_t i = 0; i < items.size(); ++i) {
            ItemPath path = container;
            path.push_back(i);
            const Object* o = objectOf(path);
            if (!o) continue;
            // A container that fits entirely is taken as one item, without its contents, so no
            // item comes out along with its own container. One that only partly fits is searched,
            // which lets a band drawn inside a box pick the fields there.
            if (inside(o->absoluteRect())) out.push_back(path);
            else if (const ObjectEntry* e = objectIn(items[i])) self(self, path, e->contents);
        }
    };
    search(search, {}, m_session.doc().objects);
    return out;
}

// Lists a container before its contents, and includes items that have no built object.
std::vector<ItemPath> DesignMode::storedOrder() const {
    std::vector<ItemPath> out;
    auto walk = [&](auto& self, const ItemPath& container, const std::vector<FormItem>& items) -> void {
        for (std::size_t i = 0; i < items.size(); ++i) {
            ItemPath path = container;
            path.push_back(i);
            out.push_back(path);
            if (const ObjectEntry* e = objectIn(items[i])) self(self, path, e->contents);
        }
    };
    walk(walk, {}, m_session.doc().objects);
    return out;
}

bool DesignMode::holdsContents(const ItemPath& item) const {
    if (item.empty()) return true;
    const ObjectEntry* e = objectIn(m_session.item(item));
    return e && (e->kind == Kind::Box || e->kind == Kind::Group);
}

// Climbs from the item hit to the nearest box or group. A point on a button at path {0, 2} inside
// a box gives {0}; the climb ends at the latest at the page, which always holds contents.
ItemPath DesignMode::containerAt(Point p) const {
    ItemPath at = itemAt(p);
    while (!at.empty() && !holdsContents(at)) at.pop_back();
    return at;
}

void DesignMode::setGrid(int twips) {
    if (twips == m_grid) return;
    // Zero or less turns the grid off, and snap() then returns its input unchanged.
    m_grid = std::max(0, twips);
    emit documentChanged();
}

int DesignMode::snap(int twips) const {
    if (m_grid <= 0) return twips;
    // Rounds to the nearest grid line, halves away from zero: with a grid of 100, 149 gives 100,
    // 150 gives 200 and -150 gives -200.
    return static_cast<int>(std::lround(static_cast<double>(twips) / m_grid)) * m_grid;
}

QString DesignMode::describeSelection() const {
    const std::vector<ItemPath>& sel = m_session.selection();
    auto one = [this](const ItemPath& item) {
        const FormItem& it = m_session.item(item);
        const Object* o = objectOf(item);
        // Measured from the container, not the page; an item without a built object reads as all
        // zeros.
        const Rect r = o ? o->rect() : Rect{};
        std::string kind, name;
        if (const ObjectEntry* e = objectIn(it)) {
            kind = shownKind(e->kind);
            name = e->name;
        } else {
            const PasteEntry& p = std::get<PasteEntry>(it.what);
            kind = p.sample->entry.name;
            name = p.paste.name;
        }
        return QStringLiteral("%1%2 at %3, %4, %5 by %6 twips")
            .arg(QString::fromStdString(kind), name.empty() ? QString() : " " + QString::fromStdString(name))
            .arg(r.x).arg(r.y).arg(r.w).arg(r.h);
    };
    if (sel.empty()) return tr("Page selected, %1 by %2 twips").arg(m_session.doc().width).arg(m_session.doc().height);
    if (sel.size() == 1) return tr("%1 selected").arg(one(sel.front()));
    QStringList all;
    for (const ItemPath& p : sel) all << one(p);
    return tr("%1 objects selected: %2").arg(sel.size()).arg(all.join(QStringLiteral("; ")));
}

// The step returns its name for stepTaken(), which comes last, when the new form and selection are
// already in place. Only DesignError becomes a refusal; any other exception passes through to the
// caller.
bool DesignMode::take(const std::function<std::string()>& step) {
    try {
        const std::string name = step();
        rebuild();
        emit selectionChanged();
        emit stepTaken(QString::fromStdString(name));
        return true;
    } catch (const DesignError& e) {
        emit refused(QString::fromStdString(e.what()));
        return false;
    }
}

void DesignMode::select(std::vector<ItemPath> items) {
    // Sorting and dropping duplicates makes the comparison independent of the order of picking:
    // {2}, {0}, {2} becomes {0}, {2}, and choosing the same items again emits nothing.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    if (items == m_session.selection()) return;
    m_session.select(std::move(items));
    emit selectionChanged();
}

bool DesignMode::undo() {
    return take([this] { return m_session.undo(); });
}

bool DesignMode::redo() {
    return take([this] { return m_session.redo(); });
}

// Needs a selection, since front() of an empty vector is undefined; cut() tests for that
// beforehand.
void DesignMode::remember() {
    const std::vector<ItemPath>& sel = m_session.selection();
    m_copiedFrom = sel.front();
    m_copiedFrom.pop_back();
    // INT_MAX lets the first rectangle win the minimum, and if none is found it remains as the
    // sign for paste() that no position is known. Items at (300, 900) and (600, 450) give (300,
    // 450).
    m_copiedAt = {INT_MAX, INT_MAX};
    for (const ItemPath& p : sel) {
        if (const Object* o = objectOf(p); o && p.size() == m_copiedFrom.size() + 1) {
            m_copiedAt.x = std::min(m_copiedAt.x, o->rect().x);
            m_copiedAt.y = std::min(m_copiedAt.y, o->rect().y);
        }
    }
    m_copied = true;
}

// The clipboard says the objects are this session's latest copy; what was
// there before (text of another program) is no longer what a paste takes.
void DesignMode::offerClipboard() {
    // Process, object and copy number together make the mark differ for another program run,
    // another window and an earlier copy in this one.
    m_clipboardMark = QByteArray::number(QCoreApplication::applicationPid()) + ':' +
                      QByteArray::number(reinterpret_cast<quintptr>(this)) + ':' + QByteArray::number(++m_copies);
    auto* data = new QMimeData;
    data->setData(kFormObjectsMime, m_clipboardMark);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

// An empty string means the paste may go ahead.
QString DesignMode::clipboardRefusal() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || data->formats().isEmpty()) return {};  // nothing newer than this session's own copy
    if (data->hasFormat(kFormObjectsMime)) {
        if (data->data(kFormObjectsMime) == m_clipboardMark) return {};
        return tr("the objects on the clipboard were copied in another window; copy them in this one to paste them here");
    }
    // The order decides when several formats are offered at once: an image that comes with text is
    // called an image.
    const QString what = data->hasImage()  ? tr("an image")
                         : data->hasUrls() ? tr("files")
                         : data->hasText() ? tr("text")
                                           : tr("something of another program");
    return tr("the clipboard holds %1, not objects of a form: nothing was pasted").arg(what);
}

bool DesignMode::copy() {
    try {
        // Comes first so that a refused copy leaves the remembered place and the clipboard
        // untouched. The document does not change, so take() and its rebuild are not needed.
        m_session.copy();
        remember();
        offerClipboard();
        emit stepTaken(tr("Copy"));
        return true;
    } catch (const DesignError& e) {
        emit refused(QString::fromStdString(e.what()));
        return false;
    }
}

bool DesignMode::cut() {
    if (m_session.selection().empty()) {
        emit refused(tr("nothing is selected to cut"));
        return false;
    }
    // Must precede the cut, which removes the selected items whose objects supply the position.
    remember();
    if (!take([this] { return m_session.cut(); })) return false;
    offerClipboard();
    return true;
}

bool DesignMode::paste(std::optional<Point> at) {
    if (const QString why = clipboardRefusal(); !why.isEmpty()) {
        emit refused(why);
        return false;
    }
    return take([&] {
        if (at) {
            const ItemPath into = containerAt(*at);
            const Rect c = rectOf(into);
            // The session takes positions relative to the container: a point at x 1000 over a box
            // at 300 becomes 700 before snapping.
            return m_session.paste(snap(at->x - c.x), snap(at->y - c.y), into);
        }
        // One grid step from where the copied items were, in their container while it is there.
        ItemPath into = m_copied ? m_copiedFrom : ItemPath();
        // The path no longer leads to a built object, so the paste goes to the page instead.
        if (!into.empty() && !objectOf(into)) into.clear();
        // With the grid off a default step still applies, so that the copy does not exactly cover
        // its original.
        const int step = m_grid > 0 ? m_grid : kDefaultGrid;
        if (!m_copied || m_copiedAt.x == INT_MAX) m_copiedAt = {0, 0};
        const std::string name = m_session.paste(m_copiedAt.x + step, m_copiedAt.y + step, into);
        // The next paste lands one step further, not on this one.
        m_copiedAt = {m_copiedAt.x + step, m_copiedAt.y + step};
        return name;
    });
}

}  // namespace tabulon::desktop
