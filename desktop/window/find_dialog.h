#pragma once
// Record > Find…: what to look for and where. It stays open beside the form
// while Find Next moves from match to match; the form's status line says
// what each search found.

#include <QDialog>

#include "data/table_backend.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tabulon::desktop {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindDialog(QWidget* parent);
    // Opens it for the field the user is in (its label, or empty where the
    // keys are in no field of the table), the text selected in full.
    void start(const QString& field);
    // The search as it stands; `column` is the field's when "Look in" names it.
    Search search(std::optional<std::size_t> column) const;
    bool inField() const;

signals:
    void findNext();

private:
    QLineEdit* m_text;
    QComboBox* m_lookIn;
    QComboBox* m_match;
    QCheckBox* m_wildcards;
};

}  // namespace tabulon::desktop
