// Writes the Adobe RGB (1998) ICC profile that the program embeds as a resource. It is built
// with Little CMS from the colour space's published definition: primaries (x, y) red 0.64 0.33,
// green 0.21 0.71, blue 0.15 0.06, the D65 white point 0.3127 0.3290 and the gamma 563/256
// (2.19921875, the value an ICC curve holds exactly in u8.8 fixed point).
//
// Usage: make_adobergb <output.icc>
#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool setText(cmsHPROFILE profile, cmsTagSignature sig, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu)
        return false;
    const bool ok = cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, sig, mlu);
    cmsMLUfree(mlu);
    return ok;
}

void put16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.icc>\n", argv[0]);
        return 2;
    }

    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    if (!gamma) {
        std::fprintf(stderr, "make_adobergb: cannot build the tone curve\n");
        return 1;
    }
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (!profile) {
        std::fprintf(stderr, "make_adobergb: cannot create the profile\n");
        return 1;
    }

    // Version 2 keeps the profile compact and readable by every consumer of embedded profiles.
    cmsSetProfileVersion(profile, 2.1);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    bool ok = setText(profile, cmsSigProfileDescriptionTag, "Adobe RGB (1998)") &&
              setText(profile, cmsSigCopyrightTag, "No copyright, use freely");
    // The chromaticity tag only repeats what the colorant tags already say.
    cmsWriteTag(profile, cmsSigChromaticityTag, nullptr);

    cmsUInt32Number size = 0;
    std::vector<unsigned char> bytes;
    if (ok && cmsSaveProfileToMem(profile, nullptr, &size) && size > 128) {
        bytes.resize(size);
        ok = cmsSaveProfileToMem(profile, bytes.data(), &size) != 0;
    } else {
        ok = false;
    }
    cmsCloseProfile(profile);
    if (!ok) {
        std::fprintf(stderr, "make_adobergb: cannot serialise the profile\n");
        return 1;
    }

    // A fixed creation date (2000-01-01 00:00:00) in place of the build time, so that every build
    // embeds the same bytes. A version 2 header carries no checksum over these bytes.
    unsigned char* date = bytes.data() + 24;
    std::memset(date, 0, 12);
    put16(date, 2000);
    put16(date + 2, 1);
    put16(date + 4, 1);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_adobergb: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
