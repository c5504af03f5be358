// plainpic's failures, its work file, and hostile inputs.
#include "plainpic/screen_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>

#include "support/thread_watch.h"

namespace {

using gif_fixture::Builder;
using gif_fixture::Bytes;
using screen_fixture::ImageSpec;
using screen_fixture::ScreenSpec;

// Compared with the whole console output, so every space counts, including those at the end of a
// line.
const std::string kUsage =
    "\n PLAINPIC is a basic GIF decoder/re-encoder program that takes\n"
    "     what may be a tricky GIF file with interlaced images,\n"
    "     multiple images, GIF89a extension blocks, etc, and converts\n"
    "     it into a simple, single-image, non-interlaced GIF87a file\n"
    "     with no extension blocks.  Note that while it is doing this,\n"
    "     PLAINPIC uses as workaspace a temporary file (PLAINPIC.TMP)\n"
    "     based on the size of the overall image.  Processing a     \n"
    "     1024x768 image involves a 786K temporary file.\n"
    "\n"
    " PLAINPIC needs two filename arguments - the names\n"
    "     of the input and output files - and takes -i before\n"
    "     them to write the output image interlaced\n"
    "         ie, PLAINPIC [-i] OLDGIF NEWGIF\n";

// Noise hardly compresses, which makes the encoded output larger than the raw pixels. The fixed
// seed keeps the size the same from run to run.
Bytes noise_pixels(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng() & 0xFF);
    return b;
}

// One image covering the whole screen, using the global table. pixels should hold width * height
// indices.
Bytes valid_gif(int width, int height, const Bytes& pixels)
{
    ScreenSpec s;
    s.width = width;
    s.height = height;
    s.global = gif_fixture::make_palette(7, 1);
    ImageSpec im;
    im.width = width;
    im.height = height;
    im.pixels = pixels;
    s.images = {im};
    return screen_fixture::build(s);
}

// Gives 13 header bytes and a 768-byte colour table, 781 in all, with no image and no trailer.
// Callers cut it short or append a damaged block.
Bytes header_and_table()
{
    gif_fixture::Palette pal = gif_fixture::make_palette(7, 2);
    Builder b;
    b.header(30, 20, &pal);
    return b.bytes;
}

// Directory iteration has no fixed order, so the names are sorted to make two listings comparable.
std::vector<std::string> names_in(const tool_run::Scratch& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlainpicFailures, EveryMessageExitsOneAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<Bytes> input;   // written as in.gif
        std::string message;
        bool exact = true;            // the message is the whole console text
        // File-size limit for the run, chosen to hit one file at a time. 5000 stops the 100 x 100
        // work file of 10000 bytes. 12000 lets that file through but not the noise output, whose
        // codes take at least 9 bits per pixel that does not repeat. 600 lets a 400-byte work file
        // through, while the output's header and table alone need 781 bytes.
        long fsize = -1;
        // A directory under the work file's name makes opening it for writing fail. It is part of
        // the listing taken before the run, so the run must leave it in place.
        bool work_file_is_directory = false;
    };
    // At 20 bytes this is longer than the 13-byte screen descriptor, so the run gets past the
    // short-read check and fails on the signature.
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1};
    Bytes cut_table = header_and_table();
    // Keeps 500 of the 768 table bytes.
    cut_table.resize(13 + 500);
    Bytes cut_descriptor = header_and_table();
    // A complete comment extension comes first, then an image separator with only three of its
    // nine descriptor bytes. The extension has to be skipped before the cut is met.
    cut_descriptor.insert(cut_descriptor.end(), {'!', 0xFE, 2, 'h', 'i', 0, ',', 1, 0, 2});
    Bytes cut_local = header_and_table();
    // The packed byte 0x87 announces a local table of 256 colours, 768 bytes, but only 300 follow.
    cut_local.insert(cut_local.end(), {',', 0, 0, 0, 0, 4, 0, 4, 0, 0x87});
    cut_local.resize(cut_local.size() + 300, 9);
    Bytes bad_version = valid_gif(4, 4, Bytes(16, 1));
    // Offset 4 is the second version digit and offset 5 the version letter.
    bad_version[4] = 'x';
    Bytes bad_letter = valid_gif(4, 4, Bytes(16, 1));
    // 123 is the code just after 'z', and 64 below is the one just before 'A', so the two cases
    // test both ends of the letter range.
    bad_letter[5] = 123;
    Bytes low_letter = valid_gif(4, 4, Bytes(16, 1));
    low_letter[5] = 64;
    // Runs that get as far as the work file print this first. What comes between it and the final
    // error varies, so those cases check only the start and the end of the text.
    const std::string creating = " creating a temporary disk file ";

    // The usage cases have a valid in.gif, so the argument count alone makes them fail. In "-i not
    // first" the option is taken as the output name and the absent in.gif is what fails. A name
    // without an extension gets .GIF added, and a dot in a directory name does not count as one.
    // The 12-byte file is one byte short of a screen descriptor.
    const std::vector<Case> cases = {
        {"no arguments", {}, std::nullopt, kUsage},
        {"one name", {"in.gif"}, valid_gif(2, 2, Bytes(4, 1)), kUsage},
        {"-i and one name", {"-i", "in.gif"}, valid_gif(2, 2, Bytes(4, 1)), kUsage},
        {"-i not first", {"in.gif", "-i"}, std::nullopt, " Oops - I cannot open in.gif as a GIF file\n"},
        {"missing input", {"nothere", "out.gif"}, std::nullopt,
         " Oops - I cannot open nothere.GIF as a GIF file\n"},
        {"missing input in a dotted directory", {"a.b/pic", "out.gif"}, std::nullopt,
         " Oops - I cannot open a.b/pic.GIF as a GIF file\n"},
        {"empty file", {"in.gif", "out.gif"}, Bytes{}, " Oops - I cannot read screen descriptor\n"},
        {"12 bytes", {"in.gif", "out.gif"}, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0},
         " Oops - I cannot read screen descriptor\n"},
        {"a PNG", {"in.gif", "out.gif"}, png, " Oops - I cannot find a valid GIF header\n"},
        {"version not digits", {"in.gif", "out.gif"}, bad_version, " Oops - I cannot find a valid GIF header\n"},
        {"version letter 123", {"in.gif", "out.gif"}, bad_letter, " Oops - I cannot find a valid GIF header\n"},
        {"version letter 64", {"in.gif", "out.gif"}, low_letter, " Oops - I cannot find a valid GIF header\n"},
        {"cut global table", {"in.gif", "out.gif"}, cut_table, " Oops - error reading global color map\n"},
        // Damaged images are found before any work file is made.
        {"cut descriptor", {"in.gif", "out.gif"}, cut_descriptor, " Oops - error reading input file\n"},
        {"cut local table", {"in.gif", "out.gif"}, cut_local, " Oops - error reading local color map\n"},
        {"work file cannot be opened", {"in.gif", "out.gif"}, valid_gif(3, 3, Bytes(9, 2)),
         "\a***  Cannot Open the temporary file! ***\n", true, -1, true},
        {"missing output directory", {"in.gif", "nodir/out.gif"}, valid_gif(3, 3, Bytes(9, 2)),
         "error: could not open output file nodir/out.gif: No such file or directory\n", false},
        {"work file over the size limit", {"in.gif", "out.gif"}, valid_gif(100, 100, Bytes(10000, 3)),
         "\a***  Cannot write the temporary file (disk full?) ***\n", false, 5000},
        {"output over the size limit", {"in.gif", "out.gif"}, valid_gif(100, 100, noise_pixels(10000, 1)),
         "error writing output file out.gif: File too large\n", false, 12000},
        {"small output over the size limit", {"-i", "in.gif", "out.gif"}, valid_gif(20, 20, Bytes(400, 5)),
         "error writing output file out.gif: File too large\n", false, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool_run::Scratch dir;
        const Bytes old_output{'O', 'L', 'D'};
        // An output file from earlier is in place for every case, so a failing run is shown to
        // leave it as it was rather than empty or remove it.
        tool_run::write_file(dir.path("out.gif"), old_output);
        if (c.input)
            tool_run::write_file(dir.path("in.gif"), *c.input);
        if (c.work_file_is_directory)
            std::filesystem::create_directory(dir.path("PLAINPIC.TMP"));
        // Taken after all the setup and just before the run, so any difference later comes from
        // the run itself.
        std::vector<std::string> before = names_in(dir);
        tool_run::Result r = tool_run::plainpic(dir, c.args, c.fsize);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        if (c.exact) {
            EXPECT_EQ(r.out, c.message);
        } else {
            EXPECT_EQ(r.out.find(creating), 0u) << r.out;
            // Stops here when the text is too short, because the subtraction in the next check
            // would wrap around and substr would throw.
            ASSERT_GE(r.out.size(), c.message.size());
            EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message) << r.out;
        }
        EXPECT_EQ(tool_run::read_file(dir.path("out.gif")), old_output);
        EXPECT_EQ(names_in(dir), before);   // no PLAINPIC.TMP, no temporary copy
    }
}

TEST(PlainpicWorkFile, ASecondRunCannotTakeTheLockedWorkFile)
{
    tool_run::Scratch dir;
    tool_run::write_file(dir.path("in.gif"), valid_gif(5, 5, Bytes(25, 4)));
    const std::string work = dir.path("PLAINPIC.TMP");
    // The contents serve as a marker: a run that emptied the file before getting the lock would
    // destroy them.
    tool_run::write_file(work, Bytes{'F', 'I', 'R', 'S', 'T'});
    int fd = open(work.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so the run's own open of the same path
    // competes with this one.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);   // as a first run holds it
    tool_run::Result r = tool_run::plainpic(dir, {"in.gif", "out.gif"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\a***  Cannot Open the temporary file! ***\n");
    EXPECT_EQ(tool_run::read_file(work), (Bytes{'F', 'I', 'R', 'S', 'T'}));
    EXPECT_FALSE(dir.exists("out.gif"));
    // Closing the descriptor gives up the lock, while the file stays behind as left-over work.
    close(fd);

    // Once the first run is gone the work file is taken, emptied and removed.
    r = tool_run::plainpic(dir, {"in.gif", "out.gif"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(dir.exists("PLAINPIC.TMP"));
    EXPECT_TRUE(dir.exists("out.gif"));
}

TEST(PlainpicWorkFile, SignalsRemoveTheWorkFile)
{
    // A 1 x 65535 screen: the work file is written row by row with a
    // progress line every ten rows to a pipe nobody reads, so the run stalls
    // with its work file on the disk.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        tool_run::Scratch dir;
        ScreenSpec screen;
        screen.width = 1;
        // With a line every ten rows this makes about 6553 progress lines. A Linux pipe holds
        // 65536 bytes by default, so some ten bytes per line are enough to fill it.
        screen.height = 65535;
        screen.global = gif_fixture::make_palette(7, 1);
        ImageSpec im;
        im.width = 1;
        im.height = 1;
        im.pixels = Bytes{3};
        screen.images = {im};
        tool_run::write_file(dir.path("in.gif"), screen_fixture::build(screen));
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        // The child leaves only through execl or _exit, so it never runs the test program's own
        // exit handling.
        if (pid == 0) {
            if (chdir(dir.dir().c_str()) != 0)
                _exit(126);
            // Standard output becomes the pipe's write end; the original descriptors are then
            // closed so the run does not hold a read end of its own.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            // A pending alarm survives execl. If the run ignored the signal, SIGALRM would end it
            // after 60 seconds and the check on the signal number would fail instead of waitpid
            // hanging.
            alarm(60);
            std::string bin = tool_run::plainpic_path();
            execl(bin.c_str(), bin.c_str(), "in.gif", "out.gif", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Only the write end is closed here. The read end must stay open until the child is gone,
        // or its next write would raise SIGPIPE and end it with the wrong signal.
        close(out[1]);
        // On an error file_size returns the largest possible value, which is also greater than 0,
        // so ec has to be tested as well. It is read after the call that sets it.
        const bool made = thread_watch::wait_until([&] {
            std::error_code ec;
            return std::filesystem::file_size(dir.path("PLAINPIC.TMP"), ec) > 0 && !ec;
        });
        EXPECT_TRUE(made);
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(out[0]);
        // The run must die from the signal itself, not exit with a code after cleaning up, so that
        // its parent can see what ended it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        EXPECT_FALSE(dir.exists("PLAINPIC.TMP"));
        EXPECT_FALSE(dir.exists("out.gif"));
    }
}

TEST(PlainpicInput, APipeIsReadWhole)
{
    // The images are looked at before they are decoded: an input that
    // cannot be read twice is taken into memory first.
    tool_run::Scratch dir;
    const Bytes gif = valid_gif(6, 5, noise_pixels(30, 4));
    tool_run::write_file(dir.path("file.gif"), gif);
    // The run on a regular file gives the output that the piped run has to match.
    tool_run::Result by_file = tool_run::plainpic(dir, {"file.gif", "from_file.gif"});
    ASSERT_EQ(by_file.exit_code, 0) << by_file.out;

    const std::string fifo = dir.path("pipe.gif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until the other end is opened too, so the writer needs a process of
    // its own beside the run that reads.
    pid_t feeder = fork();
    if (feeder == 0) {
        int w = open(fifo.c_str(), O_WRONLY);
        // The file is well under a pipe's capacity, so a single write can take all of it.
        if (w < 0 || write(w, gif.data(), gif.size()) != static_cast<ssize_t>(gif.size()))
            _exit(1);
        _exit(0);
    }
    tool_run::Result by_pipe = tool_run::plainpic(dir, {"pipe.gif", "from_pipe.gif"});
    int status = 0;
    waitpid(feeder, &status, 0);
    EXPECT_EQ(by_pipe.exit_code, 0) << by_pipe.out;
    // Compared byte for byte: the kind of input must not show in the output.
    EXPECT_EQ(tool_run::read_file(dir.path("from_pipe.gif")), tool_run::read_file(dir.path("from_file.gif")));
}

// ---------------------------------------------------------------- hostile inputs

struct Hostile {
    const char* name;
    Bytes file;
    int width, height;
    // The expected screen as palette indices, row by row, with 0 where no image paints.
    Bytes composite;
    Bytes palette;
    // Passed on to expect_flattened, and only for runs without -i. It is turned off for the
    // screens that have no pixels.
    bool independent = true;
};

// A non-interlaced image at the given position. The seed varies the pattern, so that overlapping
// or misplaced images can be told apart.
ImageSpec spec_image(int left, int top, int width, int height, int seed)
{
    ImageSpec im;
    im.left = left;
    im.top = top;
    im.width = width;
    im.height = height;
    im.pixels = screen_fixture::pattern(width, height, seed);
    return im;
}

std::vector<Hostile> hostile_inputs()
{
    std::vector<Hostile> all;
    const gif_fixture::Palette pal = gif_fixture::make_palette(7, 4);
    // For files that a ScreenSpec can describe in full: the file and its expected result both come
    // from the same spec. The cases built by hand work out their expected screen separately.
    auto from_spec = [&](const char* name, const ScreenSpec& s, bool independent = true) {
        all.push_back({name, screen_fixture::build(s), s.width, s.height, screen_fixture::composite(s),
                       screen_fixture::palette(s), independent});
    };
    {
        ScreenSpec s;
        s.width = 10;
        s.height = 8;
        s.global = pal;
        // On this 10 x 8 screen the first image fits, the second and fourth lie beyond the right
        // edge, and the fifth starts below the last row, 7. The third starts at (7, 5), so only 3
        // columns and 3 rows of its 20 x 20 show.
        s.images = {spec_image(0, 0, 3, 3, 1), spec_image(60000, 60000, 50, 40, 2),
                    spec_image(7, 5, 20, 20, 3), spec_image(65000, 2, 30, 3, 4), spec_image(2, 9, 4, 4, 5)};
        // Makes the clipped image arrive out of order, so each row must be mapped to its screen
        // position before it is kept or dropped.
        s.images[2].interlaced = true;
        from_spec("images past the screen", s);
    }
    {
        // 65535 x 65535 descriptors on an 8 x 8 screen, with two full rows
        // of data and part of a third.
        for (int left : {0, 3}) {
            // Two rows and 100 pixels. At offset 3 the right edge is at 65538, past what 16 bits
            // can hold.
            Bytes px = noise_pixels(65535 * 2 + 100, 7);
            Builder b;
            b.header(8, 8, &pal);
            b.descriptor(left, 2, 65535, 65535, false);
            b.image_data(8, gif_fixture::literal_codes(px, 8));
            b.trailer();
            Bytes comp(64, 0);
            // The source stride is the declared width, not the screen's: with left 3, r 1 and c 3,
            // px[65535] lands in comp[27]. Only rows 2 and 3 are filled. The third data row is
            // incomplete, so it is expected to be missing, even though its 100 pixels would cover
            // the visible columns.
            for (int r = 0; r < 2; ++r)
                for (int c = left; c < 8; ++c)
                    comp[static_cast<size_t>((2 + r) * 8 + c)] = px[static_cast<size_t>(r * 65535 + c - left)];
            all.push_back({left ? "65535 x 65535 at an offset" : "65535 x 65535", b.bytes, 8, 8, comp,
                           screen_fixture::palette(ScreenSpec{8, 8, pal, {}, {}, ""})});
        }
    }
    {
        // Cut extensions after an image: after "!", after the label, in a
        // sub-block.
        ScreenSpec s;
        s.width = 6;
        s.height = 5;
        s.global = pal;
        s.images = {spec_image(1, 1, 4, 3, 6)};
        Bytes base = screen_fixture::build(s);
        base.pop_back();   // no trailer
        // In the last tail the sub-block is complete and only the terminator is missing. Whatever
        // the tail, the image before it must come out unchanged.
        for (Bytes tail : {Bytes{'!'}, Bytes{'!', 0xFE}, Bytes{'!', 0xFE, 10, 'a', 'b'}, Bytes{'!', 0xFE, 2, 'a', 'b'}}) {
            Bytes f = base;
            f.insert(f.end(), tail.begin(), tail.end());
            all.push_back({"cut extension", f, 6, 5, screen_fixture::composite(s), screen_fixture::palette(s)});
        }
    }
    {
        // A 0-pixel screen; empty images skipped with their data.
        ScreenSpec zero;
        zero.width = 0;
        zero.height = 0;
        zero.global = pal;
        zero.images = {spec_image(0, 0, 5, 5, 7)};
        from_spec("zero screen", zero, false);
        ScreenSpec flat;
        flat.width = 7;
        flat.height = 0;
        flat.global = pal;
        from_spec("screen of no rows", flat, false);

        Builder b;
        b.header(6, 4, &pal);
        // An image of no width and one of no height, carrying 12 and 3 pixels of data. The third
        // descriptor is found only if their sub-blocks are stepped over.
        b.descriptor(0, 0, 0, 4, false).image_data(8, gif_fixture::literal_codes(Bytes(12, 9), 8));
        b.descriptor(0, 0, 4, 0, false).image_data(8, gif_fixture::literal_codes(Bytes{',', ';', '!'}, 8));
        ImageSpec ok = spec_image(1, 1, 5, 3, 8);
        b.descriptor(1, 1, 5, 3, false).image_data(8, gif_fixture::literal_codes(ok.pixels, 8));
        b.trailer();
        // Describes only the image that should show; the empty ones leave no trace in the result.
        ScreenSpec expect;
        expect.width = 6;
        expect.height = 4;
        expect.global = pal;
        expect.images = {ok};
        all.push_back({"empty images", b.bytes, 6, 4, screen_fixture::composite(expect), screen_fixture::palette(expect)});
    }
    {
        // A code-size-10 image (its data full of block bytes) followed by a
        // valid image, and an end code before the last sub-block.
        ImageSpec ok = spec_image(0, 1, 6, 3, 9);
        ScreenSpec expect;
        expect.width = 6;
        expect.height = 5;
        expect.global = pal;
        expect.images = {ok};

        Builder b;
        b.header(6, 5, &pal);
        b.descriptor(0, 0, 6, 5, false);
        // Code size 10, a 5-byte sub-block, a 3-byte sub-block and the terminator. The separators
        // and the 0 inside the sub-blocks are data: a reader that searched for block bytes instead
        // of following the lengths would lose its place here.
        b.byte(10).byte(5).raw(Bytes{',', ';', '!', ',', ';'}).byte(3).raw(Bytes{'!', 0xF9, 0}).byte(0);
        b.descriptor(0, 1, 6, 3, false).image_data(8, gif_fixture::literal_codes(ok.pixels, 8));
        b.trailer();
        all.push_back({"code size 10 then a valid image", b.bytes, 6, 5, screen_fixture::composite(expect),
                       screen_fixture::palette(expect)});

        Builder e;
        e.header(6, 5, &pal);
        ImageSpec first = spec_image(0, 0, 6, 2, 10);
        auto codes = gif_fixture::literal_codes(first.pixels, 8);
        Bytes packed = gif_fixture::pack_codes(codes);
        e.descriptor(0, 0, 6, 2, false).byte(8);
        // The terminator is left off because two more sub-blocks follow; the 0 at the end of the
        // next statement closes the image.
        e.raw(gif_fixture::sub_blocks(packed, {255}, false));
        e.byte(4).raw(Bytes{',', ';', '!', ','}).byte(2).raw(Bytes{';', ';'}).byte(0);
        e.descriptor(0, 1, 6, 3, false).image_data(8, gif_fixture::literal_codes(ok.pixels, 8));
        e.trailer();
        ScreenSpec expect2 = expect;
        // The first image covers rows 0 and 1 and the second rows 1 to 3, so row 1 also shows that
        // the later image is painted on top.
        expect2.images = {first, ok};
        all.push_back({"leftover sub-blocks after the end code", e.bytes, 6, 5,
                       screen_fixture::composite(expect2), screen_fixture::palette(expect2)});
    }
    {
        // Data cut mid-image: the complete rows stay, the rest is 0.
        ScreenSpec s;
        s.width = 10;
        s.height = 10;
        s.global = pal;
        s.images = {spec_image(0, 0, 10, 10, 11)};
        Bytes f = screen_fixture::build(s);
        // 13 + 768 + 10 + 1 = 792, the offset of the first sub-block's length byte.
        size_t data_start = 13 + 768 + 10 + 1;   // header, table, descriptor, code size
        // The extra 1 is the length byte, so the cuts keep 40 and 95 data bytes and end at offsets
        // 833 and 888. The whole file has to be at least 888 bytes long for this.
        for (size_t cut : {data_start + 1 + 40, data_start + 1 + 95}) {
            Bytes g(f.begin(), f.begin() + static_cast<long>(cut));
            // Drops the length byte to leave bare code data, which holds only while both cuts fall
            // inside the first sub-block.
            Bytes data(g.begin() + static_cast<long>(data_start) + 1, g.end());
            Bytes got = ref_gif::decode(8, data).pixels;
            Bytes comp(100, 0);
            // Whole rows only: 34 decoded pixels would give 3 rows, so 30 pixels are copied and
            // the other 4 are expected as 0.
            size_t rows = got.size() / 10;
            std::copy(got.begin(), got.begin() + static_cast<long>(rows * 10), comp.begin());
            all.push_back({"cut mid-image", g, 10, 10, comp, screen_fixture::palette(s)});
        }
    }
    return all;
}

TEST(PlainpicHostile, HostileInputsEndCleanlyWithTheClippedResult)
{
    for (const Hostile& h : hostile_inputs()) {
        // Each input is also written interlaced, which must change the order of the stored rows
        // but not the picture.
        for (bool interlace : {false, true}) {
            SCOPED_TRACE(std::string(h.name) + (interlace ? " -i" : ""));
            tool_run::Scratch dir;
            tool_run::write_file(dir.path("in.gif"), h.file);
            std::vector<std::string> args{"in.gif", "out.gif"};
            if (interlace)
                args.insert(args.begin(), "-i");
            auto start = std::chrono::steady_clock::now();
            tool_run::Result r = tool_run::plainpic(dir, args);
            auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Bounds the time spent on a file that declares 65535 x 65535 pixels, about 4.29
            // billion, but holds data for little more than two rows.
            EXPECT_LT(seconds, 30.0);
            // Unlike a cut descriptor or colour table, cut image data or a cut extension is not a
            // failure: the run succeeds with what it could decode.
            ASSERT_EQ(r.exit_code, 0) << r.out;
            EXPECT_FALSE(dir.exists("PLAINPIC.TMP"));
            screen_fixture::expect_flattened(dir.path("out.gif"), h.width, h.height, h.composite, h.palette,
                                             interlace, h.independent && !interlace);
        }
    }
}

TEST(PlainpicHostile, ZeroPixelScreenHasClearAndEndCodesOnly)
{
    tool_run::Scratch dir;
    gif_fixture::Palette pal = gif_fixture::make_palette(7, 1);
    Builder b;
    // The input has no image at all, yet the output is still expected to contain one.
    b.header(0, 0, &pal).trailer();
    tool_run::write_file(dir.path("in.gif"), b.bytes);
    ASSERT_EQ(tool_run::plainpic(dir, {"in.gif", "out.gif"}).exit_code, 0);
    ref_gif::File f = ref_gif::parse(tool_run::read_file(dir.path("out.gif")));
    ASSERT_EQ(f.images.size(), 1u);
    ref_gif::Decoded d = ref_gif::decode(8, f.images[0].data);
    // With code size 8 the clear code is 1 << 8 = 256 and the end code is the one after it.
    EXPECT_EQ(d.codes, (std::vector<int>{256, 257}));
}

}  // namespace

namespace {

TEST(PlainpicWorkFile, SizeNoteOfAScreenOfFourGigabytes)
{
    // 65535 x 65535 bytes do not fit 32 bits: the note still tells the size.
    // A file-size limit stops the zero fill early.
    gif_fixture::Palette pal = gif_fixture::make_palette(7, 3);
    Builder b;
    b.header(65535, 65535, &pal);
    b.trailer();
    tool_run::Scratch dir;
    tool_run::write_file(dir.path("in.gif"), b.bytes);
    // The size note comes after the free-space check: on a disk without
    // room for the whole work file plainpic refuses before it (tested
    // apart), so this run needs that room.
    struct statvfs fs {};
    ASSERT_EQ(statvfs(dir.path(".").c_str(), &fs), 0);
    // The casts make the products 64 bits wide; 65535 * 65535 = 4294836225 is past the int maximum
    // of 2147483647. Another 64 MiB is added as a margin.
    if (uint64_t(fs.f_bavail) * fs.f_frsize < uint64_t(65535) * 65535 + (uint64_t(64) << 20))
        GTEST_SKIP() << "needs more than 4 GB free beside the work file";
    // The limit is 1 MiB, so the zero fill fails long before it has used the space checked above.
    tool_run::Result r = tool_run::plainpic(dir, {"in.gif", "out.gif"}, 1 << 20);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // The size is given as a product, and 4294836225 bytes are 4095.875 MiB, just under the 4096
    // in the note.
    EXPECT_EQ(r.out.find(" creating a temporary disk file 65535x65535 bytes long\n"
                         " (note that we're talking about a 4096+MB file here)\n"),
              0u)
        << r.out;
    const std::string full = "\a***  Cannot write the temporary file (disk full?) ***\n";
    ASSERT_GE(r.out.size(), full.size());
    EXPECT_EQ(r.out.substr(r.out.size() - full.size()), full);
    EXPECT_FALSE(dir.exists("PLAINPIC.TMP"));
    EXPECT_FALSE(dir.exists("out.gif"));
}

} // namespace
