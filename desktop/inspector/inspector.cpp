/*
 * Builds a dock that shows a running form's objects as a tree, and for the selected one its live
 * values, its methods and the source of one method. A selection comes from the tree or from the
 * view and meets in select(), which outlines the object, then fills the panes below. Values are
 * read again shortly after the form reports a change, and on a slower poll while the dock is
 * shown. Tree items and the selection hold plain object addresses, so the objects have to outlive
 * their use here.
 */
#include "desktop/inspector/inspector.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <vector>

#include "desktop/inspector/method_text.h"

namespace tabulon::desktop {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString frameText(const Frame& f) {
    return QString("%1, %2 twips, %3").arg(qstr(frameStyleName(f.style))).arg(f.width).arg(qstr(colorName(f.color)));
}

QString fontText(TextStyle s) {
    switch (s) {
        case TextStyle::Label: return "label font";
        case TextStyle::BoldLabel: return "bold label font";
        case TextStyle::Wheel: return "wheel font";
        case TextStyle::Title: return "title font";
    }
    return {};
}

// One line of the details pane. Section and key together identify it when refresh() compares old
// rows with new; the value may differ.
struct Row {
    QString section, key, value;
};

// What the details show of an object, section by section, from its live state.
std::vector<Row> describe(const Object& o) {
    // Rows of one section have to stay together: refresh() starts a new heading whenever the
    // section differs from the row before, so a stray row would repeat a heading.
    std::vector<Row> rows;
    const Rect r = o.rect(), a = o.absoluteRect();
    rows.push_back({"Position", "x, y", QString("%1, %2").arg(r.x).arg(r.y)});
    rows.push_back({"Position", "w, h", QString("%1, %2").arg(r.w).arg(r.h)});
    rows.push_back({"Position", "on the form", QString("%1, %2").arg(a.x).arg(a.y)});
    const Look& l = o.look();
    rows.push_back({"Look", "color", qstr(colorName(l.fill))});
    rows.push_back({"Look", "frame", frameText(l.frame)});
    if (o.kind() == Kind::Text || o.kind() == Kind::Field || o.kind() == Kind::List) {
        rows.push_back({"Look", "font", fontText(l.font)});
        rows.push_back({"Look", "font.color", qstr(colorName(l.textColor))});
        rows.push_back({"Look", "alignment", l.paragraph == Paragraph::Centred ? "centred" : l.paragraph == Paragraph::Right ? "right" : "left"});
    }
    rows.push_back({"Properties", "visible", o.visible() ? "True" : "False"});
    switch (o.kind()) {
        case Kind::Text:
            rows.push_back({"Properties", "text", qstr(quoteText(o.text()))});
            rows.push_back({"Properties", "topLine", QString::number(o.topLine())});
            break;
        case Kind::Button:
            rows.push_back({"Properties", "labelText", qstr(quoteText(o.labelText()))});
            rows.push_back({"Properties", "value", qstr(o.value().toDisplay())});
            break;
        case Kind::Field:
            rows.push_back({"Properties", "value", qstr(o.value().toDisplay())});
            rows.push_back({"Properties", "touched", o.touched() ? "True" : "False"});
            break;
        case Kind::List:
            rows.push_back({"Properties", "list.count", QString::number(o.itemCount())});
            rows.push_back({"Properties", "list.selection", QString::number(o.selection())});
            rows.push_back({"Properties", "list.value", qstr(quoteText(o.selectedText()))});
            break;
        default: break;
    }
    // The number of variables varies from object to object, and a change in it makes refresh()
    // build the rows anew.
    for (const auto& [id, v] : o.variables())
        rows.push_back({"Variables", qstr(v.name) + ": " + qstr(typeName(v.type)), qstr(v.value.toDisplay())});
    return rows;
}

bool isEvent(const std::string& name) {
    return eventNamed(name).has_value();
}

}  // namespace

// The first description that applies wins: the control's name, the object's own name, a button's
// label, a text's content, the accessible name, and last the position. The page alone may end up
// with just its kind.
QString objectTitle(const Object& o) {
    QString t = qstr(kindName(o.kind()));
    // A pasted control reads as what it is, then as what it is made of.
    if (!o.control().empty()) return qstr(o.control()) + " (" + t + (o.name().empty() ? "" : ' ' + qstr(o.name())) + ')';
    if (!o.name().empty()) return t + ' ' + qstr(o.name());
    if (o.kind() == Kind::Button) return t + " \"" + qstr(o.labelText()) + '"';
    if (o.kind() == Kind::Text && !o.text().empty()) {
        const QString text = qstr(o.text()).replace('\n', ' ');
        // Up to 24 characters are shown whole; a text of 30 is cut to its first 22 and three dots.
        // Line breaks became spaces above, so the title stays on one line.
        return t + " \"" + (text.size() > 24 ? text.left(22) + "..." : text) + '"';
    }
    if (!o.accessibility().name.empty()) return t + " (" + qstr(o.accessibility().name) + ')';
    // An unnamed box is told from its neighbours by where it sits.
    if (o.kind() != Kind::Page) return t + QString(" at %1, %2").arg(o.rect().x).arg(o.rect().y);
    return t;
}

// Where a method was written: a carried source by its path in the project, a form file as it was named.
QString methodPlace(std::string_view file, unsigned line) {
    const SourceFile carried = carriedSource(file);
    return QString("%1:%2").arg(carried.path.isEmpty() ? qstr(file) : carried.path).arg(line);
}

QString methodSignature(const Method& m) {
    QStringList params;
    for (const Param& p : m.params) params << qstr(p.name) + ": " + qstr(typeName(p.type));
    QString s = qstr(m.name) + '(' + params.join(", ") + ')';
    // A result of Type::Any is left out, so a method reads "getState(): Logical" with a declared
    // result and "onSwitchOn()" without one.
    if (m.result != Type::Any) s += ": " + qstr(typeName(m.result));
    return s;
}

Inspector::Inspector(Form& form, FormView& view, QWidget* parent)
    : QDockWidget(tr("Inspector"), parent), m_form(form), m_view(view), m_objects(new QTreeWidget),
      m_details(new QTreeWidget), m_methods(new QTreeWidget), m_source(new QPlainTextEdit) {
    setObjectName("inspector");
    m_objects->setHeaderLabels({tr("Object")});
    m_details->setHeaderLabels({tr("Property"), tr("Value")});
    m_methods->setHeaderLabels({tr("Method"), tr("Defined at"), tr("Kind")});
    for (QTreeWidget* t : {m_details, m_methods}) {
        // Details have section headings to fold, while the methods are a flat list and need no
        // room for branches.
        t->setRootIsDecorated(t == m_details);
        t->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    }
    m_source->setReadOnly(true);
    // Wrapped at the pane's width, so that a method reads whole without scrolling sideways.
    m_source->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* split = new QSplitter(Qt::Vertical);
    for (QWidget* w : std::initializer_list<QWidget*>{m_objects, m_details, m_methods, m_source}) {
        // The panes share whatever height the window has beside the form;
        // they do not make the window taller than the form needs.
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        w->setMinimumHeight(48);
        split->addWidget(w);
    }
    setWidget(split);
    split->setSizes({220, 200, 110, 170});
    setMinimumWidth(360);

    addObject(form.page(), nullptr);
    m_objects->expandToDepth(0);
    connect(m_objects, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item carries its object's address as an integer, put there by addObject(). No
        // current item means no selection.
        select(item ? reinterpret_cast<const Object*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr);
    });
    connect(m_methods, &QTreeWidget::currentItemChanged, this, [this] { showSource(); });
    connect(&view, &FormView::inspectAt, this, [this](const Object* o) {
        // A hidden inspector ignores picks made in the view.
        if (o && isVisible()) select(o);
    });
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &Inspector::refresh);
    connect(&view, &FormView::formChanged, this, [this] {
        // A running timer is left alone, not restarted: a form that changes without pause is still
        // read about every 100 ms, where restarting would put the reading off for as long as it
        // kept changing.
        if (isVisible() && m_selected && !m_refresh.isActive()) m_refresh.start();
    });
    // Catches what formChanged does not announce, such as a variable written with nothing redrawn.
    m_poll.setInterval(500);
    connect(&m_poll, &QTimer::timeout, this, &Inspector::refresh);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        // Hiding the dock takes the outline off the form but keeps the selection, so showing it
        // again brings the same object back, with its values read afresh.
        m_view.setOutlined(shown ? m_selected : nullptr);
        if (shown) {
            refresh();
            m_poll.start();
        } else {
            m_poll.stop();
        }
    });
}

// Adds the object and, by recursion, everything inside it, each under its container. m_items
// records the way back from object to item, which select() needs when the pick comes from the
// view.
QTreeWidgetItem* Inspector::addObject(const Object& o, QTreeWidgetItem* into) {
    auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(m_objects);
    item->setText(0, objectTitle(o));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&o)));
    m_items.insert(&o, item);
    for (const auto& c : o.children()) addObject(*c, item);
    return item;
}

void Inspector::select(const Object* o) {
    if (o == m_selected) return;
    // Set before the tree is touched: setCurrentItem signals the change, which calls select()
    // again with the same object, and the test above ends that call at once.
    m_selected = o;
    if (QTreeWidgetItem* item = m_items.value(o)) {
        m_objects->setCurrentItem(item);
        m_objects->scrollToItem(item);
    }
    m_view.setOutlined(isVisible() ? o : nullptr);
    // Two objects of one kind can have the same keys. Emptying the pane first makes refresh()
    // build and expand it anew for the new object instead of updating the old rows in place.
    m_details->clear();
    refresh();
    showMethods();
}

// Rows are updated in place while they stay the same, so the view neither
// jumps nor loses what the reader has expanded.
void Inspector::refresh() {
    if (!m_selected) {
        m_details->clear();
        return;
    }
    const std::vector<Row> rows = describe(*m_selected);
    // Gathered section by section, in the order the rows were added, so leaf i stands against row
    // i.
    std::vector<QTreeWidgetItem*> leaves;
    for (int i = 0; i < m_details->topLevelItemCount(); ++i)
        for (int j = 0; j < m_details->topLevelItem(i)->childCount(); ++j) leaves.push_back(m_details->topLevelItem(i)->child(j));
    bool same = leaves.size() == rows.size();
    // With different counts the loop never starts, so no index runs past the leaves.
    for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = leaves[i]->text(0) == rows[i].key && leaves[i]->parent()->text(0) == rows[i].section;
    if (same) {
        for (std::size_t i = 0; i < rows.size(); ++i) leaves[i]->setText(1, rows[i].value);
        return;
    }
    m_details->clear();
    QTreeWidgetItem* section = nullptr;
    for (const Row& r : rows) {
        if (!section || section->text(0) != r.section) section = new QTreeWidgetItem(m_details, {r.section});
        new QTreeWidgetItem(section, {r.key, r.value});
    }
    m_details->expandAll();
}

void Inspector::showMethods() {
    m_methods->clear();
    m_source->clear();
    if (!m_selected) return;
    // One item for each method, in the object's own order, which showSource() relies on to find
    // the method by its row; sorting this list would show the wrong source.
    for (const auto& [id, m] : m_selected->methods()) {
        QString kind = isEvent(m.name) ? tr("event") : tr("custom");
        if (m.language != "C++") kind += ", " + qstr(m.language);
        if (m.replacedLine) kind += tr(", replaces %1").arg(methodPlace(m.replacedFile, m.replacedLine));
        auto* item = new QTreeWidgetItem(m_methods, {methodSignature(m), methodPlace(m.file, m.line), kind});
        item->setToolTip(2, item->text(2));
        // The column may be too narrow for the whole path.
        item->setToolTip(1, item->text(1));
        item->setToolTip(0, item->text(0));
    }
    // Making the first method current also fills the source pane, through the signal connected in
    // the constructor. An object without methods leaves that pane empty.
    if (m_methods->topLevelItemCount() > 0) m_methods->setCurrentItem(m_methods->topLevelItem(0));
}

void Inspector::showSource() {
    // With no current item the index is -1, which the test below turns into an empty pane.
    const int row = m_methods->indexOfTopLevelItem(m_methods->currentItem());
    if (!m_selected || row < 0 || row >= static_cast<int>(m_selected->methods().size())) {
        m_source->clear();
        return;
    }
    const Method& m = m_selected->methods()[static_cast<std::size_t>(row)].second;
    // A form file's method carries its own text; a compiled one is read from the carried sources.
    if (!m.source.empty()) {
        QString text = tr("-- %1, in %2").arg(methodPlace(m.file, m.line), qstr(m.language));
        if (m.replacedLine)
            text += tr("; it replaces the %1 method at %2")
                        .arg(qstr(m.replacedLanguage), methodPlace(m.replacedFile, m.replacedLine));
        m_source->setPlainText(text + "\n" + qstr(m.source));
        return;
    }
    const SourceFile file = carriedSource(m.file);
    // The text is cut from the carried file at the line recorded for the method; when nothing is
    // found there, a note naming the file is shown instead.
    const QString text = methodText(file.text, static_cast<int>(m.line));
    m_source->setPlainText(text.isEmpty() ? tr("(the program does not carry the source of %1)").arg(qstr(m.file)) : text);
}

}  // namespace tabulon::desktop
