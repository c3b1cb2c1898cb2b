// The user data of a project: eight free texts (title, description, author, date and time,
// copyright, source, information, comment) bound to the project's user data node. OK writes all
// eight back; Cancel and the close box write nothing. GUI thread only.
#pragma once

#include "spindora/core/widgets/TwDialog.h"

class QLineEdit;
class TwObjectProject;

class DialogObjectUserdata : public TwDialog {
    Q_OBJECT
public:
    DialogObjectUserdata(TwObjectProject* project, QWidget* parent = nullptr);
    ~DialogObjectUserdata() override;

public slots:
    void accept() override;

private:
    TwObjectProject* m_project;
};
