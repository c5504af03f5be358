// LZW codec of GIF image data: the compressor that turns pixels into the
// variable-width code stream in data sub-blocks, and the decoder that turns
// the sub-blocks back into pixel rows.  Standard library only: every
// connection to files, the bitmap and the event loop is an injected callback,
// so that the GIF writer and reader of the program and the plainpic tool
// share one source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzw {

// ---------------------------------------------------------------- callbacks

// Pixel source of the compressor: `next_pixel` gives the next pixel
// (0..255), or -1 at the end.  A source that can hand over runs of pixels
// sets `next_pixels` instead (it is used when set): it copies up to `count`
// next pixels into `buffer` and returns how many it gave, 0 at the end.  The
// compressor never asks for pixels past the end of the row it polls after.
struct PixelSource {
    void* user = nullptr;
    int (*next_pixel)(void* user) = nullptr;
    int32_t (*next_pixels)(void* user, uint8_t* buffer, int32_t count) = nullptr;
};

// Byte sink of the compressor.  `write` gets one whole packet (count byte and
// data) and returns false when the write failed; `flush` (may be null) is
// called after the end code and returns false when the stream reports an
// error.
struct ByteSink {
    void* user = nullptr;
    bool (*write)(void* user, const uint8_t* data, size_t count) = nullptr;
    bool (*flush)(void* user) = nullptr;
};

// Byte source of the decoder: `get_byte` returns the next byte (0..255) or a
// negative value at the end; `get_bytes` reads up to `count` bytes into
// `buffer` and returns the number of bytes read (fewer at the end).
struct ByteSource {
    void* user = nullptr;
    int (*get_byte)(void* user) = nullptr;
    int (*get_bytes)(void* user, uint8_t* buffer, int count) = nullptr;
};

// Row sink of the decoder: one complete row of `length` pixels; 0 or more
// goes on, a negative result stops the decoder with that result.
struct RowSink {
    void* user = nullptr;
    int (*put_row)(void* user, const uint8_t* row, int length) = nullptr;
};

// Event test between rows: `poll` returns 0 when nothing is pending.  The
// compressor calls `wait` once when `poll` answers 115 (the key 's') and goes
// on.  Either may be null: a null `poll` never interrupts.
struct Poll {
    int16_t (*poll)() = nullptr;
    int16_t (*wait)() = nullptr;
};

// ---------------------------------------------------------------- compressor

enum CompressResult : int {
    kCompressDone = 0,         // every pixel encoded
    kCompressInterrupted = 1,  // an event stopped it after a row; the stream is complete
    kCompressWriteError = -1,  // the sink reported a failed write or flush
};

// Compresses the pixels of `pixels` (until it returns -1) into data
// sub-blocks of at most 254 bytes written to `sink`, starting at code width
// `init_bits` (the minimum code size + 1, 3..9).  After every `row_length`
// pixels `poll.poll` is asked (row_length 0: never).  The block terminator
// is not written: the caller writes it.
int compress(int init_bits, const PixelSource& pixels, const ByteSink& sink,
             int32_t row_length = 0, const Poll& poll = {});

// ---------------------------------------------------------------- decoder

constexpr int16_t kBadCodeSize = -20;   // minimum code size outside 2..9
constexpr int16_t kBadLineWidth = -21;  // a row length below 1

constexpr int kMaxCodes = 4096;

// One decoder with its tables.  The caller fills the callbacks, may point
// the sub-block buffer elsewhere with set_decode_buffer, and resets
// bad_code_count when it wants a fresh count.
struct Decoder {
    ByteSource source;
    RowSink rows;
    Poll poll;                      // only poll.poll is used: non-zero stops with -1
    bool fast_path = true;          // strings written straight into the row

    uint32_t bad_code_count = 0;    // codes above the next free code, counted
    bool terminator_consumed = false;  // set by decoder: it read the 0 count ending the data

    // Tables (internal).
    int16_t prefix[kMaxCodes] = {};
    uint8_t suffix[kMaxCodes] = {};
    int16_t sizeofstring[kMaxCodes + 1] = {};
    uint8_t dstack[kMaxCodes + 1] = {};
    uint8_t own_byte_buff[256] = {};
    uint8_t* byte_buff = own_byte_buff;
    std::vector<uint8_t> decoderline;

    // get_next_code state (internal).
    int curr_size = 0;
    int nbits_left = 0;
    int navail_bytes = 0;
    int pbytes = 0;
    uint8_t b1 = 0;
    bool data_ended = false;
};

// Points the decoder's sub-block buffer (255 bytes or more) at `buffer`.
void set_decode_buffer(Decoder& d, uint8_t* buffer);

// Decodes one image's data (minimum code size byte, then sub-blocks) into
// rows of `linewidth` pixels.  Returns 0 at the end code or when the data
// ran out (end of source, a short read, or a zero-length sub-block, which
// sets terminator_consumed), kBadCodeSize, the negative result of the first
// get_byte at the end of the source, -1 when poll answered non-zero after a
// row, or the negative result of the row sink.  A partial last row is not
// delivered.
int decoder(Decoder& d, int32_t linewidth);

// Decodes one image's data held in memory, from bytes[at] (its minimum code
// size byte) on, appending its rows of `linewidth` pixels to `pixels`.  The
// result is decoder's.
int decode_in_memory(const std::vector<uint8_t>& bytes, size_t at, int32_t linewidth, std::vector<uint8_t>& pixels);

// The next code of the current width, or a negative value when the data
// ends.  Used by decoder; exposed for tests of the bit reader.
int get_next_code(Decoder& d);

}  // namespace lzw
