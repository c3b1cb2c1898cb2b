// VANTORmodular: controls a modular motorised panoramic head from its property pages.
#include "headapp/VantorCommandLine.h"

int main(int argc, char* argv[])
{
    return vantormodular::RunProgram(argc, argv);
}
