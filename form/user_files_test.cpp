// Files that are not the program's to change: a database that is not there
// is "no such file" and is not made (only the catalogue makes its own file);
// --write-form writes only over a regular file the user may write, keeps its
// permissions, and names a database that leads to the same file from where
// the form is written; a form file that is a named pipe is refused at once.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "form/testing/catalogue_fixture.h"
#include "form/testing/program_run.h"

namespace tabulon {
namespace {

using testing::Peer;
using testing::ProgramRun;
using testing::runProgram;
using testing::slurp;
using testing::TempDir;

namespace fs = std::filesystem;

constexpr const char* kBirdsForm =
    "title = \"Birds\"\nsize = [6000, 3000]\ndatabase = \"birds.db\"\nobjects = [\n"
    "  { kind = \"field\", name = \"bird\", at = [100, 100], size = [3000, 315], bind = \"birds.name\" },\n]\n";

// Each way of opening a database that is not there: one line, exit 2, no file made.
TEST(UserFilesTest, AMissingDatabaseIsNoSuchFileAndNoFileIsMade) {
    TempDir dir;
    fs::create_directory(dir.path / "forms");
    std::ofstream(dir.file("forms/birds.tform")) << kBirdsForm;
    struct Case {
        const char* args;
        const char* says;
    };
    for (const Case& c : {Case{"--database missing.db --table birds --script /dev/null",
                               "tabulon-samples: missing.db: no such file\n"},
                          Case{"--database missing.db --table birds --write-form out.tform",
                               "tabulon-samples: missing.db: no such file\n"},
                          Case{"forms/birds.tform --script /dev/null", "forms/birds.tform:3:12: forms/birds.db: no such file\n"},
                          Case{"forms/birds.tform --database missing.db --script /dev/null",
                               "tabulon-samples: missing.db: no such file\n"}}) {
        const ProgramRun r = runProgram(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.says) << c.args;
        EXPECT_FALSE(fs::exists(dir.path / "missing.db")) << c.args;
        EXPECT_FALSE(fs::exists(dir.path / "forms/birds.db")) << c.args;
        EXPECT_FALSE(fs::exists(dir.path / "out.tform")) << c.args;
    }
    // The catalogue makes its own file.
    EXPECT_EQ(runProgram(dir, "--form catalogue --database mine.db --script /dev/null").status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir.path / "mine.db"));
}

// --write-form over what is no regular file, or one that no one may write:
// refused with one line, and the target as it was.
TEST(UserFilesTest, WriteFormRefusesTargetsThatAreNoFileToWrite) {
    TempDir dir;
    Peer(dir.file("birds.db"), Peer::Create).exec("CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT)");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    fs::create_directory(dir.path / "folder");
    std::ofstream(dir.file("locked.tform")) << "mine\n";
    ::chmod(dir.file("locked.tform").c_str(), 0444);
    struct Case {
        const char* target;
        const char* why;
    };
    for (const Case& c : {Case{"pipe", "it is a named pipe, not a file"}, Case{"folder", "it is a folder"},
                          Case{"/dev/null", "it is a device, not a file"}, Case{"locked.tform", "it is read-only"}}) {
        const ProgramRun r = runProgram(dir, std::string("--database birds.db --table birds --write-form ") + c.target);
        EXPECT_EQ(r.status, 2) << c.target;
        EXPECT_EQ(r.err, std::string("tabulon-samples: cannot write the form to ") + c.target + ": " + c.why + "\n");
    }
    EXPECT_EQ(slurp(dir.file("locked.tform")), "mine\n");
    EXPECT_TRUE(fs::is_fifo(dir.path / "pipe"));
    EXPECT_TRUE(fs::is_empty(dir.path / "folder"));
}

// A form written elsewhere names the same database from its own folder; with
// --database it names that one; an existing target keeps its permissions.
TEST(UserFilesTest, AWrittenFormLeadsToTheSameDatabaseAndKeepsTheTargetsPermissions) {
    TempDir dir;
    fs::create_directories(dir.path / "a");
    fs::create_directories(dir.path / "b" / "c");
    std::ofstream(dir.file("a/birds.tform")) << kBirdsForm;
    Peer(dir.file("a/birds.db"), Peer::Create).exec("CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT); "
                                                    "INSERT INTO birds VALUES (1, 'Robin')");
    Peer(dir.file("other.db"), Peer::Create).exec("CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT); "
                                                  "INSERT INTO birds VALUES (1, 'Wren')");
    std::ofstream(dir.file("b/c/copy.tform")) << "old\n";
    ::chmod(dir.file("b/c/copy.tform").c_str(), 0640);

    ProgramRun r = runProgram(dir, "a/birds.tform --write-form b/c/copy.tform");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(dir.file("b/c/copy.tform")).find("database = \"../../a/birds.db\""), std::string::npos)
        << slurp(dir.file("b/c/copy.tform"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("b/c/copy.tform").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    r = runProgram(dir, "b/c/copy.tform", "show bird.value\n");
    EXPECT_EQ(r.out, "0 bird.value = \"Robin\"\n") << r.err;

    r = runProgram(dir, "a/birds.tform --database other.db --write-form b/with.tform");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runProgram(dir, "b/with.tform", "show bird.value\n");
    EXPECT_EQ(r.out, "0 bird.value = \"Wren\"\n") << r.err;
}

// A form file that is a named pipe is refused at once, not waited on for a writer.
TEST(UserFilesTest, AFormFileThatIsAPipeIsRefusedNotWaitedOn) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("form.tform").c_str(), 0644), 0);
    const ProgramRun r = runProgram(dir, "form.tform --script /dev/null", "", "timeout 20 ");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "form.tform: is a named pipe, not a form file\n");
}

}  // namespace
}  // namespace tabulon
