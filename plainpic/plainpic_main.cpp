// Program entry of plainpic.
#include "plainpic/plainpic.h"

int main(int argc, char** argv)
{
    return plainpic_main(argc, argv);
}
