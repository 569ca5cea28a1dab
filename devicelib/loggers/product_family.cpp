/*
 * Gives the two family classes their defaulted destructors out of line.
 */
#include "devicelib/loggers/product_family.h"

CProductFamily::~CProductFamily() = default;

CFramedFamily::~CFramedFamily() = default;
