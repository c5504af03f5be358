/*
 * Joins a grid of equally sized GIF pieces into one GIF by copying their compressed image data
 * unchanged and shifting only each image's position. Join::run opens the first piece to learn the
 * common size, writes the new screen header to a temporary copy, then walks the pieces row by row
 * through copy_blocks, copy_image and copy_sub_blocks. These share one open piece, one output
 * stream and one buffer. The copy is closed and moved into place before the pieces are deleted,
 * and the destructor cleans up after an early return.
 */
#include "files/multi_image_join.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/keyword_rows_files.h"
#include "files/program_file_ops.h"
#include "platform/files.h"
#include "services/cleanup.h"
#include "services/service_hooks.h"

namespace {

constexpr const char* output_name = "kelvmig.gif";
// The width and height of a GIF logical screen are 16-bit fields, so 65535 is the largest side
// that can be stored.
constexpr long largest_screen_side = 65535;

// Big enough for a full colour table, a header and any data sub-block.
constexpr size_t copy_buffer_size = 768;

// A piece index as its name character: '0'..'9', then 'a'.. from 10 on.
char index_char(int i)
{
    return static_cast<char>(i < 10 ? '0' + i : 'a' + (i - 10));
}

// The column comes before the row: column 11, row 2 gives "kvmig_b2.gif".
std::string piece_name(int column, int row)
{
    std::string name = "kvmig_";
    name += index_char(column);
    name += index_char(row);
    name += ".gif";
    return name;
}

// GIF stores 16-bit numbers low byte first: the bytes 0x80 0x02 give 128 + 512 = 640.
int u16_at(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Keeps the low 16 bits only, so 65536 would be stored as 0.
void put_u16(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Colour table bytes for a packed field's size bits.
size_t table_bytes(uint8_t packed) { return 3u * (2u << (packed & 7)); }

// What went wrong inside the walk of one piece.
enum class Step { ok, read_error, write_error };

// One join in progress: the output copy, the copy buffer and the piece
// being read.
class Join {
public:
    Join(const char* directory, int16_t x, int16_t y) : directory_(directory), columns_(x), rows_(y) {}
    // Each early return of run() relies on this to close the open piece and remove the unfinished
    // copy. Once run() has closed the output itself, output_ is null and the finished file is left
    // alone.
    ~Join()
    {
        close_piece();
        drop_output();
    }
    // A copied Join would close the same two streams a second time.
    Join(const Join&) = delete;
    Join& operator=(const Join&) = delete;

    JoinOutcome run();

private:
    std::string path_of(const std::string& name) const { return directory_ + name; }

    // Opens the piece (column, row) and reads its 13-byte header into header_.
    // Missing: fatal; short: a read error.
    bool open_piece(int column, int row, JoinOutcome& failure);
    // open_piece overwrites piece_ without closing it, so this has to run between two pieces.
    // Clearing the pointer makes the destructor's later call harmless.
    void close_piece()
    {
        if (piece_ != nullptr)
            std::fclose(piece_);
        piece_ = nullptr;
    }
    // A short read returns false for both an early end and a device error; read_failed tells them
    // apart with ferror.
    bool read_exact(uint8_t* to, size_t n) { return std::fread(to, 1, n, piece_) == n; }
    bool write_exact(const uint8_t* from, size_t n) { return std::fwrite(from, 1, n, output_) == n; }

    // The blocks of the open piece up to its trailer.
    Step copy_blocks(int column, int row);
    Step copy_image(int column, int row);
    // Walks a chain of data sub-blocks to its end, copying it to the output when `keep` is true
    // and merely reading past it otherwise.
    Step copy_sub_blocks(bool keep);

    // A piece that ends early, or that cannot be read, names the system's
    // reason when there is one; nothing is written.
    JoinOutcome read_failed()
    {
        // The error flag belongs to the open stream, so this must be called before close_piece.
        const std::string why = piece_ != nullptr && std::ferror(piece_) != 0
                                    ? failure_reason(reason())
                                    : std::string("the file ends early");
        print_to_console("\a Process failed = early EOF on input file %s: %s; render that piece again\n",
                         piece_name_.c_str(), why.c_str());
        return JoinOutcome::not_written;
    }
    // A failed write names the output and the system's reason; nothing is
    // written, as when a piece ends early.
    JoinOutcome write_failed()
    {
        print_to_console("\a Process failed = can't write %s: %s\n", output_name, failure_reason(reason()).c_str());
        return JoinOutcome::not_written;
    }
    JoinOutcome cannot_create()
    {
        print_to_console("Cannot create output file %s: %s\n", output_name, failure_reason(reason()).c_str());
        return JoinOutcome::not_written;
    }
    // Falls back to a general I/O error when a call failed without setting errno, so that the
    // message still has a reason.
    int reason() const { return errno != 0 ? errno : EIO; }
    // Closes the output copy and removes it (when there is one).
    void drop_output()
    {
        if (output_ != nullptr) {
            std::fclose(output_);
            output_ = nullptr;
            discard_replacement_copy(copy_path_.c_str(), program_file_ops());
        }
    }

    std::string directory_;
    int columns_, rows_;
    FILE* piece_ = nullptr;
    std::string piece_name_;
    FILE* output_ = nullptr;
    std::string copy_path_;
    uint8_t header_[13] = {};
    uint8_t buffer_[copy_buffer_size] = {};
};

bool Join::open_piece(int column, int row, JoinOutcome& failure)
{
    piece_name_ = piece_name(column, row);
    // Cleared so that a reason left over from an earlier call is not reported for this piece.
    errno = 0;
    piece_ = file_open(path_of(piece_name_).c_str(), "rb");
    // For a 4 by 3 join the message names the range from kvmig_00.gif to kvmig_32.gif.
    if (piece_ == nullptr) {
        // Which pieces are joined, and where they come from.
        const std::string pieces = columns_ * rows_ == 1
                                       ? "the piece " + piece_name(0, 0)
                                       : "the pieces " + piece_name(0, 0) + " to " + piece_name(columns_ - 1, rows_ - 1);
        print_to_console("Can't open file %s: %s; makemig=%d/%d joins %s of the current directory, which "
                         "makemig.sh renders first\n",
                         piece_name_.c_str(), failure_reason(reason()).c_str(), columns_, rows_, pieces.c_str());
        failure = JoinOutcome::fatal_input;
        return false;
    }
    errno = 0;
    // The bytes used later are the width at 6, the height at 8, the packed colour field at 10 and
    // the background index at 11.
    if (!read_exact(header_, sizeof header_)) {
        failure = read_failed();
        return false;
    }
    return true;
}

Step Join::copy_sub_blocks(bool keep)
{
    for (;;) {
        // Each sub-block is a count byte followed by that many bytes, at most 255, so count and
        // data together take at most 256 bytes of the buffer.
        const int count = std::fgetc(piece_);
        if (count == EOF)
            return Step::read_error;
        buffer_[0] = static_cast<uint8_t>(count);
        if (count > 0 && !read_exact(buffer_ + 1, static_cast<size_t>(count)))
            return Step::read_error;
        // The count byte goes out with its data. For the closing count of 0 this writes that
        // single byte, which ends the chain in the output too.
        if (keep && !write_exact(buffer_, static_cast<size_t>(count) + 1))
            return Step::write_error;
        if (count == 0)
            return Step::ok;
    }
}

Step Join::copy_image(int column, int row)
{
    // The caller has already consumed the ',' separator, so it is put back here. After it come
    // left, top, width and height, two bytes each, and the packed field at index 9.
    uint8_t descriptor[10];
    descriptor[0] = ',';
    if (!read_exact(descriptor + 1, 9))
        return Step::read_error;
    const unsigned width = static_cast<unsigned>(u16_at(header_ + 6));
    const unsigned height = static_cast<unsigned>(u16_at(header_ + 8));
    // The totals are at most 65535; a position beyond its own piece wraps
    // as the 16-bit field does.
    put_u16(descriptor + 1, static_cast<unsigned>(u16_at(descriptor + 1)) + width * static_cast<unsigned>(column));
    // With 640 by 480 pieces, an image at (0, 0) in column 1, row 2 moves to left 640, top 960.
    put_u16(descriptor + 3, static_cast<unsigned>(u16_at(descriptor + 3)) + height * static_cast<unsigned>(row));
    if (!write_exact(descriptor, sizeof descriptor))
        return Step::write_error;
    const uint8_t packed = descriptor[9];
    if ((packed & 0x80) != 0) {
        // At most 3 * 256 = 768 bytes, which is exactly the size of the buffer.
        const size_t n = table_bytes(packed);   // the local table's own size
        if (!read_exact(buffer_, n))
            return Step::read_error;
        if (!write_exact(buffer_, n))
            return Step::write_error;
    }
    // The LZW minimum code size stands alone between the colour table and the sub-blocks, so it is
    // copied separately.
    const int code_size = std::fgetc(piece_);
    if (code_size == EOF)
        return Step::read_error;
    buffer_[0] = static_cast<uint8_t>(code_size);
    if (!write_exact(buffer_, 1))
        return Step::write_error;
    return copy_sub_blocks(true);
}

Step Join::copy_blocks(int column, int row)
{
    for (;;) {
        const int c = std::fgetc(piece_);
        if (c == EOF)
            return Step::read_error;   // the trailer is missing: the piece was cut short
        // The piece's trailer is not copied, since it would end the joined file after the first
        // piece; run() writes one trailer at the very end.
        if (c == ';')
            return Step::ok;
        if (c == ',') {
            const Step s = copy_image(column, row);
            if (s != Step::ok)
                return s;
        } else if (c == '!') {
            // Skips the extension's label byte, then its sub-blocks. Extensions are not part of
            // GIF87a, the signature the output carries.
            if (std::fgetc(piece_) == EOF)
                return Step::read_error;
            const Step s = copy_sub_blocks(false);
            if (s != Step::ok)
                return s;
        }
        // Any other byte is dropped.
    }
}

JoinOutcome Join::run()
{
    // Set before the counts are checked, and not reset here whatever the outcome.
    gif87a = 1;
    print_to_console(" \n Generating multi-image GIF file %s using", output_name);
    print_to_console(" %d X and %d Y components\n\n", columns_, rows_);
    if (columns_ < 1 || rows_ < 1) {
        print_to_console("Invalid number of components %d X %d Y!\n", columns_, rows_);
        return JoinOutcome::fatal_input;
    }

    // The first piece gives the size of every piece; the totals are
    // checked before any output exists.
    JoinOutcome failure = JoinOutcome::not_written;
    if (!open_piece(0, 0, failure))
        return failure;
    const int width = u16_at(header_ + 6);
    const int height = u16_at(header_ + 8);
    // This is the number of colours, not bytes: size bits of 7 give 256.
    const size_t table_size = 2u << (header_[10] & 7);
    // The products are taken as long and checked before they go into 16-bit fields: 31 columns of
    // 2048 pixels make 63488 and pass, 32 make 65536 and are refused.
    if (long(columns_) * width > largest_screen_side || long(rows_) * height > largest_screen_side) {
        print_to_console("Total resolution (X or Y) cannot exceed 65535!\n");
        return JoinOutcome::fatal_input;
    }

    const std::string output_path = path_of(output_name);
    output_ = create_replacement_copy(output_path.c_str(), copy_path_, "kelvaron.tmp", program_file_ops());
    if (output_ == nullptr)
        return cannot_create();

    uint8_t screen[13];
    std::memcpy(screen, "GIF87a", 6);
    put_u16(screen + 6, static_cast<unsigned>(columns_ * width));
    put_u16(screen + 8, static_cast<unsigned>(rows_ * height));
    // The first piece's packed field is kept whole, including the flag that announces a global
    // colour table, so that piece's table has to follow directly when the flag is set.
    screen[10] = header_[10];
    screen[11] = header_[11];
    // A zero aspect ratio byte means that none is given.
    screen[12] = 0;
    if (!write_exact(screen, sizeof screen))
        return write_failed();

    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const bool first = row == 0 && column == 0;
            // Piece (0, 0) is still open from the size check, with its stream standing just after
            // the header.
            if (!first && !open_piece(column, row, failure))
                return failure;
            const uint8_t packed = header_[10];
            // Positions are computed from each piece's own size and the screen has one colour
            // table, so a piece that differs in size or colour count cannot be placed.
            if (u16_at(header_ + 6) != width || u16_at(header_ + 8) != height ||
                (2u << (packed & 7)) != table_size) {
                print_to_console("File %s doesn't have the same resolution as its predecessors! It is %d x %d in %u "
                                 "colors, %s %d x %d in %u; render every piece with the same kvsetup.ini\n",
                                 piece_name_.c_str(), u16_at(header_ + 6), u16_at(header_ + 8),
                                 unsigned(2u << (packed & 7)), piece_name(0, 0).c_str(), width, height,
                                 unsigned(table_size));
                return JoinOutcome::fatal_input;
            }
            if ((packed & 0x80) != 0) {
                const size_t n = table_bytes(packed);
                if (!read_exact(buffer_, n))
                    return read_failed();
                // Only the first global table is written. The later ones are still read, to bring
                // the stream to the first block, and their images use the first table unless they
                // carry a local one.
                if (first && !write_exact(buffer_, n))
                    return write_failed();
            }
            const Step s = copy_blocks(column, row);
            if (s == Step::read_error)
                return read_failed();
            if (s == Step::write_error)
                return write_failed();
            close_piece();
        }
    }

    const uint8_t trailer = ';';
    // Flushing here brings out write errors, such as a full disk, that buffering would otherwise
    // hide until the close.
    const bool complete = write_exact(&trailer, 1) && std::fflush(output_) == 0 && std::ferror(output_) == 0;
    // Saved because fclose may change errno.
    const int write_reason = errno;
    const bool closed = std::fclose(output_) == 0;
    // The stream is gone even if fclose failed, so the destructor must not close it again. That
    // also turns off its removal of the copy, which is why the failure branch below discards it
    // directly.
    output_ = nullptr;
    if (!complete || !closed) {
        const int why = complete ? errno : write_reason;
        discard_replacement_copy(copy_path_.c_str(), program_file_ops());
        // Discarding the copy may change errno, and write_failed takes its reason from there.
        errno = why;
        return write_failed();
    }
    if (commit_replacement_copy(copy_path_.c_str(), output_path.c_str(), program_file_ops()) != 0)
        return write_failed();

    // Deleting comes last, so a failure at any earlier step leaves all the pieces for another run.
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column)
            file_remove(path_of(piece_name(column, row)).c_str());
    print_to_console("File %s has been created (and its component files deleted)\n", output_name);
    return JoinOutcome::written;
}

}  // namespace

JoinOutcome join_pieces_in(const char* directory, int16_t x, int16_t y)
{
    Join join(directory, x, y);
    return join.run();
}

int16_t assemble_multi_image_gif(int16_t x, int16_t y)
{
    const JoinOutcome outcome = join_pieces_in("", x, y);
    if (outcome == JoinOutcome::fatal_input)
        end_program_cleanup(1);
    // The enum values serve as the return codes: 0 for a written file, 3 for a failed read or
    // write.
    return static_cast<int16_t>(outcome);
}
