// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/PropertyBag.h"

namespace quenvary::app {

// The persisted properties of the main window's reusable controls, as the window was saved.
// Problems in it are written to standard error once, and the controls they concern keep their
// defaults for what could not be read.
const support::StoredLayout& Form1StoredProperties();

} // namespace quenvary::app
