/*
 * Starts the program that opens a web address, by one of two paths. The short overload finds out
 * whether this process is in the exemption group and passes that on; the long one either spawns
 * directly or sends the address to the broker's pipe and waits for its reply. The two factory
 * functions wrap this choice into openers for the tray application and for rich text links.
 */
#include "student_app/OmbrixTrayWebOpener.h"

#include <unistd.h>

#include <cerrno>

#include "pipes/CClientNamedPipe.h"
#include "platform/logging/OmbrixLog.h"
#include "pipes/StudentPipeMessage.h"
#include "platform/webfilter/OmbrixExceptionGroup.h"

using ombrix::pipes::CClientNamedPipe;
using ombrix::pipes::StudentPipeMessage;
using ombrix::uikit::COmbrixRichEdit;

namespace ombrix::student_app {

// Lets the length check below stand in for a pipe limit check: an address that passes it fits one
// request, header included.
static_assert(ombrix::platform::shell::kMaxWebAddressLength + pipes::kHeaderSize <= pipes::kLargestRequestSize,
              "every address the opener takes fits one request");

pid_t SpawnOutsideWebFilter(const std::vector<std::string>& argv)
{
    // Membership is looked up on each call, not remembered.
    return SpawnOutsideWebFilter(argv,
                                 ombrix::platform::webfilter::IsInExceptionGroup(
                                     ::getpid(), ombrix::platform::webfilter::ExceptionGroupName(::getuid())),
                                 ombrix::platform::shell::SpawnProgram);
}

pid_t SpawnOutsideWebFilter(const std::vector<std::string>& argv, bool inExceptionGroup,
                            const ombrix::platform::shell::SpawnFunction& spawn)
{
    if (!inExceptionGroup) {
        return spawn(argv);
    }
    // Only argv[1] travels to the broker; the opener named in argv[0] is not sent.
    if (argv.size() != 2 || argv[1].empty() || argv[1].size() > ombrix::platform::shell::kMaxWebAddressLength) {
        errno = EINVAL;
        return -1;
    }
    const std::string& address = argv[1];
    CClientNamedPipe pipe(pipes::kBrokerPipeName, nullptr, pipes::kLargestRequestSize, pipes::kBufferSize);
    std::uint32_t reply = 0;
    const std::uint32_t transport =
        pipe.SendMessageW(static_cast<std::uint32_t>(StudentPipeMessage::OpenWebAddress),
                          static_cast<std::uint32_t>(address.size()),
                          reinterpret_cast<const std::uint8_t*>(address.data()), reply);
    // Both codes must be zero: the first tells whether the exchange worked, the second what the
    // broker answered.
    if (transport != 0 || reply != 0) {
        // Started here instead, it would get past the web filter.
        OMBRIX_LOG(3, "SpawnOutsideWebFilter - the broker did not open the address: error "
                          << transport << " [remote error code = " << reply << " ]");
        errno = EPERM;
        return -1;
    }
    return 0;
}

std::unique_ptr<ombrix::platform::shell::CWebAddressOpener> MakeTrayWebOpener()
{
    return std::make_unique<ombrix::platform::shell::CWebAddressOpener>(
        [](const std::vector<std::string>& argv) { return SpawnOutsideWebFilter(argv); });
}

COmbrixRichEdit::LinkOpener TrayLinkOpener()
{
    // A shared pointer keeps the lambda copyable, and each copy keeps the one opener alive.
    std::shared_ptr<ombrix::platform::shell::CWebAddressOpener> opener = MakeTrayWebOpener();
    return [opener](const wstring& address) { return opener->Open(address); };
}

}  // namespace ombrix::student_app
