/*
 * Checks what a copy of a 16-colour image puts on the clipboard, and what is left there when
 * memory runs out. The fixture builds a small image with a known palette and two marked pixels,
 * then empties the clipboard. Each test copies, fetches the handles back by format and compares
 * bytes or handles. The two failure tests limit global allocation just before a copy and lift the
 * limit right after it, so the later checks run without it.
 */
#include "shell/clipboard_copy.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/image_test_support.h"
#include "platform/clipboard.h"

using image_test::ImageServicesTest;

namespace {

class ClipboardCopy : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        make_image(641, 5, 16);
        // Components stay within 0..63, so four times a component still fits a byte (at most 252).
        // Entry 100 is (36, 56, 44), which the copy turns into (144, 224, 176).
        for (int i = 0; i < 256; ++i) {
            color_palette[i][0] = uint8_t(i % 64);
            color_palette[i][1] = uint8_t((i + 20) % 64);
            color_palette[i][2] = uint8_t((3 * i) % 64);
        }
        dib_put_pixel(640, 0, 9);
        dib_put_pixel(1, 4, 6);
        // The clipboard outlives a test, so a handle from an earlier copy would otherwise be found
        // by the test that expects none.
        OpenClipboard(main_window);
        EmptyClipboard();
        CloseClipboard();
    }
    // Returns 0 when the format is absent. The handle still belongs to the clipboard, so callers
    // must not free it.
    HANDLE clipboard(UINT format)
    {
        OpenClipboard(main_window);
        const HANDLE h = GetClipboardData(format);
        CloseClipboard();
        return h;
    }
    // The top byte is widened to unsigned before the shift, since 128 << 24 does not fit a signed
    // int.
    static uint32_t read32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
};

}  // namespace

TEST_F(ClipboardCopy, SixteenColourImageOf641Columns)
{
    copy_to_clipboard();
    const HANDLE dib_handle = clipboard(CF_DIB);
    ASSERT_NE(dib_handle, 0);
    EXPECT_EQ(GlobalSize(dib_handle), DWORD(image_bytes + 16 * 4 + 40));
    const uint8_t* dib = static_cast<const uint8_t*>(GlobalLock(dib_handle));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(read32(dib), 40u);
    EXPECT_EQ(read32(dib + 4), 641u);   // the image's width, not the stored row's
    EXPECT_EQ(read32(dib + 8), 5u);
    EXPECT_EQ(dib[14], 4);
    // 641 pixels of 4 bits take 2564 bits, rounded up to 81 whole 32-bit words, or 324 bytes a
    // row.
    EXPECT_EQ(read32(dib + 20), 5u * 324u);
    for (int i = 0; i < 16; ++i) {
        const uint8_t* q = dib + 40 + 4 * i;
        // DIB colours are stored blue first, while the palette entries checked below start with
        // red.
        EXPECT_EQ(q[0], color_palette[i][2] * 4) << i;
        EXPECT_EQ(q[1], color_palette[i][1] * 4) << i;
        EXPECT_EQ(q[2], color_palette[i][0] * 4) << i;
        EXPECT_EQ(q[3], 0) << i;
    }
    // Rows of 324 bytes, bottom-up: (640, 0) is the high nibble of byte 320
    // of the last row, (1, 4) the low nibble of byte 0 of the first.
    const uint8_t* bits = dib + 40 + 64;
    EXPECT_EQ(bits[4 * 324 + 320], 0x90);
    EXPECT_EQ(bits[0], 0x06);
    GlobalUnlock(dib_handle);

    const HANDLE palette = clipboard(CF_PALETTE);
    ASSERT_NE(palette, 0);
    PALETTEENTRY entries[256];
    EXPECT_EQ(GetPaletteEntries(HPALETTE(palette), 0, 256, entries), 256);
    for (int i : {0, 15, 100, 255}) {
        EXPECT_EQ(entries[i].peRed, color_palette[i][0] * 4) << i;
        EXPECT_EQ(entries[i].peGreen, color_palette[i][1] * 4) << i;
        EXPECT_EQ(entries[i].peBlue, color_palette[i][2] * 4) << i;
        EXPECT_EQ(entries[i].peFlags, 0) << i;
    }
    EXPECT_NE(clipboard(CF_BITMAP), 0);
    // The bitmap is shown with palette indexes again.
    EXPECT_EQ(bitmap_header_field16(40 + 2 * 20), 20);
}

TEST_F(ClipboardCopy, WithMemoryCappedTheClipboardStaysAsItWas)
{
    copy_to_clipboard();
    const HANDLE first = clipboard(CF_DIB);
    ASSERT_NE(first, 0);
    headless::clear_events();
    const int32_t blocks = global_blocks_in_use();
    // With the cap at what is already in use, the next copy gets no new block.
    set_global_alloc_cap(global_bytes_in_use());
    copy_to_clipboard();
    set_global_alloc_cap(-1);
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not Enough Free Memory to Copy to the Clipboard");
    EXPECT_EQ(boxes[0].caption, "Kelvaron For Windows");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONERROR);
    // The same handle shows that the failed copy did not empty the clipboard first.
    EXPECT_EQ(clipboard(CF_DIB), first);
    EXPECT_EQ(global_blocks_in_use(), blocks);
}

TEST_F(ClipboardCopy, FailedPaletteBlockOnTheFirstCopyFreesTheImageBlock)
{
    // The image block is granted, the palette block after it is not.
    const int32_t blocks = global_blocks_in_use();
    fail_global_alloc_after(1);
    copy_to_clipboard();
    fail_global_alloc_after(-1);
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not Enough Free Memory to Copy to the Clipboard");
    EXPECT_EQ(clipboard(CF_DIB), 0);
    EXPECT_EQ(global_blocks_in_use(), blocks);
    EXPECT_EQ(bitmap_header_field16(40 + 2 * 20), 20);
}
