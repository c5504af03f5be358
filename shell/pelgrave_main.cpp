// Program entry of pelgrave.  Start-up is not in this build yet.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "pelgrave: start-up not available in this build\n");
    return 1;
}
