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

class DesignCommands : public ScriptCommands {
public:
    // Builds a form, not yet opened, from a document; throws what the form
    // file builder throws for one it cannot build.
    using Rebuild = std::function<std::unique_ptr<Form>(const FormDoc& doc, Host& host)>;

    DesignCommands(Driver& driver, FormDoc doc, Rebuild rebuild)
        : m_driver(driver), m_session(std::move(doc)), m_rebuild(std::move(rebuild)) {}

    bool runLine(std::string_view command, std::string_view rest) override;
    bool formStopped() const override { return m_on; }

    const DesignSession& session() const { return m_session; }

private:
    void run(const std::string& verb, std::string_view rest);
    void leave();

    Driver& m_driver;
    DesignSession m_session;
    Rebuild m_rebuild;
    bool m_on = false;
    std::unique_ptr<Form> m_form;  // the form built on leaving design mode, which the driver runs
};

}  // namespace tabulon
