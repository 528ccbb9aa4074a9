#include "session/repository/CRepositoryClassroomLocal.h"

#include <vector>

#include <openssl/crypto.h>

#include "session/messages/COmbrixTreeStorage.h"
#include "session/repository/CRepositoryLocalStorageManager.h"
#include "session/repository/CRepositoryUserLocal.h"
#include "common/OmbrixBase64.h"
#include "platform/protection/OmbrixDataProtection.h"
#include "platform/logging/OmbrixLog.h"
#include "session/repository/OmbrixRepositoryFiles.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::repository {

using ombrix::messages::IOmbrixStorage;
using ombrix::messages::COmbrixTreeStorage;

namespace {

const char kUsersKey[] = "classroom.users";

// Clear bytes that are wiped when they go out of scope.
class CSecretBytes {
public:
    CSecretBytes() = default;
    ~CSecretBytes() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    CSecretBytes(const CSecretBytes&) = delete;
    CSecretBytes& operator=(const CSecretBytes&) = delete;
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// The password is sealed as its UTF-16 units, low byte first, so that every
// text comes back unchanged. An empty password is stored as the empty text.
bool ProtectPassword(const ombrix::wstring& password, bool global, std::string& stored)
{
    if (password.empty()) {
        stored.clear();
        return true;
    }
    CSecretBytes clear;
    clear.Bytes().reserve(password.size() * 2);
    for (const char16_t unit : password) {
        clear.Bytes().push_back(static_cast<std::uint8_t>(unit & 0xFF));
        clear.Bytes().push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // Global classrooms live in the machine's folder, so their secrets are
    // sealed under the machine's key.
    const auto scope =
        global ? ombrix::platform::protection::ProtectionScope::LocalMachine : ombrix::platform::protection::ProtectionScope::CurrentUser;
    std::vector<std::uint8_t> blob;
    if (!ombrix::platform::protection::ProtectData(clear.Bytes().data(), clear.Bytes().size(), scope, blob)) {
        return false;
    }
    stored = ombrix::common::Base64Encode(blob);
    return true;
}

}  // namespace

CRepositoryClassroomLocal::CRepositoryClassroomLocal()
{
    SetClassroomCode(ombrix::repository::GenerateClassroomCode());
}

CRepositoryClassroomLocal::~CRepositoryClassroomLocal() = default;

std::int32_t CRepositoryClassroomLocal::GetRepositoryKind()
{
    return eRepositoryLocalStorage;
}

bool CRepositoryClassroomLocal::Serialize(std::shared_ptr<IOmbrixStorage> storage)
{
    try {
        std::lock_guard<std::mutex> lock(m_serializationMutex);
        if (!storage) {
            return false;
        }
        // A text that cannot be written as it is leaves the document without
        // its node, so the file keeps what it had rather than an empty text.
        if (!ombrix::platform::base::IsWellFormedUtf16(GetName()) ||
            !ombrix::platform::base::IsWellFormedUtf16(GetDomain()) ||
            !ombrix::platform::base::IsWellFormedUtf16(GetDescription())) {
            OMBRIX_LOG(3, "CRepositoryClassroomLocal::Serialize - a text is not well-formed UTF-16; nothing written.");
            return false;
        }
        std::string auth;
        if (!ProtectPassword(GetPassword(), IsGlobal(), auth)) {
            OMBRIX_LOG(3, "CRepositoryClassroomLocal::Serialize - failed to protect the password; nothing written.");
            return false;
        }
        bool ok = storage->SetString("classroom.id", GetId());
        ok = storage->SetWString("classroom.name", GetName()) && ok;
        ok = storage->SetWString("classroom.domain", GetDomain()) && ok;
        ok = storage->SetWString("classroom.description", GetDescription()) && ok;
        ok = storage->SetString("classroom.auth", auth) && ok;
        ok = storage->SetBool("classroom.global", IsGlobal()) && ok;
        ok = storage->SetBool("classroom.openenrollment", IsOpenEnrollment()) && ok;
        ok = SerializeUsers(storage) && ok;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryClassroomLocal::SerializeUsers(std::shared_ptr<IOmbrixStorage> storage)
{
    try {
        OmbrixUserList users;
        GetUsers(eUserFilterRegistered, users);
        storage->SetString(kUsersKey, std::string());
        for (const auto& user : users) {
            const auto local = std::dynamic_pointer_cast<CRepositoryUserLocal>(user);
            if (!local) {
                return false;
            }
            local->SetStoragePath(kUsersKey);
            local->Serialize(storage);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryClassroomLocal::Deserialize(std::shared_ptr<IOmbrixStorage> storage)
{
    try {
        std::lock_guard<std::mutex> lock(m_serializationMutex);
        if (!storage) {
            return false;
        }
        std::string id;
        bool ok = storage->GetString("classroom.id", id);
        if (ok && !ombrix::repository::IsStorableId(id)) {
            OMBRIX_LOG(3, "CRepositoryClassroomLocal::Deserialize - refused classroom id.");
            ok = false;
        } else if (ok) {
            SetId(id);
        }

        ombrix::wstring text;
        ok = storage->GetWString("classroom.name", text) && ok;
        if (ok) {
            SetName(text);
        }
        ok = storage->GetWString("classroom.domain", text) && ok;
        if (ok) {
            SetDomain(text);
        }
        ok = storage->GetWString("classroom.description", text) && ok;
        if (ok) {
            SetDescription(text);
        }

        if (storage->GetWString("classroom.auth", text)) {
            ApplyStoredPassword(text);
        }
        bool flag = false;
        if (storage->GetBool("classroom.global", flag)) {
            SetGlobal(flag);
        }
        if (storage->GetBool("classroom.openenrollment", flag)) {
            SetOpenEnrollment(flag);
        }
        DeserializeUsers(storage);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CRepositoryClassroomLocal::ApplyStoredPassword(const ombrix::wstring& stored)
{
    if (stored.empty()) {
        SetPassword(stored);
        return;
    }
    std::vector<std::uint8_t> blob;
    const bool decoded = ombrix::common::Base64Decode(ombrix::platform::base::Utf16ToUtf8(stored), blob);
    CSecretBytes clear;
    if (decoded && ombrix::platform::protection::UnprotectData(blob, clear.Bytes()) && clear.Bytes().size() % 2 == 0) {
        ombrix::wstring password;
        password.reserve(clear.Bytes().size() / 2);
        for (std::size_t i = 0; i < clear.Bytes().size(); i += 2) {
            password.push_back(static_cast<char16_t>(clear.Bytes()[i] | (clear.Bytes()[i + 1] << 8)));
        }
        SetPassword(password);
        return;
    }
    // Sealed by this system but not openable here (another user's or
    // machine's key, or damaged): it is not the password, so none is set.
    if (decoded && ombrix::platform::protection::HasProtectionHeader(blob)) {
        OMBRIX_LOG(3, "CRepositoryClassroomLocal::Deserialize - the stored password could not be unprotected.");
        return;
    }
    OMBRIX_LOG(2,
               "CRepositoryClassroomLocal::Deserialize - the password is stored unprotected; it is protected at "
               "the next write.");
    SetPassword(stored);
}

bool CRepositoryClassroomLocal::DeserializeUsers(std::shared_ptr<IOmbrixStorage> storage)
{
    try {
        const auto tree = std::dynamic_pointer_cast<COmbrixTreeStorage>(storage);
        if (!tree) {
            return false;
        }
        const auto children = tree->GetChildren(kUsersKey);
        // Users are made by the repository kind they belong to.
        const auto maker = std::make_shared<CRepositoryLocalStorageManager>();
        for (const auto& child : children) {
            std::string id;
            if (child->HasKey("id") && child->GetString("id", id) && !ombrix::repository::IsStorableId(id)) {
                OMBRIX_LOG(3, "CRepositoryClassroomLocal::DeserializeUsers - refused user id; user skipped.");
                continue;
            }
            std::shared_ptr<IOmbrixEntityUser> user;
            maker->CreateUser(user);
            const auto local = std::dynamic_pointer_cast<CRepositoryUserLocal>(user);
            if (!local) {
                return false;
            }
            local->Deserialize(child);
            local->SetRegistered(true);
            AddUser(local);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CRepositoryClassroomLocal::ToString(std::string& text)
{
    try {
        std::lock_guard<std::mutex> lock(m_serializationMutex);
        AppendDescription(text);
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::repository
