// The record navigator: its checks, prompts and messages on the catalogue
// form over a fresh database each, in an SQLite file and on a PostgreSQL
// server, its objects and icons, and the unsaved-changes check with a button
// as the active object.

#include <gtest/gtest.h>

#include "data/record_source.h"
#include "engine/call.h"
#include "engine/record_services.h"
#include "form/testing/catalogue_fixture.h"
#include "form/testing/shared_catalogue.h"
#include "form/testing/sample_facts.h"
#include "samples/navigator/record_navigator.h"

namespace tabulon {
namespace {

using testing::Backend;
using testing::CatalogueRun;
using testing::Peer;
using testing::TempDir;

using testing::catalogueName;
using testing::catalogueNames;
using testing::catalogueRows;
using testing::joined;
using testing::positionLine;

// Stops after the arrow with no newline because each case appends the answer it queued, as in
// "Yes\n". The leading 0 is the time on the manual clock, which no script here advances with a
// wait.
constexpr const char* kSavePrompt =
    "0 msgYesNoCancel \"This is a new or modified record\" \"Do you wish to save these changes before moving to "
    "another record?\" -> ";
// Previous, Next and Insert share this box through postingFailed. Transcripts are compared as
// whole strings, so a change to its wording there must be copied here.
constexpr const char* kPostFailed =
    "0 msgStop \"Attempt to post your changes failed\" \"Please check to make sure your entries are valid and try "
    "again.\"\n";

// A count of 0 gives an empty string. The line has to bring its own newline, since nothing is put
// between the copies.
std::string repeated(const std::string& line, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += line;
    return s;
}

// One session on a fresh form and database. The transcript is written in SQLite's words, and
// inTermsOf rewrites it for the server. The names show what reached the table, which the
// transcript alone cannot: an edit can be visible in the field and still not be posted.
struct Case {
    std::string name;
    std::string script;
    std::string transcript;
    std::string names;  // the table's names in key order afterwards
};

// GoogleTest finds this by argument-dependent lookup and uses it for the Case inside the parameter
// tuple, so a failure prints the short name instead of the object's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The cases read the catalogue as the table of samples fills it: N rows, the
// first two named first and second, and a third name to collide with.
std::vector<Case> cases() {
    // Expected positions are computed from this count, so the cases follow the sample table when
    // it grows. They need at least three rows, because the third name serves as the duplicate.
    const long long n = catalogueRows();
    const std::string first = catalogueName(0), second = catalogueName(1), third = catalogueName(2);
    const std::string names = joined(catalogueNames());
    // The refused post writes this status line before the button reacts, so in the transcripts it
    // stands between the answered save prompt and kPostFailed.
    const std::string unique = "0 status \"The record was not posted: UNIQUE constraint failed: CTLLIST.Name\"\n";
    // Typing the third record's name over the first's, which the table refuses.
    const std::string collide = repeated("key Backspace\n", first.size()) + "type Name \"" + third + "\"\n";
    // The three lists are the table after a posted edit, an insert and a delete. They rely on key
    // order: the edited first record keeps its place, and Gauge comes last, which is why Previous
    // goes from position n + 1 to n after posting it.
    std::vector<std::string> edited = catalogueNames();
    edited[0] += "!";
    std::vector<std::string> gauge = catalogueNames();
    gauge.push_back("Gauge");
    std::vector<std::string> rest = catalogueNames();
    rest.erase(rest.begin());
    // Answers are queued before the click that uses them and taken in order, so "answer Yes Yes"
    // covers Delete's Edit mode offer and then its confirmation. Most scripts end by showing the
    // position or the value, which tells a move from a refusal. In the last-record case n clicks
    // give n - 1 moves and one stop box: with 3 rows, two clicks reach row 3 and the third is
    // refused.
    return {
        {"previous_on_the_first_record_with_changes_only_says_so",
         "call Name.edit()\ntype Name \"!\"\nclick \"Previous\"\nshow Name.value\ncall Name.recordStatus(\"Modified\")\n",
         "0 = True\n0 msgStop \"You are already at the first record\" \"You can not move before the first record.\"\n"
         "0 Name.value = \"" + first + "!\"\n0 = True\n",
         names},
        {"next_on_a_modified_record_answered_no_discards_and_moves",
         "call Name.edit()\ntype Name \"!\"\nanswer No\nclick \"Next\"\nshow recordPosition.text\nshow Name.value\n",
         "0 = True\n" + std::string(kSavePrompt) + "No\n" + positionLine(2, n) + "0 Name.value = \"" + second + "\"\n",
         names},
        {"next_on_a_modified_record_answered_cancel_neither_discards_nor_moves",
         "call Name.edit()\ntype Name \"!\"\nanswer Cancel\nclick \"Next\"\nshow recordPosition.text\nshow Name.value\n",
         "0 = True\n" + std::string(kSavePrompt) + "Cancel\n" + positionLine(1, n) + "0 Name.value = \"" + first +
             "!\"\n",
         names},
        {"next_on_a_modified_record_answered_yes_posts_and_moves",
         "call Name.edit()\ntype Name \"!\"\nanswer Yes\nclick \"Next\"\nshow recordPosition.text\n",
         "0 = True\n" + std::string(kSavePrompt) + "Yes\n" + positionLine(2, n), joined(edited)},
        {"next_on_the_last_record_says_so",
         repeated("click \"Next\"\n", static_cast<std::size_t>(n)) + "show recordPosition.text\n",
         "0 msgStop \"Attempting to move off last record\" \"You can not move past the last record.\"\n" +
             positionLine(n, n),
         names},
        {"a_failed_move_leaves_the_record_and_its_edits",
         "call Name.edit()\n" + collide + "answer Yes\nclick \"Next\"\nshow Name.value\nshow recordPosition.text\n",
         "0 = True\n" + std::string(kSavePrompt) + "Yes\n" + unique + kPostFailed + "0 Name.value = \"" + third +
             "\"\n" + positionLine(1, n),
         names},
        {"insert_outside_edit_mode_answered_no_inserts_nothing",
         "answer No\nclick \"Insert\"\nshow recordPosition.text\ncall Name.isEdit()\n",
         "0 msgQuestion \"Insert record\" \"You must be in Edit mode to insert a record. Enter edit mode?\" -> No\n"
         "0 msgStop \"Can't insert record\" \"You are not in Edit mode. Please enter Edit mode first.\"\n" +
             positionLine(1, n) + "0 = False\n",
         names},
        {"insert_outside_edit_mode_answered_yes_skips_the_save_check",
         "answer Yes\nclick \"Insert\"\nshow recordPosition.text\ncall Name.recordStatus(\"New\")\n"
         "type Name \"Gauge\"\nanswer Yes\nclick \"Previous\"\nshow recordPosition.text\n",
         "0 msgQuestion \"Insert record\" \"You must be in Edit mode to insert a record. Enter edit mode?\" -> Yes\n" +
             positionLine(n + 1, n + 1) + "0 = True\n" + kSavePrompt + "Yes\n" + positionLine(n, n + 1),
         joined(gauge)},
        {"insert_in_edit_mode_on_a_modified_record_when_posting_fails",
         "call Name.edit()\n" + collide + "answer Yes\nclick \"Insert\"\ncall Name.recordStatus(\"New\")\n"
         "show recordPosition.text\n",
         "0 = True\n" + std::string(kSavePrompt) + "Yes\n" + unique + kPostFailed + "0 = False\n" + positionLine(1, n),
         names},
        {"insert_in_edit_mode_on_a_modified_record_answered_no",
         "call Name.edit()\ntype Name \"!\"\nanswer No\nclick \"Insert\"\nshow recordPosition.text\n"
         "call Name.recordStatus(\"New\")\n",
         "0 = True\n" + std::string(kSavePrompt) + "No\n" + positionLine(n + 1, n + 1) + "0 = True\n", names},
        {"delete_answered_no_at_are_you_sure_deletes_nothing",
         "call Name.edit()\nanswer No\nclick \"Delete\"\nshow recordPosition.text\n",
         "0 = True\n0 msgQuestion \"Are you sure?\" \"You are about to permanently delete the current record.\" -> No\n" +
             positionLine(1, n),
         names},
        {"delete_outside_edit_mode_answered_yes_twice_deletes",
         "answer Yes Yes\nclick \"Delete\"\nshow recordPosition.text\nshow Name.value\n",
         "0 msgQuestion \"Delete record\" \"You must be in Edit mode to delete a record. Enter edit mode?\" -> Yes\n"
         "0 msgQuestion \"Are you sure?\" \"You are about to permanently delete the current record.\" -> Yes\n"
         "0 status \"" + std::string(RecordSource::kDeletedHint) + "\"\n" +
             positionLine(1, n - 1) + "0 Name.value = \"" + second + "\"\n",
         joined(rest)},
        {"delete_outside_edit_mode_answered_no",
         "answer No\nclick \"Delete\"\n",
         "0 msgQuestion \"Delete record\" \"You must be in Edit mode to delete a record. Enter edit mode?\" -> No\n"
         "0 msgStop \"Can't delete record\" \"You are not in Edit mode. Please enter Edit mode first.\"\n",
         names},
        {"a_button_as_the_active_object_shows_the_engine_error",
         "focus \"Next\"\nclick \"Next\"\nclick \"Insert\"\n",
         "0 error erNoRecordSource \"Button \\\"Next\\\" is bound to no table, so it has no atLast()\"\n"
         "0 error erNoRecordSource \"Button \\\"Next\\\" is bound to no table, so it has no isEdit()\"\n",
         names},
    };
}

// Where the database words a refusal in its own terms, the form passes them
// on: the cases' one refusal is the third name typed over the first.
std::string inTermsOf(Backend b, std::string transcript) {
    // This has to be the same text as the tail of the status line built in cases(), or nothing is
    // replaced and the server runs fail on the SQLite wording.
    const std::string sqlite = "UNIQUE constraint failed: CTLLIST.Name";
    // The backslashes are part of the expected text, because the transcript escapes quotes inside
    // a quoted message. The key value is the third name, the one the colliding scripts type.
    const std::string server = "duplicate key value violates unique constraint \\\"ctllist_name_key\\\" (Key (name)=(" +
                               catalogueName(2) + ") already exists.)";
    if (b == Backend::SQLite) return transcript;
    // The search resumes where the replacement was put. It still ends, because the server's
    // sentence does not contain SQLite's: find is case-sensitive, and one says "unique" where the
    // other says "UNIQUE".
    for (std::size_t p = transcript.find(sqlite); p != std::string::npos; p = transcript.find(sqlite, p))
        transcript.replace(p, sqlite.size(), server);
    return transcript;
}

// The plain TESTs further down share only the suite name. They do not use this fixture, and the
// parameterised runs are registered under the prefix Catalogue.
class NavigatorTest : public ::testing::TestWithParam<std::tuple<Case, Backend>> {};

TEST_P(NavigatorTest, ChecksPromptsAndActs) {
    const auto& [c, backend] = GetParam();
    // A database for each run keeps the inserts and deletes of one case from shifting the
    // positions another expects. It is declared before the run so that it is destroyed after it.
    testing::CatalogueDatabase db(backend);
    CatalogueRun run(db.database());
    EXPECT_EQ(run.run(c.script), inTermsOf(backend, c.transcript));
    // Stop boxes, refused posts and engine errors shown to the user are normal outcomes of a
    // click, so the driver's status stays 0 even in the cases that provoke them.
    EXPECT_EQ(run.status, 0) << run.err.str();
    // An answer left in the queue means that a prompt the case counted on never appeared.
    EXPECT_EQ(run.host.queuedAnswers(), 0u);
    EXPECT_EQ(db.names(), c.names);
    EXPECT_TRUE(db.sound());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, NavigatorTest,
                         testing::onBothBackends(cases()), testing::CaseOnBackend());

// On the samples page nothing is bound: every button shows the engine's error and the form goes on.
TEST(NavigatorTest, OnTheSamplesPageEachButtonShowsWhatItIs) {
    testing::FormRun run;
    // The errors name the page, not the clicked button, because a push leaves the active object
    // alone. Each button fails at its first record call, atFirst, atLast or isEdit, before it
    // could show a prompt, and the next click still runs.
    EXPECT_EQ(run.run("click \"Previous\"\nclick \"Next\"\nclick \"Insert\"\nclick \"Delete\"\n"),
              "0 error erNoRecordSource \"page is bound to no table, so it has no atFirst()\"\n"
              "0 error erNoRecordSource \"page is bound to no table, so it has no atLast()\"\n"
              "0 error erNoRecordSource \"page is bound to no table, so it has no isEdit()\"\n"
              "0 error erNoRecordSource \"page is bound to no table, so it has no isEdit()\"\n");
    EXPECT_EQ(run.status, 0);
}

// The unsaved-changes check reads `touched` before anything else can fail:
// with record services that answer for any object, a button as the active
// object counts as no change and shows nothing.
TEST(NavigatorTest, TouchedOnAButtonCountsAsNoChange) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Scripted", 4000, 4000);
    // Placed to the right of the navigator, which covers x from 100 to 1870, so that no click on a
    // navigator button can land on it. It is added first, which leaves the navigator's frame as
    // the page's last child for the lookup below.
    Object& other = form.page().add(Kind::Button, "other", {2500, 100, 900, 300});
    addRecordNavigator(form.page(), {100, 100});
    std::vector<std::string> calls;
    auto answer = [&calls](const char* name, bool result) {
        return [&calls, name, result](Call&, Object& target, std::vector<Value>& args) {
            calls.push_back(std::string(name) + (args.empty() ? "" : " " + args[0].toDisplay()) + " on " +
                            target.describe());
            return Value(result);
        };
    };
    // The results steer both buttons through the whole check: not at the last record, already in
    // Edit mode so that Insert does not skip it, no new or modified record, and an action that
    // succeeds.
    form.addBuiltin("atLast", answer("atLast", false));
    form.addBuiltin("isEdit", answer("isEdit", true));
    form.addBuiltin("recordStatus", answer("recordStatus", false));
    form.addBuiltin("action", answer("action", true));
    form.open();
    form.setActive(other);
    for (const char* label : {"Next", "Insert"}) {
        Object* b = nullptr;
        // The buttons have empty names, so they are found by label: the page's last child is the
        // frame, its first child the panel, and the panel's children the buttons.
        for (const auto& c : form.page().children().back()->first()->children())
            if (c->labelText() == label) b = c.get();
        ASSERT_NE(b, nullptr);
        form.click(b->absoluteRect().centre());
    }
    // Silence shows two things: the failed read of `touched` was cleared instead of displayed, and
    // it counted as False, since True would have brought up the save prompt.
    EXPECT_EQ(out.str(), "");
    const std::string on = " on other";
    // Both statuses are asked for each button because the first answers False and the || goes on.
    // Insert's isEdit comes before them, as the check runs only in Edit mode.
    EXPECT_EQ(calls, (std::vector<std::string>{"atLast" + on, "recordStatus \"New\"" + on, "recordStatus \"Modified\"" + on,
                                               "action 2" + on, "isEdit" + on, "recordStatus \"New\"" + on,
                                               "recordStatus \"Modified\"" + on, "action 5" + on}));
}

TEST(NavigatorTest, ObjectsSitAsStored) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Paste", 6000, 6000);
    Object& frame = addRecordNavigator(form.page(), {3135, 2775});
    EXPECT_EQ(frame.rect(), (Rect{3135, 2775, 1770, 2655}));
    EXPECT_EQ(frame.look().frame.style, FrameStyle::Outside3D);
    Object& panel = *frame.first();
    EXPECT_EQ(panel.rect(), (Rect{82, 90, 1605, 2475}));
    EXPECT_EQ(panel.look().frame.color, colors::White);
    struct Row {
        const char* label;
        Rect button, labelRect;
    };
    // The order is that of creation, which is also the order of the panel's children. Rectangles
    // are relative to the parent, so the frame's position does not enter into them.
    const Row rows[] = {
        {"Previous", {120, 190, 1368, 450}, {566, 127, 615, 195}},
        {"Next", {120, 680, 1368, 450}, {709, 127, 330, 195}},
        {"Insert", {120, 1380, 1368, 450}, {679, 127, 390, 195}},
        {"Delete", {120, 1860, 1368, 450}, {641, 127, 465, 195}},
    };
    ASSERT_EQ(panel.children().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Object& b = *panel.children()[i];
        EXPECT_EQ(b.kind(), Kind::Button);
        EXPECT_EQ(b.rect(), rows[i].button) << rows[i].label;
        EXPECT_EQ(b.labelText(), rows[i].label);
        // The label comes first because addButton creates it, and the bitmap is added afterwards.
        // The icon test below also relies on the picture being child 1.
        ASSERT_EQ(b.children().size(), 2u);
        EXPECT_EQ(b.children()[0]->rect(), rows[i].labelRect) << rows[i].label;
        const Object& icon = *b.children()[1];
        EXPECT_EQ(icon.kind(), Kind::Bitmap);
        EXPECT_EQ(icon.rect(), (Rect{80, 75, 300, 300}));
        EXPECT_EQ(icon.picture().w, 20);
        EXPECT_EQ(icon.picture().pixels.size(), 400u);
    }
}

// What each icon shows, read from its pixels.
TEST(NavigatorTest, IconsShowTrianglesAndTables) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Paste", 6000, 6000);
    Object& panel = *addRecordNavigator(form.page(), {0, 0}).first();
    // The explicit reference return matters: without it the lambda would return a copy, and the
    // addresses taken in the last loop would not compile. Indexes 0 to 3 are Previous, Next,
    // Insert and Delete.
    auto picture = [&](int i) -> const Picture& { return panel.children()[static_cast<std::size_t>(i)]->children()[1]->picture(); };
    auto at = [](const Picture& p, int x, int y) { return p.pixels[static_cast<std::size_t>(y * p.w + x)]; };
    // Scans row y inwards from one side and returns the x of the first black pixel, or -1 when the
    // row has none. From the left, Previous gives 6 in row 9 and 12 in row 3, so its point is at
    // the middle.
    auto firstBlack = [&](const Picture& p, int y, bool fromLeft) {
        for (int i = 0; i < p.w; ++i) {
            const int x = fromLeft ? i : p.w - 1 - i;
            if (at(p, x, y) == colors::Black) return x;
        }
        return -1;
    };
    // Previous narrows to a point on the left, Next on the right, and they mirror each other.
    EXPECT_LT(firstBlack(picture(0), 9, true), firstBlack(picture(0), 3, true));
    EXPECT_GT(firstBlack(picture(1), 9, false), firstBlack(picture(1), 3, false));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(at(picture(0), x, y), at(picture(1), 19 - x, y)) << x << "," << y;
    for (int i : {2, 3}) {
        const Picture& p = picture(i);
        EXPECT_EQ(at(p, 5, 5), colors::Cyan);    // the title bar
        EXPECT_EQ(at(p, 3, 8), colors::White);   // a column
        EXPECT_EQ(at(p, 2, 9), colors::Navy);    // data
        EXPECT_EQ(at(p, 1, 10), colors::Black);  // the outline
    }
    // The table's outline ends at x = 13, so black at x = 18 can only belong to the arrow.
    EXPECT_EQ(at(picture(2), 18, 11), colors::Black);  // the arrow comes in from the right
    int red = 0;
    for (const Color& c : picture(3).pixels) red += c == colors::Red;
    EXPECT_GT(red, 20);
    // The cross's leftmost red pixels are at x = 8, in rows 8 and 15, so columns 0 to 7 must be
    // free of red.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_NE(at(picture(3), x, y), colors::Red);  // the cross is over the right-hand column
    for (const Picture* p : {&picture(0), &picture(1)})
        EXPECT_EQ(at(*p, 0, 0), colors::LightGrey);
}

}  // namespace
}  // namespace tabulon
