// The table of samples. A row gives the kind a form file pastes by, the add
// function a paste runs (the same one the samples page runs, so a pasted
// sample keeps its names and methods) and the sample's catalogue entry.

#include "form/sample_table.h"

#include "engine/names.h"
#include "form/title_banner.h"
#include "samples/basket/basket.h"
#include "samples/meter/meter.h"
#include "samples/navigator/record_navigator.h"
#include "samples/odometer/odometer.h"
#include "samples/switch/indicator.h"
#include "samples/switch/light_switch.h"

namespace tabulon {

namespace {

// Keeps the samples as one constant array of rows and looks them up from two sides: by the kind a
// paste names, and by an object already on a form. Pasting runs the row's add function and then
// marks the outer object with the row's entry name. The lookup from an object climbs its
// containers until it meets such a mark, so entry names must differ from row to row. The template
// turns an add function that takes only a point into one with the signature the rows store.
template <Object& (*add)(Object&, Point)>
Object& at(Object& into, const Paste& p) {
    return add(into, p.at);
}

// value_or looks only at whether the optional holds a text: a paste with none shows kSamplesTitle,
// while one with an empty text passes that empty text on.
Object& titleBanner(Object& into, const Paste& p) { return addTitleBanner(into, p.at, p.text.value_or(kSamplesTitle)); }

// Row order is the order samples() hands out. The array lasts as long as the program, so the span
// and the row pointers returned below never dangle. A row that stops after its entry gets an empty
// interfaceName.
constexpr Sample kSamples[] = {
    {"lightSwitch", at<addLightSwitch>, false,
     {"Light switch", "Left side, beside the note \"Turn the lights!\"",
      "getState\ntoggleSwitch(newState)\nonSwitchOn\nonSwitchOff",
      "Paste the switch panel into any container. toggleSwitch(On) or toggleSwitch(Off) sets it with a click; "
      "onSwitchOn and onSwitchOff paint the container white or black, so redefine them to make the switch do "
      "something else. getState tells whether it is on."}},
    {"indicatorButton", at<addIndicatorButton>, false,
     {"Indicator button", "Left side, under the light switch",
      "getState",
      "A \"Recalc\" push button whose lamp toggles between green and red with a beep at every push. getState "
      "reads the flag the lamp shows."}},
    {"odometer", at<addOdometer>, false,
     {"Odometer", "Bottom left corner of the page",
      "setNewReading(reading)\ngetReading\nsetDigit",
      "Five digit wheels that show a reading from 00000 to 99999 and roll over above it. setNewReading shows a "
      "reading and getReading reads it back; the Reset key sets 0, and the Test button counts up every 60 ms."},
     "odometerControl"},
    {"detector", at<addDetector>, false,
     {"Intensity meter", "Right side, under the title, beside the ACME detector",
      "setIntensity(intensity)\ngetIntensity",
      "Five lamps lit from the right with a click that rises in pitch. setIntensity sets the level from 0 to 5 "
      "and getIntensity reads it back. The detector beside it drives it with a random walk every 100 ms."},
     "intensityMeter"},
    {"fruitBasket", at<addFruitBasket>, false,
     {"Fruit basket", "Bottom right corner of the page",
      "addLast\ncontains\nempty\nremoveSelected\nreplaceSelected\nsize\nsortList(type)",
      "A list control: call its methods on fruitBasket to add at the end, find, empty, remove or replace the "
      "highlighted item and count the items. sortList(1) sorts by insertion sort, any other type by quicksort. "
      "The entry field and four buttons under it show how."},
     "fruitBasket"},
    {"recordNavigator", at<addRecordNavigator>, false,
     {"Record navigator", "Middle of the lower half, above the paste note",
      "none: each of its four buttons has only pushButton",
      "Paste it onto a data-entry form. Previous, Next, Insert and Delete act on the table of the field that has "
      "the focus; they ask before unsaved changes are lost or a record is deleted, and offer Edit mode when an "
      "action needs it."}},
    {"titleBanner", titleBanner, true,
     {"Title banner", "Top middle of the page",
      "centerText(centerHorz, centerVert)",
      "A two-tone title that centres itself horizontally in its panel when the form opens. centerText centres "
      "any object in its container, horizontally, vertically or both."}},
};

}  // namespace

std::span<const Sample> samples() { return kSamples; }

Object& pasteSample(const Sample& sample, Object& into, const Paste& paste) {
    Object& outer = sample.add(into, paste);
    // The outer object says which control it is, for the inspector.
    outer.setControl(sample.entry.name);
    // Named after the add function has run, so that a name given by the paste replaces one the
    // sample set itself.
    if (!paste.name.empty()) outer.setName(paste.name);
    return outer;
}

const Sample* findSample(std::string_view kind) {
    // The wanted kind is folded once and each row's kind as it is compared, so "LIGHTSWITCH" finds
    // the row "lightSwitch".
    const std::string folded = foldName(kind);
    for (const Sample& s : kSamples)
        if (foldName(s.kind) == folded) return &s;
    return nullptr;
}

const Sample* pastedSample(const Object& o) {
    // The climb starts at the object itself and passes over containers without a mark. A part two
    // levels inside an odometer reaches the outer object marked "Odometer" and gets that row.
    for (const Object* at = &o; at; at = at->container()) {
        if (at->control().empty()) continue;
        for (const Sample& s : kSamples)
            if (at->control() == s.entry.name) return &s;
        // The nearest mark decides. A control name that no row has ends the search here, so an
        // object inside some other control is not taken for part of a sample further out.
        return nullptr;
    }
    return nullptr;
}

}  // namespace tabulon
