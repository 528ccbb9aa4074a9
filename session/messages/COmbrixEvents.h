#pragma once
// Local events (type ids 200 to 211): message objects that components pass
// through queues and sinks beside wire messages. Only the wake-on-LAN event
// agrees to be written or read, and it writes and reads nothing, so no event
// ever reaches the network.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/IOmbrixImage.h"
#include "session/messages/OmbrixNetworkErrors.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::messages {

// Refuses both directions without touching the storage, not even the header.
class COmbrixLocalEventBase : public COmbrixMessageBase {
public:
    explicit COmbrixLocalEventBase(std::int32_t type, std::uint8_t version = 0) : COmbrixMessageBase(type, version) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;

protected:
    // The dump of the events that show a single number after the header.
    void DumpWithField(std::string& text, const char* label, std::uint32_t value) const;
};

class COmbrixEventGlobal : public COmbrixLocalEventBase {
public:
    COmbrixEventGlobal();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::shared_ptr<COmbrixMessageBase> GetInnerMessage() const { return m_spInnerMessage; }

    // 1 close the classroom connection, 2 pass the inner message up,
    // 0 the remote-control engine's next frame task.
    std::uint32_t nType = 0xFFFFFFFFu;
    std::shared_ptr<COmbrixMessageBase> m_spInnerMessage;
};

class COmbrixEventLocal : public COmbrixLocalEventBase {
public:
    COmbrixEventLocal();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;
    virtual std::uint32_t GetEventType() const;

    std::shared_ptr<COmbrixMessageBase> GetInnerMessage() const { return m_spInnerMessage; }

    // The action asked for; hides the type id of the same name.
    std::uint32_t m_nType = 0;
    std::shared_ptr<COmbrixMessageBase> m_spInnerMessage;
};

// Carries its parameters in its own memory-storage part, written by the raiser
// and read back in the same order by the receiver.
class COmbrixEventMemoryStorage : public COmbrixLocalEventBase, public COmbrixMemStorage {
public:
    COmbrixEventMemoryStorage();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;
    virtual std::uint32_t GetEventType() const;

    // What the parameters mean; hides the type id of the same name.
    std::uint32_t m_nType = 0;
};

class COmbrixEventNetworkError : public COmbrixLocalEventBase {
public:
    COmbrixEventNetworkError();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::string GetErrorSourceText() const;
    std::string GetErrorCategoryText() const;

    NetworkErrorSource m_eErrorSource = static_cast<NetworkErrorSource>(0);
    NetworkErrorCategory m_eErrorCategory = static_cast<NetworkErrorCategory>(0);
    std::int32_t m_nErrorCode = 0;
    std::string m_strErrorDescription;
    std::uint16_t m_nGeneratorUserId = 0;
};

class COmbrixEventConnectionState : public COmbrixLocalEventBase {
public:
    COmbrixEventConnectionState();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::shared_ptr<COmbrixMessageBase> GetInnerMessage() const { return m_spInnerMessage; }

    // A COmbrixConnectionState value; 2 is Disconnected.
    std::uint32_t nState = 2;
    std::shared_ptr<COmbrixMessageBase> m_spInnerMessage;
};

class COmbrixEventMCSSendData : public COmbrixLocalEventBase {
public:
    COmbrixEventMCSSendData();
    // The inner message's whole dump comes right after the header lines.
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::int64_t m_nSendingNode = 0;
    std::uint32_t m_nDomain = 0;
    std::uint16_t m_nSenderId = 0;
    std::uint16_t m_nChannelId = 0;
    std::uint8_t m_nPriority = 0;
    std::uint8_t m_nSegmentation = 0;
    std::shared_ptr<COmbrixMessageBase> m_spInnerMessage;
};

class COmbrixEventStudentLeave : public COmbrixLocalEventBase {
public:
    COmbrixEventStudentLeave();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint32_t m_domain = 0;
    std::uint16_t m_userId = 0;
    std::int64_t m_nodeId = 0;
};

class COmbrixEventStudentDismissed : public COmbrixLocalEventBase {
public:
    COmbrixEventStudentDismissed();
    void ToString(std::string& text) const override;
    // Answers the shortened name "COmbrixEventStudentDismiss".
    std::string GetClassName() const override;

    std::uint32_t nReason = 0;
};

class COmbrixEventFileProgress : public COmbrixLocalEventBase {
public:
    COmbrixEventFileProgress();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint16_t m_nMCSId = 0;
    ombrix::wstring m_strFileName;
    ombrix::wstring m_strFullPath;
    std::uint64_t m_nFileSize = 0;
    std::uint64_t m_nOffset = 0;
    std::uint32_t m_dwFileTransferStatus = 0;
    std::uint8_t m_eFileTransferType = 0;
    std::uint64_t m_nFileId = 0;
};

class COmbrixEventFileTask : public COmbrixLocalEventBase {
public:
    COmbrixEventFileTask();
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint32_t m_eJobStatus = 1;
    bool m_bInExecution = false;
    ombrix::wstring m_strFileName;
    std::uint64_t m_nFileSize = 0;
    std::uint64_t m_nOffset = 0;
    std::uint32_t m_nChunkSize = 0;
    std::uint64_t m_nFileId = 0;
    std::shared_ptr<void> m_spObject;
};

class COmbrixEventUpdateFrame : public COmbrixLocalEventBase {
public:
    COmbrixEventUpdateFrame();
    std::string GetClassName() const override;

    // Hands the frame over; a second call yields none.
    std::unique_ptr<IOmbrixImage> TakeFrame();

    std::unique_ptr<IOmbrixImage> m_pFrame;
};

class COmbrixEventWakeOnLAN : public COmbrixMessageBase {
public:
    COmbrixEventWakeOnLAN();
    // Both succeed without reading or writing a byte.
    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    std::string GetClassName() const override;
};

}  // namespace ombrix::messages
