// EDIT: a single-line field with a caret; ES_PASSWORD shows a star a
// character, EM_LIMITTEXT caps typing; the parent hears EN_SETFOCUS,
// EN_KILLFOCUS, EN_UPDATE and EN_CHANGE.
#pragma once

#include "user/control_services.h"

namespace drune::platform {

ControlClass EditClass();

}  // namespace drune::platform
