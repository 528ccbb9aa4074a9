#include "broker/COmbrixStudentPipeBroker.h"

#include <array>
#include <list>
#include <string>

#include "settings/CStudentRegSettings.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "common/OmbrixUtilsHelpers.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "pipes/StudentPipeMessage.h"
#include "platform/process/OmbrixProcessList.h"
#include "platform/shell/OmbrixWebAddressOpener.h"

using ombrix::platform::logging::log_severity_level;

namespace ombrix::broker {

using ombrix::pipes::CServerNamedPipe;
using ombrix::settings::CStudentRegSettings;

namespace win32 = ombrix::win32;
using ombrix::pipes::StudentPipeMessage;
using ombrix::pipes::InputBlockMode;
using ombrix::pipes::WebFilterMode;

namespace {

constexpr std::uint32_t kDwordSize = 4;
constexpr std::uint32_t kMinLanguageSize = 4;  // one letter and its NUL

constexpr std::uint32_t kHighestLoggingLevel = 4;

// Blocked when the settings name no port.
constexpr std::array<std::uint32_t, 3> kDefaultBlockedPorts = {80, 443, 8080};
constexpr std::uint32_t kLowestPort = 1;
constexpr std::uint32_t kHighestPort = 65535;

// Always let through, before the settings' own list, from the broker's folder.
constexpr const char16_t* kTeacherProgram = u"OmbrixTeacher";
constexpr const char16_t* kStudentProgram = u"OmbrixStudent";

// The 32-bit payload of a request that must carry exactly 4 bytes, all of
// which arrived.
bool ReadDword(std::uint32_t size, const std::uint8_t* data, std::uint32_t received, std::uint32_t& value)
{
    if (data == nullptr || size != kDwordSize || received < kDwordSize) {
        return false;
    }
    value = ombrix::platform::base::GetU32(data);
    return true;
}

// The UTF-16 text of a payload, read within the bytes that arrived and up to
// its NUL, if one comes.
ombrix::wstring ReadText(const std::uint8_t* data, std::uint32_t size)
{
    ombrix::wstring text;
    for (std::uint32_t at = 0; at + 1 < size; at += 2) {
        const char16_t unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

}  // namespace

COmbrixStudentPipeBroker::COmbrixStudentPipeBroker(Parts parts)
    : m_spInputBlock(std::move(parts.inputBlock)),
      m_makeWebFilter(std::move(parts.makeWebFilter)),
      m_wpSignOut(std::move(parts.signOut)),
      m_programFolder(std::move(parts.programFolder)),
      m_session(parts.session),
      m_trustsPeer(std::move(parts.trustsPeer))
{
    if (!m_trustsPeer) {
        const auto folder = ProgramFolder();
        const std::string tray =
            folder ? ombrix::platform::base::Utf16ToUtf8(*folder + u"/" + kStudentProgram) : std::string();
        m_trustsPeer = [tray](pid_t peer) {
            const auto process = ombrix::platform::process::ReadProcess(peer);
            return process && (process->user == 0 || ombrix::platform::process::RunsProgramFile(peer, tray));
        };
    }
}

std::optional<ombrix::wstring> COmbrixStudentPipeBroker::ProgramFolder() const
{
    if (m_programFolder) {
        return m_programFolder;
    }
    ombrix::wstring folder;
    ombrix::wstring fileName;
    if (!ombrix::common::GetModuleFileInfo(folder, fileName)) {
        return std::nullopt;
    }
    return folder;
}

bool COmbrixStudentPipeBroker::TrustsPeer(std::uint32_t id, pid_t peerProcess) const
{
    if (m_trustsPeer(peerProcess)) {
        return true;
    }
    const auto process = ombrix::platform::process::ReadProcess(peerProcess);
    OMBRIX_LOG(3, "COmbrixStudentPipeBroker - request " << id << " refused: process " << peerProcess << " ("
                                                        << (process ? process->program : std::string("unknown"))
                                                        << ") is not the tray application");
    return false;
}

COmbrixStudentPipeBroker::~COmbrixStudentPipeBroker() = default;

bool COmbrixStudentPipeBroker::Start()
{
    std::lock_guard<std::mutex> startLock(m_startLock);
    try {
        if (m_spServer) {
            return true;
        }
        const auto self = weak_from_this().lock();
        if (!self) {
            OMBRIX_LOG(3, "COmbrixStudentPipeBroker::Start - null callback object");
            return false;
        }
        // Requests are read into the second buffer: one takes a web address.
        auto spServer = std::make_shared<CServerNamedPipe>(self, true, ombrix::pipes::kBufferSize,
                                                           ombrix::pipes::kLargestRequestSize);
        if (m_session) {
            spServer->SetLogonSid(*m_session);
        }
        std::shared_ptr<IOmbrixWebFilter> spWebFilter;
        ombrix::platform::login::LoginIdentity sid;
        if (!spServer->GetLogonSid(sid)) {
            OMBRIX_LOG(3, "COmbrixStudentPipeBroker::Start - failed to get logon sid");
        } else if (m_makeWebFilter) {
            spWebFilter = m_makeWebFilter();
        }
        // The filter is ready before the first request can come: a request
        // never meets a broker half started.
        {
            std::lock_guard<std::mutex> lock(m_layersLock);
            if (spWebFilter) {
                spWebFilter->InitEngine(sid.uid);
            }
            m_spWebFilter = spWebFilter;
            SetWebFilteredPortsLocked();
            SetWebFilterAllowedProcessLocked();
        }
        if (!spServer->Listen(ombrix::pipes::kBrokerPipeName, nullptr)) {
            std::lock_guard<std::mutex> lock(m_layersLock);
            m_spWebFilter.reset();
            return false;
        }
        m_spServer = spServer;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixStudentPipeBroker::Stop()
{
    std::lock_guard<std::mutex> startLock(m_startLock);
    try {
        if (!m_spServer) {
            return true;
        }
        // Without the lock: a request in hand may still be waiting for it.
        const bool closed = m_spServer->Close();
        m_spServer.reset();
        std::lock_guard<std::mutex> lock(m_layersLock);
        StopBlockingLocked();
        m_spWebFilter.reset();
        return closed;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixStudentPipeBroker::StopBlocking()
{
    try {
        std::lock_guard<std::mutex> lock(m_layersLock);
        StopBlockingLocked();
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixStudentPipeBroker::KeepOnlyAllowedPrograms()
{
    try {
        std::lock_guard<std::mutex> lock(m_layersLock);
        if (m_spWebFilter) {
            m_spWebFilter->KeepOnlyAllowedPrograms();
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixStudentPipeBroker::StopBlockingLocked()
{
    try {
        if (m_spInputBlock) {
            m_spInputBlock->StopAll();
        }
        if (m_spWebFilter && !m_spWebFilter->Unblock()) {
            OMBRIX_LOG(3, "COmbrixStudentPipeBroker::StopBlocking - failed to unblock filter engine");
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixStudentPipeBroker::SetWebFilteredPortsLocked()
{
    if (!m_spWebFilter) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::SetWebFilteredPorts - null web filter engine");
        return;
    }
    std::list<std::uint32_t> ports = CStudentRegSettings(true).GetFilteredPorts();
    if (ports.empty()) {
        ports.assign(kDefaultBlockedPorts.begin(), kDefaultBlockedPorts.end());
    }
    for (const std::uint32_t port : ports) {
        if (port < kLowestPort || port > kHighestPort) {
            OMBRIX_LOG(3, "COmbrixStudentPipeBroker::SetWebFilteredPorts - ignoring port " << port
                                                                                           << " outside 1-65535");
            continue;
        }
        if (!m_spWebFilter->AddBlockedPort(port)) {
            OMBRIX_LOG(3, "COmbrixStudentPipeBroker::SetWebFilteredPorts - failed to add blocked port");
        }
    }
}

void COmbrixStudentPipeBroker::SetWebFilterAllowedProcessLocked()
{
    if (!m_spWebFilter) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::SetWebFilterAllowedProcess - null web filter engine");
        return;
    }
    const std::list<ombrix::wstring> allowed = CStudentRegSettings(true).GetAllowedProcesses();
    const auto folder = ProgramFolder();
    if (!folder) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::SetWebFilterAllowedProcess - could not get module information");
        return;
    }
    std::list<ombrix::wstring> programs = {*folder + u"/" + kTeacherProgram, *folder + u"/" + kStudentProgram};
    programs.insert(programs.end(), allowed.begin(), allowed.end());
    for (const auto& program : programs) {
        // Ill-formed text converts to nothing, which the filter refuses.
        if (!m_spWebFilter->AddExceptionApp(ombrix::platform::base::Utf16ToUtf8(program))) {
            OMBRIX_LOG(3, "COmbrixStudentPipeBroker::SetWebFilterAllowedProcess - failed to add allowed app");
        }
    }
}

std::uint32_t COmbrixStudentPipeBroker::OnMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                                  std::uint32_t received)
{
    // The requester unknown: a sign-out is refused.
    return OnPeerMessage(id, size, data, received, 0);
}

std::uint32_t COmbrixStudentPipeBroker::OnPeerMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                                      std::uint32_t received, pid_t peerProcess)
{
    try {
        if (data == nullptr) {
            received = 0;
        }
        switch (static_cast<StudentPipeMessage>(id)) {
        case StudentPipeMessage::SetLoggingLevel:
            return TrustsPeer(id, peerProcess) ? OnSetLoggingLevel(size, data, received) : win32::kErrorAccessDenied;
        case StudentPipeMessage::SetLanguage:
            return TrustsPeer(id, peerProcess) ? OnSetLanguage(size, data, received) : win32::kErrorAccessDenied;
        case StudentPipeMessage::NoAction:
            return win32::kErrorSuccess;
        case StudentPipeMessage::SetStartupMode:
            return TrustsPeer(id, peerProcess) ? OnSetStartupMode(size, data, received) : win32::kErrorAccessDenied;
        case StudentPipeMessage::SetInputBlockMode:
            return OnSetInputBlockMode(size, data, received, peerProcess);
        case StudentPipeMessage::SetWebFilterMode:
            return OnSetWebFilterMode(size, data, received, peerProcess);
        case StudentPipeMessage::SignOutApp:
            return OnSignOutApp(size, data, received, peerProcess);
        case StudentPipeMessage::OpenWebAddress:
            return TrustsPeer(id, peerProcess) ? OnOpenWebAddress(size, data, received) : win32::kErrorAccessDenied;
        default:
            return win32::kErrorUnhandledException;
        }
    }
    OMBRIX_CATCH_ALL(return win32::kErrorUnhandledException;)
}

std::uint32_t COmbrixStudentPipeBroker::OnSetLoggingLevel(std::uint32_t size, const std::uint8_t* data,
                                                          std::uint32_t received)
{
    std::uint32_t level = 0;
    if (!ReadDword(size, data, received, level)) {
        return win32::kErrorInvalidParameter;
    }
    if (level > kHighestLoggingLevel) {
        return win32::kErrorInvalidData;
    }
    return CStudentRegSettings(true).SetLoggingLevel(static_cast<log_severity_level>(level))
               ? win32::kErrorSuccess
               : win32::kErrorInternalError;
}

std::uint32_t COmbrixStudentPipeBroker::OnSetLanguage(std::uint32_t size, const std::uint8_t* data,
                                                      std::uint32_t received)
{
    // A size claiming more than arrived is refused rather than read past.
    if (data == nullptr || size < kMinLanguageSize || size > received) {
        return win32::kErrorInvalidParameter;
    }
    const ombrix::wstring language = ReadText(data, size);
    return CStudentRegSettings(true).SetLanguage(language.c_str()) ? win32::kErrorSuccess
                                                                    : win32::kErrorInternalError;
}

std::uint32_t COmbrixStudentPipeBroker::OnSetStartupMode(std::uint32_t size, const std::uint8_t* data,
                                                         std::uint32_t received)
{
    std::uint32_t value = 0;
    if (!ReadDword(size, data, received, value)) {
        return win32::kErrorInvalidParameter;
    }
    const auto mode = static_cast<std::int32_t>(value);
    if (mode < static_cast<std::int32_t>(ombrix::settings::StartupMode::Never) ||
        mode > static_cast<std::int32_t>(ombrix::settings::StartupMode::Always)) {
        return win32::kErrorInvalidData;
    }
    return CStudentRegSettings(true).SetStartupMode(static_cast<ombrix::settings::StartupMode>(value))
               ? win32::kErrorSuccess
               : win32::kErrorInternalError;
}

std::uint32_t COmbrixStudentPipeBroker::OnSetInputBlockMode(std::uint32_t size, const std::uint8_t* data,
                                                            std::uint32_t received, pid_t peerProcess)
{
    std::uint32_t mode = 0;
    if (!ReadDword(size, data, received, mode)) {
        return win32::kErrorInvalidParameter;
    }
    const bool releases = static_cast<InputBlockMode>(mode) == InputBlockMode::ReleaseOne ||
                          static_cast<InputBlockMode>(mode) == InputBlockMode::ReleaseAll;
    if (releases && !TrustsPeer(static_cast<std::uint32_t>(StudentPipeMessage::SetInputBlockMode), peerProcess)) {
        return win32::kErrorAccessDenied;
    }
    std::lock_guard<std::mutex> lock(m_layersLock);
    if (!m_spInputBlock) {
        return win32::kErrorInternalError;
    }
    switch (static_cast<InputBlockMode>(mode)) {
    case InputBlockMode::ReleaseOne:
        return m_spInputBlock->Stop();
    case InputBlockMode::Block:
        return m_spInputBlock->Start();
    case InputBlockMode::ReleaseAll:
        return m_spInputBlock->StopAll();
    default:
        return win32::kErrorUnhandledException;
    }
}

std::uint32_t COmbrixStudentPipeBroker::OnSetWebFilterMode(std::uint32_t size, const std::uint8_t* data,
                                                           std::uint32_t received, pid_t peerProcess)
{
    std::lock_guard<std::mutex> lock(m_layersLock);
    if (!m_spWebFilter) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::OnSetWebFilterMode - null web filter engine");
        return win32::kErrorInternalError;
    }
    std::uint32_t mode = 0;
    if (!ReadDword(size, data, received, mode)) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::OnSetWebFilterMode - invalid parameter");
        return win32::kErrorInvalidParameter;
    }
    if (static_cast<WebFilterMode>(mode) == WebFilterMode::Unblock &&
        !TrustsPeer(static_cast<std::uint32_t>(StudentPipeMessage::SetWebFilterMode), peerProcess)) {
        return win32::kErrorAccessDenied;
    }
    switch (static_cast<WebFilterMode>(mode)) {
    case WebFilterMode::Unblock:
        OMBRIX_LOG(1, "COmbrixStudentPipeBroker::OnSetWebFilterMode - web filter stop");
        return m_spWebFilter->Unblock() ? win32::kErrorSuccess : win32::kErrorInternalError;
    case WebFilterMode::Block:
        OMBRIX_LOG(1, "COmbrixStudentPipeBroker::OnSetWebFilterMode - web filter start");
        return m_spWebFilter->Block() ? win32::kErrorSuccess : win32::kErrorInternalError;
    default:
        return win32::kErrorUnhandledException;
    }
}

std::uint32_t COmbrixStudentPipeBroker::OnSignOutApp(std::uint32_t size, const std::uint8_t* data,
                                                     std::uint32_t received, pid_t peerProcess)
{
    std::uint32_t process = 0;
    if (!ReadDword(size, data, received, process)) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::OnSignOutApp - invalid parameter");
        return win32::kErrorInvalidParameter;
    }
    // Only a program may sign itself out: the main loop ends the process
    // named here, so it must be the one that asks.
    if (peerProcess <= 0 || process != static_cast<std::uint32_t>(peerProcess)) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::OnSignOutApp - process " << process
                                                                         << " is not the requester " << peerProcess);
        return win32::kErrorInvalidParameter;
    }
    const auto spSignOut = m_wpSignOut.lock();
    const std::uint32_t error = spSignOut ? spSignOut->OnSignOutApp(peerProcess) : win32::kErrorInvalidThreadId;
    if (error != win32::kErrorSuccess) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::OnSignOutApp - PostThreadMessage failed with error code " << error);
    }
    return error;
}

std::uint32_t COmbrixStudentPipeBroker::OnOpenWebAddress(std::uint32_t size, const std::uint8_t* data,
                                                         std::uint32_t received)
{
    // A size claiming more than arrived is refused rather than read past.
    if (data == nullptr || size == 0 || size > received) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::OnOpenWebAddress - invalid parameter");
        return win32::kErrorInvalidParameter;
    }
    const std::string address(reinterpret_cast<const char*>(data), size);
    if (!ombrix::platform::shell::IsWebAddress(address)) {
        OMBRIX_LOG(3, "COmbrixStudentPipeBroker::OnOpenWebAddress - not an http or https address");
        return win32::kErrorInvalidParameter;
    }
    const auto spSink = m_wpSignOut.lock();
    const std::uint32_t error = spSink ? spSink->OnOpenWebAddress(address) : win32::kErrorInvalidThreadId;
    if (error != win32::kErrorSuccess) {
        OMBRIX_LOG(3,
                   "COmbrixStudentPipeBroker::OnOpenWebAddress - PostThreadMessage failed with error code " << error);
    }
    return error;
}

}  // namespace ombrix::broker
