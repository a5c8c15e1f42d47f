// Form files: the faults a person can write and the one line each gives,
// the round trip of a written form, and pastes that keep their samples'
// names and methods, each working on its own objects.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "form/builtin_forms.h"
#include "form/form_build.h"
#include "form/form_file.h"
#include "form/testing/catalogue_fixture.h"
#include "form/testing/program_run.h"
#include "form/testing/sample_facts.h"

namespace tabulon {
namespace {

using testing::FormRun;
using testing::Peer;
using testing::TempDir;

constexpr const char* kHead = "title = \"Mine\"\nsize = [6000, 4000]\n";

// One row of the table below, and one test: the file to write and the exact message that opening
// it must give.
struct BadFile {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // ASCII letters, digits and underscores, which is all GoogleTest accepts there.
    const char* name;
    // The whole file, byte for byte. It may hold what no editor would save, such as the lone \xff
    // byte of not_utf8.
    std::string text;
    std::string error;  // the one line, after "f.tform:"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

// Each fault alone in a file that is otherwise sound.
const BadFile kBadFiles[] = {
    {"syntax_error", std::string(kHead) + "color = \"White\n",
     "3:15: Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly "
     "prohibited"},
    {"not_utf8", std::string(kHead) + "objects = [{ kind = \"text\", at = [0, 0], size = [9, 9], text = \"\xff\" }]\n",
     "3:64: Encountered invalid utf-8 sequence"},
    {"unknown_form_key", std::string(kHead) + "colour = \"White\"\n",
     "3:1: unknown key \"colour\": a form has title, size, color, database and objects"},
    {"unknown_object_key",
     std::string(kHead) + "objects = [\n  { kind = \"box\", at = [0, 0], size = [90, 90], wrap = true },\n]\n",
     "4:49: unknown key \"wrap\" of a box (see " TABULON_FORM_REFERENCE ")"},
    {"key_of_another_kind",
     std::string(kHead) + "objects = [\n  { kind = \"box\", at = [0, 0], size = [90, 90], items = [\"a\"] },\n]\n",
     "4:49: a box has no key items"},
    {"unknown_paste_key", std::string(kHead) + "objects = [{ paste = \"odometer\", at = [0, 0], size = [1, 1] }]\n",
     "3:47: unknown key \"size\": a paste has paste, name, at, text and methods"},
    {"a_paste_named_as_an_object_beside_it",
     std::string(kHead) + "objects = [\n  { kind = \"box\", name = \"hall\", at = [0, 0], size = [9, 9] },\n"
                          "  { paste = \"lightSwitch\", name = \"Hall\", at = [0, 900] },\n]\n",
     "5:35: a second object named \"Hall\" in one container: names must differ there"},
    {"a_paste_name_that_is_no_word",
     std::string(kHead) + "objects = [{ paste = \"lightSwitch\", name = \"my hall\", at = [0, 0] }]\n",
     "3:44: a paste's name is one word of letters, digits and _, not \"my hall\""},
    {"a_paste_named_as_a_part_of_it",
     std::string(kHead) + "objects = [{ paste = \"lightSwitch\", name = \"testOnSwitch\", at = [0, 0] }]\n",
     "3:12: a paste of lightSwitch cannot be named \"testOnSwitch\": a part of it has that name"},
    {"wrong_type_of_title", "title = 7\nsize = [6000, 4000]\n", "1:9: title takes a string"},
    {"wrong_type_in_an_array", "title = \"Mine\"\nsize = [6000, \"4000\"]\n",
     "2:15: size takes a whole number from 1 to 100000"},
    {"a_page_too_large", "title = \"Mine\"\nsize = [6000, 4000000]\n", "2:15: size takes a whole number from 1 to 100000"},
    {"wrong_type_of_visible",
     std::string(kHead) + "objects = [{ kind = \"box\", at = [0, 0], size = [9, 9], visible = \"no\" }]\n",
     "3:66: visible takes true or false"},
    {"unknown_colour", std::string(kHead) + "color = \"Mauve\"\n",
     "3:9: color takes a colour: White, Black, Red, DarkRed, Green, DarkGreen, LightGrey, Grey, Navy, Transparent "
     "or rgb(R,G,B), not \"Mauve\""},
    {"unknown_frame", std::string(kHead) + "objects = [{ kind = \"box\", at = [0, 0], size = [9, 9], frame = \"3D\" }]\n",
     "3:64: frame takes one of NoFrame, SolidFrame, Inside3DFrame, Outside3DFrame, WideFrameA, WideFrameB, not \"3D\""},
    {"unknown_kind", std::string(kHead) + "objects = [{ kind = \"slider\", at = [0, 0], size = [9, 9] }]\n",
     "3:21: kind takes one of box, text, field, list, button, group, not \"slider\""},
    {"unknown_sample_kind",
     std::string(kHead) + "objects = [\n  { paste = \"lightSwitch\", at = [0, 0] },\n  { paste = \"lamp\", at = [0, 0] },\n]\n",
     "5:13: unknown sample \"lamp\": one of " + testing::sampleKinds(", ")},
    {"a_text_for_a_sample_that_shows_none",
     std::string(kHead) + "objects = [{ paste = \"odometer\", at = [0, 0], text = \"Miles\" }]\n",
     "3:54: the sample odometer takes no text"},
    {"two_objects_of_one_name_in_one_container",
     std::string(kHead) + "objects = [\n  { kind = \"box\", name = \"room\", at = [0, 0], size = [9, 9] },\n"
                          "  { kind = \"box\", name = \"Room\", at = [9, 0], size = [9, 9] },\n]\n",
     "5:26: a second object named \"Room\" in one container: names must differ there"},
    {"contents_with_no_object_before_them", std::string(kHead) + "objects = [\n  [],\n]\n",
     "4:3: an array of contents must follow the object that holds them"},
    {"no_position", std::string(kHead) + "objects = [{ kind = \"box\", size = [9, 9] }]\n",
     "3:12: the object has no position: add at = [X, Y] in twips"},
    {"no_title", "size = [6000, 4000]\n", "1:1: the form has no title: add title = \"...\""},
    {"a_bound_table_that_does_not_exist",
     std::string(kHead) + "database = \"t.db\"\nobjects = [\n  { kind = \"field\", at = [0, 0], size = [900, 300], "
                          "bind = \"people.name\" },\n]\n",
     "5:60: t.db has no table people"},
    {"a_bound_column_that_does_not_exist",
     std::string(kHead) + "database = \"t.db\"\nobjects = [\n  { kind = \"field\", at = [0, 0], size = [900, 300], "
                          "bind = \"birds.wingspan\" },\n]\n",
     "5:60: the table birds in t.db has no column wingspan"},
    {"a_table_bound_with_no_database",
     std::string(kHead) + "objects = [{ kind = \"field\", at = [0, 0], size = [900, 300], bind = \"birds.name\" }]\n",
     "3:69: the form binds a table but names no database: add database = \"FILE\" or give --database"},
    {"a_position_of_a_table_no_field_binds",
     std::string(kHead) + "database = \"t.db\"\nobjects = [\n"
                          "  { kind = \"field\", at = [0, 0], size = [900, 300], bind = \"birds.name\" },\n"
                          "  { kind = \"text\", at = [0, 400], size = [900, 300], positionOf = \"fish\" },\n]\n",
     "6:67: positionOf names fish, which no field of the form binds"},
};

// The fixture holds nothing of its own. It only ties the test body to a BadFile, which GetParam()
// returns.
class BadFormFile : public ::testing::TestWithParam<BadFile> {};

// The whole way a file is opened: read, its database, built. Returns the error line.
std::string openError(const TempDir& dir, const std::string& text) {
    const std::string file = dir.file("f.tform");
    // Binary mode writes the text unchanged, so the expected lines and columns hold on any
    // platform. The stream is a temporary, closed at the end of this statement, so the file is
    // complete before it is read.
    std::ofstream(file, std::ios::binary) << text;
    std::ostringstream out;
    // The host needs somewhere to write, but nothing reads it back here. The stream is declared
    // first so that it is destroyed after the host.
    RecordingHost host(out);
    try {
        // Relative paths in messages, as the user wrote them: run where the file is.
        const FormDoc doc = readFormFile(file);
        // Reading alone cannot tell which tables and columns a database has, so the rows about a
        // missing table or column depend on this step. Passing nullopt stands for no --database,
        // which leaves the file's own database key to decide. The form that was built is dropped
        // at once, since only the error matters.
        buildForm(doc, host, openFormDatabase(doc, std::nullopt));
    } catch (const FormFileError& e) {
        return e.what();
    } catch (const std::exception& e) {
        // Handlers are tried in order, so this one sees only what is not a FormFileError. Its
        // prefix cannot match the file's path, so an error of the wrong type fails the test and
        // its text is still shown.
        return std::string("not a FormFileError: ") + e.what();
    }
    // A faulty file that opens without complaint also fails the caller's prefix check, and this
    // word is what the failure prints.
    return "opened";
}

TEST_P(BadFormFile, GivesOneLineWithItsPlace) {
    // Each row gets a fresh folder with a t.db holding one table, birds, with the columns id and
    // name, whether or not its text binds anything. The braces around the Peer destroy it before
    // the form opens the same database.
    TempDir dir;
    { Peer(dir.file("t.db"), Peer::Create).exec("CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT)"); }
    std::string error = openError(dir, GetParam().text);
    const std::string prefix = dir.file("f.tform") + ":";
    // This must be an ASSERT: the substr below throws when the string is shorter than the prefix,
    // as "opened" would be.
    ASSERT_TRUE(error.starts_with(prefix)) << error;
    // The prefix takes in the colon after the file's name, so what is left starts with the line
    // number, as in "3:1: unknown key ...".
    error = error.substr(prefix.size());
    // The database's own path, as the message names it.
    for (std::size_t at; (at = error.find(dir.file("t.db"))) != std::string::npos;)
        error.replace(at, dir.file("t.db").size(), "t.db");
    // By now both the form file's path and the folder before t.db are gone, so the table can hold
    // fixed text although the folder differs from run to run.
    EXPECT_EQ(error, GetParam().error);
    // This also checks the table itself: a row whose expected text held a newline could pass the
    // comparison above but not this.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// The lambda names each test after its row, giving
// Files/BadFormFile.GivesOneLineWithItsPlace/no_title and so on, so one fault can be run alone
// with a filter.
INSTANTIATE_TEST_SUITE_P(Files, BadFormFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A bound form finds its database beside the form file, wherever it is
// opened from; --database puts another in its place.
TEST(FormFileTest, ABoundFormTakesItsDatabaseFromBesideItOrFromTheCommandLine) {
    TempDir dir;
    // The folder has to exist before a database or a form file can be created in it.
    std::filesystem::create_directory(dir.path / "forms");
    // The two databases have the same table but different rows, so the bird shown tells which one
    // was opened: Robin and Wren here, Kite in other.db. Each Peer is a temporary, gone at the end
    // of its statement and before any form opens the file.
    Peer(dir.file("forms/birds.db"), Peer::Create)
        .exec("CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO birds (name) VALUES ('Robin'), ('Wren');");
    Peer(dir.file("other.db"), Peer::Create)
        .exec("CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO birds (name) VALUES ('Kite');");
    const std::string file = dir.file("forms/birds.tform");
    // The paste line gives the navigator only a position and names no table. The script below
    // still expects its Next button to move the field bound to birds.
    std::ofstream(file) << kHead << "database = \"birds.db\"\nobjects = [\n"
                        << "  { kind = \"field\", name = \"bird\", at = [0, 0], size = [900, 300], bind = \"birds.name\" },\n"
                        << "  { kind = \"text\", name = \"where\", at = [0, 400], size = [900, 300], positionOf = \"birds\" },\n"
                        << "  { paste = \"recordNavigator\", at = [2000, 0] },\n]\n";
    const FormDoc doc = readFormFile(file);
    FormRun own([&](Host& host) { return buildForm(doc, host, openFormDatabase(doc, std::nullopt)); });
    // The form opens on the first of two records. Next moves bird from Robin to Wren, and
    // active.value then reads Wren as well.
    EXPECT_EQ(own.run("show bird.value\nshow where.text\nclick \"Next\"\nshow bird.value\nshow active.value\n"),
              "0 bird.value = \"Robin\"\n0 where.text = \"Record 1 of 2\"\n0 bird.value = \"Wren\"\n"
              "0 active.value = \"Wren\"\n");
    // The same document is built a second time, and only the path given in place of --database
    // differs. It wins over the file's own database key, and with one row in that table the
    // position reads "Record 1 of 1".
    FormRun other([&](Host& host) { return buildForm(doc, host, openFormDatabase(doc, dir.file("other.db"))); });
    EXPECT_EQ(other.run("show bird.value\nshow where.text\n"), "0 bird.value = \"Kite\"\n0 where.text = \"Record 1 of 1\"\n");
}

TEST(FormFileTest, AFileThatCannotBeReadSaysSoWithoutAPlace) {
    TempDir dir;
    EXPECT_THROW(readFormFile(dir.file("none.tform")), FormFileError);
    try {
        readFormFile(dir.path.string());
    } catch (const FormFileError& e) {
        EXPECT_EQ(std::string(e.what()), dir.path.string() + ": is a folder, not a form file");
    }
}

// Every key the format has, nested two deep, with texts that need escapes.
constexpr const char* kEveryKey = R"tform(# A form for tabulon-samples (docs/form-files.md tells every key).
title = "Every \"key\""
size = [6000, 4000]
color = "rgb(1,2,3)"
database = "data/birds.db"

objects = [
  { kind = "box", name = "room", at = [120, 120], size = [2400, 1500], fill = "White", frame = "WideFrameA", thickness = 15, frameColor = "Red" },
  [
    { paste = "lightSwitch", name = "porch", at = [255, 300] },
    { kind = "group", at = [0, 0], size = [10, 10], visible = false },
    [
      { kind = "text", at = [0, 0], size = [10, 10], font = "Title", textColor = "Navy", paragraph = "Centred", lineSpacing = "TextSingleSpacing2", text = "tab\there\nline two \\ \u0001 é" },
    ],
  ],
  { kind = "field", name = "name", at = [0, 0], size = [900, 300], multiLine = true, readOnly = true, numbersOnly = true, blobSize = true, bind = "birds.name" },
  { kind = "field", at = [0, 400], size = [900, 300], text = "typed" },
  { kind = "text", name = "recordPosition", at = [0, 800], size = [900, 300], positionOf = "birds" },
  { kind = "list", at = [0, 1200], size = [900, 900], items = ["Apples", "Pears"] },
  { kind = "list", at = [0, 2200], size = [900, 900], items = [] },
  { kind = "button", at = [1000, 1200], size = [900, 300], label = "OK" },
  { paste = "titleBanner", at = [2550, 150], text = "My \"own\" title" },
]
)tform";

// kEveryKey is compared byte for byte, so it must stay in the writer's own key order, spacing and
// escapes. A key added to the format should be added there in the place where the writer puts it.
TEST(FormFileTest, WritingWhatWasReadGivesTheSameText) {
    const FormDoc doc = parseFormFile(kEveryKey, "every.tform");
    EXPECT_EQ(writeFormFile(doc), kEveryKey);
    // The second reading uses another file name, which shows that the name given for messages does
    // not reach the written text.
    EXPECT_EQ(writeFormFile(parseFormFile(writeFormFile(doc), "again.tform")), kEveryKey);
    // What the keys said.
    ASSERT_EQ(doc.objects.size(), 8u);
    const auto& room = std::get<ObjectEntry>(doc.objects[0].what);
    EXPECT_EQ(room.look.frame.color, colors::Red);
    ASSERT_EQ(room.contents.size(), 2u);
    // room.contents[1] is the group after the porch paste, and its first content is the text, two
    // levels down. std::get throws if an entry is of the other sort, which fails the test.
    const auto& text = std::get<ObjectEntry>(std::get<ObjectEntry>(room.contents[1].what).contents[0].what);
    EXPECT_EQ(*text.text, "tab\there\nline two \\ \x01 \xc3\xa9");
    EXPECT_EQ(std::get<PasteEntry>(doc.objects[7].what).paste.text, "My \"own\" title");
}

// A file written by hand, in any order and spacing, reads as the same form
// as the program's layout of it.
TEST(FormFileTest, KeysInAnyOrderReadAsTheWrittenLayout) {
    const FormDoc doc = parseFormFile(
        "objects = [{ size = [9, 9], at = [1, 2], kind = 'text', text = '''\nraw \\ text''' }]\n"
        "size = [ 100 , 200 ]\n  title = 'Raw'\n",
        "raw.tform");
    // The writer puts the text in double quotes, where the one backslash is written as two; the
    // C++ literal doubles them again to four. The color line appears although the input gave none,
    // with the default LightGrey.
    EXPECT_EQ(writeFormFile(doc), "# A form for tabulon-samples (docs/form-files.md tells every key).\n"
                                  "title = \"Raw\"\nsize = [100, 200]\ncolor = \"LightGrey\"\n\nobjects = [\n"
                                  "  { kind = \"text\", at = [1, 2], size = [9, 9], text = \"raw \\\\ text\" },\n]\n");
}

// Two switches pasted into two rooms: each knob's handlers find their own
// switch from inside the paste and paint their own room.
TEST(FormFileTest, TwoPastedSwitchesEachToggleTheirOwnContainer) {
    // Both rooms hold the same switch at the same offset, and the right room lies 3000 twips
    // further along. A click at 320,300 in the left room therefore matches 3320,300 in the right.
    // The rooms are written Grey, yet the script expects White before any click.
    const FormDoc doc = parseFormFile(std::string(kHead) + R"(objects = [
  { kind = "box", name = "left", at = [0, 0], size = [2000, 2000], fill = "Grey" },
  [
    { paste = "lightSwitch", at = [100, 100] },
  ],
  { kind = "box", name = "right", at = [3000, 0], size = [2000, 2000], fill = "Grey" },
  [
    { paste = "lightSwitch", at = [100, 100] },
  ],
]
)",
                                      "rooms.tform");
    // No database is passed, since nothing in this form binds a table. The script clicks the left
    // switch, then the right, then the left again, and shows the colours after each click: the
    // first turns only left Black, the second turns right Black, and the third brings left back to
    // White.
    FormRun run([&doc](Host& host) { return buildForm(doc, host, nullptr); });
    // The knobs: on at the top of each slot, off at the bottom.
    EXPECT_EQ(run.run("show left.color\nshow right.color\nclick @320,300\nshow left.color\nshow right.color\n"
                      "click @3320,300\nshow left.color\nshow right.color\nclick @320,490\nshow left.color\n"),
              "0 left.color = White\n0 right.color = White\n0 tone 50 10\n0 left.color = Black\n"
              "0 right.color = White\n0 tone 50 10\n0 left.color = Black\n0 right.color = Black\n0 tone 50 10\n"
              "0 left.color = White\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
    // The page keeps its default colour because each switch paints the container it was pasted
    // into. One pasted straight onto the page paints the page, as the program test below expects.
    EXPECT_EQ(run.form->page().color(), colors::LightGrey);
}

// Two switches pasted side by side in one container, named hall and porch:
// a path tells their parts apart, and each name reaches its own switch.
TEST(FormFileTest, NamedPastesOfOneSampleAreToldApartByPath) {
    const FormDoc doc = parseFormFile(std::string(kHead) + R"(objects = [
  { paste = "lightSwitch", name = "hall", at = [100, 100] },
  { paste = "lightSwitch", name = "porch", at = [1500, 100] },
]
)",
                                      "hall.tform");
    FormRun run([&doc](Host& host) { return buildForm(doc, host, nullptr); });
    // Clicking porch's knob turns only porch off, so hall.getState() stays True. A path may skip
    // levels: porch/testOnSwitch and porch/testModeSwitch/testOffSwitch both reach parts inside
    // porch. The form keeps its state between scripts, so the next one starts with hall on and
    // porch off and ends with both reversed.
    EXPECT_EQ(run.run("click porch/testOnSwitch\ncall hall.getState()\ncall porch.getState()\n"
                      "show hall/testOnSwitch.visible\nshow porch/testModeSwitch/testOffSwitch.visible\n"),
              "0 tone 50 10\n0 = True\n0 = False\n0 hall/testOnSwitch.visible = True\n"
              "0 porch/testModeSwitch/testOffSwitch.visible = True\n");
    // A drag from hall's knob presses it; porch's off knob lies under porch's centre.
    EXPECT_EQ(run.run("drag hall/testOnSwitch to porch\ncall hall.getState()\nclick porch/testOffSwitch\n"
                      "call porch.getState()\nshow porch/testOnSwitch.container.container.x\n"),
              "0 tone 50 10\n0 = False\n0 tone 50 10\n0 = True\n0 porch/testOnSwitch.container.container.x = 1500\n");
    // Checked here because the next script is meant to fail.
    EXPECT_EQ(run.status, 0) << run.err.str();
    // A path that leads nowhere prints nothing to the output; the message goes to the error stream
    // with the script's line number.
    EXPECT_EQ(run.run("click hall/nothing\n"), "");
    EXPECT_EQ(run.err.str(), "script:1: no object nothing is inside hall\n");
    // Code finds them as scripts do.
    const Object* knob = run.form->resolve(run.form->page(), std::string_view("porch/testOnSwitch"));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->name(), "testOnSwitch");
    // Comparing addresses shows that this is porch's own knob. The name checked above is the same
    // in both switches and could not tell them apart.
    EXPECT_EQ(knob->container()->container(), &run.find("porch"));
}

// A paste runs the sample's own add function: the same objects, names and
// methods as that function adds, for every row of the table of samples.
TEST(FormFileTest, APasteAddsWhatTheSamplesAddFunctionAdds) {
    // A local struct with a static function, since a lambda cannot simply call itself. The text it
    // builds is what the two forms are compared by: kind, name, position and the names of the
    // methods.
    struct Tree {
        static void describe(const Object& o, std::string& out) {
            out += std::string(kindName(o.kind())) + " " + o.name() + " " + std::to_string(o.rect().x) + "," +
                   std::to_string(o.rect().y) + " methods";
            for (const auto& [id, m] : o.methods()) out += " " + m.name;
            out += "\n";
            // Each object is written before its children, and these in their stored order, so a
            // paste that added the same objects in another order would give a different text.
            for (const auto& c : o.children()) describe(*c, out);
        }
    };
    // Walking the table itself means that a sample added to it is tested here with no change to
    // this file.
    for (const Sample& s : samples()) {
        std::ostringstream sink;
        RecordingHost host(sink);
        // This page is 6000 high and the one read from kHead is 4000, but describe writes no size
        // and no form title, so the two root lines can still match.
        Form direct(host, "Direct", 6000, 6000);
        // The same point as in the paste line below and nothing more, since that line gives only
        // paste and at.
        s.add(direct.page(), Paste{{300, 200}, std::nullopt});
        const FormDoc doc = parseFormFile(std::string(kHead) + "objects = [{ paste = \"" + std::string(s.kind) +
                                              "\", at = [300, 200] }]\n",
                                          "paste.tform");
        auto pasted = buildForm(doc, host, nullptr);
        std::string a, b;
        Tree::describe(direct.page(), a);
        Tree::describe(pasted->page(), b);
        EXPECT_EQ(b, a) << s.kind;
        EXPECT_FALSE(a.empty());
        // The addresses are compared, so the lookup must return this very row of samples() and not
        // a copy of it.
        EXPECT_EQ(findSample(foldName(s.kind)), &s) << "kinds match without regard to case";
    }
}

// The samples page and the catalogue are carried form files in the writer's
// own layout, so writing either out gives the very file it came from.
TEST(FormFileTest, TheCarriedFormsAreInTheWritersLayout) {
    ASSERT_GE(kBuiltinFormCount, 2u);
    for (std::size_t i = 0; i < kBuiltinFormCount; ++i) {
        const BuiltinFormText& f = kBuiltinForms[i];
        // A carried form edited by hand must keep the writer's layout exactly, or this comparison
        // fails and names the form.
        EXPECT_EQ(writeFormFile(builtinForm(f.name)), f.text) << f.name;
    }
    ASSERT_TRUE(builtinFormText("samples"));
    ASSERT_TRUE(builtinFormText("catalogue"));
    EXPECT_FALSE(builtinFormText("nothing"));
}

#ifdef TABULON_PROGRAM

using testing::ProgramRun;
using testing::runProgram;
using testing::slurp;

// The program opens a form file as it opens the samples page, headless with
// a script or a screenshot; a bad file gives its one line and exit 2, and
// nothing runs.
TEST(FormFileProgramTest, OpensAFileAndRefusesABadOneWithItsLine) {
    // These tests run the built program as a separate process, so they are compiled only where
    // TABULON_PROGRAM is defined.
    TempDir dir;
    std::ofstream(dir.file("room.tform")) << kHead << "objects = [{ paste = \"lightSwitch\", at = [100, 100] }]\n";
    ProgramRun r = runProgram(dir, "room.tform", "click testOnSwitch\nshow page.color\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The switch sits directly on the page, so the page is the container it paints Black.
    EXPECT_EQ(r.out, "0 tone 50 10\n0 tone 50 10\n0 page.color = Black\n");
    r = runProgram(dir, "room.tform --screenshot room.png");
    EXPECT_EQ(r.status, 0) << r.err;
    // file_size throws when there is no such file, so a missing screenshot fails here just as an
    // empty one does.
    EXPECT_TRUE(std::filesystem::file_size(dir.file("room.png")) > 0);

    // The objects line is the third after kHead's two, and the quoted "lamp" starts at its column
    // 22, which gives the 3:22 expected below.
    std::ofstream(dir.file("bad.tform")) << kHead << "objects = [{ paste = \"lamp\", at = [0, 0] }]\n";
    // The same bad file is tried with each way of using a form, and all three must give the same
    // single line, status 2 and no output.
    for (const char* args : {"bad.tform --script script", "bad.tform --screenshot bad.png", "bad.tform --write-form x.tform"}) {
        r = runProgram(dir, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err, "bad.tform:3:22: unknown sample \"lamp\": one of " + testing::sampleKinds(", ") + "\n")
            << args;
        EXPECT_EQ(r.out, "") << args;
    }
    // The form is refused before anything is written, so neither of the files asked for may exist.
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.tform")));
}

// --write-form writes the form in use; writing, reading and writing again gives the same text.
TEST(FormFileProgramTest, WriteFormRoundTrips) {
    // Both rounds share this folder, so the catalogue's one.tform and two.tform replace those of
    // the samples page.
    TempDir dir;
    for (const char* form : {"--form samples", "--form catalogue --database c.db"}) {
        ProgramRun r = runProgram(dir, std::string(form) + " --write-form one.tform");
        ASSERT_EQ(r.status, 0) << r.err;
        // The catalogue's file is named in what was written: it opens with no --database.
        r = runProgram(dir, "one.tform --write-form two.tform");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(dir.file("two.tform")), slurp(dir.file("one.tform"))) << form;
        // Two empty texts would also be equal, so this makes sure that something was written.
        EXPECT_FALSE(slurp(dir.file("one.tform")).empty());
    }
}

#endif

}  // namespace
}  // namespace tabulon
