// The product's name and version as the program shows them: window titles, the About box, file
// metadata and the comments of generated files.
#pragma once

#include <QString>

// "VANTOR Spindora 1.3.0".
QString productNameAndVersion();
