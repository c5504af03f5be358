// Program entry of plainpic.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "plainpic: not available in this build\n");
    return 1;
}
