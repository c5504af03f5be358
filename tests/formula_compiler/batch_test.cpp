// Batch runs of the program with formula types, in a scratch directory.
#include <sys/stat.h>
#include <sys/wait.h>

#include "frm_fixture.h"

namespace {
using namespace frm_test;

// Runs the built program through the shell in the fixture's directory, so the tests judge it by
// its exit code, its error text and the image it leaves.
class Batch : public FrmTest {
protected:
    int run_program(const std::string& args, std::string* err)
    {
        // The arguments are not quoted, so the shell splits them at spaces. The star in
        // type=*formula reaches the program because a pattern that matches no file stays as
        // written.
        const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
        // The program's own settings go to the scratch directory, never to
        // the user's configuration.
        const std::string cmd = "cd '" + dir_ + "' && XDG_CONFIG_HOME='" + dir_ + "' '" + program + "' batch=yes " + args +
                                " savename=out.gif > out.txt 2> err.txt";
        const int status = std::system(cmd.c_str());
        *err = read_file(path("err.txt"));
        // system() returns a wait status, not the exit code, so the code has to be extracted; -1
        // stands for a run that did not end by exiting.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool saved() const
    {
        struct stat st;
        return stat(path("out.gif").c_str(), &st) == 0;
    }
};

TEST_F(Batch, FormulaImagesAreSavedWithTheirEntry)
{
    struct stat st;
    // Without this check a missing program would only show as the shell's exit code 127.
    ASSERT_EQ(stat((std::string(PELGRAVE_BINARY_DIR) + "/pelgrave").c_str(), &st), 0) << "the program is built";
    write_file(path("kelvaron.frm"), read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.frm"));
    const char* const runs[] = {
        "type=formula formulafile=kelvaron.frm formulaname=KelvMandJul params=0.3/0.5",
        "type=*formula formulafile=kelvaron.frm formulaname=KelvMandJul params=0.3/0.5",
        "type=*formula debugflag=70 formulafile=kelvaron.frm formulaname=KelvMandJul params=0.3/0.5",
    };
    for (const char* args : runs) {
        SCOPED_TRACE(args);
        // An image left by the previous run would otherwise satisfy the checks below.
        std::remove(path("out.gif").c_str());
        std::string err;
        EXPECT_EQ(run_program(args, &err), 0) << err;
        const std::string gif = read_file(path("out.gif"));
        const size_t at = gif.find("kelvaron003");
        ASSERT_NE(at, std::string::npos);
        // The 11-character identifier is followed by a length byte and then 66 bytes of data; this
        // bound keeps the reads below inside the file.
        ASSERT_GE(gif.size(), at + 11 + 1 + 66u);
        const std::string block = gif.substr(at + 12, 66);
        EXPECT_EQ(static_cast<uint8_t>(gif[at + 11]), 66);
        EXPECT_STREQ(block.c_str(), "kelvmandjul");
        // Reads 16 bits, low byte first: bytes 1 and 0 give 1. The casts stop a signed char from
        // spreading its sign bit.
        auto flag = [&](int offset) { return static_cast<uint8_t>(block[offset]) | static_cast<uint8_t>(block[offset + 1]) << 8; };
        EXPECT_EQ(flag(40), 1);   // uses p1
        EXPECT_EQ(flag(42), 0);   // p2
        EXPECT_EQ(flag(44), 0);   // p3
        EXPECT_EQ(flag(46), 1);   // uses ismand
    }
}

TEST_F(Batch, AFormulaThatDoesNotLoadEndsTheRunWithCode3)
{
    struct stat st;
    ASSERT_EQ(stat((std::string(PELGRAVE_BINARY_DIR) + "/pelgrave").c_str(), &st), 0) << "the program is built";
    write_file(path("bad.frm"), "bad {\n z = z +\n}\n");
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"type=formula formulafile=bad.frm formulaname=bad", "Error(0) at line 2:  Should be an Argument\n  z=z+\n      ^\n"},
        {"type=*formula formulafile=bad.frm formulaname=bad", "Error(0) at line 2:  Should be an Argument"},
        {"type=*formula formulafile=bad.frm formulaname=missing",
         "Kelvaron for Windows: 'missing' file entry item not found in bad.frm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::remove(path("out.gif").c_str());
        std::string err;
        EXPECT_EQ(run_program(c.args, &err), 3);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(saved());
    }
}
}  // namespace
