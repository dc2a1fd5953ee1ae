// The phone page's resources (HTML, script, style sheet), compiled into the program.
#pragma once

#include "phones/phone_server.h"

namespace tunelot::phones {

PhonePage phone_page();

} // namespace tunelot::phones
