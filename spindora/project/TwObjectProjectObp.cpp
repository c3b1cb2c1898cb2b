// The object project's side of the import of older panorama projects and of the droplet dialog:
// both live in the core library, which cannot know the project, and reach it through the
// interfaces they declare.
#include "spindora/core/ObpImport.h"
#include "spindora/project/TwObjectProject.h"

#include <QPointer>

namespace {

// The import's view of the project's grid.
class ProjectGrid : public ObpImportGrid {
public:
    explicit ProjectGrid(TwObjectProject* project)
        : m_project(project)
    {
    }
    void loadImagesFromConfig() override { m_project->loadImagesFromConfig(); }
    int columns() const override { return m_project->columns(); }
    int rows() const override { return m_project->rows(); }
    int states() const override { return m_project->states(); }
    void setImageFilePath(int column, int row, int state, const QString& path) override
    {
        if (const TwObjectImagePtr cell = m_project->image(column, row, state, 0))
            cell->setFileName(TwObjectImage::fromStoredName(path));
    }
    void syncImagesToConfig() override { m_project->syncImagesToConfig(); }

private:
    TwObjectProject* m_project;
};

} // namespace

int TwObjectProject::importObp(const QString& fileName, QString* errorMessage)
{
    const QString previousFile = projectFile();
    setProjectFile(ObpImport::projectFileName(fileName));
    if (!m_configuration) {
        m_document.setContent(QStringLiteral("<rotavueconfig><object/></rotavueconfig>"));
        rebuildConfiguration();
    }
    ProjectGrid grid(this);
    QString reason;
    const int result = ObpImport::importFile(fileName, m_configuration, &grid, &reason);
    if (result != 0) {
        // Nothing was imported: the project keeps its file name, as after a failed load.
        setProjectFile(previousFile);
        m_errorString = reason;
        if (errorMessage)
            *errorMessage = reason;
    }
    return result;
}

std::function<int(const QString&)> TwObjectProject::projectWriter()
{
    QPointer<TwObjectProject> project(this);
    return [project](const QString& fileName) { return project ? project->writeXml(fileName) : -1; };
}
