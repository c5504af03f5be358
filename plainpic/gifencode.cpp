/*
 * Encodes one image as a GIF87a file, pulling pixels on demand. lzw::compress asks GIFNextPixel
 * for each pixel, which walks the image in file order and calls the caller's routine; the
 * compressed bytes leave through write_bytes and flush_stream. Everything goes to a temporary copy
 * that is renamed over the target only after the flush and close succeed. The first write error is
 * kept in write_errno, shared by all calls, so two encodes must not overlap.
 */
#include "plainpic/gifencode.h"

#include "files/lzw/lzw.h"
#include "files/replace/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The image walk of the pixel source.
struct ImageWalk {
    int Width = 0;
    int Height = 0;
    int curx = 0;
    int cury = 0;
    bool Interlaced = false;
    int Pass = 0;
    // Pixels still to deliver; 64 bits because 65535 x 65535 overflows an int.
    int64_t CountDown = 0;
    GifPixelRoutine getpixel = nullptr;
};

// With 10 rows, the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9.
constexpr int pass_step[4] = {8, 8, 4, 2};
constexpr int pass_start[4] = {0, 4, 2, 1};

void BumpPixel(ImageWalk& w)
{
    ++w.curx;
    if (w.curx != w.Width)
        return;
    w.curx = 0;
    if (!w.Interlaced) {
        ++w.cury;
        return;
    }
    w.cury += pass_step[w.Pass];
    // Empty passes (images of 4 rows or fewer) are skipped.
    while (w.cury >= w.Height && w.Pass < 3) {
        ++w.Pass;
        w.cury = pass_start[w.Pass];
    }
}

int GIFNextPixel(void* user)
{
    ImageWalk& w = *static_cast<ImageWalk*>(user);
    if (w.CountDown == 0)
        return -1;
    --w.CountDown;
    int r = w.getpixel(w.curx, w.cury);
    BumpPixel(w);
    return r;
}

// The system's reason for the first failed write of the output (0 none).
int write_errno = 0;

// Must directly follow the operation it judges, while errno still belongs to it. EIO stands in for
// a zero errno, so a failure always leaves write_errno nonzero.
bool noted(bool ok)
{
    if (!ok && write_errno == 0)
        write_errno = errno != 0 ? errno : EIO;
    return ok;
}

bool write_bytes(void* user, const uint8_t* data, size_t count)
{
    FILE* fp = static_cast<FILE*>(user);
    return noted(std::fwrite(data, 1, count, fp) == count && !std::ferror(fp));
}

bool flush_stream(void* user)
{
    FILE* fp = static_cast<FILE*>(user);
    return noted(std::fflush(fp) == 0 && !std::ferror(fp));
}

// Low byte first: 640 goes out as 80 02 hex. Errors are not checked here, as the stream's error
// flag stays set for the later ferror checks.
void Putword(int w, FILE* fp)
{
    std::fputc(w & 0xFF, fp);
    std::fputc((w >> 8) & 0xFF, fp);
}

}  // namespace

int GIFEncode(const char* FName, int GWidth, int GHeight, bool GInterlace, int Background,
              int BitsPerPixel, const uint8_t* colormap, GifPixelRoutine GetPixel)
{
    ImageWalk walk;
    walk.Interlaced = GInterlace;
    walk.Width = GWidth;
    walk.Height = GHeight;
    walk.CountDown = static_cast<int64_t>(GWidth) * GHeight;
    walk.Pass = 0;
    walk.curx = 0;
    walk.cury = 0;
    walk.getpixel = GetPixel;
    // GIF allows no code size below 2, even for two-color images.
    const int InitCodeSize = BitsPerPixel <= 1 ? 2 : BitsPerPixel;

    // The output goes to a copy beside the target, renamed over it once
    // complete; a replaced output keeps its mode.
    std::string temp;
    FILE* fp = create_replacement_copy(FName, temp, ".plainpic-");
    if (fp == nullptr) {
        std::printf("error: could not open output file %s: %s\n", FName, failure_reason(errno).c_str());
        return 1;
    }

    write_errno = 0;
    auto fail = [&](bool close_it) {
        if (close_it)
            std::fclose(fp);
        discard_replacement_copy(temp.c_str());
        std::printf("error writing output file %s: %s\n", FName, failure_reason(write_errno).c_str());
        return 1;
    };

    std::fwrite("GIF87a", 1, 6, fp);
    Putword(GWidth, fp);
    Putword(GHeight, fp);
    // For 8 bits this is F7 hex: color table present, 256 entries.
    std::fputc(0x80 | ((BitsPerPixel - 1) << 5) | (BitsPerPixel - 1), fp);
    std::fputc(Background, fp);
    std::fputc(0, fp);
    const int ColorMapSize = 1 << BitsPerPixel;
    std::fwrite(colormap, 1, static_cast<size_t>(ColorMapSize) * 3, fp);

    std::fputc(',', fp);
    Putword(0, fp);
    Putword(0, fp);
    Putword(GWidth, fp);
    Putword(GHeight, fp);
    std::fputc(GInterlace ? 0x40 : 0x00, fp);
    std::fputc(InitCodeSize, fp);

    lzw::PixelSource pixels{&walk, GIFNextPixel};
    lzw::ByteSink sink{fp, write_bytes, flush_stream};
    if (lzw::compress(InitCodeSize + 1, pixels, sink) != lzw::kCompressDone)
        return fail(true);

    std::fputc(0, fp);
    std::fputc(';', fp);
    bool ok = noted(std::fflush(fp) == 0 && !std::ferror(fp));
    // Closes even after a failed flush, so fail must not close again.
    if (!noted(std::fclose(fp) == 0))
        ok = false;
    if (!ok)
        return fail(false);
    if (commit_replacement_copy(temp.c_str(), FName) != 0) {
        std::printf("error writing output file %s: %s\n", FName, failure_reason(errno).c_str());
        return 1;
    }
    return 0;
}
