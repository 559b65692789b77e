// Exiv2's XMP parser must be set up once before any thread uses it.
#pragma once

void PrepareXmpParser();
