#pragma once
// AT-SPI beyond what Qt's own bridge says. Qt exports every QAccessible
// interface on the accessibility bus, but it has no toggle-button role and no
// checkable state, no Selection interface, offers Increase and Decrease on
// every value (read-only or not), sends children-changed events that clients
// reject, no selection-changed, active-descendant-changed or announcement
// events, and answers an action only once it has run (a modal box it opens
// holds the caller until the box closes). The extension here stands in front
// of Qt's exported tree on the same connection: it answers those calls for
// the form's objects, sends those events, and passes everything else on.

#include <QAccessible>
#include <QList>
#include <QString>

namespace tabulon::desktop {

// What an accessible object of the form tells AT-SPI that QAccessible has no word for.
class AtspiFacts {
public:
    virtual ~AtspiFacts() = default;
    // A two-state control: a toggle button, checkable, its state in `checked`.
    virtual bool isToggle() const = 0;
    // Whether it offers actions at all (a read-only value offers none).
    virtual bool hasActions() const = 0;
    // A list: the Selection interface over its children (0-based rows).
    virtual bool hasSelection() const = 0;
    virtual QList<int> selectedRows() const = 0;
    virtual bool selectRow(int row) = 0;
    virtual bool deselectRow(int row) = 0;
};

// Puts the extension in front of Qt's bridge once the bridge exports its tree.
// Called whenever accessibility turns on; does nothing where there is no
// accessibility bus (the offscreen platform) or when it is in place already.
void extendAtspiBridge();

// Events Qt's bridge does not send, sent on its connection so that clients
// take them for the program's own. Nothing is sent while there is no bus.
void atspiSelectionChanged(QAccessibleInterface* list);
void atspiActiveDescendantChanged(QAccessibleInterface* list, QAccessibleInterface* item);
// A child added at or removed from `index` of `parent`.
enum class ChildChange { Added, Removed };
void atspiChildrenChanged(QAccessibleInterface* parent, ChildChange change, int index, QAccessibleInterface* child);
// A state Qt's bridge does not announce (editable, read-only) turned on or off.
void atspiStateChanged(QAccessibleInterface* source, const QString& state, bool on);
// Text a screen reader speaks at the next pause, without moving the focus.
void atspiAnnouncement(QAccessibleInterface* source, const QString& text);

}  // namespace tabulon::desktop
