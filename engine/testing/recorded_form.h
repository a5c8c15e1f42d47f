#pragma once
// A form on a recording host with nothing on its page yet, for the engine's
// tests: a fixture derives from it and adds its objects. What the form did
// (tones, status lines, boxes, errors) is written to `out` as the driver's
// transcript writes it.

#include <sstream>
#include <string>
#include <string_view>

#include "engine/form.h"
#include "engine/script/recording_host.h"

namespace tabulon::testing {

class RecordedForm {
protected:
    RecordedForm(std::string_view title, int width, int height) : form(host, title, width, height) {}

    // What the form did since the last call.
    std::string transcript() {
        std::string s = out.str();
        out.str("");
        return s;
    }

    std::ostringstream out;
    RecordingHost host{out};
    Form form;
    Object& page = form.page();
};

}  // namespace tabulon::testing
