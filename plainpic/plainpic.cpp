#include "plainpic/plainpic.h"

#include "files/lzw/lzw.h"
#include "plainpic/gifencode.h"
#include "plainpic/temp_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char kWorkFileName[] = "PLAINPIC.TMP";

const char kUsage[] =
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

std::string inputname;
std::string outputname;
FILE* fpin = nullptr;

int xtotal = 0;   // logical screen
int ytotal = 0;
uint8_t colormap[768];

// Current image.
int xoff = 0;
int yoff = 0;
int xlen = 0;
int ylen = 0;
bool Interlaced = false;
int Pass = 0;
int64_t rowcount = 0;   // row counter of out_line

int workfile = -1;

// One-line cache of the work file.
uint8_t screenbuf[65536];
int64_t bufferline = 0;
bool bufferisvalid = false;
bool bufferchanged = false;

int64_t getpixel_row = -1;   // row last read by GetPixel

constexpr int pass_step[4] = {8, 8, 4, 2};
constexpr int pass_start[4] = {0, 4, 2, 1};

// Columns of the current image that lie on the screen: [first, end).
int clip_first() { return std::min(xoff, xtotal); }
int clip_end() { return std::min(xoff + xlen, xtotal); }

int64_t row_offset(int64_t row) { return row * static_cast<int64_t>(xtotal); }

// Moves count bytes at offset with pread or pwrite, going on after short
// transfers and interruptions; false on an error or end of file.
template <class Byte, class Transfer>
bool transfer_all(Transfer transfer, int fd, Byte* data, size_t count, int64_t offset)
{
    while (count > 0) {
        ssize_t n = transfer(fd, data, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool write_all(int fd, const uint8_t* data, size_t count, int64_t offset)
{
    return transfer_all(pwrite, fd, data, count, offset);
}

bool read_all(int fd, uint8_t* data, size_t count, int64_t offset)
{
    return transfer_all(pread, fd, data, count, offset);
}

void write_back_cache()
{
    const int first = clip_first();
    const int end = clip_end();
    if (end > first)
        write_all(workfile, screenbuf + first, static_cast<size_t>(end - first),
                  row_offset(bufferline) + first);
    bufferchanged = false;
}

void getcurrentline(int64_t line, int flag)
{
    if (bufferisvalid && bufferline == line)
        return;
    if (bufferchanged && bufferline != line)
        write_back_cache();
    bufferline = line;
    if (flag == 1) {
        bufferisvalid = false;
        return;
    }
    const int first = clip_first();
    const int end = clip_end();
    if (end > first)
        read_all(workfile, screenbuf + first, static_cast<size_t>(end - first),
                 row_offset(line) + first);
    bufferisvalid = true;
}

// Row output of the decoder: one decoded row of the current image, clipped
// to the screen; rows past the image's height are dropped.
int out_line(void*, const uint8_t* pixels, int length)
{
    const int64_t row = rowcount + yoff;
    const int first = clip_first();
    const int end = clip_end();
    if (rowcount < ylen && row < ytotal && end > first) {
        getcurrentline(row, 0);
        const int count = std::min(end - first, length);
        std::memcpy(screenbuf + first, pixels, static_cast<size_t>(count));
        bufferchanged = true;
    }
    if (!Interlaced) {
        ++rowcount;
    } else if (rowcount < ylen) {
        rowcount += pass_step[Pass];
        while (rowcount >= ylen && Pass < 3) {
            ++Pass;
            rowcount = pass_start[Pass];
        }
    }
    return 0;
}

// Pixel source of the encoder: the work file read row by row.
int GetPixel(int x, int y)
{
    if (y != getpixel_row) {
        if (!read_all(workfile, screenbuf, static_cast<size_t>(xtotal), row_offset(y)))
            return -1;
        getpixel_row = y;
    }
    return screenbuf[x];
}

int source_get_byte(void* user) { return std::getc(static_cast<FILE*>(user)); }

int source_get_bytes(void* user, uint8_t* buffer, int count)
{
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count),
                                       static_cast<FILE*>(user)));
}

// Skips data sub-blocks up to and including a zero count.  False when the
// file ended first.
bool skip_sub_blocks()
{
    uint8_t dummy[256];
    for (;;) {
        int count = std::getc(fpin);
        if (count == EOF)
            return false;
        if (count == 0)
            return true;
        if (std::fread(dummy, 1, static_cast<size_t>(count), fpin) != static_cast<size_t>(count))
            return false;
    }
}

// The name with ".GIF" appended when its last path component has no ".".
std::string with_default_extension(const char* name)
{
    std::string s(name);
    size_t slash = s.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (s.find('.', start) == std::string::npos)
        s += ".GIF";
    return s;
}

// Creates the work file, locked exclusively before it is emptied.
int open_work_file()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = open(kWorkFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return -1;
        }
        // The file may have been removed by the run that held the lock.
        struct stat by_fd {};
        struct stat by_name {};
        if (fstat(fd, &by_fd) != 0 || stat(kWorkFileName, &by_name) != 0 ||
            by_fd.st_ino != by_name.st_ino || by_fd.st_dev != by_name.st_dev) {
            close(fd);
            continue;
        }
        set_work_file_path(kWorkFileName);
        if (ftruncate(fd, 0) != 0) {
            close(fd);
            remove_temporary_files();
            return -1;
        }
        return fd;
    }
    return -1;
}

void close_work_file()
{
    if (workfile >= 0) {
        close(workfile);
        workfile = -1;
    }
    remove_temporary_files();
}

int finish(int code)
{
    if (fpin) {
        std::fclose(fpin);
        fpin = nullptr;
    }
    close_work_file();
    std::fflush(stdout);
    return code;
}

bool read_exact(uint8_t* buffer, size_t count)
{
    return std::fread(buffer, 1, count, fpin) == count;
}

int word_at(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Decodes one image whose descriptor has been read.  False when the walk
// must end (the file ended).
bool process_image(lzw::Decoder& dec)
{
    std::printf(" processing input image at offset %d,%d\n", xoff, yoff);
    bool more = true;
    if (xlen == 0 || ylen == 0) {
        // An empty image: its data is skipped.
        if (std::getc(fpin) == EOF)
            more = false;
        else
            more = skip_sub_blocks();
    } else {
        lzw::decoder(dec, xlen);
        if (!dec.terminator_consumed)
            more = skip_sub_blocks();
    }
    if (bufferchanged)
        write_back_cache();
    bufferisvalid = false;
    return more;
}

// Reads one image descriptor and its local colour table (which becomes
// the colour table of the output).  False after the message when the file
// ends inside them.
bool read_image_descriptor(uint8_t desc[9])
{
    if (!read_exact(desc, 9)) {
        std::printf(" Oops - error reading input file\n");
        return false;
    }
    const int ipacked = desc[8];
    if (ipacked & 0x80) {
        const size_t entries = size_t{1} << ((ipacked & 7) + 1);
        if (!read_exact(colormap, entries * 3)) {
            std::printf(" Oops - error reading local color map\n");
            return false;
        }
    }
    return true;
}

// The images are looked at before they are decoded, so the input is read
// twice: a pipe or other unseekable input is first taken into memory.
std::vector<char> input_copy;

bool make_input_seekable()
{
    if (std::fseek(fpin, 0, SEEK_SET) == 0)
        return true;
    input_copy.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, fpin)) > 0)
        input_copy.insert(input_copy.end(), chunk, chunk + n);
    std::fclose(fpin);
    input_copy.push_back('\0');   // never empty, for fmemopen
    fpin = fmemopen(input_copy.data(), input_copy.size() - 1, "rb");
    if (fpin == nullptr) {
        std::printf(" Oops - I cannot open %s as a GIF file\n", inputname.c_str());
        return false;
    }
    return true;
}

// Walks the blocks after the screen descriptor up to the trailer or the
// end of the file.  With a decoder every image is decoded into the work
// file; without one the image data are skipped.  False after the message
// when the file ends inside an image descriptor or its colour table.
bool walk_blocks(lzw::Decoder* dec)
{
    for (;;) {
        int ch = std::getc(fpin);
        if (ch == EOF || ch == ';')
            return true;
        if (ch == '!') {
            if (std::getc(fpin) == EOF || !skip_sub_blocks())
                return true;
        } else if (ch == ',') {
            uint8_t desc[9];
            if (!read_image_descriptor(desc))
                return false;
            if (dec == nullptr) {
                if (std::getc(fpin) == EOF || !skip_sub_blocks())
                    return true;
                continue;
            }
            xoff = word_at(desc);
            yoff = word_at(desc + 2);
            xlen = word_at(desc + 4);
            ylen = word_at(desc + 6);
            Interlaced = (desc[8] & 0x40) != 0;
            Pass = 0;
            rowcount = 0;
            dec->bad_code_count = 0;
            if (!process_image(*dec))
                return true;
        }
    }
}

// Looks at the images once without decoding, so that a damaged file is
// refused before a work file is made for it; the stream is put back where
// it was.
bool look_at_images()
{
    const long start = std::ftell(fpin);
    const bool ok = walk_blocks(nullptr);
    std::clearerr(fpin);
    if (start < 0 || std::fseek(fpin, start, SEEK_SET) != 0) {
        if (ok)
            std::printf(" Oops - error reading input file\n");
        return false;
    }
    return ok;
}

int64_t free_space_override = -1;

// Free bytes of the file system that holds the work file; -1 unknown.
int64_t free_space_for_work_file()
{
    if (free_space_override >= 0)
        return free_space_override;
    struct statvfs fs {};
    if (statvfs(".", &fs) != 0)
        return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

}  // namespace

void set_plainpic_free_space(int64_t bytes) { free_space_override = bytes; }

int plainpic_main(int argc, char** argv)
{
    install_temporary_file_cleanup();
    std::memset(colormap, 0, sizeof colormap);
    workfile = -1;
    fpin = nullptr;
    getpixel_row = -1;

    bool interlace = false;
    int first_name = 1;
    if (argc > 1 && std::strcmp(argv[1], "-i") == 0) {
        interlace = true;
        first_name = 2;
    }
    if (argc < first_name + 2) {
        std::printf("%s", kUsage);
        return 1;
    }
    inputname = with_default_extension(argv[first_name]);
    outputname = with_default_extension(argv[first_name + 1]);

    fpin = std::fopen(inputname.c_str(), "rb");
    if (fpin == nullptr) {
        std::printf(" Oops - I cannot open %s as a GIF file\n", inputname.c_str());
        return 1;
    }
    if (!make_input_seekable())
        return finish(1);

    uint8_t header[13];
    if (!read_exact(header, sizeof header)) {
        std::printf(" Oops - I cannot read screen descriptor\n");
        return finish(1);
    }
    if (std::memcmp(header, "GIF", 3) != 0 || header[3] < '0' || header[3] > '9' ||
        header[4] < '0' || header[4] > '9' || header[5] < 65 || header[5] > 122) {
        std::printf(" Oops - I cannot find a valid GIF header\n");
        return finish(1);
    }
    xtotal = word_at(header + 6);
    ytotal = word_at(header + 8);
    const int packed = header[10];
    if (packed & 0x80) {
        const size_t entries = size_t{1} << ((packed & 7) + 1);
        if (!read_exact(colormap, entries * 3)) {
            std::printf(" Oops - error reading global color map\n");
            return finish(1);
        }
    }

    if (!look_at_images())
        return finish(1);
    const int64_t work_bytes = static_cast<int64_t>(xtotal) * ytotal;
    const int64_t free_bytes = free_space_for_work_file();
    if (free_bytes >= 0 && work_bytes > free_bytes) {
        std::printf(" Oops - the temporary file needs %lld bytes but its disk has only %lld bytes free\n",
                    static_cast<long long>(work_bytes), static_cast<long long>(free_bytes));
        return finish(1);
    }

    workfile = open_work_file();
    if (workfile < 0) {
        std::printf("\a***  Cannot Open the temporary file! ***\n");
        return finish(1);
    }
    std::printf(" creating a temporary disk file %dx%d bytes long\n", xtotal, ytotal);
    const int64_t megabytes = (static_cast<int64_t>(xtotal) * ytotal + 1000000) / (1 << 20);
    if (megabytes > 1)
        std::printf(" (note that we're talking about a %d+MB file here)\n",
                    static_cast<int>(megabytes));

    std::memset(screenbuf, 0, sizeof screenbuf);
    for (int row = 0; row < ytotal; ++row) {
        if (row % 10 == 0) {
            std::printf(" ... writing line %d of %d \r", row, ytotal);
            std::fflush(stdout);
        }
        if (!write_all(workfile, screenbuf, static_cast<size_t>(xtotal), row_offset(row))) {
            std::printf("\a***  Cannot write the temporary file (disk full?) ***\n");
            return finish(1);
        }
    }
    std::printf("%38s\r", "");
    bufferline = 0;
    bufferisvalid = true;
    bufferchanged = false;

    auto dec = std::make_unique<lzw::Decoder>();
    dec->source = lzw::ByteSource{fpin, source_get_byte, source_get_bytes};
    dec->rows = lzw::RowSink{nullptr, out_line};

    if (!walk_blocks(dec.get()))
        return finish(1);

    xoff = 0;
    yoff = 0;
    xlen = xtotal;
    ylen = ytotal;
    std::printf(" generating output image of size %dx%d", xtotal, ytotal);
    std::printf(" using compress compression\n");
    std::fclose(fpin);
    fpin = nullptr;

    if (GIFEncode(outputname.c_str(), xtotal, ytotal, interlace, 0, 8, colormap, GetPixel) != 0)
        return finish(1);

    close_work_file();
    std::printf("%39s\r", "");
    std::printf(" done. \n");
    std::fflush(stdout);
    return 0;
}
