#include "session/control/COmbrixStudentDiscoveryEngine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "common/OmbrixNetworkConverter.h"
#include "platform/network/OmbrixNetworkHelpers.h"
#include "session/mcs/OmbrixPacketParser.h"

using ombrix::contracts::IStudentDataRequest;

namespace ombrix::control {

using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::ErrorCode;
using ombrix::sockets::COmbrixBaseSocket;

using namespace ombrix::messages;

namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// What the pupil says about itself in every discovery message it sends.
template <class T>
void FillPupil(T& message, IStudentDataRequest& studentData)
{
    message.m_strMachineId = studentData.GetMachineId();
    message.m_strMachineName = studentData.GetMachineName();
    message.m_strAppVersion = studentData.GetAppVersion();
    message.m_nAppBuild = studentData.GetAppBuild();
    message.m_eAppType = static_cast<std::uint8_t>(studentData.GetAppType());
    message.m_nSessionId = 0;
}

}  // namespace

COmbrixStudentDiscoveryEngine::COmbrixStudentDiscoveryEngine(const std::shared_ptr<IStudentDataRequest>& spStudentData,
                                                             const CStudentSessionSettings& settings)
    : m_wpStudentData(spStudentData),
      m_nAnnouncePeriod(settings.m_nAnnouncePeriod),
      m_nBroadcastAddress(settings.m_nBroadcastAddress),
      m_fnListAdapters(settings.m_fnListAdapters
                           ? settings.m_fnListAdapters
                           : std::function<bool(std::vector<ombrix::platform::network::NetworkAdapter>&)>(
                                 ombrix::platform::network::ListNetworkAdapters)),
      m_fnSendAnnounce(settings.m_fnSendAnnounce)
{
    try {
        if (!settings.m_spSocketFactory) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine - no socket factory.");
            return;
        }
        m_spSocket = settings.m_spSocketFactory->CreateSocket(COmbrixSocketFactory::kUDPSocket);
        m_spNetworkLayer = settings.m_spSocketFactory->AcquireNetworkLayer();
    }
    OMBRIX_CATCH_ALL()
}

COmbrixStudentDiscoveryEngine::~COmbrixStudentDiscoveryEngine()
{
    try {
        if (m_spSocket && m_spSocket->IsConnected()) {
            m_spSocket->Close();
        }
        m_spSocket.reset();
        m_spNetworkLayer.reset();
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixStudentDiscoveryEngine::LockStudentData(std::shared_ptr<IStudentDataRequest>& spStudentData)
{
    spStudentData = m_wpStudentData.lock();
    return static_cast<bool>(spStudentData);
}

bool COmbrixStudentDiscoveryEngine::IsRunning()
{
    try {
        return m_spSocket && m_spSocket->IsConnected();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixStudentDiscoveryEngine::Start()
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        if (IsRunning()) {
            OMBRIX_LOG(2, "COmbrixStudentDiscoveryEngine::Start - connection is still alive; stop it first");
            return false;
        }
        if (!m_spSocket) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::Start - no socket.");
            return false;
        }
        m_spSocket->SetEventsHandler(shared_from_this());
        std::shared_ptr<IStudentDataRequest> spStudentData;
        if (!LockStudentData(spStudentData)) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::Start - student data interface not found.");
            return false;
        }
        const std::uint16_t nPort = spStudentData->GetDiscoveryPort();
        if (nPort == 0) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::Start - cannot start without a valid port.");
            return false;
        }
        RefreshLocalAddresses();
        {
            std::lock_guard<std::mutex> announceLock(m_announceMutex);
            m_bStopping = false;
        }
        const bool bListening = m_spSocket->Listen(nPort);
        const bool bTimer = m_spSocket->SetTimer(m_nAnnouncePeriod);
        return bListening && bTimer;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixStudentDiscoveryEngine::Stop()
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        {
            std::lock_guard<std::mutex> announceLock(m_announceMutex);
            m_bStopping = true;
        }
        if (IsRunning()) {
            return m_spSocket->Close();
        }
        OMBRIX_LOG(2, "COmbrixStudentDiscoveryEngine::Stop - no running socket");
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixStudentDiscoveryEngine::RequestConnection(const std::string& strClassCode)
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        if (!IsRunning()) {
            OMBRIX_LOG(2, "COmbrixStudentDiscoveryEngine::RequestConnection - no running socket");
            return false;
        }
        std::uint32_t nAddress = 0;
        if (!ombrix::common::Base36IPDecode(strClassCode, nAddress) || nAddress == 0) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::RequestConnection - failed to decode IP address from "
                              << strClassCode);
            return false;
        }
        if (!IsTeacherDestination(nAddress)) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::RequestConnection - refusing address "
                              << ombrix::platform::network::FormatIPv4Address(nAddress) << " decoded from "
                              << strClassCode << ": not a teacher on the local network.");
            return false;
        }
        std::shared_ptr<IStudentDataRequest> spStudentData;
        if (!LockStudentData(spStudentData)) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::RequestConnection - student data interface not found.");
            return false;
        }
        auto spRequest = std::dynamic_pointer_cast<COmbrixMessageStudentConnectRequest>(
            COmbrixMessageFactory::Create(ombrix::msg::StudentConnectRequest));
        std::shared_ptr<IOmbrixStorage> spStorage;
        if (spRequest) {
            spRequest->m_strClassroomCode = strClassCode;
            FillPupil(*spRequest, *spStudentData);
            spStorage = Serialize(spRequest);
        }
        if (!spStorage) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::RequestConnection - error saving message.");
            return false;
        }
        return m_spSocket->SendTo(spStorage, nAddress);
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::shared_ptr<IOmbrixStorage> COmbrixStudentDiscoveryEngine::Serialize(
    const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    auto spStorage = std::make_shared<COmbrixMemStorage>();
    if (!spMessage || !spMessage->Serialize(*spStorage)) {
        return nullptr;
    }
    return spStorage;
}

void COmbrixStudentDiscoveryEngine::OnTimer()
{
    try {
        std::shared_ptr<IStudentDataRequest> spStudentData;
        if (!LockStudentData(spStudentData)) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::OnTimer - student data interface not found.");
            return;
        }
        // Addresses come and go with the networks; the tick keeps them current.
        RefreshLocalAddresses();
        auto spAnnounce = std::dynamic_pointer_cast<COmbrixMessageStudentAnnounce>(
            COmbrixMessageFactory::Create(ombrix::msg::StudentAnnounce));
        std::shared_ptr<IOmbrixStorage> spStorage;
        if (spAnnounce) {
            FillPupil(*spAnnounce, *spStudentData);
            spStorage = Serialize(spAnnounce);
        }
        if (!spStorage) {
            OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::OnTimer - error saving message.");
            return;
        }
        SendAnnounce(spStorage);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixStudentDiscoveryEngine::SendAnnounce(const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    std::vector<std::uint32_t> vTargets;
    if (m_nBroadcastAddress == kLimitedBroadcast) {
        std::lock_guard<std::mutex> lock(m_addressMutex);
        vTargets = ombrix::platform::network::GetBroadcastTargets(m_vAdapters);
    } else {
        vTargets.push_back(m_nBroadcastAddress);
    }
    std::string strTargets;
    std::string strFailures;
    std::size_t nFailed = 0;
    for (std::uint32_t nTarget : vTargets) {
        const std::string strTarget = ombrix::platform::network::FormatIPv4Address(nTarget);
        strTargets += (strTargets.empty() ? "" : ", ") + strTarget;
        std::string strText;
        const ErrorCode eCode = SendAnnounceTo(spStorage, nTarget, strText);
        if (eCode == ErrorCode::eSuccess) {
            continue;
        }
        ++nFailed;
        if (strText.empty()) {
            strText = ombrix::sockets::ErrorCodeToString(static_cast<std::int32_t>(eCode));
        }
        strFailures += (strFailures.empty() ? "" : ", ") + strTarget + " (" + strText + ")";
    }
    int nLevel = 1;
    std::string strOutcome;
    if (vTargets.empty()) {
        nLevel = 3;
        strOutcome = "no network to announce on: no broadcast-capable IPv4 interface is up.";
    } else if (nFailed == vTargets.size()) {
        nLevel = 3;
        strOutcome = "the announce reached no network: " + strFailures + ".";
    } else if (nFailed != 0) {
        nLevel = 2;
        strOutcome = "the announce did not go out to " + strFailures + ".";
    } else {
        strOutcome = "announcing to " + strTargets + ".";
    }
    // Every 5 seconds the same failure would bury the log.
    std::lock_guard<std::mutex> lock(m_announceMutex);
    if ((m_bStopping && nFailed != 0) || strOutcome == m_strAnnounceOutcome) {
        return;
    }
    m_strAnnounceOutcome = strOutcome;
    OMBRIX_LOG(nLevel, "COmbrixStudentDiscoveryEngine::OnTimer - " << strOutcome);
}

ErrorCode COmbrixStudentDiscoveryEngine::SendAnnounceTo(const std::shared_ptr<IOmbrixStorage>& spStorage,
                                                        std::uint32_t nAddress, std::string& strText)
{
    if (m_fnSendAnnounce) {
        return m_fnSendAnnounce(spStorage, nAddress, strText);
    }
    std::shared_ptr<COmbrixBaseSocket> spSocket = m_spSocket;
    if (!spSocket) {
        strText = "no socket";
        return ErrorCode::eNotConnected;
    }
    return spSocket->SendToNow(spStorage, nAddress, strText);
}

bool COmbrixStudentDiscoveryEngine::OnDataReceived(std::uint32_t nBytes, std::vector<std::uint8_t>& vBuffer,
                                                   const std::shared_ptr<COmbrixBaseSocket>& spSocket)
{
    try {
        if (!spSocket) {
            return false;
        }
        const std::uint32_t nSender = spSocket->GetIPAddress(true);
        if (!IsTeacherSource(nSender)) {
            return false;
        }
        std::shared_ptr<COmbrixMessageBase> spMessage;
        if (!ombrix::mcs::ParseDiscoveryPacket(spMessage, nSender, nBytes, vBuffer) || !spMessage) {
            return false;
        }
        return DispatchMessage(spMessage);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixStudentDiscoveryEngine::OnNetworkError(NetworkErrorCategory eCategory, ErrorCode eCode,
                                                   std::string& strText)
{
    try {
        // Only a connect request gets here (the announce learns its outcome
        // at once and keeps it). With no network to go to, Linux says the
        // network is unreachable where other systems say the host is.
        const bool bNoNetwork = eCode == ErrorCode::eHostUnreachable || eCode == ErrorCode::eNetworkUnreachable;
        if (eCategory != NetworkErrorCategory::eSend || !bNoNetwork) {
            return false;
        }
        auto spEvent = ombrix::sockets::MakeNetworkErrorEvent(NetworkErrorSource::eDiscoveryEngine, eCategory, eCode, strText);
        return spEvent && DispatchMessage(spEvent);
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixStudentDiscoveryEngine::RefreshLocalAddresses()
{
    std::vector<ombrix::platform::network::NetworkAdapter> vAdapters;
    if (!m_fnListAdapters || !m_fnListAdapters(vAdapters)) {
        OMBRIX_LOG(3, "COmbrixStudentDiscoveryEngine::RefreshLocalAddresses - the local addresses are unknown.");
        return;
    }
    std::lock_guard<std::mutex> lock(m_addressMutex);
    m_vAdapters.swap(vAdapters);
}

bool COmbrixStudentDiscoveryEngine::IsTeacherSource(std::uint32_t nIPAddress)
{
    bool bLocal = false;
    {
        std::lock_guard<std::mutex> lock(m_addressMutex);
        bLocal = ombrix::platform::network::IsLocalNetworkAddress(nIPAddress, m_vAdapters);
    }
    if (!bLocal) {
        OMBRIX_LOG(2, "COmbrixStudentDiscoveryEngine::OnDataReceived - ignoring a datagram from "
                          << ombrix::platform::network::FormatIPv4Address(nIPAddress)
                          << ", outside the local network.");
    }
    return bLocal;
}

bool COmbrixStudentDiscoveryEngine::IsTeacherDestination(std::uint32_t nIPAddress)
{
    // A code is typed seldom: the networks as they are now decide.
    RefreshLocalAddresses();
    std::lock_guard<std::mutex> lock(m_addressMutex);
    return ombrix::platform::network::IsLocalNetworkAddress(nIPAddress, m_vAdapters);
}

}  // namespace ombrix::control
