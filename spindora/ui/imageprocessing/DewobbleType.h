// Which offset pair the dewobble tool edits.
#pragma once

enum DewobbleType { DewobbleMajor = 0, DewobbleMinor = 1, DewobbleRow = 2 };
