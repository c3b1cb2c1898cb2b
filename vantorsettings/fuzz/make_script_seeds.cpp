// Writes the seed corpus of the script fuzzer. Seeds are recording scripts: recordings computed
// from the example settings and head, every form and the general form saved by the library, and a
// script written by hand.
#include "SeedSamples.h"

int main(int argc, char** argv)
{
    return vantorfuzz::writeSeedCorpus(argc, argv, "make_script_seeds", ".txt", vantorfuzz::scriptTexts);
}
