/*
 * Holds the search criteria in widgets and turns them into a Search, but looks nothing up itself.
 * start() rebuilds the column list for the current field and shows the box; a click on Find Next
 * emits findNext(), and search() reads the widgets as they stand when called. Entries in both
 * lists are told apart by position, so their order matters.
 */
#include "desktop/window/find_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tabulon::desktop {

FindDialog::FindDialog(QWidget* parent)
    : QDialog(parent), m_text(new QLineEdit), m_lookIn(new QComboBox), m_match(new QComboBox),
      m_wildcards(new QCheckBox(tr("Use &wildcards (% any text, _ one character)"))) {
    setWindowTitle(tr("Find"));
    // search() maps these by index, 0 to 2, so reordering them means changing it too.
    m_match->addItems({tr("Whole field"), tr("Start of field"), tr("Any part of field")});
    auto* fields = new QFormLayout;
    fields->addRow(tr("Find &what:"), m_text);
    fields->addRow(tr("&Look in:"), m_lookIn);
    fields->addRow(tr("&Match:"), m_match);
    fields->addRow(m_wildcards);
    auto* buttons = new QDialogButtonBox;
    QPushButton* next = buttons->addButton(tr("&Find Next"), QDialogButtonBox::AcceptRole);
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close);
    // Find Next searches and leaves the box open; Close (Escape) closes it.
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    connect(next, &QPushButton::clicked, this, &FindDialog::findNext);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

void FindDialog::start(const QString& field) {
    // Must be read before clear(), which empties the list inField() looks at.
    const bool wasAll = m_lookIn->count() > 0 && !inField();
    m_lookIn->clear();
    if (!field.isEmpty()) m_lookIn->addItem(tr("This field (%1)").arg(field));
    m_lookIn->addItem(tr("Every column"));
    // With a field listed, "Every column" is entry 1; without one, both branches give 0.
    m_lookIn->setCurrentIndex(wasAll ? m_lookIn->count() - 1 : 0);
    m_text->selectAll();
    m_text->setFocus();
    show();
    raise();
    activateWindow();
}

// A lone entry at index 0 is "Every column", hence the count check.
bool FindDialog::inField() const { return m_lookIn->count() > 1 && m_lookIn->currentIndex() == 0; }

Search FindDialog::search(std::optional<std::size_t> column) const {
    Search s;
    s.text = m_text->text().toStdString();
    s.column = inField() ? column : std::nullopt;
    s.match = m_match->currentIndex() == 1   ? Search::Match::Start
              : m_match->currentIndex() == 2 ? Search::Match::Anywhere
                                             : Search::Match::Whole;
    s.wildcards = m_wildcards->isChecked();
    return s;
}

}  // namespace tabulon::desktop
