// Feeds arbitrary bytes to the import of Orbicam projects (.obp) as the file it reads, into a
// new project made from the embedded template. The import always succeeds for a readable file,
// keeps the grid within its bound and the hotspot numbers within 0 to 254, and the project it
// leaves saves as well-formed XML that loads again with the same grid.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/ObpImport.h"
#include "spindora/core/TwSafeXml.h"
#include "spindora/project/TwObjectProject.h"

#include "ProjectFuzzSupport.h"

#include <cstdint>

using ProjectFuzz::require;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    projectFuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QString input = ProjectFuzz::workFolder().filePath(QStringLiteral("old.obp"));
    require(ProjectFuzz::writeFile(input, bytes));

    TwObjectProject project;
    require(project.load(QStringLiteral(":/resources/new_project.rtvr"), nullptr) == 0);
    QString reason;
    require(project.importObp(input, &reason) == 0);
    require(reason.isEmpty());
    require(project.projectFile() == ProjectFuzz::workFolder().filePath(QStringLiteral("old.rtvr")));
    require(project.imageCount() == project.columns() * project.rows() * project.states() * project.animations());
    require(project.imageCount() <= ObpImport::maximumCells);
    const RtvConfigObjectHotspots* hotspots = project.configuration()->hotspots;
    for (const RtvConfigObjectHotspotItem* hotspot : hotspots->hotspots) {
        bool number = false;
        const int id = hotspot->id().toInt(&number);
        require(!number || (id >= 0 && id < ObpImport::hotspotCount));
    }

    require(project.save(QString(), nullptr) == 0);
    require(TwSafeXml::checkWellFormed(QString::fromUtf8(ProjectFuzz::readFile(project.projectFile())), nullptr));
    TwObjectProject again;
    require(again.load(project.projectFile(), nullptr) == 0);
    require(again.columns() == project.columns() && again.rows() == project.rows()
            && again.states() == project.states());
    return 0;
}
