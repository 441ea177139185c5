// The maker's details, shared by the author text and the version resource.
#ifndef GLYPHTROVE_MAKER_H
#define GLYPHTROVE_MAKER_H

#include "build_info.h"

#define GLYPHTROVE_PRODUCT GLYPHTROVE_NAME " Action Plugin"
#define GLYPHTROVE_COMPANY "Glyphtrove Software"
#define GLYPHTROVE_WEB "https://www.glyphtrove.example/"
#define GLYPHTROVE_EMAIL "support@glyphtrove.example"
#define GLYPHTROVE_COPYRIGHT "Copyright (C) 2026 Glyphtrove Software. All rights reserved."

#endif
