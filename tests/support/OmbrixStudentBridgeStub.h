#pragma once
// The bridge with every call taken and nothing done: no classroom, no helpers.
// A test's stand-in overrides only the calls it records or answers.
#include <memory>
#include <string>

#include "bridge/IStudentBridge.h"

namespace ombrix::test {

class CStudentBridgeStub : public ombrix::bridge::IStudentBridge {
public:
    bool Start(WindowHandle, const std::shared_ptr<ombrix::contracts::IStudentDataRequest>&) override { return true; }
    bool Stop() override { return true; }
    void Connect(const std::string&) override {}
    void Disconnect() override {}
    void RequestConnection(const std::string&) override {}
    bool GetConnectedClassroom(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>&) override { return false; }
    void RecordHitEvent(const wstring&, const wstring&) override {}
    void SendNickname(const wstring&) override {}
    std::shared_ptr<ombrix::factory::IOmbrixHelpers> GetOmbrixHelpers() override { return nullptr; }
};

}  // namespace ombrix::test
