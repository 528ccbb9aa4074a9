#include "session/messages/COmbrixEvents.h"

#include "session/messages/OmbrixMessageTypes.h"

namespace ombrix::messages {

bool COmbrixLocalEventBase::Deserialize(COmbrixBaseStorage& /*storage*/) { return false; }

bool COmbrixLocalEventBase::Serialize(COmbrixBaseStorage& /*storage*/) const { return false; }

void COmbrixLocalEventBase::DumpWithField(std::string& text, const char* label, std::uint32_t value) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, label, value);
}

// --- Global -----------------------------------------------------------------

COmbrixEventGlobal::COmbrixEventGlobal() : COmbrixLocalEventBase(ombrix::msg::EventGlobal) {}

std::string COmbrixEventGlobal::GetClassName() const { return "COmbrixEventGlobal"; }

void COmbrixEventGlobal::ToString(std::string& text) const
{
    DumpWithField(text, "nType", nType);
}

// --- Local ------------------------------------------------------------------

COmbrixEventLocal::COmbrixEventLocal() : COmbrixLocalEventBase(ombrix::msg::EventLocal) {}

std::string COmbrixEventLocal::GetClassName() const { return "COmbrixEventLocal"; }

std::uint32_t COmbrixEventLocal::GetEventType() const { return m_nType; }

void COmbrixEventLocal::ToString(std::string& text) const
{
    DumpWithField(text, "m_nType", m_nType);
}

// --- MemoryStorage ----------------------------------------------------------

COmbrixEventMemoryStorage::COmbrixEventMemoryStorage()
    : COmbrixLocalEventBase(ombrix::msg::EventMemoryStorage), COmbrixMemStorage(COmbrixMemStorage::kDefaultGrowStep)
{
}

std::string COmbrixEventMemoryStorage::GetClassName() const { return "COmbrixEventMemoryStorage"; }

std::uint32_t COmbrixEventMemoryStorage::GetEventType() const { return m_nType; }

void COmbrixEventMemoryStorage::ToString(std::string& text) const
{
    DumpWithField(text, "m_nType", m_nType);
}

// --- NetworkError -----------------------------------------------------------

COmbrixEventNetworkError::COmbrixEventNetworkError() : COmbrixLocalEventBase(ombrix::msg::EventNetworkError) {}

std::string COmbrixEventNetworkError::GetClassName() const { return "COmbrixEventNetworkError"; }

std::string COmbrixEventNetworkError::GetErrorSourceText() const
{
    return ombrix::messages::NetworkErrorSourceToString(static_cast<std::uint32_t>(m_eErrorSource));
}

std::string COmbrixEventNetworkError::GetErrorCategoryText() const
{
    return ombrix::messages::NetworkErrorCategoryToString(static_cast<std::uint32_t>(m_eErrorCategory));
}

void COmbrixEventNetworkError::ToString(std::string& text) const
{
    DumpBody(text, DumpStyle::kGuarded, [](const COmbrixMessageBase& base, std::string& out) {
        const auto& self = static_cast<const COmbrixEventNetworkError&>(base);
        DumpField(out, "m_eErrorSource", static_cast<std::uint8_t>(self.m_eErrorSource));
        DumpField(out, "m_eErrorCategory", static_cast<std::uint8_t>(self.m_eErrorCategory));
        DumpField(out, "m_nErrorCode", self.m_nErrorCode);
        DumpField(out, "m_strErrorDescription", self.m_strErrorDescription);
        DumpField(out, "m_nGeneratorUserId", self.m_nGeneratorUserId);
    });
}

// --- ConnectionState --------------------------------------------------------

COmbrixEventConnectionState::COmbrixEventConnectionState() : COmbrixLocalEventBase(ombrix::msg::EventConnectionState) {}

std::string COmbrixEventConnectionState::GetClassName() const { return "COmbrixEventConnectionState"; }

void COmbrixEventConnectionState::ToString(std::string& text) const
{
    DumpWithField(text, "nState", nState);
}

// --- MCSSendData ------------------------------------------------------------

COmbrixEventMCSSendData::COmbrixEventMCSSendData() : COmbrixLocalEventBase(ombrix::msg::EventMCSSendData) {}

std::string COmbrixEventMCSSendData::GetClassName() const { return "COmbrixEventMCSSendData"; }

void COmbrixEventMCSSendData::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    if (m_spInnerMessage) {
        m_spInnerMessage->ToString(text);
    }
    DumpField(text, "m_nSendingNode", m_nSendingNode);
    DumpField(text, "m_nDomain", m_nDomain);
    DumpField(text, "m_nSenderId", m_nSenderId);
    DumpField(text, "m_nChannelId", m_nChannelId);
    DumpField(text, "m_nPriority", m_nPriority);
    DumpField(text, "m_nSegmentation", m_nSegmentation);
}

// --- StudentLeave -----------------------------------------------------------

COmbrixEventStudentLeave::COmbrixEventStudentLeave() : COmbrixLocalEventBase(ombrix::msg::EventStudentLeave) {}

std::string COmbrixEventStudentLeave::GetClassName() const { return "COmbrixEventStudentLeave"; }

void COmbrixEventStudentLeave::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_domain", m_domain);
    DumpField(text, "m_userId", m_userId);
    DumpField(text, "m_nodeId", m_nodeId);
}

// --- StudentDismissed -------------------------------------------------------

COmbrixEventStudentDismissed::COmbrixEventStudentDismissed() : COmbrixLocalEventBase(ombrix::msg::EventStudentDismissed)
{
}

std::string COmbrixEventStudentDismissed::GetClassName() const { return "COmbrixEventStudentDismiss"; }

void COmbrixEventStudentDismissed::ToString(std::string& text) const
{
    DumpWithField(text, "nReason", nReason);
}

// --- FileProgress -----------------------------------------------------------

COmbrixEventFileProgress::COmbrixEventFileProgress() : COmbrixLocalEventBase(ombrix::msg::EventFileProgress) {}

std::string COmbrixEventFileProgress::GetClassName() const { return "COmbrixEventFileProgress"; }

void COmbrixEventFileProgress::ToString(std::string& text) const
{
    DumpBody(text, DumpStyle::kGuarded, [](const COmbrixMessageBase& base, std::string& out) {
        const auto& self = static_cast<const COmbrixEventFileProgress&>(base);
        DumpField(out, "m_nMCSId", self.m_nMCSId);
        DumpField(out, "m_strFileName", self.m_strFileName);
        DumpField(out, "m_strFullPath", self.m_strFullPath);
        DumpField(out, "m_nOffset", self.m_nOffset);
        DumpField(out, "m_nFileSize", self.m_nFileSize);
        DumpField(out, "m_dwFileTransferStatus", self.m_dwFileTransferStatus);
        DumpField(out, "m_eFileTransferType", self.m_eFileTransferType);
        DumpField(out, "m_nFileId", self.m_nFileId);
    });
}

// --- FileTask ---------------------------------------------------------------

COmbrixEventFileTask::COmbrixEventFileTask() : COmbrixLocalEventBase(ombrix::msg::EventFileTask, 1) {}

std::string COmbrixEventFileTask::GetClassName() const { return "COmbrixEventFileTask"; }

void COmbrixEventFileTask::ToString(std::string& text) const
{
    DumpBody(text, DumpStyle::kGuarded, [](const COmbrixMessageBase& base, std::string& out) {
        const auto& self = static_cast<const COmbrixEventFileTask&>(base);
        DumpField(out, "m_eJobStatus", self.m_eJobStatus);
        DumpField(out, "m_bInExecution", self.m_bInExecution);
        DumpField(out, "m_strFileName", self.m_strFileName);
        DumpField(out, "m_nFileSize", self.m_nFileSize);
        DumpField(out, "m_nOffset", self.m_nOffset);
        DumpField(out, "m_nChunkSize", self.m_nChunkSize);
        DumpField(out, "m_nFileId", self.m_nFileId);
    });
}

// --- UpdateFrame ------------------------------------------------------------

COmbrixEventUpdateFrame::COmbrixEventUpdateFrame() : COmbrixLocalEventBase(ombrix::msg::EventUpdateFrame) {}

std::string COmbrixEventUpdateFrame::GetClassName() const { return "COmbrixEventUpdateFrame"; }

std::unique_ptr<IOmbrixImage> COmbrixEventUpdateFrame::TakeFrame() { return std::move(m_pFrame); }

// --- WakeOnLAN --------------------------------------------------------------

COmbrixEventWakeOnLAN::COmbrixEventWakeOnLAN() : COmbrixMessageBase(ombrix::msg::EventWakeOnLAN, 0) {}

std::string COmbrixEventWakeOnLAN::GetClassName() const { return "COmbrixEventWakeOnLAN"; }

bool COmbrixEventWakeOnLAN::Deserialize(COmbrixBaseStorage& /*storage*/) { return true; }

bool COmbrixEventWakeOnLAN::Serialize(COmbrixBaseStorage& /*storage*/) const { return true; }

}  // namespace ombrix::messages
