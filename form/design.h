#pragma once
// Design mode's commands: the edits a form's author makes to its document
// (move, size, insert, set a key, give a method, delete, copy, cut, paste),
// each one step that undo takes back and redo takes again. The window's
// design view and the driver's design lines both edit through this, so a
// mouse action and its script line are the same code.
//
// Every edit goes through the form file reader: an object's keys are written
// as form-file text with the change in it and read back, so a value the
// reader would refuse is refused here with the reader's reason, and the
// document is left as it was.
//
//   command       | step name (Undo X / Redo X)   | selection after
//   --------------+-------------------------------+--------------------------
//   select        | none: not a step              | the objects named
//   move, resize  | "Move", "Resize"              | the object
//   insert        | "Insert Box", "Insert Light switch" | the new one
//   set           | "Set fill", "Set title"       | the object; unchanged for the page
//   method        | "Method toggle"               | the object
//   removeMethod  | "Remove Method toggle"        | the object
//   remove        | "Delete"                      | none
//   copy          | none: not a step              | unchanged
//   cut           | "Cut"                         | none
//   paste         | "Paste Light switch", "Paste 3 objects" | what was pasted
//   undo, redo    | takes the step back or again  | as before or after it

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_file.h"

namespace tabulon {

// An edit that cannot be made, with the reason; the document is unchanged.
class DesignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an item of the document is: the index in the page's objects, then in
// each container's contents, down to the item. Empty is the page itself.
using ItemPath = std::vector<std::size_t>;

class DesignSession {
public:
    explicit DesignSession(FormDoc doc) : m_doc(std::move(doc)) {}

    const FormDoc& doc() const { return m_doc; }

    // The item a script or a window names: `page`, a name, or a path
    // `box/lightSwitch` where each part after a `/` is found inside the part
    // before. A name is an object's (without regard to case) or a paste's
    // sample kind, the first in stored order, depth first.
    ItemPath find(std::string_view target) const;
    // How a message names the item: its name, or its sample's kind, or its kind.
    std::string describe(const ItemPath& item) const;

    // The item at a path; throws DesignError for one that is not there.
    const FormItem& item(const ItemPath& path) const { return itemAt(path); }

    void select(std::vector<ItemPath> items);
    const std::vector<ItemPath>& selection() const { return m_selection; }

    // Each returns the step's name. X, Y are twips in the item's container.
    std::string move(const ItemPath& item, int x, int y);
    std::string resize(const ItemPath& item, int w, int h);
    // Several items moved and sized in one step, as a drag of a selection or
    // of a handle does: each to its rect (a paste takes only the position).
    // "Move" when no size changed, else "Resize".
    struct Placement {
        ItemPath item;
        Rect rect;
    };
    std::string place(const std::vector<Placement>& placements);
    // KIND is an object kind of form files (box, field, ...) or a sample
    // kind (lightSwitch, ...); the new object is named after its kind, made
    // unique in its container.
    std::string insert(std::string_view kind, int x, int y, const ItemPath& into);
    // KEY a form-file key of the item, VALUE its value as TOML text. For the
    // page (the empty path) KEY is one of the form's own keys (pageKeys).
    std::string set(const ItemPath& item, std::string_view key, std::string_view value);
    // KEY set to VALUE on each of several items in one step, as the property
    // sheet sets a key a whole selection shares; refused whole where the
    // reader refuses it for any of them.
    std::string set(const std::vector<ItemPath>& items, std::string_view key, std::string_view value);
    // A body that does not compile is refused with its line in the body.
    std::string method(const ItemPath& item, std::string_view name, std::string_view lua);
    // The item's method NAME taken out; a sample's own of that name runs again.
    std::string removeMethod(const ItemPath& item, std::string_view name);
    std::string remove(const ItemPath& item);
    // Several items removed in one step (those inside another of them go with it).
    std::string remove(const std::vector<ItemPath>& items);
    void copy();
    std::string cut();
    // The copied items, their top-left corner at X, Y in `into`, each
    // object's name made unique in its new container.
    std::string paste(int x, int y, const ItemPath& into);

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    // The step undo would take back and redo would take again ("Move",
    // "Paste Light switch"), for the Edit menu; empty where there is none.
    std::string undoStep() const { return canUndo() ? m_steps[m_done - 1].name : std::string(); }
    std::string redoStep() const { return canRedo() ? m_steps[m_done].name : std::string(); }
    // "Undo Move" / "Redo Move", having taken the step back or again.
    std::string undo();
    std::string redo();
    // The name of the step undo or redo would take ("Move"); empty when there is none.
    std::string undoName() const { return canUndo() ? m_steps[m_done - 1].name : std::string(); }
    std::string redoName() const { return canRedo() ? m_steps[m_done].name : std::string(); }
    // Whether the document differs from the one last saved or given.
    bool modified() const { return m_done != m_savedAt; }
    void markSaved() { m_savedAt = m_done; }

private:
    // One item put in, taken out or replaced in a container.
    struct Change {
        ItemPath container;
        std::size_t index = 0;
        std::optional<FormItem> before, after;
    };
    // The form's own keys, as a step sets them.
    struct PageKeys {
        std::string title;
        int width = 0, height = 0;
        Color color;
        std::optional<std::string> database;
        FilePlace databaseAt;
    };
    struct Step {
        std::string name;
        std::vector<Change> changes;
        std::vector<ItemPath> selectionBefore, selectionAfter;
        std::optional<PageKeys> pageBefore = {}, pageAfter = {};
    };

    std::vector<FormItem>& contentsOf(const ItemPath& container);
    const std::vector<FormItem>& contentsOf(const ItemPath& container) const;
    const FormItem& itemAt(const ItemPath& item) const;
    void apply(const Change& c, bool forward);
    std::string commit(Step step);
    std::string setPage(std::string_view key, std::string_view value);
    PageKeys pageKeys() const;
    void setPageKeys(const PageKeys& k);
    std::string replaceStep(const ItemPath& item, FormItem changed, std::string name);

    FormDoc m_doc;
    std::vector<ItemPath> m_selection;
    std::vector<FormItem> m_clipboard;
    std::vector<Step> m_steps;
    std::size_t m_done = 0;     // steps taken; those after it are there to redo
    std::size_t m_savedAt = 0;  // m_done when last saved
};

}  // namespace tabulon
