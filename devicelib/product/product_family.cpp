/*
 * Defines the destructors of both family classes; neither releases the owner connection.
 */
#include "devicelib/product/product_family.h"

CProductFamily::~CProductFamily() = default;

CFramedFamily::~CFramedFamily() = default;
