// The limits live with the lowest library that checks them (parameter sets).
#pragma once

#include "zeriv_utils/StitchableFieldOfView.h"
