#include "spindora/ui/DialogObjectUserdata.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/project/TwObjectProject.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

DialogObjectUserdata::DialogObjectUserdata(TwObjectProject* project, QWidget* parent)
    : TwDialog(parent), m_project(project)
{
    QObject* node = project && project->configuration() ? project->configuration()->userdata : nullptr;
    auto* group = new QGroupBox(tr("User Data"));
    auto* grid = new QGridLayout(group);
    QLineEdit* title = addLineEditRow(grid, tr("Title:"), node, "title");
    title->setObjectName(QStringLiteral("title"));
    addLineEditRow(grid, tr("Description:"), node, "description");
    addLineEditRow(grid, tr("Author:"), node, "author");
    addLineEditRow(grid, tr("Date and Time:"), node, "dateTime");
    addLineEditRow(grid, tr("Copyright:"), node, "copyright");
    addLineEditRow(grid, tr("Source:"), node, "source");
    addLineEditRow(grid, tr("Information:"), node, "information");
    addLineEditRow(grid, tr("Comment:"), node, "comment");

    // Wide enough for a long title in the user's font.
    setMinimumWidth(2 * QFontMetrics(title->font()).horizontalAdvance(
                             QStringLiteral("1234567890AbCdEfGhIJkLmNoPqWvXyZ1234567890")));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogObjectUserdata::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DialogObjectUserdata::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    layout->addWidget(buttons);
    setWindowTitle(tr("User Data"));
    updateDataToUI();
}

DialogObjectUserdata::~DialogObjectUserdata() = default;

void DialogObjectUserdata::accept()
{
    updateUIToData();
    TwDialog::accept();
}
