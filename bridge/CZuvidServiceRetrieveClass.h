#pragma once
// Asks the cloud services whether a classroom is active for the signed-in
// pupil and which host carries its data connection; the answer goes to the
// live classroom poller that subscribed.
#include <memory>
#include <mutex>
#include <string>

#include "bridge/webservices/CZuvidServicePost.h"

namespace ombrix::bridge {

class IStudentBridge;

// Who hears the answers: the live classroom poller.
class IActiveClassSubscriber {
public:
    virtual ~IActiveClassSubscriber() = default;
    // An empty host: no active classroom, or a failure with its result code.
    virtual void PollingFinished(const std::string& strHost, unsigned int nResult) = 0;
};

class CZuvidServiceRetrieveClass : public ombrix::bridge::webservices::CZuvidServicePost {
public:
    // The HTTP clients come from the bridge's session layer.
    CZuvidServiceRetrieveClass(ombrix::WindowHandle hWnd, const std::shared_ptr<IStudentBridge>& spBridge,
                               const std::shared_ptr<ombrix::bridge::webservices::COmbrixBaseSettings>& spSettings);
    ~CZuvidServiceRetrieveClass() override;

    // Replaces any earlier subscriber; held weakly.
    void SetSubsriber(std::shared_ptr<IActiveClassSubscriber> spSubscriber);
    // Sends the access token and the application's version.
    bool DoPost();

protected:
    void HandleResponseError(std::uint32_t nKind, std::uint32_t nResult, std::uint32_t nStatus) override;
    void HandleResponseSuccess(std::shared_ptr<ombrix::messages::IOmbrixStorage> spResponse) override;

private:
    std::mutex m_subscriberLock;
    std::weak_ptr<IActiveClassSubscriber> m_wpSubscriber;
};

}  // namespace ombrix::bridge
