// What a batch run says when it reads something else than what was named,
// refuses an argument or cannot write a file: what, and why, with the exit
// status of the run (0 saved, 2 refused, 3 not written).
#include "batch_fixture.h"
#include "support/special_files.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string caption = "Kelvaron for Windows: ";
const std::string oops = caption + "Oops. I couldn't understand the argument:\n  ";
const std::string build = PELGRAVE_BINARY_DIR;

class FailureReasons : public BatchRun {
protected:
    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
        std::ofstream(dir_ + "/" + name) << text;
    }
    // The global colour table of a saved GIF (empty when it has none).
    std::vector<uint8_t> palette_of(const std::string& path) const
    {
        const std::vector<uint8_t> b = read_bytes(path);
        if (b.size() < 13 || (b[10] & 0x80) == 0)
            return {};
        const size_t bytes = 3u * (2u << (b[10] & 7));
        return b.size() < 13 + bytes ? std::vector<uint8_t>{}
                                     : std::vector<uint8_t>(b.begin() + 13, b.begin() + long(13 + bytes));
    }
};

// Each argument with everything the run says on standard error and its
// status: a file read in place of one that does not exist names both, a
// missing directory or a directory named as a command file is said (and
// the run goes on), a blank entry name and a parameter no real holds are
// refused.
TEST_F(FailureReasons, EachArgumentSaysWhatAndWhy)
{
    // A formula of this directory's other .frm file, and a directory.
    write("d/other.frm", "KelvPower {\n  z = pixel:\n  z = z*z*z + pixel\n  |z| <= 4\n  }\n");
    fs::create_directory(dir_ + "/sub");
    struct Case {
        const char* args;
        int status;
        std::string said;
        const char* saved;   // the image saved, or null for none
    };
    const std::string name_fault = "an entry name holds no blank, tab, control character, '(', ';', '[' or '{': a "
                                   "search for the entry ends its name there";
    const Case cases[] = {
        {"type=formula formulafile=d/nosuch.frm formulaname=KelvPower savename=f.gif", 0,
         caption + "The formula file d/nosuch.frm does not exist: d/other.frm is read instead\n", "f.gif"},
        {"map=/no/where/altern.map savename=m.gif", 0,
         caption + "Can't find map=/no/where/altern.map, please check command line: the directory /no/where does "
                   "not exist\n" +
             caption + "The color map /no/where/altern.map does not exist: " + build + "/altern.map is read instead\n",
         "m.gif"},
        {"parmfile=nosuch.par type=ifs ifs=kv_fern2 savename=i.gif", 3,
         caption + "'kv_fern2' file entry item not found in " + build +
             "/kelvaron.ifs, and the parameter file nosuch.par cannot be found\n",
         nullptr},
        // A directory merges silently: later map names are looked for there.
        {"map=sub savename=s.gif", 0, "", "s.gif"},
        {"map=x/1 savename=x.gif", 0,
         caption + "Can't find map=x/1, please check command line: the directory x does not exist\n" + caption +
             "Could not load color map x/1; the built-in default colours are used instead\n",
         "x.gif"},
        {"filename=x/1 savename=n.gif", 0,
         caption + "Can't find filename=x/1, please check command line: the directory x does not exist\n", "n.gif"},
        {"@sub savename=c.gif", 0, caption + "@sub names the directory sub, not a command file: nothing is read from it\n",
         "c.gif"},
        {"@sub/ savename=c.gif", 0,
         caption + "@sub/ names the directory sub/, not a command file: nothing is read from it\n", "c.gif"},
        {"@/tmp savename=c.gif", 0, caption + "@/tmp names the directory /tmp, not a command file: nothing is read from it\n",
         "c.gif"},
        {"type=julia 'makepar=p.par/ '", 2,
         caption + "makepar=p.par/ : the entry name is blank\n" + oops + "makepar=p.par/ \n", nullptr},
        {"type=julia 'makepar=p.par/\t'", 2,
         caption + "makepar=p.par/\t: the entry name is blank\n" + oops + "makepar=p.par/\t\n", nullptr},
        // A name that a search for the entry ends early.
        {"type=julia 'makepar=p.par/a b'", 2, caption + "makepar=p.par/a b: " + name_fault + "\n" + oops + "makepar=p.par/a b\n",
         nullptr},
        {"type=julia 'makepar=p.par/a(b'", 2, caption + "makepar=p.par/a(b: " + name_fault + "\n" + oops + "makepar=p.par/a(b\n",
         nullptr},
        {"type=julia 'makepar=p.par/a;b'", 2, caption + "makepar=p.par/a;b: " + name_fault + "\n" + oops + "makepar=p.par/a;b\n",
         nullptr},
        {"type=julia 'makepar=p.par/a[b'", 2, caption + "makepar=p.par/a[b: " + name_fault + "\n" + oops + "makepar=p.par/a[b\n",
         nullptr},
        {"type=julia 'makepar=p.par/a{b'", 2, caption + "makepar=p.par/a{b: " + name_fault + "\n" + oops + "makepar=p.par/a{b\n",
         nullptr},
        // Any other character is found again.
        {"type=julia 'makepar=p.par/a}b.!'", 0, "", "p.par"},
        {"params=1e400 savename=p.gif", 2, oops + "params=1e400\n", nullptr},
        {"type=julia params=0.3/-1e309 savename=p.gif", 2, oops + "params=0.3/-1e309\n", nullptr},
        // The value that entries of unset parameters hold stays the type's.
        {"type=julia params=3.4028234663852886e+38/0.5 savename=u.gif", 0, "", "u.gif"},
        {"savename=/nonexistent/dir/a.gif", 3,
         caption + "Can't find savename=/nonexistent/dir/a.gif, please check command line: the directory "
                   "/nonexistent/dir does not exist\n" +
             caption + "Can't create /nonexistent/dir/a.gif: No such file or directory\n",
         nullptr},
        // Files that cannot be created where they are named: each writer
        // names its file and the system's reason.
        {"type=julia makepar=/proc/x.par/e", 3,
         "Can't create /proc/x.par: No such file or directory\nmakepar: /proc/x.par/e not written\n", nullptr},
        {"savename=/proc/x.bmp", 3, "File Error . . .: File I/O error while saving /proc/x.bmp: No such file or directory\n",
         nullptr},
        {"makedoc=/proc/x.doc", 3, caption + "Unable to create output file /proc/x.doc: No such file or directory\n\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        for (const std::string& f : files())
            fs::remove(dir_ + "/" + f);
        const Outcome r = run(std::string("batch=yes ") + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.errors, c.said);
        EXPECT_EQ(files(), c.saved != nullptr ? std::vector<std::string>{c.saved} : std::vector<std::string>{});
    }
}

// A file that cannot be written (a directory that refuses the copy, a full
// disk, a refused rename) ends the run 3, naming the file and the system's
// reason; so do the joined image of makemig, the script of a grid that a
// script's "Save Current Parameters" cannot write, a parameter entry and a
// BMP.  A write that fails says so, not that the file could not be created.
// The same runs without the fault write their files, status 0.
TEST_F(FailureReasons, AWriteThatFailsSaysWhyAndEndsThree)
{
    enum Job { save, join, form, entry, bmp };
    struct Case {
        Job job;
        const char* fault;   // script steps
        const char* said;    // on standard error
    };
    const Case cases[] = {
        {save, "", nullptr},
        {save, "fail open *kelvaron.tmp* 10", "Can't create out.gif: Permission denied\n"},
        {save, "fail write *kelvaron.tmp* 1000", "Error writing to disk: out.gif: No space left on device\n"},
        {save, "fail rename *kelvaron.tmp* 10", "Can't write out.gif: Permission denied\n"},
        {join, "", nullptr},
        {join, "fail open *kelvaron.tmp* 10", "Cannot create output file kelvmig.gif: Permission denied\n"},
        {join, "fail write *kelvaron.tmp* 1000", "can't write kelvmig.gif: No space left on device\n"},
        {form, "", nullptr},
        {form, "fail open *makemig* 10", "Can't create makemig.sh: Permission denied\n"},
        {form, "fail write *makemig* 1000", "Can't write makemig.sh: No space left on device\n"},
        {form, "fail rename *makemig* 10", "Can't write makemig.sh: Permission denied\n"},
        {entry, "", nullptr},
        {entry, "fail open *kelvaron.tmp* 10", "Can't create p.par: Permission denied\n"},
        {entry, "fail write *kelvaron.tmp* 1000", "Can't write p.par: No space left on device\n"},
        {entry, "fail rename *kelvaron.tmp* 10", "Can't write p.par: Permission denied\n"},
        {bmp, "", nullptr},
        {bmp, "fail open *kelvaron.tmp* 10", "File I/O error while saving out.bmp: Permission denied\n"},
        {bmp, "fail write *kelvaron.tmp* 1000", "File I/O error while saving out.bmp: No space left on device\n"},
        {bmp, "fail rename *kelvaron.tmp* 10", "File I/O error while saving out.bmp: Permission denied\n"},
    };
    // "Save Current Parameters" of a 2 x 1 grid named grid.
    const std::string grid_form =
        "key b; key Down; text grid; key Down; key Down; key Down; key Down; key Down; key Down; "
        "key Down; key Down; text 2; key Down; text 1; key Enter";
    for (const Case& c : cases) {
        const char* const jobs[] = {"savename=out.gif", "makemig=2/1", "maxiter=60 savename=out.gif",
                                    "type=julia makepar=p.par/e", "savename=out.bmp"};
        const std::string script = std::string(c.fault) + (c.job == form ? "; " + grid_form : std::string());
        SCOPED_TRACE(std::string(jobs[c.job]) + " with " + script);
        for (const std::string& f : files())
            fs::remove(dir_ + "/" + f);
        if (c.job == join) {
            ASSERT_EQ(run("batch=yes savename=kvmig_00.gif").status, 0);
            ASSERT_EQ(run("batch=yes savename=kvmig_10.gif").status, 0);
        }
        const std::vector<std::string> before = files();
        const Outcome r = run(std::string("batch=yes ") + jobs[c.job], script);
        const int status = c.said == nullptr ? 0 : 3;
        EXPECT_EQ(r.status, status) << r.errors;
        if (c.said != nullptr) {
            EXPECT_TRUE(contains(r.errors, c.said)) << r.errors;
        }
        const char* const made[] = {"out.gif", "kelvmig.gif", "makemig.sh", "p.par", "out.bmp"};
        EXPECT_EQ(fs::exists(dir_ + "/" + made[c.job]), status == 0);
        if (c.job == join && status != 0) {
            EXPECT_EQ(files(), before);   // the pieces stay, nothing joined
        }
        if (c.job == form) {
            EXPECT_EQ(fs::exists(dir_ + "/kelvaron.par"), status == 0);
        }
        if (c.job == form && status == 0) {   // the grid's two pieces, as typed
            const std::string par = text_of(dir_ + "/kelvaron.par");
            EXPECT_TRUE(contains(par, "grid_00 ") && contains(par, "grid_10 ")) << par;
        }
    }
}

// The lists written while an image is drawn, orbits.raw and the notes'
// file, go to a copy beside their name that takes it once the list is whole.
// One that cannot be made or written (a full disk) or put in place is said
// once, with the system's reason, and the file the name held stays whole
// (a name that is no regular file: AFileThatIsNoRegularFileIsNotReplaced).
// The image is still saved and the run ends 3.
TEST_F(FailureReasons, AListWrittenWhileDrawingSaysOnceWhyItFailed)
{
    const std::string drawing = "batch=yes type=lorenz maxiter=10 sound=x orbitsave=yes orbitsave=s savename=o.gif";
    const std::string orbits = "orbits.raw", notes = "sound001.txt";
    struct Case {
        const char* fault;   // script steps
        std::string name;    // the list they are about
        std::string said;
    };
    const Case cases[] = {
        {"", "", ""},
        {"fail open orbits.tmp* 10", orbits, caption + "Can't create orbits.raw: Permission denied\n"},
        {"fail write orbits.tmp* 1000", orbits, caption + "Can't write orbits.raw: No space left on device\n"},
        {"fail rename orbits.tmp* 10", orbits, caption + "Can't write orbits.raw: Permission denied\n"},
        {"fail open sound.tmp* 10", notes, caption + "Can't open SOUND*.TXT: sound001.txt: Permission denied\n"},
        {"fail write sound.tmp* 1000", notes, caption + "Can't write sound001.txt: No space left on device\n"},
        {"fail rename sound.tmp* 10", notes, caption + "Can't write sound001.txt: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove(dir_ + "/o.gif");
        for (const std::string& name : {orbits, notes})
            write(name, "old " + name + "\n");
        const Outcome r = run(drawing, c.fault);
        EXPECT_EQ(r.status, c.said.empty() ? 0 : 3) << r.errors;
        EXPECT_EQ(r.errors, c.said);
        EXPECT_TRUE(fs::exists(dir_ + "/o.gif"));
        for (const std::string& name : {orbits, notes}) {
            const std::string text = text_of(dir_ + "/" + name);
            if (name == c.name) {   // the old file, whole
                EXPECT_EQ(text, "old " + name + "\n");
            } else {   // the new list in its place
                EXPECT_TRUE(name == orbits ? text.rfind("pointlist x y z color\n", 0) == 0 : text.rfind("old", 0) != 0)
                    << name << ": " << text;
            }
        }
        // No copy is left beside the names.
        for (const std::string& f : files())
            EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
    }
}

// Every writer that puts a copy in place of its file (an entry, an image, a
// BMP, the help document) follows a symbolic link, also a relative one from
// its own directory, and replaces the file the link names: the link stays,
// and no copy is left beside either.
TEST_F(FailureReasons, AWriterReplacesTheFileALinkNames)
{
    const char* const old_text = "old {\n  type=mandel\n  }\n";
    struct Case {
        const char* args;
        const char* link;
        const char* real;      // what the link names, from the link's directory
        const char* written;   // how the file the link names begins afterwards
    };
    const Case cases[] = {
        {"type=julia makepar=link.par/e", "link.par", "real/x.par", old_text},
        {"type=julia makepar=sub/link.par/e", "sub/link.par", "../real/x.par", old_text},
        {"overwrite=yes savename=link.gif", "link.gif", "real/x.gif", "GIF8"},
        {"overwrite=yes savename=link.bmp", "link.bmp", "real/x.bmp", "BM"},
        {"makedoc=link.doc", "link.doc", "real/x.doc", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(dir_ + "/real");
        fs::remove_all(dir_ + "/sub");
        fs::remove(dir_ + "/" + std::string(c.link));
        write(c.link, "");   // its directory
        fs::remove(dir_ + "/" + std::string(c.link));
        const std::string link = dir_ + "/" + c.link;
        const std::string real = (fs::path(link).parent_path() / c.real).lexically_normal().string();
        write(fs::relative(real, dir_).string(), old_text);
        fs::create_symlink(c.real, link);
        const Outcome r = run(std::string("batch=yes ") + c.args);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.real);
        const std::string text = text_of(real);
        EXPECT_EQ(text.rfind(c.written, 0), 0u) << text.substr(0, 80);
        if (std::string(c.args).find("makepar") != std::string::npos) {
            EXPECT_TRUE(contains(text, "\ne ")) << text;   // the entry merged into the old text
        }
        for (const fs::path& d : {fs::path(dir_), fs::path(real).parent_path(), fs::path(link).parent_path()})
            for (const auto& e : fs::directory_iterator(d))
                EXPECT_EQ(e.path().filename().string().find("kelvaron.tmp"), std::string::npos) << e.path();
    }
}

// A name that holds no regular file (a FIFO, a socket, a device) is not
// replaced by any writer, with or without overwrite: the run names it, says
// what it is and ends 3, and it stays what it was.  (A directory named is
// the one these keywords write into, or refuse.)
TEST_F(FailureReasons, AFileThatIsNoRegularFileIsNotReplaced)
{
    using test_support::SpecialFile;
    struct Writer {
        const char* args;   // with the name as %s
        const char* name;
        const char* said;   // the message before the reason
    };
    const Writer writers[] = {
        {"type=julia makepar=%s/e", "t.par", "Can't write t.par: "},
        {"overwrite=yes savename=%s", "t.gif", "Can't write t.gif: "},
        {"overwrite=yes savename=%s", "t.bmp", "File I/O error while saving t.bmp: "},
        {"makedoc=%s", "t.doc", "Unable to create output file t.doc: "},
        // The lists written while drawing (a FIFO held the run until read).
        {"type=lorenz maxiter=10 orbitsave=yes savename=o.gif", "orbits.raw", "Can't write orbits.raw: "},
        {"type=lorenz maxiter=10 sound=x orbitsave=s savename=o.gif", "sound001.txt", "Can't write sound001.txt: "},
    };
    const char* const reasons[] = {"Is a FIFO, not a regular file", "Is a socket, not a regular file",
                                   "Is a character device, not a regular file"};
    for (SpecialFile kind : {SpecialFile::fifo, SpecialFile::socket, SpecialFile::device}) {
        if (kind == SpecialFile::device && geteuid() != 0)
            continue;   // only root makes a device node
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.name) + " is a " + reasons[int(kind)]);
            const std::string path = dir_ + "/" + w.name;
            fs::remove_all(path);
            ASSERT_TRUE(test_support::make_special_file(path, kind)) << path;
            const fs::file_type type = fs::symlink_status(path).type();
            char args[200];
            std::snprintf(args, sizeof args, w.args, w.name);
            const Outcome r = run(std::string("batch=yes ") + args);
            EXPECT_EQ(r.status, 3) << r.errors;
            EXPECT_TRUE(contains(r.errors, std::string(w.said) + reasons[int(kind)] + "\n")) << r.errors;
            EXPECT_EQ(fs::symlink_status(path).type(), type);
            for (const auto& e : fs::directory_iterator(dir_))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
            fs::remove_all(path);
            fs::remove(dir_ + "/o.gif");
        }
    }
}

// kvsetup.ini that is no regular file (a FIFO held every run at its start
// until some writer came) is not read: the run says so once and goes on with
// the defaults.
TEST_F(FailureReasons, ASettingsFileThatIsNoRegularFileIsNotRead)
{
    using test_support::SpecialFile;
    const struct {
        SpecialFile kind;
        const char* reason;
    } kinds[] = {{SpecialFile::fifo, "Is a FIFO, not a regular file"},
                 {SpecialFile::socket, "Is a socket, not a regular file"},
                 {SpecialFile::device, "Is a character device, not a regular file"}};
    const std::string path = dir_ + "/kvsetup.ini";
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.reason);
        if (k.kind == SpecialFile::device && geteuid() != 0)
            continue;   // only root makes a device node
        fs::remove(path);
        ASSERT_TRUE(test_support::make_special_file(path, k.kind)) << path;
        const fs::file_type type = fs::symlink_status(path).type();
        Outcome r = run("batch=yes savename=o.gif overwrite=yes");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, caption + "Can't read kvsetup.ini: " + k.reason + "\n");
        EXPECT_TRUE(fs::exists(dir_ + "/o.gif"));
        // A job that ends the run at start-up says it too.
        r = run("batch=yes type=julia makepar=p.par/e");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, caption + "Can't read kvsetup.ini: " + k.reason + "\n");
        EXPECT_TRUE(fs::exists(dir_ + "/p.par"));
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        fs::remove(dir_ + "/o.gif");
        fs::remove(dir_ + "/p.par");
    }
    fs::remove(path);
}

// Where mode bits bind (not as root): a directory that cannot be written
// refuses the image, the joined image and plainpic's output, each with the
// system's reason, as the injected faults above do.
TEST_F(FailureReasons, AReadOnlyDirectoryRefusesTheWrite)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a directory without write permission";
    fs::create_directory(dir_ + "/ro");
    fs::copy_file(dir_ + "/kvsetup.ini", dir_ + "/ro/kvsetup.ini");
    ASSERT_EQ(run_in("ro", "batch=yes savename=kvmig_00.gif").status, 0);
    ASSERT_EQ(run_in("ro", "batch=yes savename=kvmig_10.gif").status, 0);
    ASSERT_EQ(chmod((dir_ + "/ro").c_str(), 0555), 0);
    Outcome r = run("batch=yes savename=ro/out.gif");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.errors, "Can't create ro/out.gif: Permission denied\n")) << r.errors;
    r = run_in("ro", "batch=yes makemig=2/1");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.errors, "Cannot create output file kelvmig.gif: Permission denied\n")) << r.errors;
    const std::string plainpic = "cd '" + dir_ + "' && '" + build + "/plainpic' ro/kvmig_00.gif ro/flat.gif";
    FILE* p = popen(plainpic.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr)
        out += buffer;
    EXPECT_NE(pclose(p), 0);
    EXPECT_TRUE(contains(out, "error: could not open output file ro/flat.gif: Permission denied\n")) << out;
    chmod((dir_ + "/ro").c_str(), 0755);
}

// The program alone in a directory, without its data files: the image is
// saved in the built-in default colours, which are those of the shipped
// defaultw.map, after one line that says so; nothing is said about the help
// file that the run does not need.
TEST_F(FailureReasons, TheProgramAloneSaysOnceWhatColoursItUses)
{
    fs::create_directory(dir_ + "/alone");
    fs::copy_file(dir_ + "/kvsetup.ini", dir_ + "/alone/kvsetup.ini");
    fs::copy_file(build + "/pelgrave", dir_ + "/alone/pelgrave");
    const Outcome alone = run("batch=yes savename=alone.gif", "", "PATH=/usr/bin:/bin", dir_ + "/alone/pelgrave", "alone");
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.errors, caption + "Could not load color map defaultw.map; the built-in default colours are used "
                                      "instead\n");
    ASSERT_EQ(run("batch=yes savename=beside.gif").status, 0);
    const std::vector<uint8_t> colours = palette_of(dir_ + "/alone/alone.gif");
    EXPECT_EQ(colours.size(), 768u);
    EXPECT_EQ(colours, palette_of(dir_ + "/beside.gif"));
    // An entry of the settings given takes the same colours, said the same way.
    const Outcome entry =
        run("batch=yes type=julia makepar=p.par/e", "", "PATH=/usr/bin:/bin", dir_ + "/alone/pelgrave", "alone");
    EXPECT_EQ(entry.status, 0);
    EXPECT_EQ(entry.errors, alone.errors);
}

}   // namespace
