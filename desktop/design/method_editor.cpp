/*
 * Lists the methods of the one selected item and lets their Lua source be written, checked as it
 * is typed, and stored as a step of DesignMode. A change of selection or document arrives in
 * follow(), which rebuilds the list with fill() and reads the source with load(). Typing runs
 * check(), which only compiles. apply() and removeMethod() go through DesignMode::take(), during
 * which follow() can run again, so both copy what they need first. m_loaded is the text edited()
 * compares with, and m_loading mutes the widgets' signals while the code itself changes them.
 */
#include "desktop/design/method_editor.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/event.h"
#include "methods/lua_methods.h"

namespace tabulon::desktop {

namespace {

// The reference points into the item and lasts no longer than it does. An item holding neither an
// ObjectEntry nor a PasteEntry makes std::get throw std::bad_variant_access, which the callers'
// DesignError handlers do not catch.
const MethodTable& methodsOf(const FormItem& item) {
    if (const auto* o = std::get_if<ObjectEntry>(&item.what)) return o->methods;
    return std::get<PasteEntry>(item.what).methods;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// What a method of that name may be called in a form file: a Lua name, or
// `part.method` on a paste.
bool methodName(const QString& name) {
    // At most one dot is taken: "countUp" and "go.open" match, "1st" and "a.b.c" do not.
    static const QRegularExpression lua("^[A-Za-z_]\\w*(\\.[A-Za-z_]\\w*)?$");
    return lua.match(name).hasMatch();
}

// The methods an item may be given beyond its own: the events of an
// object's kind, or what a paste's sample defines on its interface object
// and its named parts.
QStringList redefinable(const FormItem& item, const Object* shown) {
    QStringList out;
    if (const auto* o = std::get_if<ObjectEntry>(&item.what)) {
        for (const Event e : allEvents())
            if (e != Event::PushButton || o->kind == Kind::Button) out << QString::fromUtf8(eventName(e).data(), qsizetype(eventName(e).size()));
        return out;
    }
    // Without the built object a paste's methods are unknown, so none are offered; an object's
    // events above need no such lookup.
    if (!shown) return out;
    for (const auto& [id, m] : shown->methods()) out << QString::fromStdString(m.name);
    // The lambda is handed itself as `self` because it cannot name itself to recurse. A nested
    // part is listed under its own name alone: `b` inside `a` gives "b.open", not "a.b.open". An
    // unnamed part gives no entries, but its children are still visited.
    auto parts = [&](auto& self, const Object& o) -> void {
        for (const auto& child : o.children()) {
            if (!child->name().empty())
                for (const auto& [id, m] : child->methods())
                    out << QString::fromStdString(child->name() + "." + m.name);
            self(self, *child);
        }
    };
    parts(parts, *shown);
    return out;
}

}  // namespace

MethodEditor::MethodEditor(DesignMode& design, QWidget* parent) : QWidget(parent), m_design(design) {
    m_list = new QListWidget(this);
    m_list->setAccessibleName(tr("Methods"));
    m_source = new QPlainTextEdit(this);
    m_source->setAccessibleName(tr("Method source"));
    m_source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the source instead of typing a tab, and leaving is one of the ways a source is
    // applied (see eventFilter).
    m_source->setTabChangesFocus(true);
    m_source->installEventFilter(this);
    m_status = new QLabel(this);
    m_status->setAccessibleName(tr("Method status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_apply = new QPushButton(tr("&Apply"), this);
    m_apply->setToolTip(tr("Make the method this source (Ctrl+Enter)"));
    m_new = new QPushButton(tr("&New Method…"), this);
    m_remove = new QPushButton(tr("&Remove Method"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_new);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_source, 2);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    // Return and the keypad's Enter are separate keys in Qt, so each has a shortcut.
    // WidgetShortcut keeps both to the time the source itself has the focus.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* s = new QShortcut(keys, m_source, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, [this] { apply(); });
    }
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    connect(m_new, &QPushButton::clicked, this, [this] { askName(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeMethod(); });
    connect(m_source, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading) check();
    });
    connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString&) {
        if (m_loading || !m_list->currentItem()) return;
        // The name is copied before apply(), since the step can rebuild the list and delete the
        // row it came from.
        const QString name = m_list->currentItem()->data(Qt::UserRole).toString();
        if (name == m_name) return;
        if (edited()) apply();
        load(name);
    });
    connect(&m_design, &DesignMode::selectionChanged, this, &MethodEditor::follow);
    connect(&m_design, &DesignMode::documentChanged, this, &MethodEditor::follow);
    // The signals tell only of later changes, so a selection already made is picked up here.
    follow();
}

// The source's focus goes as it is destroyed: nothing is applied then.
MethodEditor::~MethodEditor() { m_source->removeEventFilter(this); }

std::optional<ItemPath> MethodEditor::item() const {
    const std::vector<ItemPath>& sel = m_design.session().selection();
    if (sel.size() != 1) return std::nullopt;
    return sel.front();
}

// Empty both for a method with an empty body and for one not given at all; load() tells the two
// apart by the row's kMethodDefinedRole.
QString MethodEditor::storedBody(const QString& name) const {
    if (!m_item) return {};
    try {
        for (const MethodEntry& m : methodsOf(m_design.session().item(*m_item)).methods)
            if (sameName(QString::fromStdString(m.name), name)) return QString::fromStdString(m.body);
    } catch (const DesignError&) {
    }
    return {};
}

bool MethodEditor::edited() const { return !m_name.isEmpty() && m_source->toPlainText() != m_loaded; }

// The selection or the document changed: the list follows. What is being
// written stays while its object and method are still the ones shown.
void MethodEditor::follow() {
    const std::optional<ItemPath> now = item();
    const bool same = now && m_item && *now == *m_item;
    m_item = now;
    // Cleared before fill(), which would otherwise add the previous object's method to this
    // object's list as a new one.
    if (!same) m_name.clear();
    fill();
    if (same && edited()) return;
    load(same ? m_name : QString());
}

// The item's own methods come first, then the redefinable ones whose names are not there yet,
// compared without case: an own "Open" keeps a second "open" from being listed. m_loading stays
// set throughout, so clearing the list and choosing the current row do not load or apply anything.
void MethodEditor::fill() {
    m_loading = true;
    m_list->clear();
    m_list->setEnabled(bool(m_item));
    m_new->setEnabled(bool(m_item));
    if (m_item) {
        try {
            const FormItem& it = m_design.session().item(*m_item);
            QStringList own;
            for (const MethodEntry& m : methodsOf(it).methods) own << QString::fromStdString(m.name);
            QStringList all = own;
            for (const QString& name : redefinable(it, m_design.objectOf(*m_item)))
                if (std::none_of(all.begin(), all.end(), [&](const QString& n) { return sameName(n, name); })) all << name;
            if (!m_name.isEmpty() && std::none_of(all.begin(), all.end(), [&](const QString& n) { return sameName(n, m_name); }))
                all << m_name;  // a new method, not yet applied
            for (const QString& name : all) {
                const bool defined = own.contains(name, Qt::CaseInsensitive);
                auto* row = new QListWidgetItem(defined ? tr("%1 (defined)").arg(name) : name, m_list);
                row->setData(Qt::UserRole, name);
                row->setData(kMethodDefinedRole, defined);
                QFont f = row->font();
                f.setBold(defined);
                row->setFont(f);
                if (sameName(name, m_name)) m_list->setCurrentItem(row);
            }
        } catch (const DesignError&) {
            m_item.reset();
        }
    }
    m_loading = false;
}

// Makes the name and m_loaded agree with the document, then replaces whatever text was shown, so a
// caller that wants to keep typed text must apply it first. A listed event with no body opens
// blank and counts as unedited until something is typed.
void MethodEditor::load(const QString& name) {
    m_loading = true;
    m_name = m_item ? name : QString();
    m_loaded = storedBody(m_name);
    m_source->setPlainText(m_loaded);
    m_source->setReadOnly(m_name.isEmpty());
    m_source->document()->setModified(false);
    for (int i = 0; i < m_list->count(); ++i)
        if (sameName(m_list->item(i)->data(Qt::UserRole).toString(), m_name)) m_list->setCurrentRow(i);
    m_loading = false;
    const bool defined = !m_name.isEmpty() && storedBody(m_name) == m_loaded &&
                         m_list->currentItem() && m_list->currentItem()->data(kMethodDefinedRole).toBool();
    m_remove->setEnabled(defined);
    m_apply->setEnabled(!m_name.isEmpty());
    if (!m_item) m_status->setText(tr("Select one object to see its methods"));
    else if (m_name.isEmpty()) m_status->setText(tr("Pick a method to see its source"));
    else m_status->clear();
    check();
}

void MethodEditor::showMethod(const QString& name) {
    if (edited()) apply();
    load(name);
}

// Compiled as the form's own methods are, in a state of its own with nothing
// run: a body that does not compile has its line underlined and its message
// on the status line.
void MethodEditor::check() {
    // Forgotten before each check, so a source that compiles, or no method at all, leaves no
    // marked line behind.
    m_errorLine.reset();
    QList<QTextEdit::ExtraSelection> marks;
    if (!m_name.isEmpty()) {
        try {
            checkMethodSyntax({m_name.toStdString(), {}, m_source->toPlainText().toStdString(), 1, 1});
            if (m_status->text().startsWith(tr("Line "))) m_status->clear();
        } catch (const MethodSyntaxError& e) {
            // An `end` missing is found past the last line: the last line is marked.
            const int line = std::clamp(e.line(), 1, m_source->blockCount());
            m_errorLine = line;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(m_source->document()->findBlockByNumber(line - 1));
            mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            mark.format.setUnderlineColor(Qt::red);
            marks << mark;
            // The message gives the line as the checker reported it, which can lie past the last
            // line; only the mark is clamped.
            m_status->setText(tr("Line %1: %2").arg(e.line()).arg(QString::fromStdString(e.what())));
        }
    }
    // Set even when the list is empty, which is what takes an old underline away.
    m_source->setExtraSelections(marks);
}

bool MethodEditor::apply() {
    if (!m_item || m_name.isEmpty()) return false;
    if (!edited()) {
        m_status->setText(tr("The method is as the form has it: nothing to apply"));
        return false;
    }
    // follow() may assign m_item anew while the step is taken, so the step works on copies.
    const ItemPath target = *m_item;
    const std::string name = m_name.toStdString(), body = m_source->toPlainText().toStdString();
    QString reason;
    const QMetaObject::Connection refusal =
        connect(&m_design, &DesignMode::refused, this, [&reason](const QString& r) { reason = r; });
    // The step rebuilds the list; what was written is then the document's.
    m_loaded = m_source->toPlainText();
    const bool done = m_design.take([&] { return m_design.session().method(target, name, body); });
    // The lambda writes to a local variable, so the connection must be gone before this method
    // returns.
    disconnect(refusal);
    if (!done) {
        // m_loaded goes back to the document's body, so edited() is true again and the refused
        // text can be mended and applied.
        m_loaded = storedBody(m_name);
        m_status->setText(tr("Not applied: %1").arg(reason));
        return false;
    }
    // Written after the step, because a reload during it clears the status line.
    m_status->setText(tr("Applied: Method %1").arg(m_name));
    return true;
}

bool MethodEditor::newMethod(const QString& name) {
    const QString n = name.trimmed();
    if (!m_item) return false;
    if (!methodName(n)) {
        m_status->setText(tr("Not a method's name: \"%1\" (a letter or _, then letters, digits and _)").arg(n));
        return false;
    }
    if (edited()) apply();
    // One of that name already listed is shown as it is.
    for (int i = 0; i < m_list->count(); ++i)
        if (sameName(m_list->item(i)->data(Qt::UserRole).toString(), n)) {
            load(m_list->item(i)->data(Qt::UserRole).toString());
            m_source->setFocus(Qt::OtherFocusReason);
            return true;
        }
    // The name is set before fill(), which lists a name it does not find as a new row; load() can
    // then select that row. Nothing is stored yet: "countUp" reaches the form only through a later
    // apply().
    m_name = n;
    fill();
    load(n);
    m_source->setFocus(Qt::OtherFocusReason);
    return true;
}

void MethodEditor::askName() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("New Method"), tr("Name of the method:"), QLineEdit::Normal, {}, &ok);
    if (ok) newMethod(name);
}

bool MethodEditor::removeMethod() {
    if (!m_item || m_name.isEmpty()) return false;
    const ItemPath target = *m_item;
    const std::string name = m_name.toStdString();
    QString reason;
    const QMetaObject::Connection refusal =
        connect(&m_design, &DesignMode::refused, this, [&reason](const QString& r) { reason = r; });
    // Taken out whatever was typed; the list that follows the step no longer names it.
    const QString shown = std::exchange(m_name, QString());
    // With m_name empty edited() is false, so a follow() during the step shows no method instead
    // of holding on to the typed text.
    const bool done = m_design.take([&] { return m_design.session().removeMethod(target, name); });
    disconnect(refusal);
    if (!done) {
        m_name = shown;
        m_status->setText(tr("Not removed: %1").arg(reason));
        return false;
    }
    load(QString());
    // Comes after load(), which writes its own hint on the status line.
    m_status->setText(tr("Removed: Method %1").arg(QString::fromStdString(name)));
    return true;
}

// Leaving the editor applies what was written there; a menu opened from it does not.
bool MethodEditor::eventFilter(QObject* watched, QEvent* event) {
    // Another window becoming active does not apply either. The event is passed on in each case,
    // so the source still handles its loss of focus.
    if (watched == m_source && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason && edited()) apply();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tabulon::desktop
