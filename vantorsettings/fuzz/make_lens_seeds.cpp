// Writes the seed corpus of the lens fuzzer. Seeds are zoom lens files: rising and falling markers,
// markers of extreme numbers and no markers, saved by the library, and the example of the format
// description.
#include "SeedSamples.h"

int main(int argc, char** argv)
{
    return vantorfuzz::writeSeedCorpus(argc, argv, "make_lens_seeds", ".lns", vantorfuzz::lensTexts);
}
