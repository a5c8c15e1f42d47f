#pragma once
// A form opened on a recording host with a manual clock, driven by script
// lines as the headless driver runs them. For tests.

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "engine/script/driver.h"
#include "form/samples_form.h"

namespace tabulon::testing {

struct FormRun {
    std::ostringstream out;
    std::ostringstream err;
    RecordingHost host{out};
    std::unique_ptr<Form> form;
    std::unique_ptr<Driver> driver;

    explicit FormRun(const std::function<std::unique_ptr<Form>(Host&)>& build = buildSamplesForm, std::uint64_t seed = 1) {
        form = build(host);
        form->seed(seed);
        form->open();
        driver = std::make_unique<Driver>(*form, host, err);
    }

    // Runs script lines; returns the transcript they wrote (the lines before are dropped).
    std::string run(const std::string& script) {
        out.str("");
        std::istringstream in(script);
        status = driver->run(in);
        return out.str();
    }

    Object& find(std::string_view name) const {
        Object* o = form->resolve(form->page(), name);
        if (!o) throw std::runtime_error("no object " + std::string(name));
        return *o;
    }

    int status = 0;
};

}  // namespace tabulon::testing
