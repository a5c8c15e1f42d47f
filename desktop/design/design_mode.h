#pragma once
// A window's design session: the document being edited, the form it shows
// as stored (built from the document, never opened, nothing bound, so no
// method runs and no record is read), where each item of the document lies
// on it, and the grid the mouse and the arrow keys snap to. Every window
// action (the mouse, the keys, the palette, the Insert menu, the property
// sheet) and every design line of a script in the window is a step of the
// one DesignSession here, so undo and redo take back each alike.
//
//   state            | what shows               | entered by / left by
//   -----------------+--------------------------+-------------------------------
//   running          | the running form         | View > Design Mode, `design on`
//   designing        | the stored form, handles | View > Design Mode, `design off`:
//                    |                          | the form built afresh and run

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/form.h"
#include "engine/host.h"
#include "form/design.h"
#include "form/design_script.h"

namespace tabulon::desktop {

// The grid of design mode, in twips: one pixel at 100 %.
inline constexpr int kDefaultGrid = 15;
// The grids of View > Grid.
inline constexpr int kGridSteps[] = {15, 30, 60, 120};
// What a design copy puts on the system clipboard: which window's copy it
// is, so that a paste takes the objects only while nothing newer (text or
// an image from another program, objects copied in another window) is there.
inline constexpr char kFormObjectsMime[] = "application/x-tabulon-form-objects";

class DesignMode : public QObject, public DesignPlace {
    Q_OBJECT
public:
    explicit DesignMode(FormDoc doc);
    ~DesignMode() override;

    // DesignPlace: the window's design lines and its menu both come here.
    DesignSession& session() override { return m_session; }
    bool designing() const override { return m_on; }
    void enter() override;
    Form& leave(Host&) override { return leave(); }
    Form& leave();
    void changed() override;

    // How the window enters and leaves: `enter` is false when the user
    // keeps the form running (a question about unsaved records cancelled);
    // `leave` returns the form built and running, or throws the reason.
    void setSwitch(std::function<bool()> enter, std::function<Form&()> leave);

    // The form as stored, for drawing; rebuilt after every step.
    const Form& shown() const { return *m_shown; }
    Form& shown() { return *m_shown; }
    // The object that shows an item; null for the page or an item not shown.
    Object* objectOf(const ItemPath& item) const;
    // Every item's object, by path.
    const std::map<ItemPath, Object*>& objects() const { return m_objects; }
    // Where an item lies on the page, in twips; the page's own rect for the page.
    Rect rectOf(const ItemPath& item) const;
    // Whether an item has a size of its own to change (an object; a paste is as large as its sample).
    bool sizable(const ItemPath& item) const;
    // The topmost item at a point of the page, the page (empty) when none.
    ItemPath itemAt(Point p) const;
    // The items wholly inside an area of the page, none inside another of them.
    std::vector<ItemPath> itemsWithin(const Rect& area) const;
    // Every item, in stored order, each container before its contents: what Tab steps through.
    std::vector<ItemPath> storedOrder() const;
    // Whether an item is a box or a group, which holds contents of its own.
    bool holdsContents(const ItemPath& item) const;
    // The innermost box or group at a point, where an insert or a paste there lands.
    ItemPath containerAt(Point p) const;

    // The grid in twips; 0 when hidden (nothing snaps).
    int grid() const { return m_grid; }
    void setGrid(int twips);
    // A coordinate in a container snapped to the grid (unchanged with no grid).
    int snap(int twips) const;

    // The selection told as a screen reader says it: each object's kind,
    // name, position and size.
    QString describeSelection() const;

    // A step of the window: taken on the session, the shown form rebuilt,
    // the step's name told; a refusal told with its reason, nothing changed.
    bool take(const std::function<std::string()>& step);
    void select(std::vector<ItemPath> items);
    // Edit > Undo and Redo in design mode, and Ctrl+Z / Ctrl+Shift+Z.
    bool undo();
    bool redo();
    // Copy and Cut remember where the copied items were, so that a paste
    // with no point lands one grid step from there, and say on the system
    // clipboard that it holds them. A paste while the clipboard holds
    // something else is refused with what it holds, nothing changed.
    bool copy();
    bool cut();
    bool paste(std::optional<Point> at);

signals:
    void entered();
    void left();
    // The document or the selection changed: the view draws again.
    void documentChanged();
    void selectionChanged();
    // A step was taken ("Move", "Undo Move"), or refused with the reason.
    void stepTaken(const QString& name);
    void refused(const QString& reason);

private:
    void rebuild();
    void mapItems(const std::vector<FormItem>& items, const Object& container, ItemPath& path);
    void remember();
    void offerClipboard();
    // Why the system clipboard holds nothing this session can paste; empty when it may paste.
    QString clipboardRefusal() const;

    DesignSession m_session;
    bool m_on = false;
    int m_grid = kDefaultGrid;
    std::function<bool()> m_enter;
    std::function<Form&()> m_leave;
    // The form as stored and the object that shows each item.
    class StillHost;
    std::unique_ptr<StillHost> m_host;
    std::unique_ptr<Form> m_shown;
    std::map<ItemPath, Object*> m_objects;
    // Where the copied items were: their container and top-left corner.
    ItemPath m_copiedFrom;
    Point m_copiedAt;
    bool m_copied = false;
    // What this session's last copy put on the system clipboard.
    QByteArray m_clipboardMark;
    int m_copies = 0;
};

}  // namespace tabulon::desktop
