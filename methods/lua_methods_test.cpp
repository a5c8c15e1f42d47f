// Methods in Lua from form files, run headless through the driver: hooks a
// sample's C++ calls, lookup through containers, timers, the error stack,
// the sandbox and its limits, and errors located in the form file.

#include "methods/lua_methods.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "engine/script/recording_host.h"
#include "form/form_build.h"
#include "form/form_file.h"
#include "form/testing/form_fixture.h"
#include "form/testing/program_run.h"

namespace tabulon {
namespace {

using testing::FormRun;

// Builds small form files as text, drives them with scripts and compares the whole transcript, so
// an extra, lost or reordered line fails as well as a wrong one. form() wraps an object list in a
// fixed head, and runForm() parses and builds the result in this process; tests that need an exit
// status or the error stream write the text to a temporary directory and go through runProgram().
// The tests on lost memory and on the syntax check skip the file and define methods on a
// LuaMethods directly. The head must stay two lines long: expected error places count on it.
constexpr const char* kHead = "title = \"Mine\"\nsize = [9000, 6000]\n";

std::string form(const std::string& objects) { return std::string(kHead) + "objects = [\n" + objects + "]\n"; }

// Goes from text to running form in two steps, parse and build, so a fault in the text surfaces
// here and not in a script's transcript. The name given to the parser is the one that error
// messages start with.
FormRun runForm(const std::string& text) {
    const FormDoc doc = parseFormFile(text, "mine.tform");
    // The lambda holds doc by reference, so it is good only until this function returns: FormRun
    // has to build the form while it is being constructed, not keep the function for later.
    return FormRun([&doc](Host& host) { return buildForm(doc, host, nullptr); });
}

// One form, the script that drives it and what must come out. The name becomes part of a test's
// name, so it has to be unique and made of letters, digits and underscores.
struct Case {
    const char* name;
    std::string objects;  // the form's objects
    std::string script;
    std::string transcript;  // what the script's lines write
};

// GoogleTest finds this by its name and parameter type when it prints a parameter. Without it a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"a_path_found_from_lua_is_the_one_the_driver_finds",
     R"(  { kind = "box", name = "hall", at = [0, 0], size = [3000, 2000] },
  [
    { kind = "box", name = "a", at = [0, 0], size = [1000, 1000] },
    [
      { kind = "box", name = "x", at = [0, 0], size = [100, 100], fill = "Red" },
    ],
    { kind = "box", name = "x", at = [2000, 0], size = [100, 100], fill = "Green" },
  ],
  { kind = "button", name = "go", at = [4000, 0], size = [900, 400], label = "Go", methods = { pushButton = 'find("hall/x").color = "White"' } },
)",
     "click go\nshow hall/x.color\nshow hall/a/x.color\n", "0 hall/x.color = White\n0 hall/a/x.color = White\n"},
    {"a_redefined_hook_is_what_the_samples_cpp_calls",
     R"(  { kind = "box", name = "room", at = [0, 0], size = [3000, 2000], fill = "Grey" },
  [
    { paste = "lightSwitch", at = [100, 100], methods = { onSwitchOn = 'message("on")', onSwitchOff = '''
message("off")
find("lamp").color = "Red"''' } },
  ],
  { kind = "box", name = "lamp", at = [4000, 0], size = [300, 300], fill = "Black" },
)",
     "click testOnSwitch\nshow room.color\nshow lamp.color\ncall testModeSwitch.getState()\n",
     "0 tone 50 10\n0 status \"off\"\n0 room.color = Grey\n0 lamp.color = Red\n0 = False\n"},
    {"a_redefined_basket_method_is_what_its_add_button_calls",
     R"(  { paste = "fruitBasket", at = [0, 0], methods = { addLast = { params = ["newItem"], body = '''
message("adding " .. newItem)
self.list.selection = self.list.count + 1
self.list.value = string.upper(newItem)''' } } },
)",
     "type fruit \"Kiwi\"\nclick @780,967\ncall fruitBasket.size()\ncall fruitBasket.contains(\"KIWI\")\n",
     "0 status \"adding Kiwi\"\n0 = 4\n0 = 4\n"},
    {"an_own_button_calls_a_samples_method_and_reads_a_field",
     R"(  { paste = "odometer", at = [0, 0] },
  { kind = "field", name = "entry", at = [3000, 0], size = [1500, 300], text = "41" },
  { kind = "button", at = [3000, 500], size = [1500, 400], label = "Set", methods = { pushButton = '''
find("odometerControl"):setNewReading(tonumber(find("entry").value) + 1)
message(find("odometerControl").reading)''' } },
)",
     "click @3750,700\ncall odometerControl.getReading()\n", "0 status \"42\"\n0 = 42\n"},
    {"two_pastes_of_one_sample_keep_their_own_redefinitions",
     R"(  { kind = "box", name = "left", at = [0, 0], size = [2000, 2000] },
  [
    { paste = "lightSwitch", at = [100, 100], methods = { onSwitchOff = 'message("left off")' } },
  ],
  { kind = "box", name = "right", at = [3000, 0], size = [2000, 2000] },
  [
    { paste = "lightSwitch", at = [100, 100], methods = { onSwitchOff = 'message("right off")' } },
  ],
)",
     "click @320,300\nclick @3320,300\nshow left.color\n",
     "0 tone 50 10\n0 status \"left off\"\n0 tone 50 10\n0 status \"right off\"\n0 left.color = White\n"},
    {"a_plain_call_finds_the_method_on_the_nearest_container",
     R"(  { kind = "box", name = "outer", at = [0, 0], size = [3000, 3000], methods = { greet = { params = ["who"], body = '''
message(tostring(self) .. " greets " .. who .. " for " .. tostring(subject))
return 7''' } } },
  [
    { kind = "box", name = "inner", at = [100, 100], size = [1000, 1000], methods = { mouseDown = '''
local n = greet("you")
self.color = n == 7 and "Green" or "Red"''' } },
  ],
)",
     "click inner\nshow inner.color\n", "0 status \"outer greets you for inner\"\n0 inner.color = Green\n"},
    {"a_mouse_or_key_method_reads_the_event_record",
     R"(  { kind = "box", name = "pad", at = [1000, 1000], size = [2000, 1000], methods = { mouseDown = '''
message(eventInfo.event .. " at " .. eventInfo.x .. "," .. eventInfo.y .. " on " .. tostring(eventInfo.target))''', keyPress = '''
message(eventInfo.key .. (eventInfo.shift and " with shift" or ""))''', custom = 'message(tostring(eventInfo))' } },
  [
    { kind = "box", name = "spot", at = [100, 100], size = [200, 200] },
  ],
)",
     "click @1450,1250\nclick @1200,1200\nfocus pad\nkey Escape\ncall pad.custom()\n",
     "0 status \"mouseDown at 450,250 on pad\"\n0 status \"mouseDown at 200,200 on spot\"\n0 status \"Escape\"\n"
     "0 status \"nil\"\n"},
    {"a_lua_timer_ticks_on_its_object",
     R"(  { kind = "box", name = "ticker", at = [0, 0], size = [300, 300], methods = { open = '''
declare("ticks", 0)
setTimer(100)''', timer = '''
self.ticks = self.ticks + 1
message(self.ticks)
if self.ticks == 3 then killTimer() end''' } },
)",
     "wait 450\n", "100 status \"1\"\n200 status \"2\"\n300 status \"3\"\n"},
    {"try_sees_an_engine_error_and_errorCode_names_it",
     R"(  { kind = "box", name = "b", at = [0, 0], size = [300, 300], methods = { mouseDown = '''
try(function() find("nothing").color = "Red" end, function()
  message(errorCode())
  errorClear()
end)
try(function() local x = nil; x.y = 1 end, function() message(errorCode()) end)
try(function() self.color = "Mauve" end, function() message(errorCode()) end)''' } },
)",
     "click b\n", "0 status \"erNoSuchObject\"\n0 status \"erRunTime\"\n0 status \"erPropertySet\"\n"},
    {"values_keep_the_engines_types",
     R"(  { kind = "box", name = "b", at = [0, 0], size = [300, 300], methods = { mouseDown = '''
message(type(self.visible) .. " " .. self.color .. " " .. self.frame.style .. " " .. math.type(self.w))
self.color = rgb(1, 2, 3)''', tooBig = 'find("fruitBasket"):sortList(40000)' } },
  { paste = "fruitBasket", at = [1000, 0] },
)",
     "click b\nshow b.color\ncall b.tooBig()\n",
     "0 status \"boolean Transparent NoFrame integer\"\n0 b.color = rgb(1,2,3)\n"
     "0 error erValueRange \"mine.tform:6: tooBig: The value 40000 is out of range for a SmallInt\"\n"},
    {"a_runtime_error_is_an_engine_error_at_its_line_and_the_form_goes_on",
     R"(  { kind = "box", name = "b", at = [0, 0], size = [300, 300], methods = { mouseDown = '''
local t = {}
t.x.y = 1''' } },
  { paste = "lightSwitch", at = [1000, 0] },
)",
     "click b\nclick testOnSwitch\nshow page.color\n",
     "0 error erRunTime \"mine.tform:6: mouseDown: attempt to index a nil value (field 'x')\"\n0 tone 50 10\n"
     "0 page.color = Black\n"},
};

// Holds nothing: each case builds its own form inside the test body, so no case can see what
// another left behind.
class MethodCase : public ::testing::TestWithParam<Case> {};

// The status has to be 0 even for the cases whose transcript holds an "error" line: an error in a
// method is written out and the script goes on.
TEST_P(MethodCase, RunsAsWritten) {
    const Case& c = GetParam();
    FormRun run = runForm(form(c.objects));
    EXPECT_EQ(run.run(c.script), c.transcript);
    EXPECT_EQ(run.status, 0) << run.err.str();
}

// The last argument names each instance after its case, as in
// Forms/MethodCase.RunsAsWritten/values_keep_the_engines_types, in place of a bare index. A filter
// can then pick one case, and adding a case in the middle renames no other.
INSTANTIATE_TEST_SUITE_P(Forms, MethodCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each way out of the sandbox, tried by a method of its own: each is refused
// with an engine error, and nothing of it happened.
TEST(MethodSandboxTest, EveryWayOutIsRefused) {
    // Each pair is a method's name and its body. The bodies go into the form file between double
    // quotes, so they may use only single quotes for Lua strings and no line breaks.
    const std::pair<const char*, const char*> escapes[] = {
        {"osExecute", "os.execute('touch escaped')"},
        {"ioOpen", "io.open('escaped', 'w')"},
        {"requireOs", "require('os')"},
        {"loadText", "load('return 1')"},
        {"loadString", "loadstring('return 1')"},
        {"doFile", "dofile('/etc/passwd')"},
        {"loadFile", "loadfile('/etc/passwd')"},
        {"stringDump", "string.dump(function() end)"},
        {"stringDumpThroughAString", "('x').dump(function() end)"},
        {"debugLibrary", "debug.getregistry()"},
        {"packageLoaded", "package.loaded.os.execute('touch escaped')"},
        {"objectMetatable", "getmetatable(self).__index = nil"},
        {"setObjectMetatable", "setmetatable(self, {})"},
        {"finalizer", "setmetatable({}, { __gc = function() end })"},
        {"collectGarbage", "collectgarbage('stop')"},
        {"rawAccessToAnObject", "rawset(self, 'x', 1)"},
        {"print", "print('to the transcript')"},
    };
    // Gathers all the methods into one table on one line, and one call for each into the script.
    // The prefix matters also where only the case differs: a method named loadString would be
    // found by a call of loadstring, since method names are compared without regard to case.
    std::string methods, script;
    for (const auto& [name, body] : escapes) {
        // Named apart from Lua's own names: a global a method does not hold is a method of self.
        methods += std::string(methods.empty() ? "" : ", ") + "via" + name + " = \"" + body + "\"";
        // One call a line: the error from one escape ends that call only, so the next is still
        // tried.
        script += std::string("call b.via") + name + "()\n";
    }
    testing::TempDir dir;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
    // stream still open when the program starts could leave it reading a file that is cut short.
    std::ofstream(dir.file("mine.tform")) << form("  { kind = \"box\", name = \"b\", at = [0, 0], size = [300, 300], "
                                                  "methods = { " + methods + " } },\n");
    const testing::ProgramRun r = testing::runProgram(dir, "mine.tform", script);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::size_t errors = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.starts_with("0 error erRunTime \"mine.tform:4: ")) << line;
        ++errors;
    }
    // Catches what the loop cannot: an escape that ran quietly would write no line at all, and the
    // count would fall short of the 17 tried.
    EXPECT_EQ(errors, std::size(escapes)) << r.out;
    // A refusal could still come after the deed, so the file the os and io bodies would make is
    // looked for as well.
    EXPECT_FALSE(std::filesystem::exists(dir.file("escaped")));
    // What is left works as Lua has it.
    FormRun run = runForm(form(R"(  { kind = "box", name = "b", at = [0, 0], size = [9, 9], methods = { mouseDown = '''
message(string.format("%d %s %d", os.time() > 0 and 1 or 0, table.concat({"a", "b"}, ","), #setmetatable({1, 2}, {})))''' } },
)"));
    // Shows the sandbox has not taken too much: os.time gives a positive number, hence 1,
    // table.concat gives a,b, and setmetatable still works on a plain table, handing it back so
    // that # counts 2.
    EXPECT_EQ(run.run("click b\n"), "0 status \"1 a,b 2\"\n");
}

// An endless loop, a memory bomb and endless recursion are each stopped with
// an engine error at their line; a pcall cannot keep them going, and the form
// goes on.
TEST(MethodLimitsTest, RunawayMethodsAreStoppedAndTheFormGoesOn) {
    // The methods fail in different ways. In spin the stop is raised inside the pcall, and unless
    // it were raised again the outer loop would start another endless one. In bomb the table keeps
    // every string reachable, so collecting cannot help: about 16,000 strings of 4 KiB make 64
    // MiB. bigString asks for 1 GiB in a single call. dive finds itself as a method of self, so
    // each round counts as a method call, while f in deep is a plain Lua function and calls no
    // method.
    FormRun run = runForm(form(R"(  { kind = "box", name = "b", at = [0, 0], size = [300, 300], methods = { spin = '''
while true do
  pcall(function() while true do end end)
end''', bomb = '''
local t = {}
while true do t[#t + 1] = string.rep("x", 4096) .. #t end''', bigString = 'return string.rep("x", 1 << 30)', dive = 'dive()', deep = '''
local function f(n) return 1 + f(n + 1) end
return f(1)''' } },
  { paste = "lightSwitch", at = [1000, 0] },
)"));
    // All the calls run on one form, one after another, so each also shows that the stop before it
    // left the methods usable. Each outside call gets its own count of instructions; were it
    // shared, everything after spin would stop at once. The last click and show prove the sample
    // still answers.
    const std::string transcript = run.run("call b.spin()\ncall b.bomb()\ncall b.bigString()\ncall b.dive()\n"
                                           "call b.deep()\nclick testOnSwitch\nshow page.color\n");
    EXPECT_EQ(transcript,
              "0 error erLimit \"mine.tform:6: spin: ran past 300,000,000 instructions (about a second of work) and "
              "was stopped\"\n"
              "0 error erLimit \"mine.tform:9: bomb: the form's methods would hold more than 64 MiB: stopped\"\n"
              "0 error erLimit \"mine.tform:9: bigString: the form's methods would hold more than 64 MiB: stopped\"\n"
              "0 error erLimit \"mine.tform:9: dive: methods called each other more than 50 deep: stopped\"\n"
              "0 error erRunTime \"mine.tform:10: deep: stack overflow\"\n"
              "0 tone 50 10\n0 page.color = Black\n");
}

// A thousand stops leave the methods holding what they held before.
TEST(MethodLimitsTest, AThousandStopsLoseNoMemory) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "t", 1000, 1000);
    Object& box = form.page().add(Kind::Box, "b", {0, 0, 100, 100});
    // Far below the defaults, 1 MiB and 200,000 instructions, so that 2,000 stops take little
    // time. They still leave ample room for quiet, whose loop runs 1,000 times.
    LuaMethods::Limits limits;
    limits.memory = 1 << 20;
    limits.instructions = 200'000;
    // LuaMethods keeps a reference to the form, so the form has to outlive it. Declared after the
    // form, this pointer is let go first.
    auto lua = LuaMethods::create(form, "t.tform", limits);
    // Every empty table is stored in t and stays reachable, so memory grows until a stop. The loop
    // in spin allocates nothing, so only the instruction limit can end it.
    lua->define(box, {"bomb", {}, "local t = {} while true do t[#t + 1] = {} end", 1, 1});
    lua->define(box, {"spin", {}, "local n = 0 while true do n = n + 1 end", 2, 1});
    lua->define(box, {"quiet", {}, "local t = {} for i = 1, 1000 do t[i] = i end return #t", 3, 1});
    // Run once before measuring, so that whatever a first run sets up is counted in `before` and
    // does not look like growth later.
    form.invoke(box, "quiet", {});
    const std::size_t before = lua->bytesInUse();
    // The highest figure seen after a round, taken once both stops and a normal run are over. It
    // catches a rise that has fallen again by the end, which the last comparison would miss.
    std::size_t most = 0;
    for (int i = 0; i < 1000; ++i) {
        for (const char* m : {"bomb", "spin"}) {
            try {
                form.invoke(box, m, {});
                // Records the failure without leaving the loop, so the other method and the later
                // rounds are still tried.
                ADD_FAILURE() << m << " was not stopped";
            } catch (const EngineError& e) {
                // Accepts only erLimit: a memory stop that surfaced as a plain Lua error would
                // have another code. Any exception that is not an EngineError passes this handler
                // and fails the test.
                ASSERT_EQ(e.code(), ErrorCode::erLimit) << e.what();
            }
        }
        // A normal method has to run to its end after each pair of stops, with a full count of
        // instructions and enough memory for its table. The right answer, 1000, shows the Lua
        // state was left whole.
        ASSERT_EQ(form.invoke(box, "quiet", {}).asLongInt(), 1000);
        most = std::max(most, lua->bytesInUse());
    }
    // Lua collects in steps, so some garbage may be left between runs: never
    // more than the limit, and no growth from one stop to the next.
    EXPECT_LE(most, limits.memory + limits.memory / 4);
    // The slack is an eighth of 1 MiB, 131,072 bytes. Spread over 1,000 rounds that is about 131
    // bytes a round, so even a small block lost at every stop would add up to a failure.
    EXPECT_LE(lua->bytesInUse(), before + limits.memory / 8);
}

// A method that does not compile stops the file at its line and column in
// the form file, with exit status 2 and nothing run.
TEST(MethodErrorsTest, ASyntaxErrorIsLocatedInTheFormFile) {
    // One faulty object list and the message it must give. The file's name is left out because the
    // test puts it in front.
    struct Bad {
        std::string objects;
        std::string error;  // after "mine.tform:"
    };
    const Bad bad[] = {
        {"  { kind = \"box\", at = [0, 0], size = [9, 9], methods = { open = 'message(\"x\") x' } },\n",
         "4:81: in the method open: syntax error at the end of the method"},
        {"  { kind = \"box\", at = [0, 0], size = [9, 9], methods = { open = '''\nlocal a = 1\nlocal = 2''' } },\n",
         "6:7: in the method open: <name> expected near '='"},
        {"  { paste = \"lightSwitch\", at = [0, 0], methods = { \"knob.mouseDown\" = 'x' } },\n",
         "4:53: the sample lightSwitch has no part named knob: its named parts are testModeSwitch, testOffSwitch, "
         "testOnSwitch"},
        {"  { kind = \"box\", at = [0, 0], size = [9, 9], methods = { \"a.b\" = 'x' } },\n",
         "4:59: \"a.b\" names no method: a method's name is a word of letters, digits and _"},
        {"  { kind = \"box\", at = [0, 0], size = [9, 9], methods = { m = { params = [\"end\"], body = 'x' } } },\n",
         "4:74: params takes names of letters, digits and _, not \"end\""},
        {"  { kind = \"box\", at = [0, 0], size = [9, 9], methods = { m = { params = [] } } },\n",
         "4:63: the method m has no body: add body = '''LUA'''"},
        {"  { kind = \"box\", at = [0, 0], size = [9, 9], methods = { m = 'x()', M = 'y()' } },\n",
         "4:70: a second method named \"M\" here: names differ without regard to case"},
    };
    for (const Bad& b : bad) {
        testing::TempDir dir;
        std::ofstream(dir.file("mine.tform")) << form(b.objects);
        const testing::ProgramRun r = testing::runProgram(dir, "mine.tform", "show page.color\n");
        EXPECT_EQ(r.status, 2) << b.objects;
        // Compares the whole error stream, so a second message or a stray warning fails too.
        EXPECT_EQ(r.err, "mine.tform:" + b.error + "\n") << b.objects;
        // The script's one line would write the page's colour if the form had opened, so empty
        // output shows that the script never began.
        EXPECT_EQ(r.out, "") << b.objects;
    }
}

// A method no event and no other method can reach is named at open; the form opens.
TEST(MethodErrorsTest, AMethodNothingCanCallIsAWarning) {
    testing::TempDir dir;
    // Only mouseDwn may be named. open is an event, helper is reached from the body of open, and
    // onSwitchOn is called by the sample's own C++ code, so a check that looked only at events and
    // Lua bodies would wrongly warn of it. The place, 4:75, is where the name mouseDwn starts.
    std::ofstream(dir.file("mine.tform")) << form(
        R"(  { kind = "box", name = "b", at = [0, 0], size = [300, 300], methods = { mouseDwn = 'message("x")', open = 'helper()', helper = 'message("h")' } },
  { paste = "lightSwitch", at = [1000, 0], methods = { onSwitchOn = 'message("on")' } },
)");
    const testing::ProgramRun r = testing::runProgram(dir, "mine.tform", "show b.color\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The exact comparison also proves the absence of warnings for the other three methods.
    EXPECT_EQ(r.err,
              "mine.tform:4:75: warning: nothing can call the method mouseDwn of b: no event has that name and no "
              "method of the form calls it\n");
}

// Written out, a form's methods are what the file said, byte for byte.
TEST(MethodFileTest, WritingKeepsTheMethodsAsWritten) {
    // The raw string needs its own delimiter, since the text holds a closing parenthesis followed
    // by a double quote, which would end a plain one. Each method is quoted in another way: a '''
    // body, a double-quoted one with an escape, and a table with params and a \"\"\" body. The
    // escape stays six characters here; turning it into a letter is the parser's work.
    const std::string methods = R"lua({ mouseDown = '''
  -- a comment, "quotes" and \ stay
  message("x")''', "testOnSwitch.mouseDown" = "message('\u00e9')", set = { params = ["n", "m"], body = """
  return n""" } })lua";
    // The box comes first with a method of its own, which makes the paste the second entry,
    // objects[1].
    const std::string text = form("  { kind = \"box\", name = \"b\", at = [0, 0], size = [9, 9], methods = " +
                                  std::string(R"({ m = '''
  return 1''' })") + " },\n  { paste = \"lightSwitch\", at = [0, 0], methods = " + methods + " },\n");
    const FormDoc doc = parseFormFile(text, "mine.tform");
    const std::string written = writeFormFile(doc);
    // Looks for the methods exactly as typed, with the spacing, the quoting and the escape
    // unchanged. Text rebuilt from the parsed bodies would differ, for instance by writing the
    // letter in place of its escape.
    EXPECT_NE(written.find(", methods = " + methods + " },\n"), std::string::npos) << written;
    // Reading the written text and writing it again must change nothing, so saving a form
    // repeatedly cannot make it drift.
    EXPECT_EQ(writeFormFile(parseFormFile(written, "again.tform")), written);
    // std::get throws if the second entry is not a paste, which fails the test before anything is
    // read from it.
    const auto& paste = std::get<PasteEntry>(doc.objects[1].what);
    // An assertion and not an expectation, because the lines below index up to 2.
    ASSERT_EQ(paste.methods.methods.size(), 3u);
    // The parsed body is what Lua gets: the line break right after the opening quotes is gone,
    // while the two leading spaces, the double quotes and the backslash are kept.
    EXPECT_EQ(paste.methods.methods[0].body, "  -- a comment, \"quotes\" and \\ stay\n  message(\"x\")");
    // Here the escape is decoded, to the two bytes of its UTF-8 form. The parsed body and the
    // written text thus differ on purpose.
    EXPECT_EQ(paste.methods.methods[1].body, "message('\xc3\xa9')");
    EXPECT_EQ(paste.methods.methods[2].params, (std::vector<std::string>{"n", "m"}));
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// The worked example of docs/form-files.md, which the docs hold as it
// stands in examples/: every one of its parts does what the docs say.
TEST(MethodExampleTest, TheDocumentedExampleWorks) {
    const std::string file = std::string(TABULON_SOURCE_DIR) + "/examples/my_methods.tform";
    const std::string text = testing::slurp(file);
    // Must come before the search in the docs: an empty string is found in any text, so an
    // unreadable example would pass there.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(testing::slurp(std::string(TABULON_SOURCE_DIR) + "/docs/form-files.md").find(text), std::string::npos)
        << "docs/form-files.md no longer shows examples/my_methods.tform as it stands";
    FormRun run = runForm(text);
    // Everything up to the last click happens at time 0; only after "wait 1000" does the final
    // line carry 1000, when the odometer's field shows its new reading.
    EXPECT_EQ(run.run("click testOnSwitch\nshow diode.color\nclick testOffSwitch\nshow diode.color\n"
                      "type newFruit \"Kiwi\"\nclick \"Add to the basket\"\ncall fruitBasket.contains(\"Kiwi\")\n"
                      "click \"Test\"\nwait 1000\nshow miles.value\n"),
              "0 tone 50 10\n0 status \"The lights are off\"\n0 diode.color = Green\n0 tone 50 10\n"
              "0 status \"The lights are on\"\n0 diode.color = Red\n0 = 4\n1000 miles.value = \"00016 miles\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
    // The knob follows a drag along its track and stops at either end.
    Object& knob = run.find("knob");
    // Mouse positions are given on the page, while rect() places the knob within its container, so
    // the track's absolute corner is needed to aim.
    const Rect track = run.find("track").absoluteRect();
    // The end stop checked below, track.w - 300, leaves room for a knob 300 wide; 150 in from the
    // corner is then its middle while it stands at the left end.
    const Point start{track.x + 150, track.y + 150};
    run.form->mouseDown(start);
    // Moves in steps of 15 and ends exactly on start.x + 1500, since 1500 / 15 = 100. The button
    // stays down, so the second loop continues the same drag.
    for (int x = start.x; x <= start.x + 1500; x += 15) run.form->mouseMove({x, start.y});
    // The knob must have moved as far as the pointer, keeping the point it was held by. This needs
    // a track at least 1800 wide, or the end stop would come first.
    EXPECT_EQ(knob.rect().x, 1500);
    // The level is the knob's share of its travel in percent, rounded down by integer division.
    // With a track 3300 wide, for example, 1500 * 100 / 3000 gives 50.
    EXPECT_EQ(run.find("level").value().asString(), std::to_string(1500 * 100 / (track.w - 300)));
    // Carries the pointer 900 beyond the track's right end, so the knob has to be held back and
    // not just happen to stop there. The button is then released outside the track as well.
    for (int x = start.x + 1500; x <= track.x + track.w + 900; x += 15) run.form->mouseMove({x, start.y});
    run.form->mouseUp({track.x + track.w + 900, start.y});
    EXPECT_EQ(knob.rect().x, track.w - 300);
    EXPECT_EQ(run.find("level").value().asString(), "100");
}

// The syntax check of the method editor finds what defining the method
// finds, at the same place, and runs nothing: a body that would reach
// outside the sandbox is only compiled.
TEST(MethodSyntaxTest, TheCheckFindsWhatDefiningFindsAndRunsNothing) {
    const MethodText bodies[] = {
        {"fine", {}, "message(\"hi\")", 3, 10},
        {"withParams", {"a", "b"}, "return a + b", 1, 1},
        {"neverRun", {}, "os.exit(1)\nio.open('/etc/passwd')", 1, 1},
        {"unclosed", {}, "if x then\n  message(\"x\")", 4, 20},
        {"badToken", {}, "local n = 1\nn = = 2", 2, 5},
        {"extraEnd", {}, "message(1)\nend", 7, 3},
        {"badString", {}, "message(\"open", 1, 1},
    };
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "t", 1000, 1000);
    Object& box = form.page().add(Kind::Box, "b", {0, 0, 100, 100});
    auto lua = LuaMethods::create(form, "t.tform");
    for (const MethodText& m : bodies) {
        SCOPED_TRACE(m.name);
        // Both stay empty when a body compiles. The exceptions are copied into them, since the
        // caught objects are gone once their handlers end.
        std::optional<MethodSyntaxError> defined, checked;
        try {
            lua->define(box, m);
        } catch (const MethodSyntaxError& e) {
            defined = e;
        }
        try {
            checkMethodSyntax(m);
        } catch (const MethodSyntaxError& e) {
            checked = e;
        }
        // Both ways must agree on whether the body compiles. As an assertion it also makes the
        // test of `checked` below enough to guard the use of `defined`.
        ASSERT_EQ(checked.has_value(), defined.has_value());
        if (!checked) continue;
        EXPECT_EQ(checked->line(), defined->line());
        EXPECT_EQ(checked->column(), defined->column());
        EXPECT_STREQ(checked->what(), defined->what());
    }
}

}  // namespace
}  // namespace tabulon
