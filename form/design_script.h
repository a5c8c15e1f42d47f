#pragma once
// Design mode's driver lines (`design on`, `move TARGET to X,Y`, `undo`,
// `save FILE`, ...), run on a DesignSession: the driver offers each line to
// these first, and while design mode is on the form does not run. Leaving
// design mode builds the form afresh from the edited document and runs it.
// Each line writes one transcript line, `T design on`, `T design off` or
// `T design "STEP"` ("Move", "Undo Move", "Save my.tform").

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/script/driver.h"
#include "form/design.h"

namespace tabulon {

// Where design lines edit: the session, and the form they stop and run
// again. Headless that is the driver's own form; in the window, the window's
// design view, so that a line and the mouse action it stands for meet in
// one session.
class DesignPlace {
public:
    virtual ~DesignPlace() = default;
    virtual DesignSession& session() = 0;
    virtual bool designing() const = 0;
    // The form stops and its document shows as stored.
    virtual void enter() = 0;
    // The form built afresh from the document as edited, opened and running;
    // throws std::exception with the reason when it cannot be built, design
    // mode staying on.
    virtual Form& leave(Host& host) = 0;
    // A line changed the document or the selection: what shows them shows them again.
    virtual void changed() {}
};

class DesignCommands : public ScriptCommands {
public:
    // Builds a form, not yet opened, from a document; throws what the form
    // file builder throws for one it cannot build.
    using Rebuild = std::function<std::unique_ptr<Form>(const FormDoc& doc, Host& host)>;

    // Headless: the lines edit a session of their own over `doc`.
    DesignCommands(Driver& driver, FormDoc doc, Rebuild rebuild);
    // The lines edit `place`'s session, which outlives them.
    DesignCommands(Driver& driver, DesignPlace& place) : m_driver(driver), m_place(&place) {}
    ~DesignCommands() override;

    bool runLine(std::string_view command, std::string_view rest) override;
    bool formStopped() const override { return m_place->designing(); }

    const DesignSession& session() const { return m_place->session(); }

private:
    void run(const std::string& verb, std::string_view rest);

    Driver& m_driver;
    std::unique_ptr<DesignPlace> m_own;  // headless: the session and the forms it builds
    DesignPlace* m_place;
};

}  // namespace tabulon
