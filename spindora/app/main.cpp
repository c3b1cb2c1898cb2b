// The spindora program: see StartUp.h.
#include "spindora/app/StartUp.h"

int main(int argc, char** argv)
{
    return runMain(argc, argv);
}
