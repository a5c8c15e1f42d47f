/*
 * Builds an editable property form for the selected design items and writes changes back to the
 * design session as TOML text. The selection is narrowed to a list of keys in show; build makes a
 * row for each key, and editor gives it one function that loads a TOML value into the widgets and
 * one that reads them back as TOML. A user's change is compared with the stored text, then goes to
 * commit, which sets it on the selected items in one step and shows the result or the refusal.
 * m_showing marks loading, so that signals raised by it are not taken as edits. setDesign has to
 * come before show.
 */
#include "desktop/dock/property_sheet.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <toml++/toml.h>

#include "desktop/design/design_mode.h"
#include "engine/names.h"

namespace tabulon::desktop {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A value as TOML text read back: the node of `v = TEXT`; null for text that is no value.
std::optional<toml::table> parsed(const QString& text) {
    // The text is the right-hand side of one assignment: `[15, 30]` is parsed as `v = [15, 30]`.
    // Empty text leaves `v = `, a parse error, and so gives null.
    try {
        return toml::parse("v = " + text.toStdString());
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// Gives an empty string for text that does not parse and for a value of another type, such as
// `12`, so a caller cannot tell these from a stored `""`.
QString stringOf(const QString& text) {
    const auto t = parsed(text);
    if (!t) return {};
    if (auto s = (*t)["v"].value<std::string>()) return qstr(*s);
    return {};
}

// Elements that are no strings are skipped, so the result can be shorter than the array: `["a", 1,
// "b"]` gives two strings. A lone string is not an array and gives none, which is how the binding
// editor tells its two written forms apart.
std::vector<QString> stringsOf(const QString& text) {
    std::vector<QString> out;
    const auto t = parsed(text);
    if (!t) return out;
    if (const toml::array* a = (*t)["v"].as_array())
        for (const toml::node& n : *a)
            if (auto s = n.value<std::string>()) out.push_back(qstr(*s));
    return out;
}

// Anything but an array of exactly two elements gives {0, 0}. An element that cannot be read as an
// integer counts as 0 by itself: `[120, "a"]` gives {120, 0}.
std::pair<int, int> pairOf(const QString& text) {
    const auto t = parsed(text);
    if (!t) return {0, 0};
    const toml::array* a = (*t)["v"].as_array();
    if (!a || a->size() != 2) return {0, 0};
    return {static_cast<int>(a->get(0)->value_or<std::int64_t>(0)), static_cast<int>(a->get(1)->value_or<std::int64_t>(0))};
}

QString quoted(const QString& s) { return qstr(tomlString(s.toStdString())); }

// An empty list gives `[]`. The result is compared with the stored text character by character, so
// the space after each comma is part of that comparison.
QString arrayOf(const QStringList& items) {
    QStringList q;
    for (const QString& i : items) q << quoted(i);
    return '[' + q.join(", ") + ']';
}

// A spin box wide enough for any number a form file could be given, so that
// the reader, not the box, says what is out of range.
QSpinBox* twipsBox(const QString& name) {
    auto* box = new QSpinBox;
    // QSpinBox clamps setValue to its range, which is 0 to 99 by default, so a stored position
    // beyond that would be shown as another number.
    box->setRange(-10 * kMaxPosition, 10 * kMaxPosition);
    box->setSuffix(QObject::tr(" twips"));
    box->setSingleStep(15);
    box->setAccelerated(true);
    // A value is taken at Enter, at an arrow's step or when the focus leaves, not at each digit typed.
    box->setKeyboardTracking(false);
    box->setAccessibleName(name);
    return box;
}

// A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 13 fills the
// 14-pixel square. A transparent colour is drawn as an empty box with a diagonal, and its r, g and
// b are not used.
QIcon swatch(Color c) {
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(Qt::black);
    if (c.transparent) {
        painter.drawRect(0, 0, 13, 13);
        painter.drawLine(0, 13, 13, 0);
    } else {
        painter.setBrush(QColor(c.r, c.g, c.b));
        painter.drawRect(0, 0, 13, 13);
    }
    return QIcon(p);
}

// Both the label of the list's last entry and the mark by which the handlers know that entry. It
// is no colour, so each place that reads the box has to keep it from being stored.
const QString kCustomColour = QObject::tr("Custom colour…");

// These widgets use plain Up and Down themselves, to step a number, change a choice or move the
// cursor. From them eventFilter goes to another row only with Ctrl; from a check box or a line
// edit the plain arrows are enough.
bool takesArrows(const QWidget* w) {
    return qobject_cast<const QSpinBox*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

}  // namespace

PropertySheet::PropertySheet(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(tr("Properties"));
    m_none = new QLabel(tr("Select an object to edit its keys."));
    m_none->setWordWrap(true);
    m_none->setMargin(6);
    setWidget(m_none);
}

// Drops what belonged to the previous design before anything is read from the new one. As m_keys
// is empty here, build leaves just the hint label, and show has to be called to fill the sheet. A
// null design is allowed and ends the session.
void PropertySheet::setDesign(DesignMode* design) {
    m_design = design;
    m_items.clear();
    m_keys.clear();
    m_tables.clear();
    m_tablesFault.clear();
    if (design) {
        // The tables a binding is picked from, read once a design session.
        try {
            m_tables = formTables(design->session().doc());
        } catch (const std::exception& e) {
            // The failure is kept as text, not passed on: m_tables stays empty, and the binding
            // editor gives this reason in its tool tip while names can still be typed.
            m_tablesFault = QString::fromStdString(e.what());
        }
    }
    build();
}

// The one value that all selected items have in common, as TOML text. Null when two items differ,
// when an item lacks the key or cannot be read, and when there are no items: `15` and `15` give
// `15`, but `15` and `30` give null. The texts are compared, not the parsed values. An empty path
// stands for the page.
std::optional<std::string> PropertySheet::valueOf(const FormKey& key) const {
    std::optional<std::string> value;
    for (const ItemPath& p : m_items) {
        std::optional<std::string> v;
        try {
            v = p.empty() ? pageValue(m_design->session().doc(), key.name)
                          : keyValue(m_design->session().item(p), key.name);
        } catch (const DesignError&) {
        }
        if (!v) return std::nullopt;
        if (value && *value != *v) return std::nullopt;
        value = v;
    }
    return value;
}

void PropertySheet::show(const std::vector<ItemPath>& selected) {
    // With nothing selected the page is: its own keys are shown.
    const std::vector<ItemPath> items = selected.empty() ? std::vector<ItemPath>{ItemPath{}} : selected;
    // The keys every item takes, in the first one's order; a name is one object's own.
    std::vector<const FormKey*> keys;
    // The page's keys are offered only when the page stands alone. A selection that mixes the page
    // with objects fails both conditions, so no keys are gathered and build shows the hint.
    if (m_design && items.size() == 1 && items.front().empty()) {
        for (const FormKey& k : pageKeys()) keys.push_back(&k);
    } else if (m_design && std::none_of(items.begin(), items.end(), [](const ItemPath& p) { return p.empty(); })) {
        try {
            // Which keys an object takes depends on its kind, so the lookup is made for each item;
            // an item that is no ObjectEntry is looked up among the paste keys.
            auto takes = [&](const FormItem& item, std::string_view name) -> const FormKey* {
                if (const auto* o = std::get_if<ObjectEntry>(&item.what)) return objectKey(name, o->kind);
                return pasteKey(name);
            };
            const FormItem& first = m_design->session().item(items.front());
            const auto& all = std::holds_alternative<ObjectEntry>(first.what) ? objectKeys() : pasteKeys();
            for (const FormKey& k : all) {
                if (!takes(first, k.name) || k.value == KeyValue::Methods) continue;
                if (items.size() > 1 && (k.value == KeyValue::Name || k.value == KeyValue::Kind || k.value == KeyValue::Sample))
                    continue;
                // A paste's text is there only where its sample takes one.
                if (!keyValue(first, k.name)) continue;
                bool shared = true;
                for (std::size_t i = 1; shared && i < items.size(); ++i) {
                    const FormItem& other = m_design->session().item(items[i]);
                    const FormKey* o = takes(other, k.name);
                    // The same name is not enough: the value type has to agree too, because a row
                    // has one editor for all the items, and the other item must have a value to
                    // show.
                    shared = o && o->value == k.value && keyValue(other, k.name);
                }
                if (shared) keys.push_back(&k);
            }
        } catch (const DesignError&) {
            // Keys found before the failure are dropped as well, so the sheet shows its hint and
            // not a partial list.
            keys.clear();
        }
    }
    // The key lists are compared by the addresses of their FormKey entries. When they match, as
    // for two objects of one kind, the widgets are kept and only loaded again, so the focus and
    // scroll position survive a change of selection.
    const bool same = keys == m_keys && items.size() == m_items.size();
    // Set before refresh and build, since both read their values through valueOf, which goes over
    // m_items.
    m_items = items;
    if (same && !m_rows.empty()) return refresh();
    m_keys = std::move(keys);
    build();
}

// Loads the document's values into the existing widgets. Typing that was not yet taken is
// overwritten.
void PropertySheet::refresh() {
    for (Row& r : m_rows) showValue(r);
}

void PropertySheet::showValue(Row& row) {
    if (!row.show) return;
    // A spin box emits valueChanged for setValue too, not just for the user's input. Without this
    // flag, loading a value would be taken for an edit and committed.
    m_showing = true;
    const std::optional<std::string> v = m_design ? valueOf(*row.key) : std::nullopt;
    // Where there is no common value the row gets empty text, which a spin box shows as 0, a check
    // box as unticked and a text field as empty.
    row.show(v ? qstr(*v) : QString());
    // Where the items differ, the control says so and holds the first one's value.
    for (QWidget* c : row.controls) {
        QString tip = v ? QString() : tr("The selected objects differ in %1").arg(qstr(row.key->name));
        // A refusal goes before the note about differing values. isHidden asks whether the label
        // itself was hidden; isVisible would also be false while the whole sheet is out of sight.
        // The reason therefore has to be set or hidden before showValue is called.
        if (!row.reason->isHidden()) tip = row.reason->text();
        c->setToolTip(tip);
        c->setAccessibleDescription(tip);
    }
    m_showing = false;
}

// For a property with two controls this is the first, such as the x box of a point. Null when the
// key has no row.
QWidget* PropertySheet::control(const QString& key) const {
    for (const Row& r : m_rows)
        if (qstr(r.key->name) == key && !r.controls.empty()) return r.controls.front();
    return nullptr;
}

// Empty both when the last change was accepted and when the key has no row.
QString PropertySheet::refusal(const QString& key) const {
    for (const Row& r : m_rows)
        if (qstr(r.key->name) == key) return r.reason->isHidden() ? QString() : r.reason->text();
    return {};
}

QStringList PropertySheet::keys() const {
    QStringList k;
    for (const Row& r : m_rows) k << qstr(r.key->name);
    return k;
}

void PropertySheet::build() {
    // This ends the life of every Row, so a Row reference must not be used after a call that can
    // lead here. commit finds its row again by key for that reason.
    m_rows.clear();
    if (!m_design || m_keys.empty()) {
        m_none = new QLabel(m_design ? tr("The selected objects share no key to edit.")
                                                         : tr("Select an object to edit its keys."));
        m_none->setWordWrap(true);
        m_none->setMargin(6);
        m_page = nullptr;
        // The old page may be sending the signal that led here: it goes once that is done.
        if (QWidget* old = takeWidget()) old->deleteLater();
        setWidget(m_none);
        return;
    }
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    // The loop adds exactly one row for a key, so the vector never grows past this size.
    m_rows.reserve(m_keys.size());
    QGroupBox* group = nullptr;
    QFormLayout* form = nullptr;
    std::optional<KeyGroup> at;
    for (const FormKey* k : m_keys) {
        // A new box starts whenever the group changes, so the keys have to come sorted by group:
        // groups A, A, B, A would make three boxes, two of them with the same title.
        if (!at || *at != k->group) {
            at = k->group;
            group = new QGroupBox(qstr(keyGroupName(k->group)));
            form = new QFormLayout(group);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            column->addWidget(group);
        }
        Row& row = m_rows.emplace_back(Row{k, {}, nullptr, {}, {}});
        auto* cell = new QWidget;
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        // row.reason is still null while editor runs, so editor may only create and connect
        // widgets. The first values are loaded by refresh, after all rows are complete.
        QWidget* edit = editor(row);
        // A check box is as wide as its box, so that a click beside it does not toggle it unseen.
        if (qobject_cast<QCheckBox*>(edit)) {
            edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            stack->addWidget(edit, 0, Qt::AlignLeft);
        } else {
            stack->addWidget(edit);
        }
        row.reason = new QLabel;
        row.reason->setWordWrap(true);
        row.reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row.reason->setStyleSheet("color: #b00000");
        row.reason->hide();
        stack->addWidget(row.reason);
        auto* label = new QLabel(qstr(k->name));
        label->setBuddy(row.controls.empty() ? nullptr : row.controls.front());
        form->addRow(label, cell);
        for (QWidget* c : row.controls) c->installEventFilter(this);
    }
    column->addStretch(1);
    // setWidget deletes the page it replaces at once. Taking the old one out first leaves its
    // deletion to the event loop.
    if (QWidget* old = takeWidget()) old->deleteLater();
    m_page = page;
    setWidget(page);
    refresh();
}

// Makes the widgets for one key and fills in the row's controls, show and shown. For an unchanged
// value shown should give the text as the document stores it, because the comparisons made before
// a commit are between texts.
QWidget* PropertySheet::editor(Row& row) {
    const FormKey& k = *row.key;
    const QString name = qstr(k.name);
    Row* r = &row;  // rows are reserved before they are made: the pointer stays
    // The path from a widget's signal to commit. editingFinished also fires when the focus leaves
    // a field nobody changed; a value equal to the common stored one stops here and makes no
    // design step.
    auto take = [this, r](const QString& value) {
        if (m_showing) return;
        const std::optional<std::string> stored = valueOf(*r->key);
        if (stored && qstr(*stored) == value) return;
        commit(*r, value);
    };
    switch (k.value) {
        case KeyValue::Point:
        case KeyValue::Size: {
            auto* both = new QWidget;
            auto* line = new QHBoxLayout(both);
            line->setContentsMargins(0, 0, 0, 0);
            const bool point = k.value == KeyValue::Point;
            QSpinBox* a = twipsBox(name + (point ? tr(" x") : tr(" width")));
            QSpinBox* b = twipsBox(name + (point ? tr(" y") : tr(" height")));
            line->addWidget(a);
            line->addWidget(b);
            row.controls = {a, b};
            // Setting the first box emits valueChanged while the second still holds its old
            // number. m_showing keeps that mixed pair from being written.
            row.show = [a, b](const QString& v) {
                const auto [x, y] = pairOf(v);
                a->setValue(x);
                b->setValue(y);
            };
            // A change in either box writes both numbers: x going from 120 to 135 beside a y of 60
            // gives `[135, 60]`.
            row.shown = [a, b] { return QString("[%1, %2]").arg(a->value()).arg(b->value()); };
            for (QSpinBox* box : {a, b})
                connect(box, &QSpinBox::valueChanged, this, [r, take] { take(r->shown()); });
            return both;
        }
        case KeyValue::Twips: {
            QSpinBox* box = twipsBox(name);
            row.controls = {box};
            // toInt gives 0 for text that is no whole number, including empty text.
            row.show = [box](const QString& v) { box->setValue(v.toInt()); };
            row.shown = [box] { return QString::number(box->value()); };
            connect(box, &QSpinBox::valueChanged, this, [r, take] { take(r->shown()); });
            return box;
        }
        case KeyValue::Color: {
            auto* box = new QComboBox;
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            for (Color c : namedColors()) box->addItem(swatch(c), qstr(colorName(c)));
            box->addItem(kCustomColour);
            box->setAccessibleName(name);
            row.controls = {box};
            row.show = [box](const QString& v) {
                const QString s = stringOf(v);
                const int i = box->findText(s, Qt::MatchFixedString);
                // The search ignores case, so a stored `red` finds an entry `Red`. Selecting the
                // entry also puts its spelling into the edit field, so the stored text is set
                // afterwards; otherwise the box would seem to hold a change.
                if (i >= 0 && box->itemText(i) != kCustomColour) box->setCurrentIndex(i);
                box->setEditText(s);
            };
            row.shown = [box] { return quoted(box->currentText().trimmed()); };
            connect(box, &QComboBox::activated, this, [this, box, r, take](int i) {
                if (box->itemText(i) != kCustomColour) return take(r->shown());
                // A colour of its own, written as rgb(R,G,B).
                const auto [red, green, blue] = [&] {
                    // Only colour names are matched here, without regard to case. Any other text,
                    // such as `rgb(10,20,30)`, and differing values start the dialog at 255, 255,
                    // 255.
                    const QString now = stringOf(qstr(valueOf(*r->key).value_or("\"\"")));
                    for (Color c : namedColors())
                        if (qstr(colorName(c)).compare(now, Qt::CaseInsensitive) == 0) return std::tuple{c.r, c.g, c.b};
                    return std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>{255, 255, 255};
                }();
                const QColor picked = QColorDialog::getColor(QColor(red, green, blue), this, tr("Colour of %1").arg(qstr(r->key->name)));
                // The dialog was cancelled, and the box still shows the custom entry's label: the
                // stored colour is put back.
                if (!picked.isValid()) return showValue(*r);
                box->setEditText(QString("rgb(%1,%2,%3)").arg(picked.red()).arg(picked.green()).arg(picked.blue()));
                take(r->shown());
            });
            connect(box->lineEdit(), &QLineEdit::editingFinished, this, [box, r, take] {
                // The focus can leave the field while it shows the custom entry's label, as when
                // the dialog opens. That label must not be committed as a colour.
                if (box->currentText() != kCustomColour) take(r->shown());
            });
            return box;
        }
        case KeyValue::Choice: {
            auto* box = new QComboBox;
            for (const std::string& c : keyChoices(k.name)) box->addItem(qstr(c));
            box->setAccessibleName(name);
            row.controls = {box};
            // A value that is not among the choices gives index -1, which leaves the box without a
            // selection.
            row.show = [box](const QString& v) { box->setCurrentIndex(box->findText(stringOf(v), Qt::MatchFixedString)); };
            row.shown = [box] { return quoted(box->currentText()); };
            connect(box, &QComboBox::activated, this, [r, take] { take(r->shown()); });
            return box;
        }
        case KeyValue::Logical: {
            auto* box = new QCheckBox;
            box->setAccessibleName(name);
            row.controls = {box};
            row.show = [box](const QString& v) { box->setChecked(v == "true"); };
            row.shown = [box] { return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false"); };
            // clicked comes from the user alone, while toggled would also fire when show sets the
            // box.
            connect(box, &QCheckBox::clicked, this, [r, take] { take(r->shown()); });
            return box;
        }
        case KeyValue::Text:
        case KeyValue::Items: {
            auto* text = new QPlainTextEdit;
            text->setTabChangesFocus(true);
            text->setAccessibleName(name);
            text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 12);
            if (k.value == KeyValue::Items) text->setPlaceholderText(tr("One item a line"));
            row.controls = {text};
            const bool items = k.value == KeyValue::Items;
            row.show = [text, items](const QString& v) {
                QStringList lines;
                if (items)
                    for (const QString& i : stringsOf(v)) lines << i;
                const QString now = items ? lines.join('\n') : stringOf(v);
                // setPlainText throws away the cursor position and the editor's own undo history,
                // so it is called only when the text really changes.
                if (text->toPlainText() != now) text->setPlainText(now);
            };
            row.shown = [text, items] {
                if (!items) return quoted(text->toPlainText());
                QStringList lines = text->toPlainText().split('\n');
                // A line break at the end starts no further item: `a`, `b` and a final break give
                // two items. An empty editor splits into one empty line, which is removed here, so
                // it gives `[]`. Only one empty line is dropped, so empty items before it are
                // kept.
                if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
                return arrayOf(lines);
            };
            return text;  // taken when the focus leaves it, or at Ctrl+Enter (eventFilter)
        }
        case KeyValue::Bind: {
            auto* both = new QWidget;
            auto* line = new QHBoxLayout(both);
            line->setContentsMargins(0, 0, 0, 0);
            auto* table = new QComboBox;
            auto* col = new QComboBox;
            for (QComboBox* c : {table, col}) {
                c->setEditable(true);
                c->setInsertPolicy(QComboBox::NoInsert);
                c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                c->setMinimumContentsLength(6);
                line->addWidget(c, 1);
            }
            table->setAccessibleName(name + tr(" table"));
            col->setAccessibleName(name + tr(" column"));
            for (const TableColumns& t : m_tables) table->addItem(qstr(t.table));
            if (m_tables.empty()) {
                const QString why = m_tablesFault.isEmpty() ? tr("The form names no database: type TABLE and COLUMN")
                                                            : tr("The form's database cannot be read (%1): type TABLE and COLUMN").arg(m_tablesFault);
                table->lineEdit()->setPlaceholderText(tr("table"));
                col->lineEdit()->setPlaceholderText(tr("column"));
                table->setToolTip(why);
                col->setToolTip(why);
            }
            // Lists the columns of the table now named, ignoring case. Clearing and filling the
            // list changes the edit text, so the column typed so far is saved and put back, even
            // when the table is unknown and the list stays empty.
            auto fillColumns = [this, table, col] {
                const QString keep = col->currentText();
                col->clear();
                for (const TableColumns& t : m_tables)
                    if (qstr(t.table).compare(table->currentText(), Qt::CaseInsensitive) == 0)
                        for (const std::string& c : t.columns) col->addItem(qstr(c));
                col->setEditText(keep);
            };
            row.controls = {table, col};
            row.show = [table, col, fillColumns, r](const QString& v) {
                QString t, c;
                const std::vector<QString> pair = stringsOf(v);
                // Remembers which form the document uses, `["Orders", "Total"]` or
                // `"Orders.Total"`, so that shown writes the same form back and an unchanged
                // binding compares equal.
                r->asArray = pair.size() == 2;
                if (r->asArray) {
                    t = pair[0];
                    c = pair[1];
                } else if (const QString s = stringOf(v); s.contains('.')) {
                    // The first dot divides the text and the rest belongs to the column: `a.b.c`
                    // gives table `a` and column `b.c`.
                    t = s.section('.', 0, 0);
                    c = s.section('.', 1);
                }
                table->setCurrentIndex(table->findText(t, Qt::MatchFixedString));
                table->setEditText(t);
                // The table's text has to be set by now, since fillColumns reads it to choose the
                // columns. The column comes last because filling the list disturbs its selection.
                fillColumns();
                col->setCurrentIndex(col->findText(c, Qt::MatchFixedString));
                col->setEditText(c);
            };
            row.shown = [table, col, r] {
                const QString t = table->currentText().trimmed(), c = col->currentText().trimmed();
                // Written as the file wrote it; a table with a dot in its name needs each named whole.
                if (r->asArray || t.contains('.')) return arrayOf({t, c});
                return quoted(t + '.' + c);
            };
            connect(table, &QComboBox::activated, this, [this, fillColumns, col] {
                if (m_showing) return;
                // Picking a table commits nothing yet. The first column of the new table is
                // proposed and the focus moves there; the pair is taken when a column is picked or
                // Enter is pressed.
                fillColumns();
                col->setEditText(col->count() ? col->itemText(0) : QString());
                col->setFocus(Qt::TabFocusReason);
            });
            connect(col, &QComboBox::activated, this, [r, take] { take(r->shown()); });
            connect(col->lineEdit(), &QLineEdit::returnPressed, this, [r, take] { take(r->shown()); });
            connect(table->lineEdit(), &QLineEdit::returnPressed, this, [r, take, fillColumns] {
                fillColumns();
                take(r->shown());
            });
            return both;
        }
        case KeyValue::Kind:
        case KeyValue::Sample: {
            // What the object is stays what it is: read, not edited.
            auto* line = new QLineEdit;
            line->setReadOnly(true);
            line->setAccessibleName(name);
            row.controls = {line};
            row.show = [line](const QString& v) { line->setText(stringOf(v)); };
            // Nothing here is connected to take, but shown is still needed: eventFilter passes
            // over rows without it, and the design's undo and redo keys would not be handled from
            // this field.
            row.shown = [line] { return quoted(line->text()); };
            return line;
        }
        case KeyValue::Name:
        case KeyValue::Line:
        case KeyValue::Table:
        case KeyValue::Methods:
        // A value type without a case of its own is edited here as one line and written as a
        // quoted string.
        default: {
            auto* line = new QLineEdit;
            line->setAccessibleName(name);
            row.controls = {line};
            row.show = [line](const QString& v) { line->setText(stringOf(v)); };
            row.shown = [line] { return quoted(line->text()); };
            connect(line, &QLineEdit::editingFinished, this, [r, take] { take(r->shown()); });
            return line;
        }
    }
}

// An empty result means that nothing speaks against the binding. The value is TOML text, quotes or
// brackets included, and is set into a minimal form with one field so that parseFormFile judges
// how it is written. The field read from it is then checked by bindingFault against the open
// document.
std::string PropertySheet::refusalOfBinding(const std::string& value) const {
    // The binding as the reader reads it, then as the form's database has it.
    FormDoc field;
    try {
        field = parseFormFile("title = \"t\"\nsize = [1, 1]\nobjects = [\n{ kind = \"field\", at = [0, 0], size = [1, 1], bind = " +
                                  value + " },\n]\n",
                              "bind");
    } catch (const FormFileError& e) {
        return e.message();
    }
    try {
        return bindingFault(m_design->session().doc(), std::get<ObjectEntry>(field.objects.at(0).what));
    } catch (const FormFileError&) {
        return {};  // a database that cannot be read is told where the tables are listed
    }
}

// Writes one value to all selected items and returns whether it was taken. A binding is checked
// first and, if refused, never reaches the session. Either way the row is loaded again from the
// document, and edited or refused is emitted if the row still exists.
bool PropertySheet::commit(Row& row, const QString& value) {
    if (!m_design) return false;
    // The step may make the rows again: the row is found afterwards by its key.
    const FormKey* const which = row.key;
    const std::string key(which->name), v = value.toStdString();
    QString why;
    bool taken = false;
    if (which->value == KeyValue::Bind) why = QString::fromStdString(refusalOfBinding(v));
    if (why.isEmpty()) {
        // The reason for a refusal arrives as a signal during take. The connection lasts for that
        // call only, because its handler writes to a local variable by reference.
        const QMetaObject::Connection told = connect(m_design, &DesignMode::refused, this, [&why](const QString& r) { why = r; });
        // A copy, since the step can lead back into show, which replaces m_items while the call is
        // still using the paths.
        const std::vector<ItemPath> items = m_items;
        taken = m_design->take([&] { return m_design->session().set(items, key, v); });
        disconnect(told);
    } else {
        // The binding was refused before any step was tried, so the design's own signal is raised
        // here for its other listeners.
        emit m_design->refused(why);
    }
    Row* now = nullptr;
    for (Row& r : m_rows)
        if (r.key == which) now = &r;
    // The step left no row for this key, so there is nothing to update and no signal is sent; the
    // caller still learns the outcome.
    if (!now) return taken;
    if (taken) {
        // Hidden before showValue, which would otherwise put the old reason into the tool tips.
        now->reason->hide();
        now->reason->clear();
        showValue(*now);
        emit edited(qstr(key));
        return true;
    }
    now->reason->setText(why);
    now->reason->show();
    // The control goes back to the stored value, while the label below it keeps the reason in
    // view.
    showValue(*now);
    emit refused(qstr(key), why);
    return false;
}

// Also finds the row for a widget inside a control, such as the line edit within a combo box. Null
// when the object belongs to no row.
PropertySheet::Row* PropertySheet::rowOf(QObject* control) {
    for (Row& r : m_rows)
        for (QWidget* c : r.controls)
            if (c == control || c->isAncestorOf(qobject_cast<QWidget*>(control))) return &r;
    return nullptr;
}

// The focus to the previous or next property's first control.
void PropertySheet::step(int by) {
    QWidget* focus = focusWidget();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        if (std::find(r.controls.begin(), r.controls.end(), focus) == r.controls.end() &&
            std::none_of(r.controls.begin(), r.controls.end(), [focus](QWidget* c) { return c->isAncestorOf(focus); }))
            continue;
        // Signed, because going back from row 0 has to give -1, where an unsigned index would wrap
        // round. At either end the focus stays where it is.
        const long next = static_cast<long>(i) + by;
        if (next < 0 || next >= static_cast<long>(m_rows.size())) return;
        // Every case in editor sets at least one control, which front relies on.
        QWidget* to = m_rows[static_cast<std::size_t>(next)].controls.front();
        to->setFocus(by < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        ensureWidgetVisible(to);
        return;
    }
}

// Handles the keys that design steps and row changes share with the editing widgets, and takes
// multi-line text when the focus leaves it. An event that is not used up goes on to the control.
bool PropertySheet::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::FocusOut)
        return QScrollArea::eventFilter(watched, event);
    Row* row = rowOf(watched);
    if (!row || !m_design || !row->shown) return QScrollArea::eventFilter(watched, event);
    // Whether the control holds what the document does not (typing not yet taken).
    const std::optional<std::string> stored = valueOf(*row->key);
    const bool pending = stored && row->shown() != qstr(*stored);
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool undo = k->matches(QKeySequence::Undo);
        const bool redo = k->matches(QKeySequence::Redo) || k->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z) ||
                          k->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
        // Design steps, unless the control holds typing of its own to take back first.
        if ((undo || redo) && !pending) {
            // Qt sends this event before it looks for a matching shortcut. Accepting it makes the
            // key arrive as an ordinary KeyPress, which comes through here again and does the
            // step.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // The step can rebuild the rows, so row is not touched after this.
            undo ? m_design->undo() : m_design->redo();
            return true;
        }
        // For undo with typing still pending, leaving the override unhandled lets the control
        // claim the key for its own undo.
        if (event->type() != QEvent::KeyPress) return false;
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        auto* w = qobject_cast<QWidget*>(watched);
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && (ctrl || !takesArrows(w))) {
            step(k->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        if (ctrl && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && qobject_cast<QPlainTextEdit*>(watched)) {
            // The key is used up even when there is nothing to commit, so it does not reach the
            // text editor.
            if (pending) commit(*row, row->shown());
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && qobject_cast<QPlainTextEdit*>(watched) && pending && !m_showing) {
        Row* r = row;
        // Read before commit, which may make the rows again; neither r nor row is used after it.
        const QString value = r->shown();
        commit(*r, value);
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace tabulon::desktop
