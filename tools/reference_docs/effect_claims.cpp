/*
 * Holds documented sentences about the program's settings against what the program really draws.
 * Each entry of the table pairs a sentence with a check function; the check runs the program in
 * batch mode inside a ProgramRun, a temporary directory with its own settings, reads the saved GIF
 * and Targa files into Pictures and compares them. What fails is gathered in a Verdict as text,
 * and an empty string means the claim holds. Afterwards the sentence itself is searched for in the
 * record of runs, so that it cannot show a command the check did not try. Claims run in parallel
 * threads, so nothing here may change process-wide state such as the working directory or
 * environment.
 */
#include "tools/reference_docs/effect_claims.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "files/lzw/lzw.h"

// POSIX leaves the declaration of this variable to the program that uses it; batch copies the
// child's environment from it.
extern char** environ;

namespace reference_docs {

namespace fs = std::filesystem;

// ---- Pictures ----

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file. The picture
// readers turn that into an unread Picture through their size checks.
std::vector<uint8_t> bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian, as both picture formats store their sizes: bytes 0x40 0x01 give 64 + 256 = 320.
// There is no bounds check, so the caller must know that at + 1 lies inside the vector.
int u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

} // namespace

// Reads the first image of a GIF, keeping both the palette index and the final colour of each
// pixel. Every failure returns a Picture whose read flag was never set, and the fields are filled
// only after the last check, so a half-read picture cannot be mistaken for a good one.
Picture read_gif_picture(const std::string& path)
{
    Picture out;
    const std::vector<uint8_t> bytes = bytes_of(path);
    if (bytes.size() < 13 || std::memcmp(bytes.data(), "GIF", 3) != 0)
        return out;
    // All 256 entries exist from the start, so any 8-bit index can be looked up later even when
    // the file's palette is shorter.
    std::vector<std::array<uint8_t, 3>> table(256, {0, 0, 0});
    size_t at = 13;
    // The top bit says that a global palette follows the 13-byte header. The low three bits give
    // its length as 2 << bits: 0 means 2 colours, 5 means 64 and 7 means 256, which never exceeds
    // the table.
    if (bytes[10] & 0x80) {
        const size_t n = 2u << (bytes[10] & 7);
        if (at + 3 * n > bytes.size())
            return out;
        for (size_t k = 0; k < n; ++k)
            table[k] = {bytes[at + 3 * k], bytes[at + 3 * k + 1], bytes[at + 3 * k + 2]};
        at += 3 * n;
    }
    // Extension blocks before the image are passed over.
    while (at < bytes.size() && bytes[at] == '!') {
        // Skips the '!' and the label byte. Then come sub-blocks, each a length byte followed by
        // that many bytes, up to a length of zero; the ++at after the inner loop steps over that
        // zero.
        at += 2;
        while (at < bytes.size() && bytes[at] != 0)
            at += size_t(bytes[at]) + 1;
        ++at;
    }
    // The image descriptor is 10 bytes: the comma, left, top, width, height and the flags.
    // Checking all 10 here is what makes the u16 reads at 5 and 7 and the flag byte at 9 stay in
    // bounds.
    if (at + 10 > bytes.size() || bytes[at] != ',')
        return out;
    const int width = u16(bytes, at + 5), height = u16(bytes, at + 7);
    const uint8_t packed = bytes[at + 9];
    at += 10;
    // A local palette overrides the global one for this image. It is written over the same table,
    // so it must be read after the global palette and before the colours are looked up.
    if (packed & 0x80) {
        const size_t n = 2u << (packed & 7);
        if (at + 3 * n > bytes.size())
            return out;
        for (size_t k = 0; k < n; ++k)
            table[k] = {bytes[at + 3 * k], bytes[at + 3 * k + 1], bytes[at + 3 * k + 2]};
        at += 3 * n;
    }
    std::vector<uint8_t> pixels;
    // The compressed data starts at the position left after the palettes. A decoder result of 0 is
    // taken as success, and fewer pixels than width times height makes the whole picture unread.
    if (width < 1 || height < 1 || lzw::decode_in_memory(bytes, at, width, pixels) != 0 || pixels.size() < size_t(width) * size_t(height))
        return out;
    // Drops any pixels decoded beyond the image, so that indexes and colours have exactly width
    // times height entries.
    pixels.resize(size_t(width) * size_t(height));
    out.read = true;
    out.width = width;
    out.height = height;
    out.indexes = std::move(pixels);
    for (uint8_t i : out.indexes)
        out.colours.push_back(table[i]);
    return out;
}

// Reads only the one kind of Targa file the checks need, and returns an unread Picture for any
// other. The indexes stay empty, since true colour has no palette; only the colours can be
// compared.
Picture read_targa_picture(const std::string& path)
{
    Picture out;
    const std::vector<uint8_t> b = bytes_of(path);
    // Uncompressed true colour, 24 bits, no colour map.
    if (b.size() < 18 || b[1] != 0 || b[2] != 2 || b[16] != 24)
        return out;
    const int width = u16(b, 12), height = u16(b, 14);
    // Byte 0 is the length of an optional identification text between the 18-byte header and the
    // pixels. With none, a 64 x 48 picture needs 18 + 3 * 3072 = 9234 bytes to pass the next
    // check.
    const size_t at = 18 + size_t(b[0]);
    if (width < 1 || height < 1 || b.size() < at + 3 * size_t(width) * size_t(height))
        return out;
    // Without this bit the first row in the file is the bottom one. Rows are then turned over: at
    // height 48, file row 0 goes to row 47, so that both kinds end up top row first like the GIF.
    const bool top_down = (b[17] & 0x20) != 0;
    out.read = true;
    out.width = width;
    out.height = height;
    out.colours.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t from = at + 3 * (size_t(y) * size_t(width) + size_t(x));
            const int row = top_down ? y : height - 1 - y;
            // Targa stores blue, green, red; the order is reversed here to match the red, green,
            // blue of the GIF reader.
            out.colours[size_t(row) * size_t(width) + size_t(x)] = {b[from + 2], b[from + 1], b[from]};
        }
    return out;
}

// Gives the number of pixels whose colours differ, or -1 when a picture was not read or the sizes
// are unequal. Colours are compared rather than palette indexes, so two indexes that show the same
// colour count as equal.
int pixels_differing(const Picture& a, const Picture& b)
{
    if (!a.read || !b.read || a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (size_t k = 0; k < a.colours.size(); ++k)
        n += a.colours[k] != b.colours[k] ? 1 : 0;
    return n;
}

// ---- Running the program ----

ProgramRun::ProgramRun(const std::string& program, int width, int height) : program_(program)
{
    // mkdtemp replaces the six X characters in place with a unique name and creates the directory.
    // When it fails dir_ stays empty, which batch takes as a reason to return -1 without starting
    // anything.
    std::string pattern = (fs::temp_directory_path() / "pelgrave-effect-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
        dir_ = pattern;
    std::error_code ec;
    fs::create_directories(dir_ + "/xdg", ec);
    // The image size reaches the program through this settings file rather than the command line,
    // so the commands recorded by batch read just as the documented sentence shows them.
    std::ofstream(dir_ + "/kvsetup.ini") << "[Pelgrave]\nImageWidth=" << width << "\nImageHeight=" << height << "\n";
}

// Removes everything the claim's runs wrote. The error code overload keeps a failed removal from
// throwing out of the destructor.
ProgramRun::~ProgramRun()
{
    std::error_code ec;
    if (!dir_.empty())
        fs::remove_all(dir_, ec);
}

// Runs the program once and waits for it. Returns its exit status, or -1 when it could not be
// started or was ended by a signal; errors_ then holds what this run wrote to standard error. The
// arguments are split at white space with no quoting, so a single argument cannot contain a space.
// An empty `where` runs in the directory itself, otherwise in the named subdirectory.
int ProgramRun::batch(const std::string& arguments, const std::string& where)
{
    // Recorded before the run, so even a failed command counts as tried when check_effect_claim
    // looks for it. The newline keeps quoted text from matching across two commands.
    record_ += " " + arguments + "\n";
    errors_.clear();
    if (dir_.empty())
        return -1;
    // The timeout command ends a run that hangs after 120 seconds, by default with exit status
    // 124, so one stuck drawing becomes a reported problem and does not block the whole check.
    std::vector<std::string> words = {"timeout", "120", program_, "batch=yes"};
    std::istringstream in(arguments);
    for (std::string w; in >> w;)
        words.push_back(w);
    // The pointers lead into the strings of `words`, so `words` must not grow or change from here
    // until the child is spawned. The same holds for `environment` and `envp` below.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The user's environment, with a home and a settings directory of the
    // run's own.
    std::vector<std::string> environment;
    // A new list is built and handed to the child instead of calling setenv, which would change
    // the environment of the other claims' threads. The three variables left out would otherwise
    // bring the user's own directories or script into the run.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            entry.rfind("PELGRAVE_SCRIPT=", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("HOME=" + dir_);
    environment.push_back("XDG_CONFIG_HOME=" + dir_ + "/xdg");
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string cwd = where.empty() ? dir_ : dir_ + "/" + where;
    const std::string error_path = dir_ + "/stderr.txt";
    // The actions run in the child, in this order, before the program starts. The change of
    // directory is one of them because a chdir in this process would move every other claim too.
    // It also means that a relative program path would be looked up from the new directory;
    // built_program gives an absolute one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "timeout", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal handled by this process can interrupt the wait; only then is it repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::vector<uint8_t> e = bytes_of(error_path);
    errors_.assign(e.begin(), e.end());
    std::error_code ec;
    // Removed once read, so that the directory holds only what the claim and the program put
    // there. potential_claim counts the directory's entries and depends on this.
    fs::remove(error_path, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Puts an input file into the run's directory, creating subdirectories such as the `sub` of
// `sub/f.frm` first. The name goes into the record, so a sentence may quote a file that was
// written as well as a command that was run.
void ProgramRun::write(const std::string& name, const std::string& text)
{
    record_ += " " + name + "\n";
    std::error_code ec;
    fs::create_directories(fs::path(path(name)).parent_path(), ec);
    std::ofstream(path(name), std::ios::binary) << text;
}

// The error code overload turns a failing lookup into false instead of an exception.
bool ProgramRun::exists(const std::string& name) const
{
    std::error_code ec;
    return fs::exists(path(name), ec);
}

// A missing file gives an empty string, so a check that some text is absent must also check that
// the result is not empty, as transparent_claim does.
std::string ProgramRun::text_of(const std::string& name) const
{
    const std::vector<uint8_t> b = bytes_of(path(name));
    return std::string(b.begin(), b.end());
}

// Looks for the program in the directory of the running tool and then in the directory above it,
// and returns an empty string when neither has it. A tool at build/tools/x would try
// build/tools/pelgrave and then build/pelgrave.
std::string built_program()
{
    char self[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", self, PATH_MAX);
    if (n <= 0)
        return "";
    // readlink does not end its result with a zero, so the string is built from the returned
    // length.
    const fs::path here = fs::path(std::string(self, size_t(n))).parent_path();
    for (const fs::path& dir : {here, here.parent_path()}) {
        const fs::path candidate = dir / "pelgrave";
        // access alone would also accept a directory, since directories usually carry the execute
        // permission.
        if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate))
            return candidate.string();
    }
    return "";
}

// ---- The claims ----

namespace {

// What a claim found wrong, one part after another.
struct Verdict {
    // Empty as long as everything held; this string is what each claim returns.
    std::string problems;
    void add(const std::string& what) { problems += (problems.empty() ? "" : "; ") + what; }
    void expect(bool holds, const std::string& what)
    {
        if (!holds)
            add(what);
    }
};

std::string code(const std::string& s) { return "`" + s + "`"; }

// One image drawn with `arguments`, its GIF (and Targa file) under names
// of its own.
struct Drawn {
    std::string arguments;
    Picture image, targa;
};

// Runs the program once and reads back what it saved. A failed run or an unreadable GIF is noted
// in the verdict, and the Drawn is still returned with an unread image, so the claim goes on and
// can report further problems. The Targa file is optional: it is read if it was written, and
// comparisons that need it complain if it is missing.
Drawn draw(ProgramRun& run, Verdict& v, const std::string& arguments)
{
    const std::string name = run.fresh_name();
    Drawn d;
    d.arguments = arguments;
    const int status = run.batch("overwrite=yes " + arguments + " savename=" + name + ".gif lightname=" + name);
    if (status != 0) {
        v.add(code(arguments) + " exits " + std::to_string(status) + ": " + run.errors());
        return d;
    }
    d.image = read_gif_picture(run.path(name + ".gif"));
    v.expect(d.image.read, code(arguments) + " saves no image that reads");
    if (run.exists(name + ".tga"))
        d.targa = read_targa_picture(run.path(name + ".tga"));
    return d;
}

// The pixels of two drawings' images (or Targa files) that differ.
int differ(Verdict& v, const Drawn& a, const Drawn& b, bool targa = false)
{
    // A result of -1 is reported here, once. The two callers below react only to 0 or to a
    // positive count, so they add no second message for pictures that could not be compared.
    const int n = pixels_differing(targa ? a.targa : a.image, targa ? b.targa : b.image);
    if (n < 0)
        v.add(std::string("the ") + (targa ? "Targa files" : "images") + " of " + code(a.arguments) + " and " +
              code(b.arguments) + " cannot be compared");
    return n;
}

// Claims often pass two draw calls straight into this function and expect_same. C++ does not fix
// which of them runs first, so neither drawing may rely on a file the other leaves behind.
void expect_differ(Verdict& v, const Drawn& a, const Drawn& b, bool targa = false)
{
    const int n = differ(v, a, b, targa);
    if (n == 0)
        v.add(code(a.arguments) + " and " + code(b.arguments) + " draw the same " + (targa ? "Targa file" : "image"));
}

void expect_same(Verdict& v, const Drawn& a, const Drawn& b, bool targa = false)
{
    const int n = differ(v, a, b, targa);
    if (n > 0)
        v.add(code(a.arguments) + " and " + code(b.arguments) + " differ in " + std::to_string(n) + " pixels of the " +
              (targa ? "Targa file" : "image"));
}

// Counts palette indexes, not colours: another index with the same colour is not included. An
// unread picture has no indexes and gives 0.
int count_index(const Picture& p, int index) { return int(std::count(p.indexes.begin(), p.indexes.end(), uint8_t(index))); }

// The pixels of a Targa file that are not its background.
std::vector<bool> covered(const Picture& p)
{
    // A pixel counts as drawn when it differs from this colour in any channel.
    const std::array<uint8_t, 3> background = {51, 153, 200};
    std::vector<bool> out;
    for (const auto& c : p.colours)
        out.push_back(c != background);
    return out;
}

// The image every 3D claim transforms: the default mandel, saved.
void save_source(ProgramRun& run, Verdict& v)
{
    if (run.batch("savename=src.gif") != 0)
        v.add("`savename=src.gif` exits otherwise than 0: " + run.errors());
}

// A formula entry of a formula file (or, with the prefix, of a parameter
// file): z to the power n plus the pixel.
std::string formula(const std::string& name, int power)
{
    std::string step = "z";
    for (int k = 1; k < power; ++k)
        step += "*z";
    return name + " {\n  z = pixel:\n  z = " + step + " + pixel, |z| <= 4\n}\n";
}

// A colour map of one colour.
std::string map_of(int r, int g, int b)
{
    std::string text;
    for (int k = 0; k < 256; ++k)
        text += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
    return text;
}

// The setting must matter with passes=o and must not matter without it, so both directions are
// tested; the second also covers two orbit types.
std::string orbitinterval_claim(ProgramRun& run)
{
    Verdict v;
    expect_differ(v, draw(run, v, "type=mandel passes=o orbitinterval=50"), draw(run, v, "type=mandel passes=o orbitinterval=1"));
    for (const char* type : {"type=mandel", "type=lorenz", "type=hopalong"})
        expect_same(v, draw(run, v, std::string(type) + " orbitinterval=50"),
                    draw(run, v, std::string(type) + " orbitinterval=1"));
    return v.problems;
}

std::string orbitdelay_claim(ProgramRun& run)
{
    Verdict v;
    expect_differ(v, draw(run, v, "type=mandel passes=o orbitdelay=10"), draw(run, v, "type=mandel passes=o orbitdelay=0"));
    expect_same(v, draw(run, v, "type=lorenz orbitdelay=3"), draw(run, v, "type=lorenz orbitdelay=0"));
    return v.problems;
}

// Colour 5 must change the picture for passes b and t and leave it alone for d and g. For
// passes=t, colour 0 is tested by counting: more pixels of index 0 than in the normal drawing
// means that areas were left in it.
std::string fillcolor_claim(ProgramRun& run)
{
    Verdict v;
    expect_differ(v, draw(run, v, "passes=b fillcolor=5"), draw(run, v, "passes=b fillcolor=normal"));
    const Drawn tesseral = draw(run, v, "passes=t fillcolor=normal");
    expect_differ(v, draw(run, v, "passes=t fillcolor=5"), tesseral);
    const Drawn unfilled = draw(run, v, "passes=t fillcolor=0");
    v.expect(count_index(unfilled.image, 0) > count_index(tesseral.image, 0),
             "`passes=t fillcolor=0` has no more pixels of colour 0 than `passes=t fillcolor=normal`");
    const Drawn diffusion = draw(run, v, "passes=d fillcolor=normal");
    expect_same(v, draw(run, v, "passes=d fillcolor=5"), diffusion);
    expect_same(v, draw(run, v, "passes=d fillcolor=0"), diffusion);
    expect_same(v, draw(run, v, "passes=g fillcolor=5"), draw(run, v, "passes=g fillcolor=normal"));
    return v.problems;
}

std::string potential_claim(ProgramRun& run)
{
    Verdict v;
    const Drawn one_pass = draw(run, v, "passes=1 potential=255/2/100");
    std::error_code ec;
    // Counts the entries at the top level of the run's directory. The 16-bit drawing must raise
    // the count by exactly one, its own GIF, so no other run may fall between the two counts;
    // one_pass is drawn before the first for that reason.
    const auto count = [&] { return std::distance(fs::directory_iterator(run.path(""), ec), fs::directory_iterator()); };
    const auto before = count();
    const Drawn sixteen = draw(run, v, "potential=255/2/100/16bit");
    v.expect(count() == before + 1, "`potential=255/2/100/16bit` writes another file beside its image");
    expect_same(v, sixteen, one_pass);
    expect_differ(v, sixteen, draw(run, v, "passes=1"));
    return v.problems;
}

std::string distest_claim(ProgramRun& run)
{
    Verdict v;
    const Drawn thin = draw(run, v, "inside=200 distest=1/10"), thick = draw(run, v, "inside=200 distest=1/300");
    v.expect(count_index(thick.image, 200) > count_index(thin.image, 200),
             "`inside=200 distest=1/300` colours no more pixels 200 than `inside=200 distest=1/10`");
    const Drawn few = draw(run, v, "inside=200 distest=2/71"), many = draw(run, v, "inside=200 distest=20/71");
    // Marks where each image has index 200. The marks must be equal while the images as a whole
    // differ, which together say that the setting changes only the pixels outside the inside
    // colour.
    std::vector<bool> a, b;
    for (uint8_t i : few.image.indexes)
        a.push_back(i == 200);
    for (uint8_t i : many.image.indexes)
        b.push_back(i == 200);
    v.expect(a == b, "`inside=200 distest=2/71` and `inside=200 distest=20/71` colour other pixels 200");
    expect_differ(v, few, many);
    return v.problems;
}

// Tests three lookups in turn: a formula present in both places, a formula missing from the named
// file, and a colour map. Each time the candidates have different contents, so the picture shows
// which one was used.
std::string curdir_claim(ProgramRun& run)
{
    Verdict v;
    // With e as a square in sub/f.frm and a cube in f.frm, the named file must win even with
    // curdir=yes: the drawing equals the square and differs from the cube.
    run.write("sub/f.frm", formula("e", 2));
    run.write("f.frm", formula("e", 3));
    const Drawn named = draw(run, v, "curdir=yes type=formula formulafile=sub/f.frm formulaname=e");
    expect_same(v, named, draw(run, v, "type=formula formulafile=sub/f.frm formulaname=e"));
    expect_differ(v, named, draw(run, v, "type=formula formulafile=f.frm formulaname=e"));

    // The named sub/g.frm holds only x, so h has to come from elsewhere: the cube in g.frm with
    // curdir=yes, the fourth power in p.par without it.
    run.write("sub/g.frm", formula("x", 2));
    run.write("g.frm", formula("h", 3));
    run.write("p.par", formula("frm:h", 4));
    const Drawn here = draw(run, v, "curdir=yes parmfile=p.par type=formula formulafile=sub/g.frm formulaname=h");
    expect_same(v, here, draw(run, v, "type=formula formulafile=g.frm formulaname=h"));
    const Drawn without = draw(run, v, "parmfile=p.par type=formula formulafile=sub/g.frm formulaname=h");
    expect_same(v, without, draw(run, v, "type=formula formulafile=p.par formulaname=h"));
    expect_differ(v, here, without);

    run.write("sub/m.map", map_of(252, 0, 0));
    run.write("m.map", map_of(0, 0, 252));
    const auto first_colour = [](const Drawn& d) {
        return d.image.colours.empty() ? std::array<uint8_t, 3>{1, 1, 1} : d.image.colours[0];
    };
    // The map in sub is pure red at 252 and the one in the current directory pure blue, so channel
    // 2 above 200 can only come from m.map and channel 0 above 200 only from sub/m.map.
    v.expect(first_colour(draw(run, v, "curdir=yes map=sub/m.map"))[2] > 200,
             "`curdir=yes map=sub/m.map` does not load the m.map of the current directory");
    v.expect(first_colour(draw(run, v, "map=sub/m.map"))[0] > 200, "`map=sub/m.map` does not load sub/m.map");
    return v.problems;
}

// Follows the order in which e is found, using powers as marks: 3 in the named file, 2 in the
// parameter file, 4 in other.frm. The first expect_same shows the named file winning over p.par,
// the second p.par stepping in when named.frm has only y, the third other.frm when there is no
// parameter file.
std::string formulafile_claim(ProgramRun& run)
{
    Verdict v;
    run.write("sub/f.frm", formula("e", 3));
    run.write("sub/square.frm", formula("e", 2));
    run.write("p.par", formula("frm:e", 2));
    run.write("named.frm", formula("y", 4));
    run.write("other.frm", formula("e", 4));
    const Drawn cube = draw(run, v, "type=formula formulafile=sub/f.frm formulaname=e");
    const Drawn square = draw(run, v, "type=formula formulafile=sub/square.frm formulaname=e");
    const Drawn fourth = draw(run, v, "type=formula formulafile=other.frm formulaname=e");
    expect_same(v, draw(run, v, "parmfile=p.par type=formula formulafile=sub/f.frm formulaname=e"), cube);
    expect_same(v, draw(run, v, "parmfile=p.par type=formula formulafile=named.frm formulaname=e"), square);
    expect_same(v, draw(run, v, "type=formula formulafile=named.frm formulaname=e"), fourth);
    // If these powers drew alike, the matches above would prove nothing about which file was used.
    expect_differ(v, cube, square);
    expect_differ(v, square, fourth);
    return v.problems;
}

std::string transparent_claim(ProgramRun& run)
{
    Verdict v;
    save_source(run, v);
    const Drawn drawn = draw(run, v, "3d=yes filename=src.gif");
    const Drawn left = draw(run, v, "3d=yes filename=src.gif transparent=1/20");
    v.expect(count_index(left.image, 0) > count_index(drawn.image, 0),
             "`3d=yes filename=src.gif transparent=1/20` leaves no more pixels undrawn than `3d=yes filename=src.gif`");
    // src.gif was saved by save_source and not by draw, so its Drawn is put together by hand; the
    // arguments serve only to name it in messages.
    Drawn source;
    source.arguments = "savename=src.gif";
    source.image = read_gif_picture(run.path("src.gif"));
    expect_same(v, draw(run, v, "transparent=1/20"), source);
    // makepar writes a parameter entry, which is checked as text, so these runs go through batch
    // and not draw.
    if (run.batch("3d=yes filename=src.gif transparent=5/10 makepar=t.par/t") != 0)
        v.add("`3d=yes filename=src.gif transparent=5/10 makepar=t.par/t` fails: " + run.errors());
    v.expect(run.text_of("t.par").find("transparent=5/10") != std::string::npos,
             "the entry of `3d=yes filename=src.gif transparent=5/10 makepar=t.par/t` holds no transparent=5/10");
    if (run.batch("transparent=5/10 makepar=u.par/u") != 0)
        v.add("`transparent=5/10 makepar=u.par/u` fails: " + run.errors());
    const std::string plain = run.text_of("u.par");
    // The test for emptiness keeps a missing u.par from passing as an entry without the setting.
    v.expect(!plain.empty() && plain.find("transparent") == std::string::npos,
             "the entry of `transparent=5/10 makepar=u.par/u` holds transparent");
    return v.problems;
}

std::string preview_claim(ProgramRun& run)
{
    Verdict v;
    save_source(run, v);
    const Drawn preview = draw(run, v, "3d=yes filename=src.gif preview=yes");
    expect_differ(v, preview, draw(run, v, "3d=yes filename=src.gif"));
    expect_differ(v, preview, draw(run, v, "3d=yes filename=src.gif preview=yes coarse=3"));
    return v.problems;
}

// A light-source setting: it changes the image with filltype=6 and not with
// filltype=2.
std::string light_claim(ProgramRun& run, const std::string& setting, const std::string& other)
{
    Verdict v;
    save_source(run, v);
    for (const char* fill : {"6", "2"}) {
        const std::string base = std::string("3d=yes filename=src.gif filltype=") + fill + " ";
        const Drawn a = draw(run, v, base + setting), b = draw(run, v, base + other);
        if (fill[0] == '6')
            expect_differ(v, a, b);
        else
            expect_same(v, a, b);
    }
    return v.problems;
}

std::string ambient_claim(ProgramRun& run) { return light_claim(run, "ambient=90", "ambient=20"); }
std::string smoothing_claim(ProgramRun& run) { return light_claim(run, "smoothing=5", "smoothing=0"); }
std::string lightsource_claim(ProgramRun& run) { return light_claim(run, "lightsource=-1/1/1", "lightsource=1/-1/1"); }

// Compares each pair twice, once by Targa file (the last argument true) and once by GIF. Only the
// Targa pair with filltype=6 may differ; the other three comparisons must find the same pixels.
std::string haze_claim(ProgramRun& run)
{
    Verdict v;
    save_source(run, v);
    const Drawn lit = draw(run, v, "3d=yes filename=src.gif filltype=6 fullcolor=yes haze=50");
    const Drawn clear = draw(run, v, "3d=yes filename=src.gif filltype=6 fullcolor=yes haze=0");
    expect_differ(v, lit, clear, true);
    expect_same(v, lit, clear);
    const Drawn surface = draw(run, v, "3d=yes filename=src.gif filltype=2 fullcolor=yes haze=50");
    const Drawn surface_clear = draw(run, v, "3d=yes filename=src.gif filltype=2 fullcolor=yes haze=0");
    expect_same(v, surface, surface_clear, true);
    expect_same(v, surface, surface_clear);
    return v.problems;
}

std::string fullcolor_claim(ProgramRun& run)
{
    Verdict v;
    save_source(run, v);
    std::error_code ec;
    // Made before the run, which is told to use it as workdir.
    fs::create_directories(run.path("w"), ec);
    // draw would pass a lightname and so choose the name of the Targa file. This run leaves it
    // out, because the claim is about the name and place the program picks itself.
    if (run.batch("3d=yes filename=src.gif fullcolor=yes workdir=w savename=lit.gif") != 0)
        v.add("`3d=yes filename=src.gif fullcolor=yes workdir=w savename=lit.gif` fails: " + run.errors());
    const Picture image = read_gif_picture(run.path("lit.gif"));
    const Picture targa = read_targa_picture(run.path("w/kelv001.tga"));
    v.expect(targa.read, "no 24-bit Targa file w/kelv001.tga reads");
    v.expect(!run.exists("kelv001.tga"), "a Targa file kelv001.tga is written beside the image");
    v.expect(image.read && targa.width == image.width && targa.height == image.height,
             "the Targa file is not of the image's size");
    return v.problems;
}

std::string usegrayscale_claim(ProgramRun& run)
{
    Verdict v;
    save_source(run, v);
    const Drawn grey = draw(run, v, "3d=yes filename=src.gif filltype=0 fullcolor=yes usegrayscale=yes");
    const Drawn colour = draw(run, v, "3d=yes filename=src.gif filltype=0 fullcolor=yes usegrayscale=no");
    // Two pictures that are not read have equal, empty masks, and a single unread one would make
    // the masks differ and seem to prove the claim, so reading is checked on its own first.
    v.expect(grey.targa.read && colour.targa.read, "the Targa files do not read");
    v.expect(covered(grey.targa) != covered(colour.targa),
             "`usegrayscale=yes` draws the points of the Targa file where `usegrayscale=no` draws them");
    // The same pair with roughness=0 is the control: the points must now coincide, which ties the
    // shift seen above to the roughness.
    const Drawn flat_grey = draw(run, v, "3d=yes filename=src.gif filltype=0 fullcolor=yes roughness=0 usegrayscale=yes");
    const Drawn flat = draw(run, v, "3d=yes filename=src.gif filltype=0 fullcolor=yes roughness=0 usegrayscale=no");
    v.expect(covered(flat_grey.targa) == covered(flat.targa),
             "with `roughness=0`, `usegrayscale=yes` moves the points of the Targa file");
    int lit = 0, in_grey = 0;
    const std::vector<bool> drawn = covered(grey.targa);
    for (size_t k = 0; k < drawn.size(); ++k)
        if (drawn[k]) {
            ++lit;
            const auto& c = grey.targa.colours[k];
            // A point is grey when its three channels are equal.
            in_grey += c[0] == c[1] && c[1] == c[2] ? 1 : 0;
        }
    // Fewer than half of the drawn points may be grey: 400 of 1000 pass, as 800 < 1000, and 500 of
    // 1000 do not. Requiring lit > 0 keeps an empty picture from passing.
    v.expect(lit > 0 && in_grey * 2 < lit, "the Targa file of `usegrayscale=yes` is grey: " + std::to_string(in_grey) +
                                               " of its " + std::to_string(lit) + " points");
    return v.problems;
}

// The pixels of an image of red alone, of blue alone, of both, and with
// green.
struct RedBlue {
    int red = 0, blue = 0, both = 0, green = 0;
};

// Each pixel is counted at most once, and green is tested first: (252, 252, 252) counts as green
// only, (252, 0, 252) as both, (252, 0, 0) as red. Black pixels are not counted at all.
RedBlue red_blue(const Picture& p)
{
    RedBlue out;
    for (const auto& c : p.colours) {
        if (c[1] != 0)
            ++out.green;
        else if (c[0] != 0 && c[2] != 0)
            ++out.both;
        else if (c[0] != 0)
            ++out.red;
        else if (c[2] != 0)
            ++out.blue;
    }
    return out;
}

// Three drawings: with the eyes apart there must be red, blue and overlapping pixels; without
// interocular and converge only overlapping ones; and without the glasses map some green, which
// shows that the red-blue colours come from the map.
std::string stereo_claim(ProgramRun& run)
{
    Verdict v;
    const std::string recipe = "type=lorenz3d stereo=2 interocular=2 converge=-2 perspective=150 map=glasses2.map";
    const RedBlue pair = red_blue(draw(run, v, recipe).image);
    v.expect(pair.red > 0 && pair.blue > 0 && pair.both > 0 && pair.green == 0,
             code(recipe) + " draws " + std::to_string(pair.red) + " pixels of red alone, " + std::to_string(pair.blue) +
                 " of blue alone, " + std::to_string(pair.both) + " of both and " + std::to_string(pair.green) +
                 " with green");
    const RedBlue same = red_blue(draw(run, v, "type=lorenz3d stereo=2 perspective=150 map=glasses2.map").image);
    v.expect(same.both > 0 && same.red == 0 && same.blue == 0 && same.green == 0,
             "without interocular and converge the eyes do not fall on the same pixels");
    const RedBlue alone = red_blue(draw(run, v, "type=lorenz3d stereo=2").image);
    v.expect(alone.green > 0, "`type=lorenz3d stereo=2` alone draws no pixel with green");
    return v.problems;
}

std::string passes_claim(ProgramRun& run)
{
    Verdict v;
    expect_same(v, draw(run, v, "type=julia passes=s"), draw(run, v, "type=julia passes=1"));
    expect_differ(v, draw(run, v, "type=mandel passes=s"), draw(run, v, "type=mandel passes=1"));
    return v.problems;
}

std::string logmode_claim(ProgramRun& run)
{
    Verdict v;
    // The trailing space separates the view from the settings appended to it; the last comparison
    // draws the view alone.
    const std::string view = "corners=-0.75/-0.74/0.1/0.11 maxiter=1000 ";
    // logmap=2 must match the automatic mode and logmap=yes must not, so the match cannot come
    // from a setting without effect. The last check shows that logmode=a changes nothing when no
    // logmap is given.
    const Drawn automatic = draw(run, v, view + "logmap=yes logmode=a");
    expect_same(v, automatic, draw(run, v, view + "logmap=2"));
    expect_differ(v, automatic, draw(run, v, view + "logmap=yes"));
    expect_same(v, draw(run, v, view + "logmode=a"), draw(run, v, view));
    return v.problems;
}

} // namespace

// Each entry gives the keyword, the sentence, the image size and the check. Text in backquotes
// must appear letter for letter in the commands or file names its check records, so a changed
// sentence needs the matching change in the check. The vector is built once and lives until the
// program ends, which lets the threads in check_effect_claims keep references to its entries.
const std::vector<EffectClaim>& effect_claims()
{
    static const std::vector<EffectClaim> claims = {
        {"passes",
         "`type=julia passes=s` draws the pixels of `type=julia passes=1`, and `type=mandel passes=s` others than "
         "`type=mandel passes=1`.",
         64, 48, passes_claim},
        {"fillcolor",
         "`passes=b fillcolor=5` and `passes=t fillcolor=5` draw other pixels than with `fillcolor=normal`, and "
         "`passes=t fillcolor=0` leaves pixels in colour 0; `passes=d fillcolor=5`, `passes=d fillcolor=0` and "
         "`passes=g fillcolor=5` draw the pixels of `fillcolor=normal`.",
         64, 48, fillcolor_claim},
        {"potential",
         "`potential=255/2/100/16bit` draws the pixels of `passes=1 potential=255/2/100` (not those of "
         "`passes=1`), and writes no file but its image.",
         64, 48, potential_claim},
        {"distest",
         "`inside=200 distest=1/300` colours more pixels 200 (the boundary's inside colour) than "
         "`inside=200 distest=1/10`; `inside=200 distest=2/71` and `inside=200 distest=20/71` colour the same "
         "pixels 200 and band the others otherwise.",
         64, 48, distest_claim},
        {"logmode",
         "`corners=-0.75/-0.74/0.1/0.11 maxiter=1000 logmap=yes logmode=a` draws the pixels of `logmap=2` in its "
         "place and others than `logmap=yes`; `logmode=a` without a logmap draws those of the view without it.",
         64, 48, logmode_claim},
        {"orbitdelay",
         "`type=mandel passes=o orbitdelay=10` draws other pixels than `type=mandel passes=o orbitdelay=0`, and "
         "`type=lorenz orbitdelay=3` those of `type=lorenz orbitdelay=0`.",
         64, 48, orbitdelay_claim},
        {"orbitinterval",
         "`type=mandel passes=o orbitinterval=50` draws other pixels than `type=mandel passes=o orbitinterval=1`; "
         "`type=mandel`, `type=lorenz` and `type=hopalong` draw the same pixels with `orbitinterval=50` as with "
         "`orbitinterval=1`.",
         64, 48, orbitinterval_claim},
        {"formulafile",
         "With e in sub/f.frm and frm:e in p.par, `parmfile=p.par type=formula formulafile=sub/f.frm formulaname=e` "
         "draws the e of sub/f.frm; with e in p.par and in other.frm but not in named.frm, "
         "`parmfile=p.par type=formula formulafile=named.frm formulaname=e` draws the frm:e of p.par, and "
         "`type=formula formulafile=named.frm formulaname=e` the e of other.frm.",
         64, 48, formulafile_claim},
        {"curdir",
         "With e in sub/f.frm and in f.frm, `curdir=yes type=formula formulafile=sub/f.frm formulaname=e` draws "
         "the e of sub/f.frm; with h in g.frm and frm:h in p.par but not in sub/g.frm, "
         "`curdir=yes parmfile=p.par type=formula formulafile=sub/g.frm formulaname=h` draws the h of g.frm, and "
         "without curdir the frm:h of p.par; `curdir=yes map=sub/m.map` loads the m.map of the current "
         "directory, and `map=sub/m.map` sub/m.map.",
         64, 48, curdir_claim},
        {"preview",
         "On a saved image src.gif, `3d=yes filename=src.gif preview=yes` saves other pixels than "
         "`3d=yes filename=src.gif`, and others again with `coarse=3`.",
         64, 48, preview_claim},
        {"lightsource",
         "On a saved image src.gif, `3d=yes filename=src.gif filltype=6 lightsource=-1/1/1` draws other pixels "
         "than with `lightsource=1/-1/1`; with `filltype=2` the same.",
         64, 48, lightsource_claim},
        {"smoothing",
         "On a saved image src.gif, `3d=yes filename=src.gif filltype=6 smoothing=5` draws other pixels than with "
         "`smoothing=0`; with `filltype=2` the same.",
         64, 48, smoothing_claim},
        {"transparent",
         "On a saved image src.gif, `3d=yes filename=src.gif transparent=1/20` leaves more pixels undrawn than "
         "`3d=yes filename=src.gif`, and `transparent=1/20` without 3D draws the default image; "
         "`3d=yes filename=src.gif transparent=5/10 makepar=t.par/t` writes transparent=5/10 into the entry, "
         "`transparent=5/10 makepar=u.par/u` no transparent.",
         64, 48, transparent_claim},
        {"ambient",
         "On a saved image src.gif, `3d=yes filename=src.gif filltype=6 ambient=90` draws other pixels than with "
         "`ambient=20`; with `filltype=2` the same.",
         64, 48, ambient_claim},
        {"haze",
         "On a saved image src.gif, `3d=yes filename=src.gif filltype=6 fullcolor=yes haze=50` changes pixels of "
         "the Targa file and none of the image against `haze=0`; with `filltype=2` neither changes.",
         64, 48, haze_claim},
        {"fullcolor",
         "On a saved image src.gif, `3d=yes filename=src.gif fullcolor=yes workdir=w` writes w/kelv001.tga, "
         "a 24-bit picture of the image's size.",
         64, 48, fullcolor_claim},
        {"usegrayscale",
         "On a saved image src.gif, `3d=yes filename=src.gif filltype=0 fullcolor=yes usegrayscale=yes` puts the "
         "points of the Targa file elsewhere than `usegrayscale=no`, but with `roughness=0` in the same places; "
         "most of them keep a colour that is not grey.",
         64, 48, usegrayscale_claim},
        {"stereo",
         "`type=lorenz3d stereo=2 interocular=2 converge=-2 perspective=150 map=glasses2.map` (at 128 x 96) draws "
         "a red-blue picture: pixels of red alone, of blue alone and of both, none with green; without "
         "`interocular=2 converge=-2` every pixel drawn is red and blue, the eyes on the same pixels; "
         "`type=lorenz3d stereo=2` alone draws in the default colours, with green.",
         128, 96, stereo_claim},
    };
    return claims;
}

// Runs one claim in a fresh directory and then checks the sentence against what was run. Returns
// all problems joined by semicolons, or an empty string. The check has to come first, as it fills
// the record that the search below reads.
std::string check_effect_claim(const EffectClaim& claim, const std::string& program)
{
    if (program.empty())
        return "the program pelgrave is not beside the tool";
    ProgramRun run(program, claim.width, claim.height);
    std::string problems = claim.check(run);
    const std::string said = claim.said;
    // The reference says 64 x 48 unless the sentence names its size.
    const std::string size = "at " + std::to_string(claim.width) + " x " + std::to_string(claim.height);
    // The stereo claim draws at 128 x 96, so its sentence must contain the words "at 128 x 96".
    if ((claim.width != 64 || claim.height != 48) && said.find(size) == std::string::npos)
        problems += std::string(problems.empty() ? "" : "; ") + "the sentence does not say that it draws " + size;
    // What the sentence shows in backquotes was run (or is a file written).
    for (size_t at = said.find('`'); at != std::string::npos;) {
        // Backquotes are taken in pairs, and an opening one without a partner ends the search.
        const size_t end = said.find('`', at + 1);
        if (end == std::string::npos)
            break;
        const std::string shown = said.substr(at + 1, end - at - 1);
        // A part of a command is enough: `interocular=2 converge=-2` is found inside the longer
        // stereo command. The order and spacing of the words must match, though.
        if (run.record().find(shown) == std::string::npos)
            problems += (problems.empty() ? "" : "; ") + code(shown) + " is said and not run";
        at = said.find('`', end + 1);
    }
    return problems;
}

// Starts a thread for each claim, each with its own ProgramRun, and returns one message per claim
// that does not hold.
std::vector<std::string> check_effect_claims(const std::string& program)
{
    std::vector<std::future<std::string>> runs;
    // launch::async makes the claims really run at the same time; the default policy may put a run
    // off until get is called. The references stay valid because the claims are static and every
    // future is waited for before this function returns.
    for (const EffectClaim& claim : effect_claims())
        runs.push_back(std::async(std::launch::async, [&claim, &program] { return check_effect_claim(claim, program); }));
    std::vector<std::string> problems;
    for (size_t k = 0; k < runs.size(); ++k) {
        // Results are collected in table order, not in the order of finishing, so the index k also
        // finds the claim they belong to and the report comes out in the same order each time.
        const std::string found = runs[k].get();
        if (!found.empty())
            problems.push_back(std::string(effect_claims()[k].keyword) + ": the effect \"" + effect_claims()[k].said +
                               "\" does not hold: " + found);
    }
    return problems;
}

} // namespace reference_docs
