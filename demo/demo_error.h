#pragma once
// Failures of the demo generator: bad embedded facts, database and file
// errors while writing a demo working directory.

#include "platform/exceptions.h"

namespace zam::demo {

ZAM_DECLARE_EXCEPTION(EDemoError, Exception);

}  // namespace zam::demo
