// Writes the seed corpus of the assembly fuzzer. Seeds are assembly files: an empty description,
// one with every key, calibration tables and f-stops, a falling iris table and one of extreme
// numbers, saved by the library, and the shipped example.
#include "SeedSamples.h"

int main(int argc, char** argv)
{
    return vantorfuzz::writeSeedCorpus(argc, argv, "make_assembly_seeds", ".asm", vantorfuzz::assemblyTexts);
}
