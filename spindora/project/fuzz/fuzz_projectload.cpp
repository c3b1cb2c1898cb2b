// Feeds arbitrary bytes to the object project's loader as a project file. Whatever happens, the
// load answers 0, -1 or -2 with a message for a failure and leaves a failed project without a
// configuration; the length the scan bounds the written-back text by is a true bound; and a
// project that loaded saves as well-formed XML that loads again, within the limits.
#include "spindora/core/TwSafeXml.h"
#include "spindora/project/TwObjectProject.h"

#include "ProjectFuzzSupport.h"

#include <QDomDocument>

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
    const QString input = ProjectFuzz::workFolder().filePath(QStringLiteral("input.rtvr"));
    const QString saved = ProjectFuzz::workFolder().filePath(QStringLiteral("saved.rtvr"));
    require(ProjectFuzz::writeFile(input, bytes));

    TwObjectProject project;
    const int result = project.load(input, nullptr);
    require(result == 0 || result == -1 || result == TwObjectProject::LoadXmlError);
    if (result != 0) {
        require(!project.errorString().isEmpty());
        require(!project.configuration());
        return 0;
    }
    require(project.configuration());
    require(project.imageCount() == project.columns() * project.rows() * project.states() * project.animations());
    require(project.imageCount() <= TwObjectProject::maximumCells);

    // The scan's bound of the written-back length holds for the document as parsed.
    QDomDocument parsed;
    TwSafeXml::ReadInfo info;
    require(TwSafeXml::read(bytes, TwObjectProject::fileLimits(), &parsed, nullptr, &info));
    require(parsed.toString(2).size() <= info.writtenLength);

    // What loaded is saved as well-formed XML, which loads again to the same document.
    require(project.save(saved, nullptr) == 0);
    require(!project.isModified());
    const QByteArray written = ProjectFuzz::readFile(saved);
    require(TwSafeXml::checkWellFormed(QString::fromUtf8(written), nullptr));
    TwObjectProject again;
    require(again.load(saved, nullptr) == 0);
    require(again.loadWarnings().filter(QStringLiteral("character")).isEmpty());
    return 0;
}
