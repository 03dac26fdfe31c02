#pragma once

// CNumericLocale lives in the core, where the file exports below the windows use it too.
#include "core/cnumericlocale.h"
