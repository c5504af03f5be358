// A batch run of the built program in a scratch directory of its own, with
// its own kvsetup.ini (a small image) and XDG_CONFIG_HOME: the exit status,
// standard error and the files left there tell how it went.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        command += " timeout 120 '" + program + "' " + args + " </dev/null >/dev/null 2>'" + dir_ + "/stderr.txt'";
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

    std::string dir_;
};

[[maybe_unused]] int u16(const std::vector<uint8_t>& f, size_t at) { return f[at] | (f[at + 1] << 8); }

} // namespace
