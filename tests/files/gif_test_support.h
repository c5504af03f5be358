// Test support for the GIF writer, reader, record and history: a clean
// headless platform with a main window and an image buffer, a scratch
// directory per test (the working directory while the test runs), and
// helpers to fill the bitmap, read it back and run python with PIL.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "state/engine_state.h"
#include "engine/resume.h"
#include "formulas/type_table.h"
#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "files/history.h"
#include "files/image_info.h"
#include "files/image_load.h"
#include "files/keyword_rows_files.h"
#include "files/color_map_files.h"
#include "files/keyword_rows_palette.h"
#include "state/keyword_state.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "support/headless_window.h"

namespace gif_test {

inline int16_t quiet_poll() { return 0; }
inline int16_t quiet_wait() { return 0; }

inline std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a shell command; its standard output.  Fails the test when the
// command exits non-zero.
inline std::string run_command(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status != nullptr)
        *status = rc;
    return out;
}

// Standard error caught for a while, at most `limit` bytes of it kept and the
// rest drained and dropped: a calculation that prints without end cannot fill
// the disk the way a capture file can, and past `give_up` bytes the test
// program ends loudly instead of printing on.
class BoundedStderr {
public:
    explicit BoundedStderr(size_t limit = 65536, size_t give_up = size_t(32) << 20) : limit_(limit)
    {
        std::fflush(stderr);
        int ends[2];
        if (pipe(ends) != 0)
            return;
        saved_ = dup(2);
        dup2(ends[1], 2);
        close(ends[1]);
        reader_ = std::thread([this, in = ends[0], give_up, out = saved_] {
            char buf[4096];
            ssize_t n;
            size_t total = 0;
            while ((n = read(in, buf, sizeof buf)) > 0) {
                if (text_.size() < limit_)
                    text_.append(buf, std::min(size_t(n), limit_ - text_.size()));
                total += size_t(n);
                if (total > give_up) {
                    const std::string said = "standard error ran past " + std::to_string(give_up) +
                                             " bytes: the code under test prints without end; it began:\n" +
                                             text_.substr(0, 2000) + "\n";
                    (void)!write(out, said.data(), said.size());
                    std::_Exit(1);
                }
            }
            close(in);
        });
    }
    ~BoundedStderr() { finish(); }
    // Puts standard error back and gives what was kept.
    std::string finish()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);   // the pipe's last writer goes: the reader ends
            close(saved_);
            saved_ = -1;
            reader_.join();
        }
        return text_;
    }

private:
    size_t limit_;
    int saved_ = -1;
    std::thread reader_;
    std::string text_;
};

// A tool the interop tests need: fails the test clearly when it is missing.
inline bool require_tool(const char* check, const char* what)
{
    int status = 0;
    run_command(std::string(check) + " >/dev/null 2>&1", &status);
    if (status != 0) {
        ADD_FAILURE() << what << " is not installed (make test installs giflib-tools and python3-pil)";
        return false;
    }
    return true;
}

class GifTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pelgrave-gif-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch_ = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        ASSERT_EQ(chdir(scratch_.c_str()), 0);

        test_support::reset_headless_display();
        map_palette_copy = nullptr;   // its block went with the memory reset
        reset_neighbour_services();
        debugflag = 0;
        batch = 0;
        gif87a = 0;
        overwrite = 0;
        savetime = 0;
        savename_hold = 0;
        savename_reused = 0;
        dither = 0;
        map_overrides_image = 0;
        potential_16bit = 0;
        resume_handle = 0;
        resume_length = 0;
        saved_poll_ = poll_events;
        saved_wait_ = wait_for_event;
        poll_events = quiet_poll;
        wait_for_event = quiet_wait;
        gif_save_poll_override = nullptr;
        reset_display_hooks();

        test_support::open_main_window("GifTest", "gif");
        create_logical_palette();
        init_bitmap_header();
    }

    void TearDown() override
    {
        poll_events = saved_poll_;
        wait_for_event = saved_wait_;
        gif_save_poll_override = nullptr;
        reset_neighbour_services();
        reset_file_faults();
        if (history_ring != 0)
            free_handle(history_ring);
        history_ring = 0;
        for (int16_t* handle : {&gene_table_handle, &gene_save_handle}) {
            if (*handle != 0)
                free_handle(*handle);
            *handle = 0;
        }
        resume_free();
        clear_handle_table();
        image_bits = nullptr;
        image_block = 0;
        reset_window_manager();
        reset_memory();
        chdir(old_cwd_.c_str());
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }

    // A zeroed image of the size and colours.
    void make_image(int16_t width, int16_t height, int16_t colors = 256)
    {
        xdots = width;
        ydots = height;
        color_count = colors;
        ASSERT_EQ(setup_image_buffer(0), 1);
    }

    void fill(int (*colour)(int x, int y))
    {
        for (int16_t y = 0; y < ydots; ++y)
            for (int16_t x = 0; x < xdots; ++x)
                dib_put_pixel(x, y, int16_t(colour(x, y)));
    }

    std::vector<uint8_t> pixels() const
    {
        std::vector<uint8_t> out;
        for (int16_t y = 0; y < ydots; ++y)
            for (int16_t x = 0; x < xdots; ++x)
                out.push_back(uint8_t(dib_get_pixel(x, y)));
        return out;
    }

    std::string path(const std::string& name) const { return scratch_ + "/" + name; }

    // Runs the built program in the scratch directory (its own XDG_CONFIG_HOME
    // and HOME under it) with the arguments; its exit status, with what it
    // wrote to standard error in errors.
    int run_program(const std::string& args, std::string& errors)
    {
        const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
        const std::string command = "cd '" + scratch_ + "' && env XDG_CONFIG_HOME='" + scratch_ + "/xdg' HOME='" +
                                    scratch_ + "' timeout 120 '" + program + "' " + args +
                                    " </dev/null >/dev/null 2>'" + scratch_ + "/stderr.txt'";
        int raw = std::system(command.c_str());
        std::vector<uint8_t> e = read_file(path("stderr.txt"));
        errors.assign(e.begin(), e.end());
        std::filesystem::remove(path("stderr.txt"));
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Saves under savename = name with overwrite on and the name held.
    int16_t save_as(const char* name)
    {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "%s", name);
        int16_t keep_hold = savename_hold, keep_over = overwrite;
        savename_hold = 1;
        savename_reused = 1;
        overwrite = 1;
        int16_t r = save_image_file(buffer);
        savename_hold = keep_hold;
        overwrite = keep_over;
        return r;
    }

    // Reads a GIF back into the bitmap as the engine loop does: settings,
    // size, buffer, decode.
    int16_t restore(const char* name)
    {
        std::snprintf(restore_name, sizeof restore_name, "%s", name);
        if (load_image_parameters() != 0)
            return -1;
        return redisplay(name);
    }

    int16_t redisplay(const char* name)
    {
        std::snprintf(restore_name, sizeof restore_name, "%s", name);
        std::vector<uint8_t> head = read_file(name);
        if (head.size() < 13)
            return -1;
        xdots = std::max<int16_t>(int16_t(head[6] | (head[7] << 8)), 1);
        ydots = std::max<int16_t>(int16_t(head[8] | (head[9] << 8)), 1);
        const int table = 2 << (head[10] & 7);
        color_count = table > 16 ? 256 : table >= 3 ? 16 : 2;
        if (setup_image_buffer(0) == 0)
            return -1;
        row_output_counter = 0;
        row_output_hook = dib_out_line;
        return gif_read_image();
    }

    std::string scratch_;
    std::string old_cwd_;

private:
    int16_t (*saved_poll_)() = nullptr;
    int16_t (*saved_wait_)() = nullptr;
};

}  // namespace gif_test
