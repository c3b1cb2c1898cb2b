// Helpers for panels whose widgets are built at run time (the turntable's setup and control
// panels).
#pragma once

class QLayout;

// Empties the layout: every item is taken out and deleted, nested layouts after they were
// emptied themselves. Widgets are closed, not deleted, unless they delete themselves on close
// (Qt::WA_DeleteOnClose); they stay children of their parent widget. A null layout is ignored.
void clearLayout(QLayout* layout);

// Enables or disables every widget of the layout and of its nested layouts.
void setLayoutEnabled(QLayout* layout, bool enabled);
