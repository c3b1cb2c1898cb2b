// Writes the seed corpus of the Orbicam import fuzzer: project files of the older program as it
// wrote them (Latin-1 key=value lines, CRLF line ends) for a sequence movie, an image movie with
// image keys, a panorama without object movie, hotspots and start positions, and one with
// malformed lines and values.
#include "ProjectFuzzSupport.h"

#include <QList>
#include <QStringList>

namespace {

QByteArray lines(const QStringList& entries, const char* end = "\r\n")
{
    QByteArray text = "; Orbicam project\r\n";
    for (const QString& entry : entries)
        text += entry.toLatin1() + end;
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    projectFuzzSetUp(&argc, &argv);
    return TwFuzz::writeSeedCorpus(argc, argv, "make_obp_seeds", ".obp", [] {
        QList<QByteArray> seeds;
        seeds << lines({"movie.object=1", "movie.htiles=36", "movie.vtiles=2", "cubefile=vase", "stitcher.tiff=1",
                        "userdata.title=Vase \u00e9", "userdata.author=Studio", "pan.min=0", "pan.max=360",
                        "pan.default=15", "tilt.min=-90", "tilt.max=90", "tilt.default=0"});
        QStringList images = {"movie.object=3", "movie.htiles=4", "movie.vtiles=3", "object.state.count=2",
                              "object.control.revh=1", "object.wrap.pan=1", "object.control.swapvh=0"};
        for (int i = 0; i < 24; i += 5)
            images << QStringLiteral("object.image.%1.%2.%3.0=C:\\shots\\img_%4.jpg")
                          .arg(i / 12).arg(i / 4 % 3).arg(i % 4).arg(i);
        seeds << lines(images);
        seeds << lines({"movie.object=0", "pano.type=cube", "userdata.comment=no object movie",
                        "userdata.date=2009-05-11", "userdata.copyright=(c) Studio"}, "\n");
        seeds << lines({"movie.object=3", "movie.htiles=12", "hotspot.enabled=1", "hotspot.0.title=Spout",
                        "hotspot.0.url=https://example.com/spout", "hotspot.3.url=x.html", "hotspot.254.title=last",
                        "hotspot.255.title=ignored", "object.limithotspots=2"});
        seeds << lines({"=no key", "no equals sign", "movie.object=  3 ", "movie.htiles=-5", "movie.vtiles=1e3",
                        "pan.max=nan", "tilt.default=inf", "object.image.00.0.1.0=x.jpg", "cubefile=a'b\\c",
                        "movie.htiles=7"});
        return seeds;
    });
}
