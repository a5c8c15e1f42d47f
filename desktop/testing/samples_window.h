#pragma once
// The samples form open in a window, as the program shows it. For tests.

#include <QTest>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/testing/window_under_test.h"
#include "desktop/window/main_window.h"
#include "desktop/window/window_host.h"
#include "form/samples_form.h"

namespace tabulon::desktop::testing {

struct SamplesWindow {
    WindowHost host;
    std::unique_ptr<Form> form = buildSamplesForm(host);
    MainWindow window{*form, host, 100};

    explicit SamplesWindow(Sound sound = Sound::On, std::optional<std::uint64_t> seed = {}, Dock dock = Dock::None) {
        if (sound == Sound::Muted) host.setMuted(true);
        if (seed) form->seed(*seed);
        form->open();
        window.show();
        if (dock == Dock::Inspector) window.showInspector(true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    FormView& view() { return window.view(); }
    Object& find(std::string_view name) { return *form->resolve(form->page(), name); }
    // Where an object lies in the window, in pixels.
    QRect area(const Object& o) { return view().scale().covering(o.absoluteRect()); }
    QPoint centreOf(const Object& o) { return area(o).center(); }
    void click(const Object& o) { QTest::mouseClick(&view(), Qt::LeftButton, {}, centreOf(o)); }
    QImage grab() { return view().grab().toImage(); }
    // The colour the window shows at the middle of each named object, from one grab.
    std::vector<QColor> shown(std::initializer_list<const char*> names) {
        const QImage img = grab();
        std::vector<QColor> out;
        for (const char* n : names) out.push_back(img.pixelColor(centreOf(find(n))));
        return out;
    }
};

}  // namespace tabulon::desktop::testing
