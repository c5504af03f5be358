// A batch run of the built program in a scratch directory of its own, with
// its own kvsetup.ini (a small image) and XDG_CONFIG_HOME: the exit status,
// standard error and the files left there tell how it went.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of a saved image with fields of its settings record changed: each
// change is a byte offset in the record and the little-endian bytes put
// there (the record is block 001, cut into sub-blocks of 255 bytes).
struct RecordChange {
    size_t offset;
    std::vector<uint8_t> bytes;
};
[[maybe_unused]] RecordChange real_at(size_t offset, double value)
{
    uint8_t b[8];
    std::memcpy(b, &value, 8);
    return {offset, std::vector<uint8_t>(b, b + 8)};
}
[[maybe_unused]] void write_patched_copy(const std::string& from, const std::string& to, const std::vector<RecordChange>& changes)
{
    std::vector<uint8_t> data = read_bytes(from);
    const std::string id = "kelvaron001";
    const auto at = std::search(data.begin(), data.end(), id.begin(), id.end());
    ASSERT_NE(at, data.end()) << from;
    const size_t start = size_t(at - data.begin()) + id.size() + 1;   // after the first count byte
    for (const RecordChange& c : changes)
        for (size_t k = 0; k < c.bytes.size(); ++k) {
            const size_t o = c.offset + k;
            data[start + o + o / 255] = c.bytes[k];
        }
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A file's whole text.
[[maybe_unused]] std::string text_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

[[maybe_unused]] bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text of the entry `name` of a parameter file's text, from its name to
// its closing brace (empty when the file has no such entry).
[[maybe_unused]] std::string entry_text_of(const std::string& file, const std::string& name)
{
    std::istringstream in(file);
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            std::istringstream words(line);
            std::string first;
            words >> first;
            inside = first == name;
        }
        if (inside) {
            text += line + "\n";
            if (line.find('}') != std::string::npos)
                return text;
        }
    }
    return text;
}

struct Outcome {
    int status = -1;
    std::string errors;
};

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pelgrave-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directory(dir_ + "/xdg");
        write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=48\n");
    }
    void write_ini(const std::string& text) const { std::ofstream(dir_ + "/kvsetup.ini") << text; }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // `environment` is more NAME=value words for env (a leading -u NAME
    // unsets one); `program` replaces the built program; `where` is a
    // sub-directory of the scratch directory to run in.
    Outcome run(const std::string& args, const std::string& script = "", const std::string& environment = "",
                std::string program = "", const std::string& where = "")
    {
        if (program.empty())
            program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
        const std::string cwd = where.empty() ? dir_ : dir_ + "/" + where;
        std::string command = "cd '" + cwd + "' && env " + environment + " XDG_CONFIG_HOME='" + dir_ +
                              "/xdg' HOME='" + dir_ + "'";
        if (!script.empty())
            command += " PELGRAVE_SCRIPT='" + script + "'";
        command += " timeout " + std::to_string(run_bound_seconds_) + " '" + program + "' " + args + " </dev/null >/dev/null 2>'" + dir_ + "/stderr.txt'";
        Outcome r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::vector<uint8_t> e = read_bytes(dir_ + "/stderr.txt");
        r.errors.assign(e.begin(), e.end());
        std::filesystem::remove(dir_ + "/stderr.txt");
        return r;
    }
    // Runs the program in the sub-directory `where` of the scratch directory.
    Outcome run_in(const std::string& where, const std::string& args, const std::string& script = "")
    {
        return run(args, script, "", "", where);
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.is_regular_file() && entry.path().filename() != "kvsetup.ini")
                out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The pixels of saved images as an independent reader (PIL) sees them:
    // for each file its number of distinct colours, its highest colour index
    // and a digest of its pixels; a file that does not read gives colours 0
    // and an empty digest.
    struct Pixels {
        int colours = 0;
        int highest = -1;
        std::string digest;
    };
    std::map<std::string, Pixels> pixels_of(const std::vector<std::string>& names) const
    {
        std::ofstream(dir_ + "/pixels.py")
            << "import hashlib, sys\n"
               "from PIL import Image\n"
               "for n in sys.argv[1:]:\n"
               "    try:\n"
               "        d = bytes(Image.open(n).getdata())\n"
               "        print(n, len(set(d)), max(d), hashlib.md5(d).hexdigest())\n"
               "    except Exception:\n"
               "        print(n, 0, -1, '-')\n";
        std::string command = "cd '" + dir_ + "' && /usr/bin/python3 pixels.py";
        for (const std::string& n : names)
            command += " '" + n + "'";
        std::map<std::string, Pixels> out;
        FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
        if (p == nullptr)
            return out;
        char line[512];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            char name[256], digest[64];
            int colours = 0, highest = -1;
            if (std::sscanf(line, "%255s %d %d %63s", name, &colours, &highest, digest) == 4)
                out[name] = {colours, highest, std::string(digest) == "-" ? "" : digest};
        }
        pclose(p);
        std::filesystem::remove(dir_ + "/pixels.py");
        return out;
    }

    // The number of pixels in which two saved images of one size differ, as
    // PIL reads them; -1 when they do not read or differ in size.
    int differing_pixels(const std::string& a, const std::string& b) const
    {
        const std::string code = "import sys\n"
                                 "from PIL import Image\n"
                                 "x, y = Image.open(sys.argv[1]), Image.open(sys.argv[2])\n"
                                 "print(-1 if x.size != y.size else "
                                 "sum(p != q for p, q in zip(x.getdata(), y.getdata())))\n";
        std::ofstream(dir_ + "/differ.py") << code;
        FILE* p = popen(("cd '" + dir_ + "' && /usr/bin/python3 differ.py '" + a + "' '" + b + "' 2>/dev/null").c_str(),
                        "r");
        int n = -1;
        if (p != nullptr) {
            if (std::fscanf(p, "%d", &n) != 1)
                n = -1;
            pclose(p);
        }
        std::filesystem::remove(dir_ + "/differ.py");
        return n;
    }

    std::string dir_;
    // How long one run may take before it counts as hung and is ended.
    int run_bound_seconds_ = 120;
};

[[maybe_unused]] int u16(const std::vector<uint8_t>& f, size_t at) { return f[at] | (f[at + 1] << 8); }

} // namespace
