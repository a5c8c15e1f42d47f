#include "desktop/dock/object_dock.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <vector>

#include "desktop/design/design_mode.h"
#include "desktop/dock/method_listing.h"
#include "desktop/dock/property_sheet.h"
#include "form/sample_table.h"

namespace tabulon::desktop {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString frameText(const Frame& f) {
    return QString("%1, %2 twips, %3").arg(qstr(frameStyleName(f.style))).arg(f.width).arg(qstr(colorName(f.color)));
}

// A text as a person reads it: in quotes, so that spaces at its ends show, its lines on lines.
QString quoted(const std::string& text) { return '"' + qstr(text) + '"'; }

QString valueText(const Value& v) { return v.isString() ? quoted(v.asString()) : qstr(v.toDisplay()); }

QString fontText(TextStyle s) {
    switch (s) {
        case TextStyle::Label: return "label font";
        case TextStyle::BoldLabel: return "bold label font";
        case TextStyle::Wheel: return "wheel font";
        case TextStyle::Title: return "title font";
    }
    return {};
}

struct Row {
    QString section, key, value;
};

// What the details show of an object, section by section, from its live state.
std::vector<Row> describe(const Object& o) {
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
            rows.push_back({"Properties", "text", quoted(o.text())});
            rows.push_back({"Properties", "topLine", QString::number(o.topLine())});
            break;
        case Kind::Button:
            rows.push_back({"Properties", "labelText", quoted(o.labelText())});
            rows.push_back({"Properties", "value", valueText(o.value())});
            break;
        case Kind::Field:
            rows.push_back({"Properties", "value", valueText(o.value())});
            rows.push_back({"Properties", "touched", o.touched() ? "True" : "False"});
            break;
        case Kind::List:
            rows.push_back({"Properties", "list.count", QString::number(o.itemCount())});
            rows.push_back({"Properties", "list.selection", QString::number(o.selection())});
            rows.push_back({"Properties", "list.value", quoted(o.selectedText())});
            break;
        default: break;
    }
    for (const auto& [id, v] : o.variables())
        rows.push_back({"Variables", qstr(v.name) + ": " + qstr(typeName(v.type)), valueText(v.value)});
    return rows;
}

bool isEvent(const std::string& name) {
    return eventNamed(name).has_value();
}

// A list of the inspector that tells screen readers of its current row as
// the focus only while it has the keys. The panes follow each other's
// choice (picking an object picks its first method; Ctrl over the form
// picks a row of the tree), and a focus event from a pane the keys are not
// in would have a screen reader speak that pane instead of the one the user
// moves in. The item view's own handling (scrolling to the row, repainting
// it) runs either way.
class Pane : public QTreeWidget {
protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (hasFocus()) QTreeWidget::currentChanged(current, previous);
        else QAbstractItemView::currentChanged(current, previous);
    }
};

// Rows of a column that wrap at its width. An item view asks its rows'
// heights without the columns' widths (as though every row were one line), so
// the height is worked out here at the width the column has.
class WrappingColumn : public QStyledItemDelegate {
public:
    WrappingColumn(QTreeView& view, int column) : QStyledItemDelegate(&view), m_view(view), m_column(column) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != m_column) return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem o(option);
        int depth = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
        const int indent = m_column == 0 ? m_view.indentation() * (depth + (m_view.rootIsDecorated() ? 1 : 0)) : 0;
        // The style wraps only within a valid rectangle, one with some height.
        o.rect = QRect(0, 0, std::max(1, m_view.header()->sectionSize(m_column) - indent), std::max(1, o.rect.height()));
        o.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(o, index);
    }

private:
    QTreeView& m_view;
    int m_column;
};

}  // namespace

QString objectTitle(const Object& o) {
    QString t = qstr(kindName(o.kind()));
    // A pasted control reads as what it is, then as what it is made of.
    if (!o.control().empty()) return qstr(o.control()) + " (" + t + (o.name().empty() ? "" : ' ' + qstr(o.name())) + ')';
    if (!o.name().empty()) return t + ' ' + qstr(o.name());
    if (o.kind() == Kind::Button) return t + " \"" + qstr(o.labelText()) + '"';
    if (o.kind() == Kind::Text && !o.text().empty()) {
        const QString text = qstr(o.text()).replace('\n', ' ');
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

QString aboutMethod(const Object& o, const Method& m) {
    QStringList lines;
    QString kind = isEvent(m.name) ? QObject::tr("Event method") : QObject::tr("Custom method");
    if (m.language != "C++") kind += QObject::tr(", in %1").arg(qstr(m.language));
    lines << kind << QObject::tr("Defined at %1").arg(methodPlace(m.file, m.line));
    if (m.replacedLine)
        lines << QObject::tr("Replaces the %1 method defined at %2")
                     .arg(qstr(m.replacedLanguage), methodPlace(m.replacedFile, m.replacedLine));
    // How the control is used, as its row of the catalogue says.
    if (const Sample* sample = pastedSample(o)) {
        lines << QString() << QObject::tr("Using the %1 (from the catalogue):").arg(qstr(sample->entry.name).toLower());
        lines << qstr(sample->entry.usage);
    }
    return lines.join('\n');
}

QString methodSignature(const Method& m) {
    QStringList params;
    for (const Param& p : m.params) params << qstr(p.name) + ": " + qstr(typeName(p.type));
    QString s = qstr(m.name) + '(' + params.join(", ") + ')';
    if (m.result != Type::Any) s += ": " + qstr(typeName(m.result));
    return s;
}

Inspector::Inspector(Form& form, FormView& view, QWidget* parent)
    : QDockWidget(tr("Inspector"), parent), m_form(form), m_view(view), m_objects(new Pane),
      m_details(new Pane), m_methods(new Pane), m_about(new QPlainTextEdit),
      m_source(new QPlainTextEdit), m_sheet(new PropertySheet) {
    setObjectName("inspector");
    m_objects->setHeaderLabels({tr("Object")});
    m_details->setHeaderLabels({tr("Property"), tr("Value")});
    // Where a method is written goes with what it is about, in the pane
    // below, so that the list has two columns that read at the dock's width.
    m_methods->setHeaderLabels({tr("Method"), tr("Kind")});
    m_details->setRootIsDecorated(true);
    m_methods->setRootIsDecorated(false);
    // A long value (a text's words) or signature wraps onto more lines of
    // its row rather than being cut at the pane's edge; the short column
    // beside it takes what its words need.
    m_details->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_methods->header()->setStretchLastSection(false);
    m_methods->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_methods->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_details->setItemDelegateForColumn(1, new WrappingColumn(*m_details, 1));
    m_methods->setItemDelegateForColumn(0, new WrappingColumn(*m_methods, 0));
    for (QTreeWidget* t : {m_details, m_methods}) {
        t->setWordWrap(true);
        t->setUniformRowHeights(false);
        // Rows take their heights again when a column's width changes (the dock resized).
        connect(t->header(), &QHeaderView::sectionResized, t, [t] { t->doItemsLayout(); });
    }
    for (QPlainTextEdit* text : {m_about, m_source}) {
        text->setReadOnly(true);
        // The keys move a caret through the text, to read it line by line; Tab goes on to the next pane.
        text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        text->setTabChangesFocus(true);
        // Wrapped at the pane's width, so that it reads whole without scrolling sideways.
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
    m_about->setPlaceholderText(tr("Pick a method to read what it is, where it is written and how its control is used."));
    m_source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Each pane by what it holds, for screen readers, which name a pane when the keys reach it.
    const std::pair<QWidget*, QString> names[] = {{m_objects, tr("Objects")},
                                                  {m_details, tr("Properties")},
                                                  {m_methods, tr("Methods")},
                                                  {m_about, tr("About the method")},
                                                  {m_source, tr("Source")}};
    for (const auto& [pane, name] : names) pane->setAccessibleName(name);

    auto* split = new QSplitter(Qt::Vertical);
    for (QWidget* w : std::initializer_list<QWidget*>{m_objects, m_details, m_methods, m_about, m_source}) {
        // The panes share whatever height the window has beside the form;
        // they do not make the window taller than the form needs.
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        w->setMinimumHeight(48);
        split->addWidget(w);
    }
    // In design mode the property sheet stands where the details are.
    m_sheet->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_sheet->setMinimumHeight(48);
    split->insertWidget(2, m_sheet);
    m_sheet->hide();
    setWidget(split);
    split->setSizes({200, 180, 180, 100, 110, 150});
    setMinimumWidth(360);

    connect(m_objects, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const Object* o = item ? reinterpret_cast<const Object*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
        if (!m_design || m_following) return select(o);
        // A pick in the tree selects in the design: the item the object
        // shows, or for a part of a paste the paste it belongs to.
        std::vector<ItemPath> picked;
        for (const Object* at = o; at && picked.empty(); at = at->container())
            for (const auto& [path, shown] : m_design->objects())
                if (shown == at) {
                    picked.push_back(path);
                    break;
                }
        m_design->select(picked);
    });
    connect(m_methods, &QTreeWidget::currentItemChanged, this, [this] { showSource(); });
    connect(&view, &FormView::inspectAt, this, [this](const Object* o) {
        if (o && isVisible() && !m_design) select(o);
    });
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &Inspector::refresh);
    connect(&view, &FormView::formChanged, this, [this] {
        if (isVisible() && m_selected && !m_design && !m_refresh.isActive()) m_refresh.start();
    });
    m_poll.setInterval(500);
    connect(&m_poll, &QTimer::timeout, this, &Inspector::refresh);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (m_design) return;
        m_view.setOutlined(shown ? m_selected : nullptr);
        if (shown) {
            buildTree();
            refresh();
            m_poll.start();
        } else {
            m_poll.stop();
        }
    });
}

// The form the dock reads: the running one, or in design mode the form as stored.
const Form& Inspector::shownForm() const {
    return m_design ? m_design->shown() : m_form;
}

void Inspector::setDesign(DesignMode* design) {
    if (design == m_design) return;
    if (m_design) m_design->disconnect(this);
    m_design = design;
    m_designSelection.clear();
    // The tree is made again from the form the dock now reads.
    m_selected = nullptr;
    m_items.clear();
    m_objects->clear();
    m_details->clear();
    m_view.setOutlined(nullptr);
    m_sheet->setDesign(design);
    m_details->setVisible(!design);
    m_sheet->setVisible(design);
    // The sheet has its keys to show: it takes the larger share of the dock's height, and room for a few rows.
    m_sheet->setMinimumHeight(design ? 220 : 48);
    if (auto* split = qobject_cast<QSplitter*>(widget()); split && design) {
        QList<int> sizes = split->sizes();
        int total = 0;
        for (int s : sizes) total += s;
        const int sheetAt = split->indexOf(m_sheet);
        for (int i = 0; i < sizes.size(); ++i) sizes[i] = i == sheetAt ? total * 3 / 5 : total * 2 / 5 / 4;
        split->setSizes(sizes);
    }
    if (design) {
        m_poll.stop();
        connect(design, &DesignMode::documentChanged, this, &Inspector::designTreeChanged);
        connect(design, &DesignMode::selectionChanged, this, &Inspector::followDesign);
        // A session that goes (its window closed) takes the dock out of design mode.
        connect(design, &QObject::destroyed, this, [this] { setDesign(nullptr); });
        buildTree();
        followDesign();
    } else {
        buildTree();
        select(&m_form.page());
        if (isVisible()) m_poll.start();
    }
    emit designChanged(design);
}

// Each step builds the stored form afresh: the tree is made again from it.
void Inspector::designTreeChanged() {
    m_selected = nullptr;
    m_items.clear();
    m_following = true;
    m_objects->clear();
    m_following = false;
    buildTree();
    followDesign();
}

// The design's selection picks its row: the first selected item's, or the page's with none.
void Inspector::followDesign() {
    if (!m_design) return;
    m_designSelection = m_design->session().selection();
    const Object* o = m_designSelection.empty() ? &m_design->shown().page() : m_design->objectOf(m_designSelection.front());
    if (!o) o = &m_design->shown().page();
    m_following = true;
    m_selected = nullptr;
    select(o);
    m_following = false;
    m_sheet->show(m_designSelection);
    emit designSelectionChanged();
}

QTreeWidget& Inspector::objects() {
    if (m_objects->topLevelItemCount() == 0) buildTree();
    return *m_objects;
}

// The tree of a big form costs as much as the form's build: it is made when
// first needed (the dock shown, an object selected), and its titles are read
// again when the dock shows after the form changed.
void Inspector::buildTree() {
    const Form& form = shownForm();
    if (m_objects->topLevelItemCount() == 0) {
        m_following = true;
        addObject(form.page(), nullptr);
        m_objects->expandToDepth(0);
        m_following = false;
    } else if (m_treeStamp != form.changeStamp() && isVisible()) {
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) it.value()->setText(0, objectTitle(*it.key()));
    }
    m_treeStamp = form.changeStamp();
}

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
    m_selected = o;
    if (m_objects->topLevelItemCount() == 0) buildTree();
    if (QTreeWidgetItem* item = m_items.value(o)) {
        m_objects->setCurrentItem(item);
        m_objects->scrollToItem(item);
    }
    if (!m_design) m_view.setOutlined(isVisible() ? o : nullptr);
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
    std::vector<QTreeWidgetItem*> leaves;
    for (int i = 0; i < m_details->topLevelItemCount(); ++i)
        for (int j = 0; j < m_details->topLevelItem(i)->childCount(); ++j) leaves.push_back(m_details->topLevelItem(i)->child(j));
    bool same = leaves.size() == rows.size();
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
    m_about->clear();
    m_source->clear();
    if (!m_selected) return;
    for (const auto& [id, m] : m_selected->methods()) {
        QString kind = isEvent(m.name) ? tr("event") : tr("custom");
        if (m.language != "C++") kind += ", " + qstr(m.language);
        if (m.replacedLine) kind += tr(", replaces %1").arg(qstr(m.replacedLanguage));
        auto* item = new QTreeWidgetItem(m_methods, {methodSignature(m), kind});
        item->setToolTip(0, tr("%1, defined at %2").arg(item->text(0), methodPlace(m.file, m.line)));
        item->setToolTip(1, item->text(1));
    }
    if (m_methods->topLevelItemCount() > 0) m_methods->setCurrentItem(m_methods->topLevelItem(0));
}

void Inspector::showSource() {
    const int row = m_methods->indexOfTopLevelItem(m_methods->currentItem());
    if (!m_selected || row < 0 || row >= static_cast<int>(m_selected->methods().size())) {
        m_about->clear();
        m_source->clear();
        return;
    }
    const Method& m = m_selected->methods()[static_cast<std::size_t>(row)].second;
    m_about->setPlainText(aboutMethod(*m_selected, m));
    // A form file's method carries its own text; a compiled one is read from the carried sources.
    if (!m.source.empty()) {
        m_source->setPlainText(qstr(m.source));
        return;
    }
    const SourceFile file = carriedSource(m.file);
    const QString text = methodText(file.text, static_cast<int>(m.line));
    m_source->setPlainText(text.isEmpty() ? tr("(the program does not carry the source of %1)").arg(qstr(m.file)) : text);
}

}  // namespace tabulon::desktop
