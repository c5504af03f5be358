#include "services/later_routines.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>


bool should_report_missing(const char* routine)
{
    // A missing routine reached for every pixel would otherwise flood the
    // terminal (or a captured log) without end: each routine is reported a
    // few times, then once more to say the rest are left out.
    static std::mutex lock;
    static std::unordered_map<std::string, int> reports;
    std::lock_guard<std::mutex> guard(lock);
    int& count = reports[routine];
    if (count > missing_report_limit)
        return false;
    ++count;
    if (count > missing_report_limit) {
        std::fprintf(stderr, "(further reports that %s is not available are left out)\n", routine);
        return false;
    }
    return true;
}

int16_t report_not_available(const char* routine)
{
    if (should_report_missing(routine))
        std::fprintf(stderr, "%s not available in this build\n", routine);
    return -1;
}

int16_t image_routine_missing = 0;

int16_t report_missing_image_routine(const char* routine)
{
    if (image_routine_missing == 0)
        std::fprintf(stderr, "%s not available in this build\n", routine);
    image_routine_missing = 1;
    return -1;
}
