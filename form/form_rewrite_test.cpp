// Saving an edited form over the file it came from: every line the edit
// did not touch comes back byte for byte, the edited objects read back as
// edited, in LF and CR LF files, tab-indented ones, and files of
// [[objects]] tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "form/design.h"
#include "form/form_rewrite.h"
#include "form/form_save.h"
#include "form/sample_table.h"

namespace tabulon {
namespace {

std::string sampleKind() { return std::string(samples().front().kind); }

// A form as a person writes one: comments above objects and after them,
// blank lines, keys in an order of their own, a literal string, contents,
// and a method in a multi-line string.
std::string handWritten() {
    return "# My desk, by hand\n"
           "title = \"Desk\"   # shown in the title bar\n"
           "size = [6000, 4000]\n"
           "\n"
           "# The room and what is in it\n"
           "objects = [\n"
           "  # the left wall\n"
           "  { kind = \"box\", name = \"left\", at = [120, 120], size = [2000, 1500], fill = \"Grey\" },\n"
           "  [\n"
           "    # a switch on the wall\n"
           "    { paste = \"" + sampleKind() + "\", name = \"wall\", at = [255, 300] },\n"
           "    { kind = \"text\", name = \"note\", at = [100, 900], size = [1500, 255], text = \"Lights\" },  # says what it is\n"
           "  ],\n"
           "\n"
           "  # buttons\n"
           "  { name = \"go\", kind = \"button\", at = [3000, 120], size = [1200, 405], label = 'Go', visible = true },\n"
           "  { kind = \"field\", name = \"entry\", at = [3000, 800], size = [1500, 315], methods = { open = '''\n"
           "message(\"hi\")''' } }\n"
           "]\n";
}

// The same form with CR LF line ends, or indented with tabs.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}
std::string withTabs(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        std::size_t spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') ++spaces;
        out += std::string(spaces / 2, '\t') + line.substr(spaces - spaces % 2) + "\n";
    }
    return out;
}

// A flat form of [[objects]] tables.
constexpr const char* kTables = R"(title = "Flat"
size = [3000, 2000]

# the first box
[[objects]]
kind = "box"   # a box
name = "a"
at = [10, 10]
size = [100, 100]

[[objects]]
kind = "text"
name = "b"
at = [10, 200]
size = [500, 255]
text = """
two
lines"""
)";

// A line break in a multi-line string reads the same in CR LF and LF.
std::string lf(std::string text) {
    for (std::size_t i; (i = text.find("\r\n")) != std::string::npos;) text.erase(i, 1);
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t nl = text.find('\n', from);
        const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(from, end - from));
        from = end;
    }
    return lines;
}

std::string trimmed(const std::string& line) {
    const std::size_t b = line.find_first_not_of(" \t");
    const std::size_t e = line.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : line.substr(b, e - b + 1);
}

// An edit session and the lines of the file it may change: a line is
// touched when its text (without indentation) is one of `touched`, or
// holds one that is longer than two characters.
struct Edit {
    const char* name;
    std::function<void(DesignSession&)> steps;
    std::vector<std::string> touched;
    // Texts the saved file must hold, in this order.
    std::vector<std::string> inOrder;
    // Texts it must no longer hold.
    std::vector<std::string> gone;
};

bool touches(const std::string& line, const std::vector<std::string>& touched) {
    const std::string t = trimmed(line);
    for (const std::string& s : touched)
        if (t == s || (s.size() > 2 && t.find(s) != std::string::npos)) return true;
    return false;
}

// What an edit must keep and make of TEXT.
void checkSaved(const Edit& edit, const std::string& text) {
    SCOPED_TRACE(edit.name);
    FormDoc doc = parseFormFile(text, "desk.tform");
    DesignSession session(doc);
    edit.steps(session);
    const std::string saved = rewriteFormFile(session.doc());
    // The edited document and the saved file are the same form.
    FormDoc back;
    ASSERT_NO_THROW(back = parseFormFile(saved, "saved.tform")) << saved;
    EXPECT_EQ(lf(writeFormFile(back)), lf(writeFormFile(session.doc()))) << saved;
    // Every line not touched is there, byte for byte, in order.
    const std::vector<std::string> now = linesOf(saved);
    std::size_t at = 0;
    for (const std::string& line : linesOf(text)) {
        if (touches(line, edit.touched)) continue;
        while (at < now.size() && now[at] != line) ++at;
        EXPECT_LT(at, now.size()) << "lost or moved: " << line << "\nsaved:\n" << saved;
        if (at < now.size()) ++at;
    }
    std::size_t from = 0;
    for (const std::string& s : edit.inOrder) {
        const std::size_t found = saved.find(s, from);
        EXPECT_NE(found, std::string::npos) << "missing after the texts before it: " << s << "\nsaved:\n" << saved;
        if (found != std::string::npos) from = found + s.size();
    }
    for (const std::string& s : edit.gone) EXPECT_EQ(saved.find(s), std::string::npos) << s << "\nsaved:\n" << saved;
    // Undone to the start, the file is as it was.
    while (session.canUndo()) session.undo();
    EXPECT_EQ(rewriteFormFile(session.doc()), text);
}

std::vector<Edit> deskEdits() {
    return {
        {"nothing", [](DesignSession&) {}, {}, {}, {}},
        {"a_move_keeps_the_keys_order_and_spelling",
         [](DesignSession& s) { s.move(s.find("go"), 3100, 200); },
         {"name = \"go\""},
         {"# buttons", "{ name = \"go\", kind = \"button\", at = [3100, 200], size = [1200, 405], label = 'Go', visible = true },"},
         {}},
        {"a_set_keeps_the_comment_after_the_object",
         [](DesignSession& s) { s.set(s.find("note"), "fill", "\"White\""); },
         {"name = \"note\""},
         {"text = \"Lights\", fill = \"White\" },  # says what it is"},
         {}},
        {"a_key_set_to_its_default_is_replaced_in_place",
         [](DesignSession& s) { s.set(s.find("go"), "visible", "false"); },
         {"name = \"go\""},
         {"label = 'Go', visible = false },"},
         {}},
        {"a_moved_object_with_a_method_keeps_its_multi_line_string",
         [](DesignSession& s) { s.move(s.find("entry"), 3000, 900); },
         {"name = \"entry\""},
         {"at = [3000, 900], size = [1500, 315], methods = { open = '''", "message(\"hi\")''' } }"},
         {}},
        {"a_new_method_is_written_into_the_object",
         [](DesignSession& s) { s.method(s.find("go"), "pushButton", "sound(440, 20)"); },
         {"name = \"go\""},
         {"label = 'Go', visible = true, methods = ", "sound(440, 20)"},
         {}},
        {"a_deleted_object_goes_with_its_contents_and_comments",
         [](DesignSession& s) { s.remove(s.find("left")); },
         {"the left wall", "name = \"left\"", "[", "a switch on the wall", "name = \"wall\"", "name = \"note\"", "],"},
         {"objects = [", "# buttons"},
         {"the left wall", "a switch on the wall"}},
        {"emptied_contents_lose_their_array",
         [](DesignSession& s) {
             s.remove(s.find("left/note"));
             s.remove(s.find("left/wall"));
         },
         {"[", "a switch on the wall", "name = \"wall\"", "name = \"note\"", "],"},
         {"name = \"left\"", "# buttons"},
         {"a switch on the wall"}},
        {"an_object_inserted_in_a_box_goes_after_its_last_child",
         [](DesignSession& s) { s.insert("field", 100, 1200, s.find("left")); },
         {},
         {"name = \"note\"", "{ kind = \"field\", name = \"field\", at = [100, 1200]", "],", "# buttons"},
         {}},
        {"an_object_inserted_on_the_page_goes_last",
         [](DesignSession& s) { s.insert("list", 100, 2000, {}); },
         {"message(\"hi\")'''"},
         {"name = \"entry\"", "message(\"hi\")''' } },", "{ kind = \"list\", name = \"list\", at = [100, 2000]", "]"},
         {}},
        {"a_box_pasted_brings_its_contents_as_written",
         [](DesignSession& s) {
             s.select({s.find("left")});
             s.copy();
             s.paste(120, 2000, {});
         },
         {"message(\"hi\")'''"},
         {"message(\"hi\")''' } },", "name = \"left_2\", at = [120, 2000]", "[",
          "{ paste = \"" + sampleKind() + "\", name = \"wall\", at = [255, 300] },", "]"},
         {}},
        {"a_box_given_its_first_contents",
         [](DesignSession& s) { s.insert("text", 10, 10, s.find("go")); },
         {"name = \"go\""},
         {"name = \"go\"", "[", "{ kind = \"text\", name = \"text\", at = [10, 10]", "],", "name = \"entry\""},
         {}},
    };
}

TEST(FormRewrite, EditSessionsKeepWhatTheUserWrote) {
    const std::pair<const char*, std::string> files[] = {
        {"lf", handWritten()}, {"crlf", withCrLf(handWritten())}, {"tabs", withTabs(handWritten())}};
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        for (const Edit& e : deskEdits()) checkSaved(e, text);
    }
}

TEST(FormRewrite, NewLinesFollowTheFilesLineEndsAndIndentation) {
    auto inserted = [](const std::string& text) {
        DesignSession s(parseFormFile(text, "desk.tform"));
        s.insert("field", 100, 1200, s.find("left"));
        return rewriteFormFile(s.doc());
    };
    const std::string crlf = inserted(withCrLf(handWritten()));
    EXPECT_EQ(crlf.find("\r\n") != std::string::npos, true);
    for (std::size_t i = crlf.find('\n'); i != std::string::npos; i = crlf.find('\n', i + 1))
        EXPECT_EQ(crlf[i - 1], '\r') << "a bare line feed at " << i << " in\n" << crlf;
    const std::string tabs = inserted(withTabs(handWritten()));
    EXPECT_NE(tabs.find("\n\t\t{ kind = \"field\", name = \"field\""), std::string::npos) << tabs;
}

TEST(FormRewrite, TablesOfObjectsKeepTheirLayout) {
    const std::vector<Edit> edits = {
        {"nothing", [](DesignSession&) {}, {}, {}, {}},
        {"a_move_changes_one_line",
         [](DesignSession& s) { s.move(s.find("a"), 20, 30); },
         {"at = [10, 10]"},
         {"kind = \"box\"   # a box\nname = \"a\"\nat = [20, 30]\nsize = [100, 100]\n"},
         {}},
        {"a_multi_line_text_replaced",
         [](DesignSession& s) { s.set(s.find("b"), "text", "\"one\""); },
         {"text = \"\"\"", "two", "lines\"\"\""},
         {"size = [500, 255]\ntext = \"one\""},
         {"two\n"}},
        {"a_deleted_table_takes_its_comment",
         [](DesignSession& s) { s.remove(s.find("a")); },
         {"the first box", "[[objects]]", "kind = \"box\"   # a box", "name = \"a\"", "at = [10, 10]", "size = [100, 100]"},
         {"name = \"b\""},
         {"the first box"}},
        {"an_inserted_object_is_a_table_of_its_own",
         [](DesignSession& s) { s.insert("field", 10, 600, {}); },
         {},
         {"lines\"\"\"", "[[objects]]\nkind = \"field\"\nname = \"field\"\nat = [10, 600]"},
         {}},
    };
    for (const Edit& e : edits) checkSaved(e, kTables);
}

// A table of objects cannot hold contents: the file is written in the
// writer's layout rather than not as edited.
TEST(FormRewrite, ContentsUnderATableOfObjectsAreWrittenInTheWritersLayout) {
    DesignSession s(parseFormFile(kTables, "flat.tform"));
    s.insert("field", 10, 10, s.find("a"));
    EXPECT_EQ(rewriteFormFile(s.doc()), writeFormFile(s.doc()));
}

// Saved into another folder, the database path is put right where it was
// written, and the rest of the file is kept.
TEST(FormRewrite, SaveAsElsewhereRewritesOnlyTheDatabasePath) {
    const auto dir = std::filesystem::temp_directory_path() / ("tabulon_rewrite_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub");
    const std::string text = "title = \"Birds\"\ndatabase = 'birds.db'  # beside the form\nsize = [100, 100]\n";
    FormDoc doc = parseFormFile(text, (dir / "birds.tform").string());
    const FormDoc moved = relocatedForm(doc, (dir / "sub" / "birds.tform").string());
    ASSERT_NE(moved.database, doc.database);
    saveFormFile(doc, (dir / "sub" / "birds.tform").string());
    std::ifstream in(dir / "sub" / "birds.tform", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "title = \"Birds\"\ndatabase = " + tomlString(*moved.database) +
                               "  # beside the form\nsize = [100, 100]\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// Methods written as a table under its own header are written back as
// methods, never as the header's text.
TEST(FormRewrite, MethodsUnderTheirOwnHeaderSurviveTheWriter) {
    const std::string text = "title = \"M\"\nsize = [100, 100]\n[[objects]]\nkind = \"button\"\nname = \"b\"\n"
                             "at = [0, 0]\nsize = [50, 50]\n[objects.methods]\npushButton = 'sound(440, 20)'\n";
    const FormDoc doc = parseFormFile(text, "m.tform");
    for (const std::string& written : {writeFormFile(doc), rewriteFormFile(doc)}) {
        SCOPED_TRACE(written);
        FormDoc back;
        ASSERT_NO_THROW(back = parseFormFile(written, "back.tform"));
        const auto& b = std::get<ObjectEntry>(back.objects.at(0).what);
        ASSERT_EQ(b.methods.methods.size(), 1u);
        EXPECT_EQ(b.methods.methods[0].body, std::get<ObjectEntry>(doc.objects.at(0).what).methods.methods[0].body);
    }
    DesignSession s(doc);
    s.move(s.find("b"), 10, 10);
    EXPECT_NO_THROW(parseFormFile(rewriteFormFile(s.doc()), "moved.tform"));
}

}  // namespace
}  // namespace tabulon
