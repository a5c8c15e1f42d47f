/*
 * Turns mouse, keyboard and timer input into events on a tree of objects, runs the method that
 * answers each, and then the engine's own handling. Entry points such as mouseDown and key update
 * the form's state first and pass an EventInfo to deliver, which finds the method, runs it under
 * guarded and ends with builtinHandling unless a keyPress method took the key. While m_modalDepth
 * is above 0 a host box is up, and input and ticks are dropped. While m_runDepth is above 0 a
 * method is running, and an object's repeated repaints wait for the outermost one to end.
 */
#include "engine/form.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/call.h"
#include "engine/list_view.h"
#include "engine/reading_order.h"
#include "engine/text_view.h"
#include "engine/record_services.h"
#include "engine/utf8.h"

namespace tabulon {

namespace {

// The words resolve treats specially, interned once so that it compares ids and not text.
struct Names {
    NameId self = intern("self"), container = intern("container"), active = intern("active"), page = intern("page"),
           form = intern("form"), subject = intern("subject");
};
const Names& names() {
    static const Names n;
    return n;
}

// Searches depth first, an object before its children and children in their order, so of several
// objects with one name the first in that order is found. `skip` is compared with direct children
// alone, which is enough for a caller that has just come out of that branch.
Object* searchSubtree(Object& o, NameId id, const Object* skip) {
    if (o.nameId() == id) return &o;
    for (const auto& c : o.children()) {
        if (c.get() == skip) continue;
        if (Object* hit = searchSubtree(*c, id, nullptr)) return hit;
    }
    return nullptr;
}

// Counts `o` itself and accepts null, so callers may pass the result of objectAt without testing
// it.
Object* nearestOfKind(Object* o, Kind k) {
    for (; o; o = o->container())
        if (o->kind() == k) return o;
    return nullptr;
}

}  // namespace

std::string_view answerName(Answer a) {
    switch (a) {
        case Answer::Yes: return "Yes";
        case Answer::No: return "No";
        case Answer::Cancel: return "Cancel";
        case Answer::OK: return "OK";
    }
    return "?";
}

// Held while the host shows a box. The raised depth makes deliver and the input functions return
// at once. At the end, ticks that fell due behind the box are skipped before the host is told when
// the next one comes, so they do not arrive in a burst.
struct Form::ModalGuard {
    Form& f;
    // What the method changed is on the screen before the box waits.
    explicit ModalGuard(Form& form) : f(form) {
        f.paintHeld();
        ++f.m_modalDepth;
    }
    ~ModalGuard() {
        --f.m_modalDepth;
        f.dropMissedTicks();
        f.notifyTimers();
    }
};

// One method running: an event's, or one called from outside the form.
// When the outermost ends, what it held back is painted.
struct Form::MethodRun {
    Form& f;
    explicit MethodRun(Form& form) : f(form) { ++f.m_runDepth; }
    ~MethodRun() {
        // A method called by another raises the depth to 2, and its end paints nothing; the paints
        // wait for the count to reach 0.
        if (--f.m_runDepth == 0) f.paintHeld();
    }
};

// The form is the root of its own tree, with no container. It is 15 twips wider and higher than
// its page, so a page of 3000 by 3000 gives a form of 3015 by 3015.
Form::Form(Host& host, std::string_view title, int pageWidth, int pageHeight)
    : Object(*this, nullptr, Kind::Form, "", Rect{0, 0, pageWidth + 15, pageHeight + 15}, Look{}),
      m_host(&host), m_title(title) {
    // The special names are interned before any lookup by text looks for them.
    (void)names();
    // The page starts at the form's corner, so a point has the same coordinates in both.
    add(Kind::Page, "", Rect{0, 0, pageWidth, pageHeight}, Look{});
    for (auto [n, v] : std::initializer_list<std::pair<const char*, bool>>{
             {"True", true}, {"False", false}, {"Yes", true}, {"No", false}, {"On", true}, {"Off", false}})
        addConstant(n, Value(v));
    addConstant("TextSingleSpacing", Value(LineSpacing::Single));
    addConstant("TextSingleSpacing2", Value(LineSpacing::Single2));
    for (FrameStyle s : {FrameStyle::None, FrameStyle::Solid, FrameStyle::Inside3D, FrameStyle::Outside3D,
                         FrameStyle::WideA, FrameStyle::WideB})
        addConstant(frameStyleName(s), Value(s));
    using namespace colors;
    // The names come from colorName, as those of the frame styles come from frameStyleName, so a
    // constant cannot be spelled differently from what the engine calls its value.
    for (Color c : {White, Black, Red, DarkRed, Green, DarkGreen, LightGrey, Grey, Navy, Transparent})
        addConstant(colorName(c), Value(c));

    addRecordServices(*this);
    // Builtins check their own arguments, because invoke hands them over without counting or
    // converting them.
    addBuiltin("setTimer", [](Call&, Object& t, std::vector<Value>& a) {
        if (a.size() != 1) raise(ErrorCode::erArguments, "setTimer takes one argument");
        t.setTimer(a[0].asLongInt());
        return Value();
    });
    addBuiltin("setPosition", [](Call&, Object& t, std::vector<Value>& a) {
        if (a.size() != 4) raise(ErrorCode::erArguments, "setPosition takes x, y, w and h");
        setPosition(t, LongInt(a[0]), LongInt(a[1]), LongInt(a[2]), LongInt(a[3]));
        return Value();
    });
    addBuiltin("killTimer", [](Call&, Object& t, std::vector<Value>&) {
        t.killTimer();
        return Value();
    });
}

Form::~Form() = default;

// Collects the objects first and delivers afterwards, so an open method that adds objects does not
// disturb the walk, and what it adds gets no open event from this round. A container's method runs
// before those of its contents.
void Form::open() {
    std::vector<Object*> order;
    std::function<void(Object&)> walk = [&](Object& o) {
        if (o.ownMethod(eventId(Event::Open))) order.push_back(&o);
        for (const auto& c : o.children()) walk(*c);
    };
    walk(*this);
    for (Object* o : order) deliver(*o, Event::Open);
}

// ---- Names and methods ----

Object* Form::resolve(const Object& from, NameId id) const {
    // The special words are answered before the cache is asked, since "active" changes as the
    // focus moves and a stored answer would go stale.
    if (id == kNoName) return nullptr;
    const Names& n = names();
    if (id == n.self) return const_cast<Object*>(&from);
    if (id == n.container) return from.container();
    if (id == n.active) return &active();
    if (id == n.page) return &page();
    if (id == n.form) return const_cast<Form*>(this);
    const CacheKey key{&from, id};
    if (auto it = m_cache.find(key); it != m_cache.end()) return it->second;
    Object* hit = nullptr;
    const Object* skip = nullptr;
    // Searches outward one container at a time, leaving out the branch already searched. From the
    // thumb of a track, "entry" is looked for in the thumb, then in the rest of the track, then in
    // the rest of the page, so the nearest match wins.
    for (const Object* o = &from; o && !hit; skip = o, o = o->container())
        hit = searchSubtree(const_cast<Object&>(*o), id, skip);
    // A search that finds nothing is stored too. An entry holds good as long as the names and the
    // shape of the tree stay as they were.
    m_cache.emplace(key, hit);
    return hit;
}

Object* Form::resolve(const Object& from, std::string_view name) const {
    // A path such as "track/thumb" finds its first part outward from `from` and each later part
    // inside the one before. Here `slash` is 5 and `next` is npos, so the rest from 6 on, "thumb",
    // is the last part and the loop ends. A part that is not found makes the whole path null.
    std::size_t slash = name.find('/');
    Object* o = resolve(from, findName(name.substr(0, slash)));
    while (o && slash != std::string_view::npos) {
        const std::size_t next = name.find('/', slash + 1);
        o = resolveInside(*o, findName(name.substr(slash + 1, next == std::string_view::npos ? next : next - slash - 1)));
        slash = next;
    }
    return o;
}

// Leaves out `o` itself, so a path that repeats a name needs a second object of that name further
// in.
Object* Form::resolveInside(const Object& o, NameId id) const {
    if (id == kNoName) return nullptr;
    for (const auto& c : o.children())
        if (Object* hit = searchSubtree(*c, id, nullptr)) return hit;
    return nullptr;
}

// Starts at the target, so its own method hides one of the same name on a container.
Object* Form::methodOwner(Object& target, NameId method) const {
    for (Object* o = &target; o; o = o->container())
        if (o->ownMethod(method)) return o;
    return nullptr;
}

bool Form::hasMethod(Object& target, std::string_view method) const {
    // Looks the name up without interning it, so asking about an unknown method adds nothing to
    // the name table.
    const NameId id = findName(method);
    return id != kNoName && (methodOwner(target, id) || m_builtins.count(id));
}

Value Form::invoke(Object& target, std::string_view method, std::vector<Value> args) {
    return invoke(target, intern(method), std::move(args), nullptr);
}

// A method found outward from the target comes before a builtin of the same name. The run is
// counted from the start, so repeats of a paint are held even when a method is called from outside
// any event.
Value Form::invoke(Object& target, NameId id, std::vector<Value> args, Object* caller) {
    const MethodRun run(*this);
    if (Object* owner = methodOwner(target, id)) {
        const Method& m = *owner->ownMethod(id);
        // Too many arguments are an error, too few are not. A method with three parameters called
        // with one gets two default values, each converted to its parameter's type.
        if (args.size() > m.params.size())
            raise(ErrorCode::erArguments, m.name + " takes " + std::to_string(m.params.size()) + " arguments, not " +
                                              std::to_string(args.size()));
        args.resize(m.params.size());
        for (std::size_t i = 0; i < args.size(); ++i) args[i] = args[i].convertedTo(m.params[i].type);
        const MethodFn fn = m.fn;  // the method may replace itself while it runs
        // Copied for the same reason as the function: once the method runs, `m` may no longer be
        // what it was.
        const Type result = m.result;
        Call call(*this, *owner, target, std::move(args));
        return fn(call).convertedTo(result);
    }
    if (auto it = m_builtins.find(id); it != m_builtins.end()) {
        // A builtin belongs to no object, so the caller counts as its own object, or the target
        // when the call has no caller.
        Object& self = caller ? *caller : target;
        Call call(*this, self, target, {});
        return it->second(call, target, args);
    }
    raise(ErrorCode::erNoSuchMethod, target.describe() + " has no method " + [&] {
        for (const auto& [mid, m] : target.methods())
            if (mid == id) return m.name;
        return std::string("by that name");
    }());
}

// A name registered again replaces the function it had.
void Form::addBuiltin(std::string_view name, BuiltinFn fn) { m_builtins[intern(name)] = std::move(fn); }

const BuiltinFn* Form::builtin(NameId id) const {
    auto it = m_builtins.find(id);
    return it == m_builtins.end() ? nullptr : &it->second;
}

// Takes over the cursor and ties its reports to the status line and the message boxes. The
// callbacks keep plain pointers to the form and the cursor, so neither may be gone while they can
// still be called. Moving the unique_ptr at the end leaves the cursor at the same address.
void Form::adoptRecordCursor(std::unique_ptr<RecordCursor> source) {
    // A failure is taken back only while the status line still says it.
    source->setOnFailure([this, said = std::make_shared<std::string>()](const std::string& why) {
        // `said` is shared between copies of this callback and belongs to one cursor, so the end
        // of one cursor's failure does not wipe another message from the status line.
        if (!why.empty()) message(*said = why);
        else if (!said->empty() && m_status == *said) message("");
    });
    // The hint to enter Edit mode no longer holds once it is entered.
    source->addOnChange([this, s = source.get()] {
        if (s->isEdit() && m_status == RecordCursor::kEditHint) message("");
    });
    // The cursor's questions go through the form's own functions, so input and timers are held
    // while they wait for an answer.
    source->setPrompts({[this](std::string_view field, std::string_view yours, std::string_view theirs) {
                            return conflict(field, yours, theirs);
                        },
                        [this](std::string_view title, std::string_view text) { return msgQuestion(title, text); }});
    if (const std::string n = source->notice(); !n.empty()) message(n);
    m_recordCursors.push_back(std::move(source));
}

void Form::checkDataChanges() {
    // A check that comes during a method or a box is dropped, not put off, so the records do not
    // change under a running method and the caller has to ask again later.
    if (m_modalDepth > 0 || m_runDepth > 0) return;
    // Each cursor has its own guard, so a failure in one is shown and the rest are still checked.
    for (const auto& s : m_recordCursors) guarded([&] { s->checkForChanges(); });
}

// Says how a host can learn of changes: a cursor with a socket can be waited on, and one without
// (a negative number) asks for polling. With both sorts present, both are set.
Form::DataWatch Form::dataWatch() const {
    DataWatch w;
    for (const auto& s : m_recordCursors) {
        if (const int fd = s->changeSocket(); fd >= 0) w.sockets.push_back(fd);
        else w.poll = true;
    }
    return w;
}

bool Form::unsavedChanges() const {
    return std::any_of(m_recordCursors.begin(), m_recordCursors.end(),
                       [](const auto& s) { return s->dirty(); });
}

void Form::addConstant(std::string_view name, Value v) { m_constants[intern(name)] = std::move(v); }

const Value* Form::constant(std::string_view name) const {
    auto it = m_constants.find(findName(name));
    return it == m_constants.end() ? nullptr : &it->second;
}

// ---- Events ----

bool Form::deliver(const EventInfo& info) {
    // Events that come while a box is up are lost, not queued.
    if (m_modalDepth > 0) return false;
    const MethodRun run(*this);
    Object& target = *info.target;
    const Event e = info.event;
    const NameId id = eventId(e);
    // Mouse events and keyPress look for a method on the containers too. The others, such as timer
    // and open, run a method of the target itself or none.
    const bool outward = isMouseEvent(e) || e == Event::KeyPress;
    Object* owner = outward ? methodOwner(target, id) : (target.ownMethod(id) ? &target : nullptr);
    // Made even when no method was found, because finishing the call is what gives the built-in
    // handling its turn. It refers to `info`, so it must not be kept beyond this event.
    Call call(*this, owner ? *owner : target, target, {}, [this, &info] { builtinHandling(info); });
    call.setEventInfo(&info);
    const std::string statusBefore = m_status;
    Value result;
    if (owner) {
        const MethodFn fn = owner->ownMethod(id)->fn;
        // An error is shown here and leaves `result` empty, so a keyPress method that fails does
        // not take the key and the built-in handling still follows.
        guarded([&] { result = fn(call); });
    }
    // A key is taken by the logical value true alone; no answer, false or a value of another type
    // leaves it its usual meaning. For other events the answer makes no difference.
    const bool taken = e == Event::KeyPress && result.type() == Type::Logical && result.asLogical();
    if (!taken) guarded([&] { call.finish(); });
    // A hint the object gives as the pointer enters it is kept for its tooltip.
    if (e == Event::MouseEnter && owner == &target) target.setHint(m_status != statusBefore ? m_status : std::string());
    return taken;
}

// What the engine itself does for an event, run from deliver through the call, or earlier when the
// method asks for it with doDefault.
void Form::builtinHandling(const EventInfo& info) {
    Object& target = *info.target;
    switch (info.event) {
        case Event::MouseDown: {
            if (Object* b = nearestOfKind(&target, Kind::Button)) b->setValue(Value(true));
            // A press on something that is neither in a field nor in a list leaves the active
            // object as it was.
            if (Object* f = focusTarget(&target)) setActive(*f);
            break;
        }
        case Event::MouseClick:
            // The box changes on the click, not the press, so a press that is released elsewhere
            // leaves it alone.
            if (Object* f = nearestOfKind(&target, Kind::Field); f && f->isCheckBox()) toggle(*f);
            break;
        case Event::PushButton: target.setValue(Value(false)); break;
        case Event::KeyPress: keyMeaning(info.key); break;
        default: break;
    }
}

// The field is tried first, so a press on the list inside a field makes the field active and not
// its list.
Object* Form::focusTarget(Object* hit) const {
    if (Object* f = nearestOfKind(hit, Kind::Field)) return f;
    return nearestOfKind(hit, Kind::List);
}

Object* Form::hoverTarget(Object* hit) const {
    if (Object* b = nearestOfKind(hit, Kind::Button)) return b;
    return hit;
}

void Form::setActive(Object& o) {
    // Done even when `o` is active already, since a button may have taken the key focus from it in
    // the meantime.
    setKeyFocus(&o);
    if (&o == m_active) return;
    // Leaving a field ends its `touched`; its edits stay in the record.
    if (m_active) m_active->setTouched(false);
    m_active = &o;
    // An entry that gets the focus takes the typing at the end of its text.
    if (o.isEntry()) o.moveCursor(static_cast<int>(o.entryText().size()));
}

// ---- Mouse ----

Object* Form::objectAt(Point p) const {
    // `local` is measured from the corner of the container of `o`. Children are tried from last to
    // first, so the later one wins where two overlap, and a child is out of reach wherever it
    // sticks out of its container.
    std::function<Object*(Object&, Point)> at = [&](Object& o, Point local) -> Object* {
        if (!o.visible() || !o.rect().contains(local)) return nullptr;
        // For a track at (100, 100), the form point (150, 200) becomes (50, 100), the measure its
        // children's rectangles use.
        const Point inner{local.x - o.rect().x, local.y - o.rect().y};
        const auto& kids = o.children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (Object* hit = at(**it, inner)) return hit;
        return &o;
    };
    Object* hit = at(const_cast<Form&>(*this), p);
    // The form itself does not count, so a point on the strip outside its page gives null.
    return hit == this ? nullptr : hit;
}

namespace {
// Sets the point and its flag together, so `hasPoint` is true on the mouse events made here.
EventInfo mouseEvent(Event e, Object& target, Point p) {
    EventInfo info{e, &target};
    info.point = p;
    info.hasPoint = true;
    return info;
}
}  // namespace

// A held scroll bar thumb follows the mouse before the event goes out, so a mouseDrag method finds
// the list or text already scrolled.
void Form::mouseDrag(Point p) {
    if (m_modalDepth > 0) return;
    m_mouse = p;
    if (m_thumb.list) {
        // `grab` is how far below the thumb's top it was pressed. Grabbed at 12 and with the mouse
        // now at 80, the thumb's top belongs at 68, so the thumb does not jump to the mouse.
        const int y = p.y - m_thumb.list->absoluteRect().y;
        if (m_thumb.list->kind() == Kind::List) m_thumb.list->setTopRow(listTopRowForThumb(*m_thumb.list, y - m_thumb.grab));
        else m_thumb.list->scrollTo(textTopLineForThumb(*m_thumb.list, y - m_thumb.grab));
    }
    if (m_pressed) deliver(mouseEvent(Event::MouseDrag, *m_pressed, p));
}

void Form::mouseMove(Point p) {
    if (m_modalDepth > 0) return;
    // The drag goes first and its method may move or hide objects, so what lies under the mouse is
    // looked up after it.
    mouseDrag(p);
    Object* t = hoverTarget(objectAt(p));
    if (t == m_hovered) return;
    Object* old = m_hovered;
    // Stored before the two events, so a method that leads back here compares with the new object
    // and does not send them twice.
    m_hovered = t;
    if (old) deliver(mouseEvent(Event::MouseExit, *old, p));
    if (t) deliver(mouseEvent(Event::MouseEnter, *t, p));
}

void Form::mouseLeave() {
    if (m_modalDepth > 0 || !m_hovered) return;
    Object* old = m_hovered;
    m_hovered = nullptr;
    // The mouse has no point outside the form, so the event carries the last one seen.
    deliver(mouseEvent(Event::MouseExit, *old, m_mouse));
}

void Form::mouseDown(Point p) {
    if (m_modalDepth > 0) return;
    m_mouse = p;
    Object* hit = objectAt(p);
    // Set even when nothing is hit, so later drags and the release do not go to the object of an
    // earlier press.
    m_pressed = hit;
    if (!hit) return;
    // The list or text bar reacts before the event is sent, so a mouseDown method reads the new
    // selection or scroll position.
    if (Object* list = nearestOfKind(hit, Kind::List)) pressList(*list, p);
    if (hit->isEntry() && hit->multiLine()) {
        const Rect a = hit->absoluteRect();
        const Point local{p.x - a.x, p.y - a.y};
        if (const TextLayout l = textLayout(*hit); l.hasBar && l.bar.contains(local)) pressTextBar(*hit, local);
    }
    deliver(mouseEvent(Event::MouseDown, *hit, p));
}

// A press on a row highlights its item; a press on the scroll bar scrolls
// by a row (arrows) or a page (track), or grabs the thumb.
void Form::pressList(Object& list, Point p) {
    const Rect a = list.absoluteRect();
    const Point local{p.x - a.x, p.y - a.y};
    const ListLayout l = listLayout(list);
    if (!l.hasBar || !l.bar.contains(local)) {
        // Rows count from 1; a 0 stands for a press beside the rows and leaves the selection
        // alone.
        if (const int row = listRowAt(list, local)) list.setSelection(row);
        return;
    }
    const int page = list.visibleRows();
    // The arrows are tested before the track because they lie above and below the thumb as well
    // and would otherwise scroll a whole page. What is left is the thumb: pressed at 75 with its
    // top at 63, it stores 12 for mouseDrag to subtract.
    if (l.up.contains(local)) list.setTopRow(list.topRow() - 1);
    else if (l.down.contains(local)) list.setTopRow(list.topRow() + 1);
    else if (local.y < l.thumb.y) list.setTopRow(list.topRow() - page);
    else if (local.y >= l.thumb.y + l.thumb.h) list.setTopRow(list.topRow() + page);
    else m_thumb = ThumbDrag{&list, local.y - l.thumb.y};
}

void Form::wheel(Point p, int rows) {
    if (m_modalDepth > 0) return;
    Object* hit = objectAt(p);
    Object* list = nearestOfKind(hit, Kind::List);
    // Over a field that holds a list, the wheel turns that list even when the mouse is on another
    // part of the field.
    if (!list && hit && hit->kind() == Kind::Field && hit->first() && hit->first()->kind() == Kind::List)
        list = hit->first();
    if (list) list->setTopRow(list->topRow() + rows);
    else if (hit && hit->isEntry() && hit->multiLine()) hit->scrollTo(hit->topLine() + rows);
}

void Form::mouseUp(Point p) {
    if (m_modalDepth > 0) return;
    m_mouse = p;
    Object* pressed = m_pressed;
    // The press and the thumb are forgotten before any event goes out, so a method that moves the
    // mouse or opens a box does not find the old press still going on.
    m_pressed = nullptr;
    m_thumb = {};
    if (!pressed) return;
    deliver(mouseEvent(Event::MouseUp, *pressed, p));
    // Looked up after mouseUp has run, since its method may have moved or hidden what was there.
    Object* hit = objectAt(p);
    if (!hit) return;
    Object* button = nearestOfKind(hit, Kind::Button);
    // A press on a button's label and a release on its face are different objects but one button,
    // so both mouseClick and pushButton follow.
    const bool sameButton = button && button == nearestOfKind(pressed, Kind::Button);
    if (hit == pressed || sameButton) deliver(mouseEvent(Event::MouseClick, *hit, p));
    if (sameButton) deliver(mouseEvent(Event::PushButton, *button, p));
}

// ---- Keyboard ----

void Form::typeText(std::string_view text) {
    if (m_modalDepth > 0) return;
    Object& f = active();
    // While a button or box has the key focus, typing does not reach the active field behind it.
    if (m_keyFocus && m_keyFocus != &f) return;
    if (!f.isEntry() || !editable(f)) return;
    // Goes one whole UTF-8 character at a time, each with its own beforeEdit and edited, so a
    // string given at once makes the same undo steps as its keys would. The first character
    // replaces a selection; the rest follow at the cursor.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8::next(text, i);
        beforeEdit(f, EditKind::Typing);
        f.replaceSelection(text.substr(i, n - i));
        edited(f);
        i = n;
    }
    keepCursorInView();
}

void Form::paste(std::string_view text) {
    if (m_modalDepth > 0) return;
    Object& f = active();
    if (m_keyFocus && m_keyFocus != &f) return;
    if (!f.isEntry() || !editable(f)) return;
    // The pasted text is one undo step of its own, however long, and does not join the typing
    // before it.
    beforeEdit(f, EditKind::Whole);
    f.replaceSelection(text);
    edited(f);
    keepCursorInView();
}

void Form::deleteSelection() {
    if (m_modalDepth > 0) return;
    Object& f = active();
    if (m_keyFocus && m_keyFocus != &f) return;
    // Whether there is a selection is asked first, because editable writes its reason on the
    // status line and nothing should be said when there is nothing to delete.
    if (!f.isEntry() || f.cursor() == f.anchor() || !editable(f)) return;
    beforeEdit(f, EditKind::Whole);
    f.replaceSelection({});
    edited(f);
    keepCursorInView();
}

// ---- Undo and redo of typing ----

namespace {
// What one entry's history keeps at most; the oldest steps go first.
constexpr std::size_t kMaxTypingSteps = 500;
// 16 shifted left by 20 is 16,777,216 bytes.
constexpr std::size_t kMaxTypingBytes = std::size_t{16} << 20;
}  // namespace

// The history counts while its entry is both active and in key focus, still accepts typing, and
// has had no other value written to it. A changed `valueWrites` means that the stored texts belong
// to an older value, and undoing to them would overwrite the new one.
const Form::TypingHistory* Form::typingHistory() const {
    const TypingHistory& h = m_typing;
    if (!h.entry || h.entry != m_keyFocus || h.entry != m_active || h.entry->valueWrites() != h.valueWrites) return nullptr;
    return acceptsTyping(*h.entry) ? &h : nullptr;
}

bool Form::canUndoTyping() const {
    const TypingHistory* h = m_modalDepth > 0 ? nullptr : typingHistory();
    return h && !h->undo.empty();
}

bool Form::canRedoTyping() const {
    const TypingHistory* h = m_modalDepth > 0 ? nullptr : typingHistory();
    return h && !h->redo.empty();
}

// Must run before the text changes, because a step stores the text, cursor and anchor as they
// were. Callers pair it with edited, which records where the change left the cursor.
void Form::beforeEdit(Object& field, EditKind kind) {
    TypingHistory& h = m_typing;
    if (h.entry != &field || h.valueWrites != field.valueWrites()) {
        h = TypingHistory();
        h.entry = &field;
        h.valueWrites = field.valueWrites();
    }
    // Edits of one kind in a row share a step: with "abc" typed, "a" stores the text and "b" and
    // "c" find the cursor where edited left it, so one undo removes all three. A moved cursor, a
    // selection or another kind starts a new step.
    const bool goesOn = kind != EditKind::Whole && kind == h.lastKind && !h.undo.empty() &&
                        field.cursor() == h.lastCursor && field.anchor() == field.cursor();
    h.lastKind = kind;
    // A new edit leads away from what was undone, so there is nothing left to redo.
    h.redo.clear();
    if (goesOn) return;
    h.undo.push_back({field.entryText(), field.cursor(), field.anchor()});
    h.bytes += field.entryText().size();
    // `bytes` is the total size of the texts in `undo`. One step is kept even when its text alone
    // is over the limit, so the latest edit can still be undone.
    while (h.undo.size() > 1 && (h.undo.size() > kMaxTypingSteps || h.bytes > kMaxTypingBytes)) {
        h.bytes -= h.undo.front().text.size();
        h.undo.erase(h.undo.begin());
    }
}

void Form::undoTyping() {
    if (!canUndoTyping()) return;
    TypingHistory& h = m_typing;
    Object& f = *h.entry;
    TypingStep step = std::move(h.undo.back());
    h.undo.pop_back();
    h.bytes -= step.text.size();
    // The text as it is now goes to `redo` with the cursor where the edit had left it, so a redo
    // puts the caret there and not where it happens to be now.
    h.redo.push_back({f.entryText(), step.endCursor, step.endCursor});
    f.setEntry(std::move(step.text), step.cursor, step.anchor);
    // Ends the run, so that what is typed next becomes a step of its own.
    h.lastKind = EditKind::Whole;
    touch(f);
    keepCursorInView();
}

void Form::redoTyping() {
    if (!canRedoTyping()) return;
    TypingHistory& h = m_typing;
    Object& f = *h.entry;
    TypingStep step = std::move(h.redo.back());
    h.redo.pop_back();
    // Stored directly and not through beforeEdit, which would throw away the redo steps that
    // remain.
    h.undo.push_back({f.entryText(), f.cursor(), f.anchor()});
    h.bytes += f.entryText().size();
    // The cursor this redo restores is also where the edit ended, which a later undo needs for its
    // own redo step.
    h.undo.back().endCursor = step.cursor;
    f.setEntry(std::move(step.text), step.cursor, step.anchor);
    h.lastKind = EditKind::Whole;
    touch(f);
    keepCursorInView();
}

// Moves the caret in a multi-line entry by the lines as they are laid out. False means the key is
// not one of these, and editingKey goes on with it.
bool Form::textKey(Object& field, Key k, Selecting how, Reach reach) {
    const TextLayout l = textLayout(field);
    const std::string& t = field.entryText();
    const int line = l.lineOf(field.cursor());
    switch (k) {
        case Key::Home:
        case Key::End:
            // Reach::Text goes to the ends of the whole text, any other reach to those of the
            // caret's line. For the end of a line, placeInLine is given an x far beyond any text.
            if (reach == Reach::Text) field.moveCursor(k == Key::Home ? 0 : static_cast<int>(t.size()), how);
            else if (k == Key::Home) field.moveCursor(l.lineBytes(t, line).first, how);
            else field.moveCursor(placeInLine(field, l, line, 1e12), how);
            return true;
        case Key::Up:
        case Key::Down:
        case Key::PageUp:
        case Key::PageDown: {
            const int step = k == Key::Up ? -1 : k == Key::Down ? 1 : k == Key::PageUp ? -l.shown : l.shown;
            const int to = std::clamp(line + step, 0, l.lineCount() - 1);
            // The column the caret set out from, kept while nothing else moved it.
            const bool going = m_goal.field == &field && m_goal.changes == field.entryChanges();
            // Going down past a short line, the caret is drawn in to its end, but the stored x
            // brings it back out on the next long line.
            const double x = going ? m_goal.x : placeX(field, l, field.cursor());
            // Up on the first line goes to its start, Down on the last to its end, as editors do.
            const int at = to == line && step < 0   ? 0
                           : to == line && step > 0 ? static_cast<int>(t.size())
                                                    : placeInLine(field, l, to, x);
            // The view moves by as many lines as the caret does, so near an end of the text both
            // move less than a page.
            if (k == Key::PageUp || k == Key::PageDown) field.scrollTo(field.topLine() + (to - line));
            field.moveCursor(at, how);
            // The count is read after moveCursor, so this move is included in it and the next Up
            // or Down still finds the goal current.
            m_goal = {&field, field.entryChanges(), x};
            return true;
        }
        default: return false;
    }
}

void Form::keepCursorInView() {
    Object& f = active();
    if (!f.isEntry() || !f.multiLine()) return;
    const TextLayout l = textLayout(f);
    const int line = l.lineOf(f.cursor()) + 1;
    int top = l.top;
    if (line < top) top = line;
    else if (line >= top + l.shown) top = line - l.shown + 1;
    f.scrollTo(top);
}

// Works as pressList does, by one line for an arrow and by the lines shown for the track. A
// grabbed thumb shares `m_thumb` with the lists, and mouseDrag tells the two apart by kind.
void Form::pressTextBar(Object& field, Point local) {
    const TextLayout l = textLayout(field);
    if (l.up.contains(local)) field.scrollTo(field.topLine() - 1);
    else if (l.down.contains(local)) field.scrollTo(field.topLine() + 1);
    else if (local.y < l.thumb.y) field.scrollTo(field.topLine() - l.shown);
    else if (local.y >= l.thumb.y + l.thumb.h) field.scrollTo(field.topLine() + l.shown);
    else m_thumb = ThumbDrag{&field, local.y - l.thumb.y};
}

void Form::toggle(Object& box) {
    if (m_modalDepth > 0 || !box.isCheckBox() || !editable(box)) return;
    const Value& v = box.value();
    // A value that is not logical counts as off, so the first toggle of an empty box turns it on.
    box.setValue(Value(!(v.type() == Type::Logical && v.asLogical())));
    touch(box);
}

// Asks what editable asks, but says nothing on the status line, so it can serve for a mere
// question such as whether undo is offered.
bool Form::acceptsTyping(const Object& o) const {
    if (!o.isEntry() || o.readOnly()) return false;
    const RecordCursor* s = o.recordCursor();
    return !s || s->isEdit();
}

// A refusal puts its reason on the status line, so this is to be called when an edit is really
// about to happen. A field without a record cursor needs no Edit mode.
bool Form::editable(Object& field) {
    if (field.readOnly()) {
        message(field.readOnlyWhy());
        return false;
    }
    RecordCursor* s = field.recordCursor();
    if (!s || s->isEdit()) return true;
    message(RecordCursor::kEditHint);
    return false;
}

// Runs after the change. The cursor it stores is what the next beforeEdit compares with to decide
// whether the run of typing goes on, and what undoTyping hands to the redo step.
void Form::edited(Object& field) {
    if (m_typing.entry == &field) {
        m_typing.lastCursor = field.cursor();
        if (!m_typing.undo.empty()) m_typing.undo.back().endCursor = field.cursor();
    }
    touch(field);
}

// Marks the field before telling its record cursor; an error from the cursor is shown and the mark
// stays.
void Form::touch(Object& field) {
    field.setTouched(true);
    if (RecordCursor* s = field.recordCursor()) guarded([&] { s->fieldEdited(field); });
}

// The active object has the first claim on a key. What it does not use goes out as keyPress from
// the key focus, or from the active object when there is none, and Tab, Enter and Space get their
// meaning in keyMeaning unless a method takes them.
void Form::key(Key k, Selecting how, Reach reach) {
    if (m_modalDepth > 0) return;
    if (editingKey(k, how, reach)) return keepCursorInView();
    EventInfo info{Event::KeyPress, m_keyFocus ? m_keyFocus : &active()};
    info.key = k;
    info.shift = how == Selecting::Yes;
    deliver(info);
}

// True means the key was used up, even if it changed nothing, and then no keyPress is sent.
bool Form::editingKey(Key k, Selecting how, Reach reach) {
    Object& a = active();
    // While a button or box holds the key focus, the active field takes no keys.
    if (m_keyFocus && m_keyFocus != &a) return false;
    if (a.isEntry() && a.multiLine() && textKey(a, k, how, reach)) return true;
    // The list is the active object itself or the one that a field holds as its first part; null
    // when there is neither.
    Object* list = a.kind() == Kind::List ? &a : (a.first() && a.first()->kind() == Kind::List ? a.first() : nullptr);
    switch (k) {
        case Key::Backspace:
        case Key::Delete: {
            if (!a.isEntry()) return false;
            // Backspace at the start or Delete at the end, with nothing selected, is used up
            // without an undo step and without a message about reading only.
            if (a.cursor() == a.anchor() && a.cursor() == (k == Key::Backspace ? 0 : static_cast<int>(a.entryText().size())))
                return true;
            // A refused edit is still a used key, so it does not go on to a container's keyPress
            // method.
            if (!editable(a)) return true;
            // Single characters deleted in a row share one undo step; a deleted selection is a
            // step of its own.
            beforeEdit(a, a.cursor() == a.anchor() ? EditKind::Deleting : EditKind::Whole);
            if (k == Key::Backspace) a.deleteBackward();
            else a.deleteForward();
            edited(a);
            return true;
        }
        case Key::Left:
        case Key::Right: {
            if (!a.isEntry()) return false;
            const std::string& t = a.entryText();
            const auto [from, to] = std::minmax({a.cursor(), a.anchor()});
            // Without Shift, an arrow first drops a selection at its own side.
            int at;
            if (how == Selecting::No && from != to) at = k == Key::Left ? from : to;
            else at = static_cast<int>(k == Key::Left ? utf8::previous(t, a.cursor()) : utf8::next(t, a.cursor()));
            a.moveCursor(at, how);
            return true;
        }
        case Key::Home:
        case Key::End:
            // For entries of one line, since textKey has already dealt with those of several.
            if (a.isEntry()) {
                a.moveCursor(k == Key::Home ? 0 : static_cast<int>(a.entryText().size()), how);
                return true;
            }
            [[fallthrough]];  // in a list, the first and the last item
        case Key::Up:
        case Key::Down:
        case Key::PageUp:
        case Key::PageDown: {
            if (!list) return false;
            // Must come before the clamp below, whose bounds would be 1 and 0 for an empty list,
            // which std::clamp does not allow.
            if (list->items().empty()) return true;
            const int rows = list->visibleRows();
            const int last = list->itemCount();
            // Home and End step by the length of the whole list and rely on the clamp. With 20
            // items and item 7 selected, Home gives -13 and so 1, End gives 27 and so 20.
            const int step = (k == Key::Up) ? -1 : (k == Key::Down) ? 1 : (k == Key::PageUp) ? -rows : (k == Key::PageDown) ? rows
                           : (k == Key::Home) ? -last : last;
            list->setSelection(std::clamp(list->selection() + step, 1, last));
            return true;
        }
        case Key::Space:
            if (!a.isCheckBox() || m_keyFocus != &a) return false;
            toggle(a);
            return true;
        case Key::Enter:
            if (a.kind() != Kind::Field || !a.multiLine() || m_keyFocus != &a) return false;
            // Sent as typing, so the line break passes the same checks and joins the same undo
            // steps as other characters.
            typeText("\n");
            return true;
        default: return false;
    }
}

// The meaning of a key that nothing else took. Enter and Space press the focused object if it is
// still shown and is a button or pressable; otherwise they do nothing.
void Form::keyMeaning(Key k) {
    switch (k) {
        case Key::Enter:
        case Key::Space:
            if (m_keyFocus && m_keyFocus->shown() && (m_keyFocus->kind() == Kind::Button || pressable(*m_keyFocus)))
                pressByKey(*m_keyFocus);
            break;
        case Key::Tab:
        case Key::BackTab: moveKeyFocus(k == Key::Tab ? 1 : -1); break;
        default: break;
    }
}

// Asks for the object's own methods. One on a container does not count, or everything inside that
// container would become a tab stop.
bool Form::pressable(const Object& o) const {
    return (o.kind() == Kind::Box || o.kind() == Kind::Text || o.kind() == Kind::Bitmap) &&
           (o.ownMethod(eventId(Event::MouseDown)) || o.ownMethod(eventId(Event::MouseClick)));
}

std::vector<Object*> Form::tabStops() const {
    // An object's stops: itself when it is one, then its contents' in reading
    // order, so that a sample's stops stay together in the order they are read.
    std::function<std::vector<Object*>(Object&)> stopsIn = [&](Object& o) -> std::vector<Object*> {
        std::vector<Object*> stops;
        // A hidden object takes its whole contents out of the order.
        if (!o.shown()) return stops;
        const bool holder = o.kind() == Kind::Field || o.kind() == Kind::Button;
        // A list inside a field is reached through the field and is no stop of its own.
        if (holder || (o.kind() == Kind::List && o.container() && o.container()->kind() != Kind::Field) || pressable(o))
            stops.push_back(&o);
        if (holder) return stops;  // a field's list and a button's label are part of it
        std::vector<Rect> places;
        std::vector<std::vector<Object*>> groups;
        for (const auto& c : o.children()) {
            std::vector<Object*> inner = stopsIn(*c);
            if (inner.empty()) continue;
            places.push_back(c->rect());
            groups.push_back(std::move(inner));
        }
        // `places` and `groups` match index for index, and children without stops are in neither.
        // The children are put in order by their own rectangles, and each one's stops stay
        // together.
        for (const std::size_t i : readingOrder(places)) stops.insert(stops.end(), groups[i].begin(), groups[i].end());
        return stops;
    };
    return stopsIn(page());
}

void Form::setKeyFocus(Object* o) {
    if (o == m_keyFocus) return;
    Object* old = m_keyFocus;
    m_keyFocus = o;  // first: a repaint may run at once and must see the new focus
    for (Object* changed : {old, o})
        if (changed) invalidate(*changed);
    // Takes back the hint that hintKeyFocus gave. The record is cleared before the event runs, so
    // a method that moves the focus again does not send a second exit. With the pointer still on
    // the button, the exit is left to the mouse.
    if (m_keyHinted && m_keyHinted == old) {
        m_keyHinted = nullptr;
        if (old != m_hovered) deliver(*old, Event::MouseExit);
    }
}

// A button Tab reaches shows the hint it gives the pointer: its own
// mouseEnter runs, unless the pointer is on it already.
void Form::hintKeyFocus() {
    Object* b = m_keyFocus;
    if (!b || b->kind() != Kind::Button || b == m_hovered || !b->ownMethod(eventId(Event::MouseEnter)))
        return;
    // Noted before the method runs, so if the method moves the focus away, setKeyFocus still sends
    // the matching mouseExit.
    m_keyHinted = b;
    deliver(*b, Event::MouseEnter);
}

// Tab moves on from the key focus; a field or list it reaches becomes active too.
void Form::moveKeyFocus(int step) {
    const std::vector<Object*> stops = tabStops();
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), m_keyFocus);
    // -1 stands for a focus that is not among the stops. Forward then leads to stop 0 and back to
    // the last one. With three stops, forward from 2 gives 3 % 3 = 0 and back from 0 gives 2.
    std::ptrdiff_t i = it == stops.end() ? -1 : it - stops.begin();
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    i = step > 0 ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
    Object& next = *stops[static_cast<std::size_t>(i)];
    if (next.kind() == Kind::Field || next.kind() == Kind::List) setActive(next);
    else setKeyFocus(&next);
    hintKeyFocus();
}

void Form::pressByKey(Object& o) {
    // As a click on its centre would.
    const Point centre = o.absoluteRect().centre();
    // Sent straight to the object and not through mouseDown, so the press the mouse may be holding
    // is left alone and no list row or scroll bar reacts.
    deliver(mouseEvent(Event::MouseDown, o, centre));
    deliver(mouseEvent(Event::MouseUp, o, centre));
    deliver(mouseEvent(Event::MouseClick, o, centre));
    if (o.kind() == Kind::Button) deliver(mouseEvent(Event::PushButton, o, centre));
    // Nothing more to do when a method has moved the focus elsewhere or the object is still on
    // show.
    if (m_keyFocus != &o || o.shown()) return;
    // A control that swaps one part for another (a knob up for a knob down)
    // keeps the focus on the part now shown in its place.
    for (const auto& sibling : o.container()->children())
        if (sibling.get() != &o && sibling->shown() && pressable(*sibling)) return setKeyFocus(sibling.get());
    // No sibling took its place. The hidden object is no longer a stop, so this goes to the first
    // stop of the page.
    moveKeyFocus(1);
}

// ---- Timers ----

void Form::startTimer(Object& o, int ms) {
    // Checked before the old timer is removed, so a refused period leaves a running timer as it
    // was.
    if (ms <= 0) raise(ErrorCode::erValueRange, "A timer period must be above 0 ms, not " + std::to_string(ms));
    // An object has at most one timer; starting it again replaces the old one and counts from now.
    std::erase_if(m_timers, [&](const Timer& t) { return t.obj == &o; });
    m_timers.push_back(Timer{&o, m_host->now(), ms, 1});
    notifyTimers();
}

void Form::stopTimer(Object& o) {
    const auto n = std::erase_if(m_timers, [&](const Timer& t) { return t.obj == &o; });
    if (n) notifyTimers();
}

bool Form::timerRunning(const Object& o) const {
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.obj == &o; });
}

// -1 means that no timer is running, which is also what the host is told then.
std::int64_t Form::nextTimerDue() const {
    std::int64_t best = -1;
    for (const Timer& t : m_timers)
        if (best < 0 || t.due() < best) best = t.due();
    return best;
}

std::int64_t Form::ticksDueBy(std::int64_t until) const {
    std::int64_t n = 0;
    for (const Timer& t : m_timers)
        if (t.due() <= until) n += (until - t.due()) / t.period + 1;
    return n;
}

void Form::notifyTimers() { m_host->timersChanged(nextTimerDue()); }

// Moves each overdue timer to its first tick after now without shifting its rhythm. Started at 0
// with a period of 100, at 470 it gets k = 470 / 100 + 1 = 5, the tick at 500.
void Form::dropMissedTicks() {
    const std::int64_t now = m_host->now();
    for (Timer& t : m_timers)
        if (t.due() <= now) t.k = (now - t.start) / t.period + 1;
}

int Form::runDueTimers() {
    if (m_modalDepth > 0) return 0;
    const std::int64_t now = m_host->now();
    struct Due {
        Object* obj;
        std::int64_t due;
    };
    // Copied out first, because the methods run below may start and stop timers and so change
    // `m_timers`.
    std::vector<Due> due;
    for (const Timer& t : m_timers)
        if (t.due() <= now) due.push_back({t.obj, t.due()});
    // The earliest comes first, and timers due at the same moment keep the order in which they
    // were started.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.due < b.due; });
    int delivered = 0;
    for (const Due& d : due) {
        // An earlier tick may have stopped or restarted this timer.
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.obj == d.obj; });
        // A timer restarted or moved on since the list was made has another due time, and its old
        // tick is dropped.
        if (it == m_timers.end() || it->due() != d.due) continue;
        // Advance first: a late host skips the ticks it missed, and the method may restart the timer.
        it->k = (now - it->start) / it->period + 1;
        // `it` must not be used after this, since the method may have changed `m_timers`.
        deliver(*d.obj, Event::Timer);
        ++delivered;
    }
    notifyTimers();
    return delivered;
}

// ---- Services ----

void Form::msgStop(std::string_view title, std::string_view text) {
    // The guard here and in the three functions below lasts until the host has answered, so the
    // form takes input again as the function returns.
    ModalGuard g(*this);
    m_host->msgStop(title, text);
}

Answer Form::msgQuestion(std::string_view title, std::string_view text, Answer byDefault) {
    ModalGuard g(*this);
    return m_host->msgQuestion(title, text, byDefault);
}

Answer Form::msgYesNoCancel(std::string_view title, std::string_view text) {
    ModalGuard g(*this);
    return m_host->msgYesNoCancel(title, text);
}

Answer Form::conflict(std::string_view field, std::string_view yours, std::string_view theirs) {
    ModalGuard g(*this);
    return m_host->conflict(field, yours, theirs);
}

// The shift by 11 leaves 53 of 64 bits, and the divisor is 2 to the power 53, so the largest
// result is one step below 1.
double Form::rand() {
    // 53 random bits: a fraction at least 0 and below 1, the same for a seed everywhere.
    return static_cast<double>(m_rng() >> 11) * (1.0 / 9007199254740992.0);
}

void Form::pushError(const EngineError& e) { m_errors.push_back(e); }

ErrorCode Form::errorCode() const {
    // Stops a build with assertions on; without them, an empty stack gives erRecord.
    assert(!m_errors.empty() && "errorCode() with an empty error stack");
    return m_errors.empty() ? ErrorCode::erRecord : m_errors.back().code();
}

void Form::errorShow() {
    if (m_errors.empty()) return;
    const EngineError e = m_errors.back();
    // One box shows the latest error and the older ones go with it. The stack is emptied before
    // the box opens, so an error pushed meanwhile is not lost with them.
    m_errors.clear();
    // The error is shown in a modal box, which holds timers and the mouse like the others.
    ModalGuard g(*this);
    m_host->showError(e.code(), e.what());
}

// Runs `fn` and shows an EngineError or RecordError in a box, after which the caller goes on.
// Exceptions of other types pass through.
void Form::guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EngineError& e) {
        pushError(e);
        errorShow();
    } catch (const RecordError& e) {
        // Every way into the data (a key, the mouse, a timer, a method) ends
        // here, so a read the database refuses is shown like the other errors.
        pushError(readFailure(e));
        errorShow();
    }
}

void Form::invalidate(const Object& o) {
    // A list is painted when the event is over, whatever delayScreenUpdates
    // says: a method that walks the items (a sort, a search) moves the
    // highlight through every row and rewrites them one by one, and painting
    // each of those steps would repaint the list thousands of times to show
    // only its end state.
    const bool immediate = !m_delayUpdates && o.kind() != Kind::List;
    const Rect area = o.absoluteRect();
    // Outside a method there is no end of a run to wait for, and a delayed repaint is the host's
    // to time, so both go to the host now.
    if (!immediate || m_runDepth == 0) {
        m_host->invalidate(area, immediate);
        return;
    }
    // Painting at once is for what a method shows on its way, a flicker set
    // and reset above all: the first change of an object is painted now, the
    // ones after it (the reset, the new digit) once the method has ended,
    // together. No time passes between them that a screen could show, and a
    // turning odometer wheel costs two paints instead of three.
    if (std::find(m_paintedInRun.begin(), m_paintedInRun.end(), &o) == m_paintedInRun.end()) {
        // Noted before painting, so a repaint of the same object set off by this one is held and
        // not painted at once again.
        m_paintedInRun.push_back(&o);
        m_host->invalidate(area, true);
    } else if (std::find(m_heldPaints.begin(), m_heldPaints.end(), area) == m_heldPaints.end()) {
        // Held by area, so an object that changes many times in one place is painted once more at
        // the end, while one that moves has each place repainted.
        m_heldPaints.push_back(area);
    }
}

void Form::stamp() {
    // One count for every form of the program, so that a stamp names one form's state.
    static std::uint64_t s_lastStamp = 0;
    // The first stamp is 1, so a form that still has 0 has never been stamped.
    m_changeStamp = ++s_lastStamp;
}

void Form::paintHeld() {
    // Taken first: a host that runs the event loop while painting may start another method.
    const std::vector<Rect> held = std::exchange(m_heldPaints, {});
    // The next change of an object is again painted at once. This holds within a method too, when
    // a box opens halfway through it and ModalGuard calls this.
    m_paintedInRun.clear();
    for (const Rect& area : held) m_host->invalidate(area, true);
}

}  // namespace tabulon
