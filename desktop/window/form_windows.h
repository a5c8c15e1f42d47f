#pragma once
// The program's open forms, one window each. A window's Form menu opens the
// other form here, or brings its window to the front when it is open already.

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window/main_window.h"
#include "form/forms.h"

namespace tabulon::desktop {

class FormWindows : public QObject {
    Q_OBJECT
public:
    struct Settings {
        std::optional<std::string> database;
        std::optional<std::uint64_t> seed;
        std::optional<int> zoom;
    };
    explicit FormWindows(Settings settings) : m_settings(std::move(settings)) {}
    ~FormWindows() override;

    // Builds, opens and shows the form; throws std::runtime_error with a
    // one-line message when it cannot be built, having opened nothing. A form
    // that is open already comes to the front instead. A carried form by
    // name takes the database of the settings.
    MainWindow& open(const std::string& name);
    MainWindow& open(const FormSource& source);
    // The open form of that name (or formKey), if any.
    MainWindow* find(const std::string& key) const;
    // The window that shows `form`, if any.
    MainWindow* windowOf(const Form& form) const;

private:
    // A window with the form and the host it shows, destroyed in that order.
    struct Open {
        std::string key;
        FormDoc doc;
        std::unique_ptr<WindowHost> host;
        std::unique_ptr<Form> form;
        std::unique_ptr<MainWindow> window;
    };
    void openFromMenu(MainWindow& from, const FormSource& source);
    void wire(Open& o);
    // Leaving design mode: the form built from the edited document runs in a
    // new window in the old one's place, which carries the design session on.
    Form& replace(MainWindow& old);
    void forget(MainWindow* window);

    Settings m_settings;
    std::vector<std::unique_ptr<Open>> m_open;
};

}  // namespace tabulon::desktop
