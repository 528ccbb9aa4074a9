#pragma once
// The bridge as far as the pupil program's dialogs call it, recording each
// call, and an application object that hands it out (or hands out none).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/IStudentBridge.h"
#include "tests/support/OmbrixStudentBridgeStub.h"
#include "uikit/OmbrixWinApp.h"
#include "student_app/StudentBridgeAccess.h"

namespace ombrix::student_app::test {

class CStudentBridgeFake : public ombrix::test::CStudentBridgeStub {
public:
    void Connect(const std::string& strClassroomId) override { m_connects.push_back(strClassroomId); }
    void Disconnect() override { ++m_nDisconnects; }
    void RequestConnection(const std::string& strClassCode) override { m_codes.push_back(strClassCode); }
    void RecordHitEvent(const wstring& strCategory, const wstring& strAction) override
    {
        m_hits.emplace_back(strCategory, strAction);
    }

    std::vector<std::string> m_connects;
    int m_nDisconnects = 0;
    std::vector<std::string> m_codes;
    std::vector<std::pair<wstring, wstring>> m_hits;
};

class CStudentAppWithBridge : public ombrix::uikit::COmbrixWinApp, public IStudentBridgeSource {
public:
    bool CreateSettings() override { return true; }
    wstring GetApplicationId() override { return u"{0}"; }
    std::uint32_t GetAppResourceId() override { return 0; }
    std::shared_ptr<ombrix::bridge::IStudentBridge> GetBridge() override { return m_spBridge; }

    std::shared_ptr<CStudentBridgeFake> m_spBridge = std::make_shared<CStudentBridgeFake>();
};

}  // namespace ombrix::student_app::test
