#pragma once
// How the tray application opens web addresses (the teacher's, and the links
// of its own texts). While web filtering is on, the broker may have moved the
// tray application into the filter's exemption group, and a child of a
// process there is let through the filter too: the desktop's opener, and the
// browser it starts, would then reach every blocked port. So from inside the
// group the broker is asked to start the opener as a program of the session's
// own; outside it, the opener is started here as always.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "uikit/OmbrixRichEdit.h"
#include "platform/shell/OmbrixWebAddressOpener.h"

namespace ombrix::student_app {

// A spawn for the web opener (argv: the opener and the address): the child's
// id; 0 when the broker started it; -1 with errno when neither was done.
pid_t SpawnOutsideWebFilter(const std::vector<std::string>& argv);
// The same, with whether this process is in the group and the spawn used
// outside it named (for tests).
pid_t SpawnOutsideWebFilter(const std::vector<std::string>& argv, bool inExceptionGroup,
                            const ombrix::platform::shell::SpawnFunction& spawn);

// The tray application's opener, and the same for the links of a rich text.
std::unique_ptr<ombrix::platform::shell::CWebAddressOpener> MakeTrayWebOpener();
ombrix::uikit::COmbrixRichEdit::LinkOpener TrayLinkOpener();

}  // namespace ombrix::student_app
