// The samples page: where each sample sits, and the page's free texts.
// Each sample builds itself inside its own outer object; the page only
// says where that object goes.

#include "form/samples_form.h"

#include "engine/look.h"
#include "form/title_banner.h"
#include "samples/basket/basket.h"
#include "samples/meter/meter.h"
#include "samples/navigator/record_navigator.h"
#include "samples/odometer/odometer.h"
#include "samples/switch/indicator.h"
#include "samples/switch/light_switch.h"

namespace tabulon {

using namespace colors;

namespace {

constexpr const char* kDescription =
    "This is a small sample of the object controls which ship with Kitwright.  View the CTLLIST.DB table for "
    "details on how to use these object controls, or inspect their methods.";

void addDescription(Object& page) {
    addText(page, "", {330, 1335, 4305, 885},
            textLook(TextStyle::BoldLabel, White, Paragraph::Left, DarkRed, Frame{FrameStyle::WideA, 15, Black}),
            kDescription);
}

void addNotes(Object& page) {
    addText(page, "", {1230, 2580, 1725, 300}, textLook(TextStyle::BoldLabel, Black), "Turn the lights!");
    addText(page, "", {3165, 5460, 1725, 390}, textLook(TextStyle::BoldLabel, Black, Paragraph::Centred),
            "Paste me onto a form for data entry!");
}

}  // namespace

std::unique_ptr<Form> buildSamplesForm(Host& host) {
    auto form = std::make_unique<Form>(host, "Object Control Samples", kSamplesPageWidth, kSamplesPageHeight);
    Object& page = form->page();
    page.setColor(LightGrey);

    // The samples in stored order; later ones are drawn on top.
    addLightSwitch(page, {255, 2400});

    // indicator button
    addIndicatorButton(page, {900, 3300});

    // odometer
    addOdometer(page, {450, 4005});

    // record navigator
    addRecordNavigator(page, {3135, 2775});

    // fruit basket
    addFruitBasket(page, {5415, 3030});

    // title banner
    addTitleBanner(page, {2550, 150});

    // the description text
    addDescription(page);

    // detector and intensity meter
    addDetector(page, {5625, 1200});

    // the switch note and the paste note
    addNotes(page);
    return form;
}

}  // namespace tabulon
