// Writes the seed corpus of the settings fuzzer. Seeds are settings files: defaults, every key
// changed, quick-shot, twister and manual recordings saved by the library, the shipped example and
// a file written by hand.
#include "SeedSamples.h"

int main(int argc, char** argv)
{
    return vantorfuzz::writeSeedCorpus(argc, argv, "make_settings_seeds", ".cfg", vantorfuzz::settingsTexts);
}
