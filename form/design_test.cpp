// Design mode's driver lines: sessions that edit a form file's document,
// save it, and run the form read back from the saved file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "form/design_script.h"
#include "form/form_build.h"
#include "form/sample_table.h"

namespace tabulon {
namespace {

// A hand-written form: a commented box, a ticker that says each tick.
constexpr const char* kDesk = R"(# my desk
title = "Desk"
size = [6000, 4000]

objects = [
  { kind = "box", name = "left", at = [120, 120], size = [2000, 1500], fill = "Grey" },
  { kind = "box", name = "ticker", at = [3000, 120], size = [300, 300], methods = { open = '''
setTimer(100)''', timer = '''
message("tick")''' } },
]
)";

// The process id in the folder name keeps test processes running at the same time apart. The
// folder is made if need be, but the file itself is not.
std::filesystem::path scratch(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("tabulon_design_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

// A form run by the driver with design lines, on a manual clock.
struct DesignRun {
    // Declaration order matters: members are destroyed in reverse, so the design lines go before
    // the driver they refer to, and the driver before the form, host and streams it was given.
    std::ostringstream out, err;
    RecordingHost host{out};
    std::unique_ptr<Form> form;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<DesignCommands> design;
    int status = 0;

    // The document is copied into the design session, so edits made by a script leave the caller's
    // doc as it was. The driver gets a plain pointer to the commands, which this struct keeps
    // alive.
    explicit DesignRun(const FormDoc& doc) {
        form = buildForm(doc, host, {});
        form->open();
        driver = std::make_unique<Driver>(*form, host, err);
        design = std::make_unique<DesignCommands>(*driver, doc, [](const FormDoc& d, Host& h) {
            return buildForm(d, h, {});
        });
        driver->setCommands(design.get());
    }
    // Returns the transcript of this script alone, because out is emptied first. The error stream
    // is not emptied and gathers messages over several calls. Clock, design mode and undo steps
    // also carry over, which lets a test go on in a second call.
    std::string run(const std::string& script) {
        out.str("");
        std::istringstream in(script);
        status = driver->run(in);
        return out.str();
    }
    // The document as form-file text, so that two states can be compared with a plain string
    // comparison.
    std::string document() const { return writeFormFile(design->session().doc()); }
};

// Parses afresh on each call, so no test sees another's edits.
FormDoc desk() { return parseFormFile(kDesk, "desk.tform"); }

// Takes whichever sample comes first, so the tests depend on no particular one; the table must
// hold at least one.
const Sample& firstSample() { return samples().front(); }
// The word serves twice in the scripts: as the kind to insert, and then as the target that finds
// the paste just made.
std::string sampleKind() { return std::string(firstSample().kind); }

// Looks through the given list without going into boxes. To find something inside a box, pass that
// box's contents, as the cut_and_delete session does. Gives null when nothing matches.
const ObjectEntry* objectNamed(const std::vector<FormItem>& items, std::string_view name) {
    for (const FormItem& i : items)
        if (const auto* o = std::get_if<ObjectEntry>(&i.what); o && o->name == name) return o;
    return nullptr;
}

// Counts at every depth: an item that is not a paste is read as an object and its contents are
// searched too. The comparison adds 1 for a match and 0 otherwise.
int pastesOf(const std::vector<FormItem>& items, std::string_view kind) {
    int n = 0;
    for (const FormItem& i : items) {
        if (const auto* p = std::get_if<PasteEntry>(&i.what)) n += p->sample->kind == kind;
        else n += pastesOf(std::get<ObjectEntry>(i.what).contents, kind);
    }
    return n;
}

// A session of design lines, then `save`; the saved file is read back,
// checked, and run with `then` (after `design off`), whose transcript must hold `runs`.
struct Session {
    // Used both as the test's name and as the saved file's name, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    // The last line needs its newline too, because the save line is appended directly after it.
    std::string lines;
    std::function<void(const FormDoc& saved)> check;
    std::string then;
    // Compared with the whole transcript, not searched for in it; an empty string demands that the
    // script writes nothing.
    std::string runs;
};

std::vector<Session> sessions() {
    return {
        {"insert_a_field_move_resize_and_set_keys",
         "insert field at 100,2000\nmove field to 150,2100\nresize field to 2000,315\nset field fill \"White\"\n"
         "set field text \"hello\"\n",
         [](const FormDoc& d) {
             // The move supplies the position and the resize the size: 150,2100 and 2000,315
             // together make this rectangle, with nothing left of the 100,2000 it was inserted at.
             const ObjectEntry* f = objectNamed(d.objects, "field");
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->rect, (Rect{150, 2100, 2000, 315}));
             EXPECT_EQ(f->look.fill, colors::White);
         },
         "show field.value\n", "0 field.value = \"hello\"\n"},
        {"a_button_given_a_method_runs_it",
         "insert button at 100,2000\nset button label \"Go\"\nmethod button pushButton \"sound(440, 20)\"\n",
         [](const FormDoc& d) {
             const ObjectEntry* b = objectNamed(d.objects, "button");
             ASSERT_NE(b, nullptr);
             ASSERT_EQ(b->methods.methods.size(), 1u);
             EXPECT_EQ(b->methods.methods[0].body, "sound(440, 20)");
         },
         "click \"Go\"\n", "0 tone 440 20\n"},
        {"a_sample_pasted_twice_into_a_box",
         "insert " + sampleKind() + " at 100,100 in left\ncopy\npaste at 100,500 in left\npaste at 3000,2000\n",
         [](const FormDoc& d) {
             // The insert and the first paste go into left and the second paste goes on the page,
             // making three in all, two of them in the box.
             EXPECT_EQ(pastesOf(d.objects, firstSample().kind), 3);
             EXPECT_EQ(pastesOf(objectNamed(d.objects, "left")->contents, firstSample().kind), 2);
         },
         "", ""},
        {"a_named_paste_copied_takes_unique_names",
         "insert " + sampleKind() + " at 100,100\nset " + sampleKind() + " name \"hall\"\ncopy\npaste at 100,500\n"
         "paste at 100,900\n",
         [](const FormDoc& d) {
             // Names are gathered in document order, so the comparison also checks that later
             // pastes come after earlier ones.
             std::vector<std::string> names;
             for (const FormItem& i : d.objects)
                 if (const auto* p = std::get_if<PasteEntry>(&i.what)) names.push_back(p->paste.name);
             EXPECT_EQ(names, (std::vector<std::string>{"hall", "hall_2", "hall_3"}));
         },
         "", ""},
        {"copies_take_unique_names",
         "insert field at 100,2000\nset field text \"x\"\nselect field\ncopy\npaste at 100,2500\npaste at 100,2900\n",
         [](const FormDoc& d) {
             for (const char* n : {"field", "field_2", "field_3"}) EXPECT_NE(objectNamed(d.objects, n), nullptr) << n;
         },
         "show field_3.value\n", "0 field_3.value = \"x\"\n"},
        {"the_page_title_size_and_colour",
         "set page title \"Desk of many\"\nset page size [7000, 4500]\nset PAGE color \"White\"\n",
         [](const FormDoc& d) {
             // The script writes PAGE in capitals once, to check that the target is matched
             // without regard to case. Finding left afterwards shows that setting page keys keeps
             // the objects.
             EXPECT_EQ(d.title, "Desk of many");
             EXPECT_EQ(d.width, 7000);
             EXPECT_EQ(d.height, 4500);
             EXPECT_EQ(d.color, colors::White);
             EXPECT_NE(objectNamed(d.objects, "left"), nullptr);
         },
         "", ""},
        {"cut_and_delete",
         "insert field at 100,2000\ninsert list at 100,2500\nselect field\ncut\ndelete ticker\npaste at 200,3000 in left\n",
         [](const FormDoc& d) {
             // The field is cut from the page and pasted into left, so it must be missing from one
             // list and present in the other. With the ticker deleted, waiting 1000 must write
             // nothing, where its timer would otherwise have said tick.
             EXPECT_EQ(objectNamed(d.objects, "ticker"), nullptr);
             EXPECT_NE(objectNamed(d.objects, "list"), nullptr);
             EXPECT_EQ(objectNamed(d.objects, "field"), nullptr);
             EXPECT_NE(objectNamed(objectNamed(d.objects, "left")->contents, "field"), nullptr);
         },
         "wait 1000\n", ""},
    };
}

class DesignSessions : public ::testing::TestWithParam<Session> {};

// Follows one session through the file: edit, save, read back, check, then run. The checks look at
// the document read from disk, so a key that the writer dropped would show up here.
TEST_P(DesignSessions, SavedFileReadsBackAndRunsAsEdited) {
    const Session& s = GetParam();
    const auto file = scratch(std::string(s.name) + ".tform");
    DesignRun run(desk());
    run.run("design on\n" + s.lines + "save " + file.string() + "\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    const FormDoc saved = readFormFile(file.string());
    s.check(saved);
    // Writing the document read back must give the same text as the session's own, so the round
    // trip loses nothing that the writer knows of.
    EXPECT_EQ(writeFormFile(saved), run.document());

    // A second run starts from the saved file with design mode off, so the script meets the form
    // as a user opening that file would.
    DesignRun again(saved);
    EXPECT_EQ(again.run(s.then), s.runs) << again.err.str();
    EXPECT_EQ(again.status, 0) << again.err.str();
    // Leaving design mode runs the same form: the session's own driver sees it so too.
    run.run("design off\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    // The same expected text fits, time stamps included, because no design line moves the manual
    // clock: it still stands at 0 when the script starts.
    EXPECT_EQ(run.run(s.then), s.runs) << run.err.str();
}

// Undoes as many steps as the session made, then redoes them, comparing the document's text at
// both ends.
TEST_P(DesignSessions, UndoToTheStartAndRedoToTheEnd) {
    const Session& s = GetParam();
    DesignRun run(desk());
    const std::string start = run.document();
    run.run("design on\n" + s.lines);
    ASSERT_EQ(run.status, 0) << run.err.str();
    const std::string end = run.document();
    std::string undo, redo;
    // Every line of the session is a step but select and copy.
    int steps = 0;
    std::istringstream in(s.lines);
    // Adds 1 for each line that makes a step. The cut_and_delete session has six lines, one of
    // them a select, so it counts 5. A new design line that makes no step has to be excluded here
    // as well.
    for (std::string line; std::getline(in, line);) steps += !line.starts_with("select") && line != "copy";
    for (int i = 0; i < steps; ++i) {
        undo += "undo\n";
        redo += "redo\n";
    }
    run.run(undo);
    ASSERT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(run.document(), start);
    // One undo beyond the first step must be refused. The redo that follows also shows that this
    // refusal did not drop the steps waiting to be redone.
    run.run("undo\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.str().find("nothing to undo"), std::string::npos) << run.err.str();
    run.run(redo);
    ASSERT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(run.document(), end);
}

INSTANTIATE_TEST_SUITE_P(Design, DesignSessions, ::testing::ValuesIn(sessions()),
                         [](const auto& info) { return std::string(info.param.name); });

// The page's keys set, undone and redone: each its own step, and a save
// replaces only the values that changed, the rest of the file as written.
TEST(Design, ThePagesKeysAreStepsAndSaveKeepsTheFile) {
    DesignRun run(desk());
    // The leading 0 is the clock. The undo and redo cancel out, so the size is 7000 by 4000 when
    // the file is saved.
    EXPECT_EQ(run.run("design on\nset page title \"Study\"\nset page size [7000, 4000]\nundo\nredo\n"),
              "0 design on\n0 design \"Set title\"\n0 design \"Set size\"\n0 design \"Undo Set size\"\n"
              "0 design \"Redo Set size\"\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    const auto file = scratch("page_keys.tform");
    run.run("save " + file.string() + "\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string expected = kDesk;
    const FormDoc was = desk();
    // Swaps the two old values in the original text for the new ones. The search takes the first
    // match, so each old value must occur first at its own page key in kDesk.
    for (const auto& [from, to] : {std::pair{*pageValue(was, "title"), std::string("\"Study\"")},
                                   std::pair{*pageValue(was, "size"), std::string("[7000, 4000]")}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(text.str(), expected);
    // Two undos, one for the size and one for the title, reach the start even though a save came
    // between: saving does not clear the steps.
    run.run("undo\nundo\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(run.document(), writeFormFile(was));
}

TEST(Design, StepsAreNamedForUndo) {
    DesignRun run(desk());
    const std::string paste = "Paste " + std::string(firstSample().entry.name);
    // The copy acts on the inserted sample without a select line, so inserting must leave the new
    // item selected. Copy writes a line but makes no step: the two undos take back the paste and
    // then the move.
    EXPECT_EQ(run.run("design on\ninsert " + sampleKind() + " at 100,100\nmove " + sampleKind() +
                      " to 200,200\ncopy\npaste at 300,3000\nundo\nundo\nredo\n"),
              "0 design on\n0 design \"Insert " + std::string(firstSample().entry.name) +
                  "\"\n0 design \"Move\"\n0 design \"Copy\"\n0 design \"" + paste + "\"\n0 design \"Undo " + paste +
                  "\"\n0 design \"Undo Move\"\n0 design \"Redo Move\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
}

// A value the reader would refuse is refused with its reason, the document as it was.
struct Refusal {
    const char* name;
    std::string line;
    // Searched for within the error output, so a fragment of the message is enough.
    std::string reason;
};

class DesignRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(DesignRefusals, NothingChanges) {
    DesignRun run(desk());
    // Leaves a field on the page, a sample inside left, and the insert of that sample as the last
    // step. No copy or undo may be added here, since the refusals for an empty clipboard and for
    // nothing to redo rely on their absence.
    run.run("design on\ninsert field at 100,2000\ninsert " + sampleKind() + " at 100,100 in left\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    const std::string before = run.document();
    run.run(GetParam().line + "\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.str().find(GetParam().reason), std::string::npos) << run.err.str();
    EXPECT_EQ(run.document(), before);
    // The last step is still the one to undo.
    EXPECT_EQ(run.run("undo\n"), "0 design \"Undo Insert " + std::string(firstSample().entry.name) + "\"\n");
}

INSTANTIATE_TEST_SUITE_P(Design, DesignRefusals,
                         ::testing::Values(
                             Refusal{"unknown_colour", "set field fill \"Purple\"", "not \"Purple\""},
                             Refusal{"unknown_key", "set field colour \"Red\"", "unknown key \"colour\""},
                             Refusal{"wrong_type", "set field multiLine 3", "multiLine"},
                             Refusal{"not_toml", "set field fill Red", "set:"},
                             Refusal{"key_of_another_kind", "set field label \"x\"", "label"},
                             Refusal{"a_name_taken", "set field name \"LEFT\"", "a second object named"},
                             Refusal{"far_off", "move field to 2000000,0", "at"},
                             Refusal{"size_of_a_paste", "resize " + sampleKind() + " to 10,10", "a paste is as large"},
                             Refusal{"unknown_kind", "insert lamp at 0,0", sampleKind()},
                             Refusal{"bad_method_name", "method field 1x \"x()\"", "names no method"},
                             Refusal{"a_method_that_does_not_compile", "method field open \"message(1)\\nif x then\"",
                                     "line 2 of the method: in the method open:"},
                             Refusal{"unknown_target", "move nobody to 0,0", "unknown object nobody"},
                             Refusal{"page_unknown_key", "set page colour \"Red\"", "unknown key \"colour\""},
                             Refusal{"page_size_too_small", "set page size [0, 100]", "size"},
                             Refusal{"page_title_not_text", "set page title 3", "title"},
                             Refusal{"page_no_database", "set page database \"\"", "database takes the path"},
                             Refusal{"page_objects", "set page objects []", "one at a time"},
                             Refusal{"page_moved", "move page to 0,0", "the page itself"},
                             Refusal{"nothing_to_paste", "paste at 0,0", "nothing to paste"},
                             Refusal{"nothing_to_redo", "redo", "nothing to redo"},
                             Refusal{"a_save_refused", "save " + std::filesystem::temp_directory_path().string(),
                                     "save:"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Edit menu names each step by the name undo and redo give it.
TEST(Design, TheStepNamedIsTheStepTaken) {
    // Drives the session directly, without a driver or transcript. Three calls make steps, the
    // insert, the move and the paste, while select and copy make none.
    DesignSession s(desk());
    s.insert(sampleKind(), 100, 100, s.find("left"));
    s.move(s.find("left"), 200, 200);
    s.select({s.find("left")});
    s.copy();
    s.paste(100, 2000, {});
    EXPECT_EQ(s.redoStep(), "");
    while (s.canUndo()) {
        // The name has to be asked for before the call, since undo moves on to the step before it;
        // the redo loop below does likewise.
        const std::string named = s.undoStep();
        EXPECT_EQ(s.undo(), "Undo " + named);
    }
    EXPECT_EQ(s.undoStep(), "");
    while (s.canRedo()) {
        const std::string named = s.redoStep();
        EXPECT_EQ(s.redo(), "Redo " + named);
    }
}

TEST(Design, TheFormDoesNotRunInDesignMode) {
    DesignRun run(desk());
    EXPECT_EQ(run.run("wait 100\n"), "100 status \"tick\"\n");
    // The clock still advances in design mode, from 100 to 1100, but the ticker is silent. After
    // design off at 1100 the form opens anew and sets its timer of 100, so the next tick comes at
    // 1200.
    EXPECT_EQ(run.run("design on\nwait 1000\n"), "100 design on\n");
    run.run("click left\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.str().find("design off first"), std::string::npos) << run.err.str();
    // Leaving it runs the form afresh: its timer starts again from the clock as it is.
    EXPECT_EQ(run.run("design off\nwait 100\n"), "1100 design off\n1200 status \"tick\"\n");
}

TEST(Design, DesignLinesNeedDesignMode) {
    DesignRun run(desk());
    // The target exists and the line is well formed, so the refusal can only come from design mode
    // being off.
    run.run("move left to 0,0\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.str().find("design on first"), std::string::npos) << run.err.str();
}

TEST(Design, ARefusedSaveKeepsTheOldFileAndTheDesign) {
    const auto file = scratch("kept.tform");
    DesignRun run(desk());
    run.run("design on\ninsert field at 100,2000\nsave " + file.string() + "\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    // Read back before the failed save, to be compared with the file's content afterwards.
    const std::string kept = writeFormFile(readFormFile(file.string()));
    // A folder where the file should be: refused, and the design goes on.
    const auto folder = scratch("a_folder.tform");
    std::filesystem::create_directories(folder);
    // The move succeeds and the save after it does not, so the change is in the session but in no
    // file; modified() must therefore still be true.
    run.run("move field to 300,3000\nsave " + folder.string() + "\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(writeFormFile(readFormFile(file.string())), kept);
    EXPECT_TRUE(run.design->session().modified());
    run.run("save " + file.string() + "\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    // The later save writes y as 3000, from the move made before the refused save, so that refusal
    // lost no edit.
    EXPECT_EQ(objectNamed(readFormFile(file.string()).objects, "field")->rect.y, 3000);
}

// What the window's drags and Delete take: several items in one step, which
// one undo takes back whole; a placement the reader refuses changes none.
TEST(Design, SeveralItemsMoveSizeAndGoInOneStep) {
    DesignSession d(desk());
    const std::string before = writeFormFile(d.doc());
    const ItemPath left = d.find("left"), ticker = d.find("ticker");
    const Rect l = std::get<ObjectEntry>(d.item(left).what).rect, t = std::get<ObjectEntry>(d.item(ticker).what).rect;
    // Left shifts from 120,120 to 180,150 and keeps its size, but the ticker takes on left's 2000
    // by 1500 in place of 300 by 300. One changed size is enough for the step to be called Resize.
    EXPECT_EQ(d.place({{left, l.translated(60, 30)}, {ticker, l.translated(60, 30)}}), "Resize");
    EXPECT_EQ(std::get<ObjectEntry>(d.item(left).what).rect.x, l.x + 60);
    EXPECT_EQ(std::get<ObjectEntry>(d.item(ticker).what).rect.w, l.w);
    // Puts left back at its first rectangle, a change of position alone, so this step is called
    // Move. Two undos then take back both steps.
    EXPECT_EQ(d.place({{left, l}}), "Move");
    d.undo();
    d.undo();
    EXPECT_EQ(writeFormFile(d.doc()), before);

    // The first placement would be accepted by itself, but the second lies beyond kMaxPosition.
    // The unchanged text afterwards shows that left was not moved before the ticker was refused.
    EXPECT_THROW(d.place({{left, l.translated(60, 0)}, {ticker, t.translated(kMaxPosition + 1, 0)}}), DesignError);
    EXPECT_EQ(writeFormFile(d.doc()), before);
    EXPECT_EQ(d.redoName(), "Resize");  // the steps undone are still there to redo

    // Both paths were found before the removal and are passed together, so the session deals with
    // them in one call. The desk has just these two objects, so the list ends up empty, and a
    // single undo restores both.
    EXPECT_EQ(d.remove(std::vector<ItemPath>{left, ticker}), "Delete");
    EXPECT_TRUE(d.doc().objects.empty());
    EXPECT_EQ(d.undoName(), "Delete");
    d.undo();
    EXPECT_EQ(writeFormFile(d.doc()), before);
}

}  // namespace
}  // namespace tabulon
