// The reader's table of keys: a key is taken exactly by the kinds the table
// names, every other kind is told it has no such key, and what keyValue says
// an item holds reads back to the same item.

#include <gtest/gtest.h>

#include <string>

#include "form/form_file.h"

namespace tabulon {
namespace {

constexpr std::pair<Kind, const char*> kFileKinds[] = {{Kind::Box, "box"},   {Kind::Text, "text"},
                                                       {Kind::Field, "field"}, {Kind::List, "list"},
                                                       {Kind::Button, "button"}, {Kind::Group, "group"}};

// A value the reader takes for a key, other than what it has when left out.
std::string someValue(const FormKey& k) {
    switch (k.value) {
        case KeyValue::Name: return "\"n\"";
        case KeyValue::Point: return "[" + std::to_string(k.lo) + ", " + std::to_string(k.hi) + "]";
        case KeyValue::Size: return "[" + std::to_string(k.hi) + ", " + std::to_string(k.lo) + "]";
        case KeyValue::Color: return "\"rgb(1,2,3)\"";
        case KeyValue::Choice: return tomlString(keyChoices(k.name).back());
        case KeyValue::Twips: return std::to_string(k.hi);
        case KeyValue::Logical: return "true";
        case KeyValue::Line: return "\"one line\"";
        case KeyValue::Text: return "\"two\\nlines\"";
        case KeyValue::Items: return "[\"a\", \"b\"]";
        case KeyValue::Bind: return "[\"t.x\", \"c\"]";
        case KeyValue::Table: return "\"t\"";
        default: return {};
    }
}

// An object of a kind given only its place, and KEY = VALUE where given (in place of at or size if it is one).
std::string objectText(const char* kind, std::string_view key = {}, const std::string& value = {}) {
    std::string s = std::string("{ kind = \"") + kind + "\"";
    if (key != "at") s += ", at = [0, 0]";
    if (key != "size") s += ", size = [10, 10]";
    if (!key.empty()) s += ", " + std::string(key) + " = " + value;
    return s + " }";
}

FormItem read(const std::string& object) {
    const FormDoc doc = parseFormFile("title = \"t\"\nsize = [100, 100]\nobjects = [\n" + object + ",\n]\n", "keys.tform");
    return doc.objects.at(0);
}

TEST(FormKeys, EachKeyIsTakenByTheKindsTheTableNamesAndReadsBackAsItsValue) {
    for (const auto& [kind, kindName] : kFileKinds) {
        for (const FormKey& k : objectKeys()) {
            const std::string value = someValue(k);
            if (value.empty()) continue;  // kind and methods are read elsewhere
            const std::string text = objectText(kindName, k.name, value);
            SCOPED_TRACE(text);
            if (objectKey(k.name, kind)) {
                const FormItem item = read(text);
                EXPECT_EQ(keyValue(item, k.name), value);
                // The value it shows, written back as the key, is the same item.
                const FormItem again = read(objectText(kindName, k.name, *keyValue(item, k.name)));
                EXPECT_EQ(writeFormItem(again), writeFormItem(item));
            } else {
                EXPECT_EQ(keyValue(read(objectText(kindName)), k.name), std::nullopt);
                try {
                    read(text);
                    ADD_FAILURE() << "a " << kindName << " took " << k.name;
                } catch (const FormFileError& e) {
                    EXPECT_NE(e.message().find("has no key " + std::string(k.name)), std::string::npos) << e.message();
                }
            }
        }
    }
}

TEST(FormKeys, AKeyLeftOutShowsWhatTheItemHasWithoutIt) {
    // An object given nothing but its place: each value shown, given as its key, shows the same in every key.
    for (const auto& [kind, kindName] : kFileKinds) {
        const FormItem plain = read(objectText(kindName));
        for (const FormKey& k : objectKeys()) {
            const std::optional<std::string> shown = keyValue(plain, k.name);
            // A binding and a position of nothing are what a field or text has unbound; the reader wants one named.
            if (!shown || k.value == KeyValue::Kind || k.value == KeyValue::Bind || k.value == KeyValue::Table) continue;
            SCOPED_TRACE(std::string(kindName) + " " + std::string(k.name) + " = " + *shown);
            const FormItem given = read(objectText(kindName, k.name, *shown));
            for (const FormKey& other : objectKeys()) EXPECT_EQ(keyValue(given, other.name), keyValue(plain, other.name)) << other.name;
        }
    }
}

TEST(FormKeys, APastesKeysAreItsOwn) {
    const FormDoc doc = parseFormFile(
        "title = \"t\"\nsize = [100, 100]\nobjects = [\n{ paste = \"lightSwitch\", name = \"s\", at = [5, 6] },\n]\n",
        "keys.tform");
    const FormItem& paste = doc.objects.at(0);
    EXPECT_EQ(keyValue(paste, "at"), "[5, 6]");
    EXPECT_EQ(keyValue(paste, "name"), "\"s\"");
    EXPECT_EQ(keyValue(paste, "fill"), std::nullopt);
    for (const FormKey& k : pasteKeys()) EXPECT_EQ(pasteKey(k.name), &k);
    EXPECT_EQ(pasteKey("fill"), nullptr);
}

}  // namespace
}  // namespace tabulon
