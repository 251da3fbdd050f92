// Decimal text and the 16-byte image of quadrel values.
#include "quadrel_io.h"
