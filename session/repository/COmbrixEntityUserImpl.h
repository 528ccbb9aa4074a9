#pragma once
// The user part of a concrete user: id, flags and texts.
#include <mutex>
#include <string>

#include "session/repository/IOmbrixEntity.h"

namespace ombrix::repository {

class COmbrixEntityUserImpl : public IOmbrixEntityUser {
public:
    COmbrixEntityUserImpl();
    ~COmbrixEntityUserImpl() override;

    COmbrixEntityUserImpl(const COmbrixEntityUserImpl&) = delete;
    COmbrixEntityUserImpl& operator=(const COmbrixEntityUserImpl&) = delete;

    std::string GetId() override;
    void SetId(const std::string& id) override;
    bool IsSelected() override;
    void SetSelected(bool selected) override;

    bool IsRegistered() override;
    void SetRegistered(bool registered) override;
    bool IsConnected() override;
    void SetConnected(bool connected) override;
    bool IsMarkedForRemoval() override;
    void SetMarkedForRemoval(bool marked) override;
    ombrix::wstring GetFirstName() override;
    void SetFirstName(const ombrix::wstring& text) override;
    ombrix::wstring GetLastName() override;
    void SetLastName(const ombrix::wstring& text) override;
    ombrix::wstring GetEmail() override;
    void SetEmail(const ombrix::wstring& text) override;
    ombrix::wstring GetNickname() override;
    void SetNickname(const ombrix::wstring& text) override;
    ombrix::wstring GetLoginName() override;
    void SetLoginName(const ombrix::wstring& text) override;
    ombrix::wstring GetNote() override;
    void SetNote(const ombrix::wstring& text) override;

private:
    std::mutex m_mutex;
    std::string m_strId;
    bool m_bSelected = false;
    ombrix::wstring m_strFirstName;
    ombrix::wstring m_strLastName;
    ombrix::wstring m_strEmail;
    ombrix::wstring m_strNickname;
    ombrix::wstring m_strLoginName;
    ombrix::wstring m_strNote;
    bool m_bRegistered = false;
    bool m_bConnected = false;
    bool m_bMarkedForRemoval = false;
};

}  // namespace ombrix::repository
