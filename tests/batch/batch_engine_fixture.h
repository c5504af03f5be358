// The in-process batch tests' fixture: the GIF fixture with a poll that reports an
// event from its Nth call (for both event polls), a 64 x 50 image in
// kvsetup.ini, and the start of a fresh image as the engine loop does it.
#pragma once
#include "tests/files/gif_test_support.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "shell/engine_loop.h"

namespace batch_test {

inline int interrupt_at = 0;
inline int polls = 0;
inline int16_t counting_poll()
{
    ++polls;
    return int16_t(interrupt_at != 0 && polls >= interrupt_at ? 1 : 0);
}

class BatchFixture : public gif_test::GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        saved_keys_ = poll_engine_keys;
        poll_engine_keys = counting_poll;
        poll_events = counting_poll;
        interrupt_at = 0;
        std::filesystem::create_directory(scratch_ + "/xdg");
        // The restore keeps sizes from 50 up; the image is as small as that.
        const std::string ini = "[Pelgrave]\nImageWidth=64\nImageHeight=50\n";
        gif_test::write_file(path("kvsetup.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
    }
    void TearDown() override
    {
        poll_engine_keys = saved_keys_;
        interrupt_at = 0;
        GifTest::TearDown();
    }

    int16_t start()
    {
        calc_status = 0;
        if (setup_image_buffer(0) == 0)
            return -2;
        setup_image_math();
        keyboard_check_interval = 80;
        keyboard_check_countdown = 30;
        polls = 0;
        return compute_image();
    }

    int16_t (*saved_keys_)() = nullptr;
};

}  // namespace batch_test
