// The headless driver on the samples page: scripts and their transcripts,
// and scripts that must stop with `script:LINE:`.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/geometry.h"
#include "engine/tones.h"
#include "form/testing/catalogue_fixture.h"
#include "form/testing/form_fixture.h"

namespace tabulon {
namespace {

using testing::FormRun;

// Runs scripts against the samples page and compares what they print, in two ways. The
// table-driven cases and the mangled lines run in process through FormRun, which gives back the
// transcript and keeps the exit status and the error text. Where TABULON_PROGRAM is defined, the
// later tests start the real program through a shell and also look at the WAV and PNG files it
// writes. In both, a transcript line starts with the clock in milliseconds, and exit status 2
// means that a script, an option or an output file was refused.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* transcript;
};

class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTest, PrintsTheTranscript) {
    // A new form for each case, so that no case sees the lights or the clock as another left them.
    // The status and the error text are read after run, which fills them.
    FormRun run;
    EXPECT_EQ(run.run(GetParam().script), GetParam().transcript);
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(run.err.str(), "");
}

// The clock adds up over a script: after "wait 1500" a click prints at 1500, and "wait 1" moves
// the next line to 1501. The limit of a day holds for each wait and not for their sum, so waits of
// 1, 0 and 86400000 are all taken and end at 86400001. An engine error inside a call belongs to
// the transcript and leaves the exit status 0.
const ScriptCase kScripts[] = {
    {"lights_off_and_on",
     "# turn the lights off and back on\nclick testOnSwitch\nshow page.color\nclick testOffSwitch\n"
     "call testModeSwitch.getState()\n",
     "0 tone 50 10\n0 page.color = Black\n0 tone 50 10\n0 = True\n"},
    {"comments_blank_lines_and_case",
     "\n   # only a comment\nSHOW TESTONSWITCH.VISIBLE   # trailing comment\n\tshow testOffSwitch.Visible\n",
     "0 TESTONSWITCH.VISIBLE = True\n0 testOffSwitch.Visible = False\n"},
    {"targets_by_text_point_and_container",
     "show \"Turn the lights!\".x\nshow @300,2450.color\nshow testOnSwitch.container.container.w\n"
     "show \"Light\\nSwitch\".container.frame.Style\nshow \"Recalc\".labelText\n",
     "0 \"Turn the lights!\".x = 1230\n0 @300,2450.color = LightGrey\n"
     "0 testOnSwitch.container.container.w = 945\n"
     "0 \"Light\\nSwitch\".container.frame.Style = Outside3DFrame\n0 \"Recalc\".labelText = \"Recalc\"\n"},
    {"a_point_on_the_knob_clicks_it", "click @400,2520\nshow page.color\n", "0 tone 50 10\n0 page.color = Black\n"},
    {"wait_moves_the_clock", "wait 1500\nclick testOnSwitch\nwait 1\ncall testModeSwitch.getState()\n",
     "1500 tone 50 10\n1501 = False\n"},
    {"leading_zeros_in_a_wait_count_for_nothing", "wait 000000000001\nclick testOnSwitch\nwait 0000\nwait 00086400000\n"
     "call testModeSwitch.getState()\n",
     "1 tone 50 10\n86400001 = False\n"},
    {"free_texts_as_stored",
     "show @400,1400.text\nshow @3200,5500.text\n",
     "0 @400,1400.text = \"This is a small sample of the object controls which ship with Kitwright.  View the "
     "CTLLIST.DB table for details on how to use these object controls, or inspect their methods.\"\n"
     "0 @3200,5500.text = \"Paste me onto a form for data entry!\"\n"},
    {"hover_and_leave_send_nothing_here", "hover testOnSwitch\nleave\nfocus testOnSwitch\nshow active.color\n",
     "0 active.color = DarkGreen\n"},
    {"an_engine_error_in_a_call_is_shown_and_the_script_goes_on", "call page.setTimer(0)\nshow page.color\n",
     "0 error erValueRange \"A timer period must be above 0 ms, not 0\"\n0 page.color = White\n"},
};
// The name becomes the end of the test's own name, so it must be unique in its table and made of
// letters, digits and underscores only, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Driver, ScriptTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadScript {
    const char* name;
    const char* script;
    const char* error;       // on standard error
    const char* transcript;  // what ran before the bad line
};

class BadScriptTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, StopsWithTheLineAndExit2) {
    FormRun run;
    // Lines before the bad one have already taken effect and those after it never run: in
    // unknown_command the first click prints its tone, and the click after "jump" prints nothing.
    EXPECT_EQ(run.run(GetParam().script), GetParam().transcript);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.str(), GetParam().error);
}

// Messages are compared to the letter. A wrong answer is quoted in lower case while an unknown key
// keeps its capitals, and a wait is quoted with its leading zeros although it is judged by its
// value. 86400001 is the first wait over the limit.
const BadScript kBadScripts[] = {
    {"unknown_command", "click testOnSwitch\njump testOnSwitch\nclick testOffSwitch\n",
     "script:2: unknown command jump\n", "0 tone 50 10\n"},
    {"unknown_object", "click nobody\n", "script:1: unknown object nobody\n", ""},
    {"unknown_property", "show testOnSwitch.flavour\n", "script:1: testOnSwitch has no property flavour\n", ""},
    {"property_the_kind_lacks", "show testOnSwitch.labelText\n",
     "script:1: testOnSwitch has no property labelText\n", ""},
    {"unknown_method", "call testOnSwitch.explode()\n", "script:1: testOnSwitch has no method explode\n", ""},
    {"too_many_arguments", "call testModeSwitch.toggleSwitch(On, Off)\n",
     "script:1: toggleSwitch takes 1 arguments, not 2\n", ""},
    {"bad_number", "wait 12x\n", "script:1: bad time \"12x\"\n", ""},
    {"negative_wait", "wait -5\n", "script:1: bad time \"-5\"\n", ""},
    {"wait_over_a_day", "wait 86400001\n", "script:1: wait 86400001 is more than 24 hours (86400000 ms)\n", ""},
    {"wait_over_a_day_after_zeros", "wait 0000086400001\n",
     "script:1: wait 0000086400001 is more than 24 hours (86400000 ms)\n", ""},
    {"point_outside_the_page", "click @9600,10\n", "script:1: the point @9600,10 is outside the page\n", ""},
    {"unclosed_string", "show \"Reset.x\n", "script:1: a string is not closed\n", ""},
    {"no_such_text", "click \"Nothing reads this\"\n", "script:1: no button or text reads \"Nothing reads this\"\n",
     ""},
    {"bad_answer", "answer Maybe\n", "script:1: an answer is Yes, No or Cancel, not \"maybe\"\n", ""},
    {"unknown_key", "key F13\n", "script:1: unknown key F13\n", ""},
    {"type_into_a_box", "type testOnSwitch \"x\"\n", "script:1: testOnSwitch is not a field to type into\n", ""},
    {"container_of_the_form", "show page.container.container.x\n", "script:1: page.container has no container\n",
     ""},
    {"call_without_parentheses", "call testModeSwitch.getState\n",
     "script:1: expected \"(\" after the method name at the end of the line\n", ""},
    {"bad_argument", "call testModeSwitch.toggleSwitch(maybe)\n", "script:1: unknown value maybe\n", ""},
    {"a_text_named_in_a_message_stays_on_one_line", "show \"Light\\nSwitch\".flavour\n",
     "script:1: Text \"Light\\nSwitch\" has no property flavour\n", ""},
    {"argument_of_the_wrong_type", "call testModeSwitch.toggleSwitch(\"maybe\")\n",
     "script:1: argument 1 of toggleSwitch: Expected a Logical, got String \"maybe\"\n", ""},
};
INSTANTIATE_TEST_SUITE_P(Driver, BadScriptTest, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// @X,Y is the topmost shown object at the point: on a button's label the
// button, on the indicator's lamp (inside the Recalc button) the lamp.
TEST(DriverTest, APointIsTheTopmostObjectThereAndALabelIsItsButton) {
    // One form serves all three scripts below, which only show properties and so leave it
    // unchanged for the next.
    testing::FormRun run;
    Object& lamp = run.find("diode");
    Object& button = *lamp.container();
    ASSERT_EQ(button.kind(), Kind::Button);
    // The point comes from absoluteRect because @X,Y does not count from the object's container.
    // The x that a script shows is compared with rect().x further down, so the two numbers need
    // not agree.
    auto at = [](const Object& o) {
        const Point c = o.absoluteRect().centre();
        return "@" + std::to_string(c.x) + "," + std::to_string(c.y);
    };
    // The lamp lies inside the button, so its centre is within both. The answer Green shows that
    // the inner object was picked.
    EXPECT_EQ(run.run("show " + at(lamp) + ".color\n"), "0 " + at(lamp) + ".color = Green\n") << run.err.str();
    EXPECT_EQ(run.run("show " + at(*button.label()) + ".labelText\n"),
              "0 " + at(*button.label()) + ".labelText = \"Recalc\"\n")
        << run.err.str();
    // This holds only while the lamp does not cover the button's centre; if it did, the x shown
    // would be the lamp's.
    EXPECT_EQ(run.run("show " + at(button) + ".x\n"), "0 " + at(button) + ".x = " + std::to_string(button.rect().x) + "\n");
}

TEST(DriverTest, NoInputCrashesOrHangs) {
    // Lines built from fragments of the grammar, mangled: each either runs or stops cleanly.
    const char* fragments[] = {"click", "show", "call", "wait", "\"", "@", ",", ".", "(", ")", "container",
                               "testOnSwitch", "page", "99999999999999999999", "-", "\\", "#", "answer", "Yes",
                               "\xff\xfe", "focus", "key", "type", "\"x\"", "1.5e", "..", "@1,", "leave"};
    // The seed is fixed, so a line that fails comes up again on the next run.
    std::uint64_t state = 12345;
    // The unsigned state wraps at 64 bits by design. Shifting by 33 keeps the top 31 bits, because
    // the low bits of such a generator repeat after few steps and would make the % 2 and % 6 below
    // follow a pattern.
    auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // From 0 to 5 fragments, so empty lines are tried too. The space after a fragment is left
        // to chance, which also glues words together, as in "clickpage".
        const int n = static_cast<int>(next() % 6);
        for (int k = 0; k < n; ++k) {
            line += fragments[next() % std::size(fragments)];
            if (next() % 2) line += ' ';
        }
        FormRun run;
        run.run(line + "\n");
        ASSERT_TRUE(run.status == 0 || run.err.str().rfind("script:1: ", 0) == 0) << line << " -> " << run.err.str();
    }
}

#ifdef TABULON_PROGRAM
// The program as a user runs it: options, exit status and the WAV file.
std::string runProgram(const std::string& args, int& status) {
    // Standard error joins standard output, so callers compare both as one text. The arguments
    // reach the shell unquoted, which lets a caller add "< /dev/null" but also means that a path
    // in them must not hold spaces.
    const std::string cmd = std::string(TABULON_PROGRAM) + " " + args + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // pclose returns a wait status and not the exit code. A program ended by a signal gives -1
    // here, which no caller expects, so a crash cannot pass for a refusal with status 2.
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(ProgramTest, RunsScriptsAndRejectsBadInputWithOneLine) {
    int status = 0;
    const std::string example = std::string(TABULON_SOURCE_DIR) + "/examples/lights.tscript";
    EXPECT_EQ(runProgram("--script " + example, status),
              "0 tone 50 10\n0 tone 50 10\n0 page.color = Black\n0 tone 50 10\n0 = True\n");
    EXPECT_EQ(status, 0);
    // The program prints a tone of its own before the script's first line, which the FormRun
    // transcripts do not have. An empty script therefore still gives one line.
    EXPECT_EQ(runProgram("--script - < /dev/null", status), "0 tone 50 10\n");
    EXPECT_EQ(status, 0);

    struct Row {
        std::string args;
        std::string output;
    };
    const std::string folder = std::string(TABULON_SOURCE_DIR) + "/examples";
    // Rows with "--script -" and no redirect count on being refused before the script is read;
    // otherwise the program would wait on the test's own standard input. A new row that gets as
    // far as reading needs "< /dev/null".
    const Row rows[] = {
        {"--bogus", "tabulon-samples: unknown option \"--bogus\" (see --help)\n"},
        {"--script /nonexistent/x", "tabulon-samples: cannot read the script /nonexistent/x\n"},
        {"--script " + folder, "tabulon-samples: cannot read the script " + folder + ": it is a directory\n"},
        {"--help=no", "tabulon-samples: option --help takes no value\n"},
        {"--version=3", "tabulon-samples: option --version takes no value\n"},
        {"--window=1 --script -", "tabulon-samples: option --window takes no value\n"},
        {"--database " + ::testing::TempDir() + "/unused.db --script - < /dev/null",
         "tabulon-samples: --database works with --form catalogue: the samples form binds no table\n"},
        {"--seed x --script -", "tabulon-samples: option --seed takes a whole number, not \"x\"\n"},
        {"--script", "tabulon-samples: option --script needs a value\n"},
        {"--table birds --script -", "tabulon-samples: --table needs --database FILE, the database the table is in\n"},
        {"--form catalogue --table birds --database x.db --script -",
         "tabulon-samples: open one form: a form file, --form or --table\n"},
        {"a.tform b.tform --script -", "tabulon-samples: one form file at a time: \"a.tform\" and \"b.tform\"\n"},
        {"--script - /nonexistent/form.tform < /dev/null",
         "/nonexistent/form.tform: cannot read the form file: No such file or directory\n"},
        // Known before the form opens: nothing runs.
        {"--script - --tones /nonexistent/dir/t.wav < /dev/null",
         "tabulon-samples: cannot write the tones to /nonexistent/dir/t.wav\n"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(runProgram(r.args, status), r.output) << r.args;
        EXPECT_EQ(status, 2) << r.args;
    }
    EXPECT_FALSE(std::filesystem::exists(::testing::TempDir() + "/unused.db")) << "a refused run creates nothing";
}

TEST(ProgramTest, WritesTonesAtTheirTimesToAWavFile) {
    const std::string wav = ::testing::TempDir() + "/tones.wav";
    int status = 0;
    runProgram("--script - --tones " + wav + " < " + std::string(TABULON_SOURCE_DIR) + "/examples/tones.tscript",
               status);
    ASSERT_EQ(status, 0);
    std::ifstream f(wav, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), {});
    // The header takes 44 bytes and the samples follow it. The assertion stops the test here, as
    // the size arithmetic below would wrap round on a shorter file.
    ASSERT_GE(data.size(), 44u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
    // Sample i is two bytes at 44 + 2i, low byte first. The casts to unsigned char keep a byte of
    // 0x80 or more from spreading its sign over the other: 0x18 then 0xFC gives 0xFC18, which as a
    // signed 16-bit value is -1000.
    const auto sample = [&](std::size_t i) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(data[44 + 2 * i]) |
                                         (static_cast<unsigned char>(data[45 + 2 * i]) << 8));
    };
    const std::size_t samples = (data.size() - 44) / 2;
    // Multiplying before dividing keeps this exact: 44100 * 510 / 1000 is 22491 samples. The last
    // 441 of them, 10 ms, are the second tone, which starts at sample 22050.
    EXPECT_EQ(samples, 44100u * 510 / 1000) << "ends with the second tone at 500 ms + 10 ms";
    // Sound in the first 10 ms, silence between, sound again from 500 ms.
    auto loud = [&](std::size_t from, std::size_t to) {
        // The highest absolute sample from "from" up to but not including "to". A peak of 0 thus
        // means that every sample in the range is exactly 0, which is what the silence check
        // relies on.
        int peak = 0;
        for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int(sample(i))));
        return peak;
    };
    EXPECT_GT(loud(0, 441), 8000);
    EXPECT_EQ(loud(441, 22050), 0);
    EXPECT_GT(loud(22050, samples), 8000);
    EXPECT_LT(std::abs(int(sample(0))), 200) << "fades in: no click";
    EXPECT_LT(std::abs(int(sample(samples - 1))), 200) << "fades out: no click";
}

// A screenshot on a full disk (a small tmpfs, nearly filled, in a mount
// namespace of the run's own), by the option and by the script's line: one
// line, exit 2, and no image cut short left behind (the writer took a file
// cut short at its close as written).
TEST(ProgramTest, AScreenshotTheDiskCannotHoldIsOneLineAndLeavesNoFile) {
    const testing::TempDir temp;
    const std::string dir = temp.path.string();
    const std::string full = dir + "/full", png = full + "/form.png", script = dir + "/shot.tscript";
    std::filesystem::create_directories(full);
    // The stream is a temporary, so it is closed at the end of this statement and the script is
    // complete on disk before the program opens it.
    std::ofstream(script) << "screenshot " << png << "\n";
    // The disk keeps room for all but the last page of the image, so that
    // the writing fails at its end, as the file is closed.
    int status = 0;
    // A first run with enough space, only to learn how many bytes the image takes.
    runProgram("--screenshot " + dir + "/fits.png", status);
    ASSERT_EQ(status, 0);
    // The largest multiple of a page that is still smaller than the image. An image of 10000 bytes
    // gives 9999 / 4096 = 2 pages, or 8192; one of exactly 8192 gives 4096, since without the - 1
    // it would just fit.
    const std::uintmax_t page = 4096, room = (std::filesystem::file_size(dir + "/fits.png") - 1) / page * page;
    // The 16 extra pages are taken up by the filler file, disk - room = 65536 bytes, which leaves
    // the image exactly room bytes.
    const std::uintmax_t disk = room + 16 * page;
    const std::string why = "cannot write the screenshot " + png + ": No space left on device\n";
    // The script's run prints the opening tone before its line fails, while the option's run
    // prints the error alone.
    const std::pair<std::string, std::string> runs[] = {
        {"--screenshot " + png, "tabulon-samples: " + why},
        {"--script " + script, "0 tone 50 10\nscript:1: " + why},
    };
    for (const auto& [args, output] : runs) {
        // The mount lives in a namespace that ends with the command, so nothing has to be
        // unmounted. A user who is not root is mapped to root inside it, as mounting needs that.
        // The program's status is saved in s before ls overwrites it, and a failed mount exits
        // with 99, so a machine that cannot mount fails the test instead of passing it.
        const std::string cmd =
            std::string(geteuid() == 0 ? "unshare --mount" : "unshare --mount --map-root-user") +
            " sh -c 'mount -t tmpfs -o size=" + std::to_string(disk) + " tmpfs " + full +
            " || { echo cannot mount a small tmpfs for the full disk; exit 99; }; head -c " +
            std::to_string(disk - room) + " /dev/zero > " + full +
            "/filler; " + TABULON_PROGRAM + " " + args + " 2>&1; s=$?; ls -A " + full + "; exit $s'";
        std::FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        const int raw = pclose(p);
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << args << ": " << out;
        // The listing follows the program's own output. With "filler" as its only entry, no part
        // of form.png was left behind.
        EXPECT_EQ(out, output + "filler\n") << args;
    }
}

// Places at and beyond the engine's limits, then the mouse and the painter
// on them: refused ones are shown as errors, taken ones are clicked, hovered
// and drawn, and the sanitized build finds no overflow on the way.
TEST(ProgramTest, PlacesNearTheLimitsClickHoverAndDraw) {
    const std::string dir = ::testing::TempDir();
    // The second number stays 1000000 below the limit. An object placed at minus that number with
    // that number as its size ends at 0, so both its corners lie within the limit.
    const std::string big = std::to_string(kPlaceLimit), nearly = std::to_string(kPlaceLimit - 1000000);
    const std::string script = dir + "/limits.tscript";
    std::ofstream(script) << "call testOnSwitch.setPosition(2147483647, 2147483647, 2147483647, 2147483647)\n"
                             "click testOnSwitch\nhover testOnSwitch\nscreenshot " << dir << "/limits1.png\n"
                             "call testOnSwitch.setPosition(-" << nearly << ", -" << nearly << ", " << nearly << ", " << nearly << ")\n"
                             "click testOnSwitch\nhover testOnSwitch\nscreenshot " << dir << "/limits2.png\n"
                             "call page.setPosition(0, 0, " << big << ", " << big << ")\n"
                             "click @100,100\nhover @100,100\nscreenshot " << dir << "/limits3.png\n"
                             "show testOnSwitch.w\nshow page.w\n";
    int status = 0;
    const std::string out = runProgram("--script " + script, status);
    EXPECT_EQ(status, 0) << out;
    // The refused call prints an error and the script goes on, so the status is 0. Of the three
    // clicks only one prints a tone, the other tone being the program's opening one. The widths at
    // the end come from the calls that were taken, and the page's shows that the limit itself is
    // allowed.
    EXPECT_EQ(out, "0 tone 50 10\n"
                   "0 error erValueRange \"testOnSwitch cannot be placed at 2147483647, 2147483647 with a size of "
                   "2147483647 x 2147483647: an object and what it holds lie within " + big +
                   " twips of the form's corner\"\n"
                   "0 tone 50 10\n"
                   "0 testOnSwitch.w = " + nearly + "\n0 page.w = " + big + "\n");
    for (const char* png : {"/limits1.png", "/limits2.png", "/limits3.png"})
        EXPECT_GT(std::filesystem::file_size(dir + png), 1000u) << png;
}

// The WAV header and size after a long wait, read without reading the file
// (it is mostly a hole): an hour's silence before a click, and a day's, which
// passes what the format can hold.
TEST(ProgramTest, TonesAfterALongWaitKeepATrueHeader) {
    struct Row {
        std::int64_t waitMs;
        std::uint64_t dataBytes;
        bool cut;
    };
    // Ten milliseconds at 44100 samples a second are 441 samples of two bytes each, so 882 bytes.
    const std::uint64_t click = 2 * (44100 * 10 / 1000);
    // An hour is 88200 * 3600 = 317520000 bytes of silence, and the click makes it 317520882. A
    // day would need 7620480000 bytes, more than a 32-bit size can count, so the data stops at
    // kWavDataLimit. At 88200 bytes a second, 4 GiB last about 48695 seconds, which is the
    // 13:31:35 of the warning.
    const Row rows[] = {
        {3'600'000, 2 * 44100ull * 3600 + click, false},
        {86'400'000, kWavDataLimit, true},
    };
    for (const Row& r : rows) {
        const std::string wav = ::testing::TempDir() + "/long_wait.wav";
        const std::string script = ::testing::TempDir() + "/long_wait.tscript";
        std::ofstream(script) << "wait " << r.waitMs << "\nclick testOnSwitch\n";
        int status = 0;
        const std::string out = runProgram("--script " + script + " --tones " + wav, status);
        EXPECT_EQ(status, 0) << out;
        const std::string tone = std::to_string(r.waitMs) + " tone 50 10\n";
        const std::string warning = "tabulon-samples: the tones go on past the 4 GiB a WAV file holds; " + wav +
                                    " ends at 13:31:35 on the clock\n";
        EXPECT_EQ(out, "0 tone 50 10\n" + tone + (r.cut ? warning : "")) << r.waitMs;
        std::ifstream f(wav, std::ios::binary);
        // Filled with zeros first, so a file too short for a header fails the comparisons below.
        std::string header(44, '\0');
        f.read(header.data(), 44);
        // The bytes are stored lowest first, so the loop starts from the highest: 24 00 00 00 in
        // hexadecimal reads as 36.
        const auto u32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(header[at + static_cast<std::size_t>(k)]);
            return v;
        };
        EXPECT_EQ(std::filesystem::file_size(wav), 44 + r.dataBytes) << r.waitMs;
        EXPECT_EQ(header.substr(0, 4), "RIFF");
        // A RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus
        // the data. For the day's row, kWavDataLimit must be low enough that adding 36 still fits
        // in 32 bits.
        EXPECT_EQ(u32(4), 36 + r.dataBytes) << r.waitMs;
        EXPECT_EQ(header.substr(36, 4), "data");
        EXPECT_EQ(u32(40), r.dataBytes) << r.waitMs;
        // In a file cut short the click lies past the end, so there is nothing of it to find.
        if (!r.cut) {
            // The click is at its time, at the end of the file.
            f.seekg(static_cast<std::streamoff>(44 + r.dataBytes - click));
            // Starts as zeros, so a read that fails looks silent and is caught by the check below.
            std::string tail(click, '\0');
            f.read(tail.data(), static_cast<std::streamsize>(click));
            EXPECT_NE(tail.find_first_not_of('\0'), std::string::npos) << "the click is not silent";
            f.seekg(static_cast<std::streamoff>(44 + r.dataBytes - click - 4096));
            // Starts as ones and not zeros, so bytes that were never read cannot be counted as
            // silence.
            std::string before(4096, '\1');
            f.read(before.data(), 4096);
            EXPECT_EQ(std::count(before.begin(), before.end(), '\0'), 4096) << "silence before the click";
        }
        // Both rows write to the same path. Removing the file makes the next row measure what its
        // own run wrote.
        std::filesystem::remove(wav);
    }
}
#endif

}  // namespace
}  // namespace tabulon
