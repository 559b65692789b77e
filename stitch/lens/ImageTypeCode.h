// The lens kinds live with the lowest library that reads them (parameter sets).
#pragma once

#include "zeriv_utils/ImageTypeCode.h"
