// Test helper: scratch directories, files, and running programs (plainpic,
// Debian's python3 with PIL, giflib's tools) in a directory of their own.
#pragma once
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tool_run {

using Bytes = std::vector<uint8_t>;

// A scratch directory removed at the end of the test.
class Scratch {
public:
    // mkdtemp fills in the six X's in place, so the template has to be a writable array, and the
    // pointer it returns points into that array. dir_ therefore takes a copy before the array goes
    // out of scope. On failure dir_ stays empty and the running test is marked failed.
    Scratch()
    {
        char tmpl[] = "/tmp/plainpic_test_XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        else
            dir_ = made;
    }
    ~Scratch()
    {
        // The error_code overload reports trouble through ec instead of throwing. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Two copies would own the same directory, and the first one destroyed would delete it under
    // the other.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

private:
    std::string dir_;
};

inline void write_file(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The bytes come back unchanged, with no newline translation. A file that cannot be opened gives
// an empty vector, the same as an empty file.
inline Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Once the child has been waited for, either exit_code or signal tells how it ended. Exit code 126
// means the child could not enter cwd and 127 that execv failed, unless the program itself returns
// those values.
struct Result {
    int exit_code = -1;     // -1 when ended by a signal
    int signal = 0;
    std::string out;        // standard output
};

struct Options {
    std::string cwd;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    // Handed to alarm() in the child. A program that outlives it and does not handle SIGALRM is
    // killed, which shows as exit_code -1 with signal set to SIGALRM.
    int timeout_seconds = 120;
    bool merge_stderr = false;
};

// Runs argv[0] (a path) with the arguments in opt.cwd.
inline Result run(const std::vector<std::string>& argv, const Options& opt)
{
    Result r;
    int pipefd[2];
    if (pipe(pipefd) != 0) {
        ADD_FAILURE() << "pipe failed";
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The pipe becomes the child's standard output. The two original descriptors are closed
        // afterwards, so the started program holds the write end just as its output streams.
        dup2(pipefd[1], 1);
        if (opt.merge_stderr)
            dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
            _exit(126);
        if (opt.file_size_limit >= 0) {
            // An ignored signal stays ignored across execv. A write past the limit then fails with
            // EFBIG and the program can handle it, where the default action would kill it.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl {static_cast<rlim_t>(opt.file_size_limit),
                              static_cast<rlim_t>(opt.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        // A pending alarm survives execv, so the limit set here applies to the program that is
        // started.
        alarm(static_cast<unsigned>(opt.timeout_seconds));
        // execv wants a null-terminated array of char pointers. The strings still belong to argv,
        // which outlives the call, and execv does not change them.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached when execv returns, which it does just on failure. _exit skips the exit handlers
        // and stdio flushing of the forked test program, which would otherwise run a second time
        // in the child.
        _exit(127);
    }
    // The parent has to drop its own write end before reading. While it stays open, read never
    // reports end of file and the loop below would not finish.
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    // Output is drained before waitpid. A child that writes more than the pipe holds would block,
    // and waiting for it first would leave both processes stuck.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}

inline std::string plainpic_path() { return std::string(PELGRAVE_BINARY_DIR) + "/plainpic"; }

// Runs plainpic in the scratch directory.
inline Result plainpic(const Scratch& s, std::vector<std::string> args, long fsize = -1)
{
    // run changes into the scratch directory before execv, so plain names such as in.gif in args
    // resolve there.
    args.insert(args.begin(), plainpic_path());
    Options o;
    o.cwd = s.dir();
    o.file_size_limit = fsize;
    return run(args, o);
}

// The independent tools.  A missing tool fails the test, never skips it.
constexpr const char* kPython = "/usr/bin/python3";

// The failure is recorded without leaving the test, so callers have to check the result and return
// early themselves.
inline bool tool_present(const char* path, const char* package)
{
    if (access(path, X_OK) == 0)
        return true;
    ADD_FAILURE() << path << " is missing: install the Debian package " << package
                  << " (make deps installs it)";
    return false;
}

inline std::string probe_script()
{
    return std::string(PELGRAVE_SOURCE_DIR) + "/tests/plainpic/pil_probe.py";
}

// Having the interpreter is not enough, so this runs a real import of PIL. With standard error
// merged in, the Python traceback ends up in the failure text.
inline bool python_ready()
{
    if (!tool_present(kPython, "python3"))
        return false;
    Options o;
    o.merge_stderr = true;
    Result r = run({kPython, "-c", "import PIL.Image"}, o);
    if (r.exit_code != 0) {
        ADD_FAILURE() << kPython << " cannot import PIL: install the Debian package python3-pil\n"
                      << r.out;
        return false;
    }
    return true;
}

// What PIL sees in a GIF file.
struct PilView {
    // Set as the last step of pil_read, so it stays false after each early return.
    bool ok = false;
    std::string version;
    int width = 0, height = 0, frames = 0;
    std::string mode;
    std::vector<int> palette;   // as PIL reports it (768 values)
    std::vector<std::string> info_keys;
    Bytes pixels;               // first frame, palette indexes
    std::string raw_output;
};

// The probe answers in two ways: a text report on its output, parsed below, and the pixel indexes
// in a side file. That file lies next to the GIF, so it goes away with the scratch directory.
inline PilView pil_read(const std::string& gif)
{
    PilView v;
    if (!python_ready())
        return v;
    std::string raw = gif + ".pilraw";
    Options o;
    o.merge_stderr = true;
    Result r = run({kPython, probe_script(), "read", gif, raw}, o);
    v.raw_output = r.out;
    if (r.exit_code != 0) {
        ADD_FAILURE() << "PIL could not read " << gif << ":\n" << r.out;
        return v;
    }
    std::istringstream in(r.out);
    std::string key;
    // The report is a run of words: a key, then its values. "size 64 48" sets width and height,
    // while palette and info start with a count, so "info 2 version background" gives two keys. An
    // unknown word is passed over and the next one is tried as a key.
    while (in >> key) {
        if (key == "version")
            in >> v.version;
        else if (key == "size")
            in >> v.width >> v.height;
        else if (key == "frames")
            in >> v.frames;
        else if (key == "mode")
            in >> v.mode;
        else if (key == "palette") {
            int n;
            in >> n;
            v.palette.resize(static_cast<size_t>(n));
            for (int& x : v.palette)
                in >> x;
        } else if (key == "info") {
            int n;
            in >> n;
            v.info_keys.resize(static_cast<size_t>(n));
            for (std::string& s : v.info_keys)
                in >> s;
        }
    }
    v.pixels = read_file(raw);
    v.ok = true;
    return v;
}

// PIL writes a palette image (indexes, 768-byte palette) as a GIF.
inline bool pil_write(const std::string& gif, int width, int height, const Bytes& pixels,
                      const Bytes& palette, bool interlace)
{
    if (!python_ready())
        return false;
    // Pixels and palette reach the probe as raw files next to the GIF, since they are binary and
    // too bulky for arguments.
    std::string raw = gif + ".in.raw";
    std::string pal = gif + ".in.pal";
    write_file(raw, pixels);
    write_file(pal, palette);
    Options o;
    o.merge_stderr = true;
    Result r = run({kPython, probe_script(), "write", std::to_string(width), std::to_string(height),
                    raw, pal, gif, interlace ? "1" : "0"},
                   o);
    if (r.exit_code != 0)
        ADD_FAILURE() << "PIL could not write " << gif << ":\n" << r.out;
    return r.exit_code == 0;
}

// giftext's report of a file.
inline std::optional<std::string> giftext(const std::string& gif)
{
    if (!tool_present("/usr/bin/giftext", "giflib-tools"))
        return std::nullopt;
    Options o;
    o.merge_stderr = true;
    Result r = run({"/usr/bin/giftext", gif}, o);
    if (r.exit_code != 0) {
        ADD_FAILURE() << "giftext failed on " << gif << ":\n" << r.out;
        return std::nullopt;
    }
    return r.out;
}

// gif2rgb's RGB triplets of the screen.
inline std::optional<Bytes> gif2rgb(const std::string& gif)
{
    if (!tool_present("/usr/bin/gif2rgb", "giflib-tools"))
        return std::nullopt;
    Options o;
    o.merge_stderr = true;
    std::string out = gif + ".rgb";
    // -1 asks for one file of interleaved RGB bytes instead of one file for each color, so the
    // result can be compared triplet by triplet.
    Result r = run({"/usr/bin/gif2rgb", "-1", "-o", out, gif}, o);
    if (r.exit_code != 0) {
        ADD_FAILURE() << "gif2rgb failed on " << gif << ":\n" << r.out;
        return std::nullopt;
    }
    return read_file(out);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
inline int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

}  // namespace tool_run
