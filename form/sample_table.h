#pragma once
// The samples, in one table: each sample's kind as form files name it, the
// function that adds it to a container, and its entry in the catalogue of
// object controls. The paste of a form file, the catalogue's first fill and
// the tools that list the samples all read this table, so that a new sample
// is its own folder plus one row here.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/object.h"

namespace tabulon {

// Where and how a sample is pasted.
struct Paste {
    Point at;                         // the top-left corner of its outer object in the container
    std::optional<std::string> text;  // a sample that shows a text of its own (the title banner)
    // The name of its outer object, by which code and scripts reach it and,
    // through it, its parts ("hall/testOnSwitch"); empty: unnamed, as the
    // sample makes it.
    std::string name = {};
};

// A row of the catalogue table CTLLIST.
struct CatalogueEntry {
    const char* name;
    const char* location;
    const char* methods;
    const char* usage;
};

struct Sample {
    std::string_view kind;  // as a form file's paste names it: "lightSwitch"
    // Adds the sample's objects inside one outer object of `into`, which it returns.
    Object& (*add)(Object& into, const Paste& paste);
    bool takesText;  // whether a paste may give it a text
    CatalogueEntry entry;
    // The object inside the outer one that carries the sample's custom
    // methods, where it is a named part (odometerControl); empty where it is
    // the outer object or the first object inside it that has any.
    std::string_view interfaceName = {};
};

// Pastes a sample into a container: its add function, then the outer object
// named as the paste says and marked with the control it holds. Returns the
// outer object.
Object& pasteSample(const Sample& sample, Object& into, const Paste& paste);

// Every sample, in catalogue order.
std::span<const Sample> samples();
// The sample of that kind (matched without regard to case), or null.
const Sample* findSample(std::string_view kind);
// The sample an object is part of: the one its nearest container (itself
// included) was pasted as, or null for an object of no sample.
const Sample* pastedSample(const Object& o);

}  // namespace tabulon
