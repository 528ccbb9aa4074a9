#include "COmbrixEvents.h"

#include "OmbrixLog.h"

bool COmbrixLocalEventBase::Deserialize(COmbrixBaseStorage& /*storage*/) { return false; }

bool COmbrixLocalEventBase::Serialize(COmbrixBaseStorage& /*storage*/) const { return false; }

// --- Global -----------------------------------------------------------------

COmbrixEventGlobal::COmbrixEventGlobal() : COmbrixLocalEventBase(200) {}

std::string COmbrixEventGlobal::GetClassName() const { return "COmbrixEventGlobal"; }

void COmbrixEventGlobal::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "nType", nType);
}

// --- Local ------------------------------------------------------------------

COmbrixEventLocal::COmbrixEventLocal() : COmbrixLocalEventBase(201) {}

std::string COmbrixEventLocal::GetClassName() const { return "COmbrixEventLocal"; }

std::uint32_t COmbrixEventLocal::GetEventType() const { return m_nType; }

void COmbrixEventLocal::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nType", m_nType);
}

// --- MemoryStorage ----------------------------------------------------------

COmbrixEventMemoryStorage::COmbrixEventMemoryStorage()
    : COmbrixLocalEventBase(202), COmbrixMemStorage(COmbrixMemStorage::kDefaultGrowStep)
{
}

std::string COmbrixEventMemoryStorage::GetClassName() const { return "COmbrixEventMemoryStorage"; }

std::uint32_t COmbrixEventMemoryStorage::GetEventType() const { return m_nType; }

void COmbrixEventMemoryStorage::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nType", m_nType);
}

// --- NetworkError -----------------------------------------------------------

COmbrixEventNetworkError::COmbrixEventNetworkError() : COmbrixLocalEventBase(203) {}

std::string COmbrixEventNetworkError::GetClassName() const { return "COmbrixEventNetworkError"; }

std::string COmbrixEventNetworkError::GetErrorSourceText() const
{
    return ombrix::NetworkErrorSourceToString(static_cast<std::uint32_t>(m_eErrorSource));
}

std::string COmbrixEventNetworkError::GetErrorCategoryText() const
{
    return ombrix::NetworkErrorCategoryToString(static_cast<std::uint32_t>(m_eErrorCategory));
}

void COmbrixEventNetworkError::ToString(std::string& text) const
{
    try {
        COmbrixMessageBase::ToString(text);
        DumpField(text, "m_eErrorSource", static_cast<std::uint8_t>(m_eErrorSource));
        DumpField(text, "m_eErrorCategory", static_cast<std::uint8_t>(m_eErrorCategory));
        DumpField(text, "m_nErrorCode", m_nErrorCode);
        DumpField(text, "m_strErrorDescription", m_strErrorDescription);
        DumpField(text, "m_nGeneratorUserId", m_nGeneratorUserId);
    }
    OMBRIX_CATCH_ALL()
}

// --- ConnectionState --------------------------------------------------------

COmbrixEventConnectionState::COmbrixEventConnectionState() : COmbrixLocalEventBase(204) {}

std::string COmbrixEventConnectionState::GetClassName() const { return "COmbrixEventConnectionState"; }

void COmbrixEventConnectionState::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "nState", nState);
}

// --- MCSSendData ------------------------------------------------------------

COmbrixEventMCSSendData::COmbrixEventMCSSendData() : COmbrixLocalEventBase(205) {}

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

COmbrixEventStudentLeave::COmbrixEventStudentLeave() : COmbrixLocalEventBase(206) {}

std::string COmbrixEventStudentLeave::GetClassName() const { return "COmbrixEventStudentLeave"; }

void COmbrixEventStudentLeave::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_domain", m_domain);
    DumpField(text, "m_userId", m_userId);
    DumpField(text, "m_nodeId", m_nodeId);
}

// --- StudentDismissed -------------------------------------------------------

COmbrixEventStudentDismissed::COmbrixEventStudentDismissed() : COmbrixLocalEventBase(207) {}

std::string COmbrixEventStudentDismissed::GetClassName() const { return "COmbrixEventStudentDismiss"; }

void COmbrixEventStudentDismissed::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "nReason", nReason);
}

// --- FileProgress -----------------------------------------------------------

COmbrixEventFileProgress::COmbrixEventFileProgress() : COmbrixLocalEventBase(208) {}

std::string COmbrixEventFileProgress::GetClassName() const { return "COmbrixEventFileProgress"; }

void COmbrixEventFileProgress::ToString(std::string& text) const
{
    try {
        COmbrixMessageBase::ToString(text);
        DumpField(text, "m_nMCSId", m_nMCSId);
        DumpField(text, "m_strFileName", m_strFileName);
        DumpField(text, "m_strFullPath", m_strFullPath);
        DumpField(text, "m_nOffset", m_nOffset);
        DumpField(text, "m_nFileSize", m_nFileSize);
        DumpField(text, "m_dwFileTransferStatus", m_dwFileTransferStatus);
        DumpField(text, "m_eFileTransferType", m_eFileTransferType);
        DumpField(text, "m_nFileId", m_nFileId);
    }
    OMBRIX_CATCH_ALL()
}

// --- FileTask ---------------------------------------------------------------

COmbrixEventFileTask::COmbrixEventFileTask() : COmbrixLocalEventBase(209, 1) {}

std::string COmbrixEventFileTask::GetClassName() const { return "COmbrixEventFileTask"; }

void COmbrixEventFileTask::ToString(std::string& text) const
{
    try {
        COmbrixMessageBase::ToString(text);
        DumpField(text, "m_eJobStatus", m_eJobStatus);
        DumpField(text, "m_bInExecution", m_bInExecution);
        DumpField(text, "m_strFileName", m_strFileName);
        DumpField(text, "m_nFileSize", m_nFileSize);
        DumpField(text, "m_nOffset", m_nOffset);
        DumpField(text, "m_nChunkSize", m_nChunkSize);
        DumpField(text, "m_nFileId", m_nFileId);
    }
    OMBRIX_CATCH_ALL()
}

// --- UpdateFrame ------------------------------------------------------------

COmbrixEventUpdateFrame::COmbrixEventUpdateFrame() : COmbrixLocalEventBase(210) {}

std::string COmbrixEventUpdateFrame::GetClassName() const { return "COmbrixEventUpdateFrame"; }

std::unique_ptr<IOmbrixImage> COmbrixEventUpdateFrame::TakeFrame() { return std::move(m_pFrame); }

// --- WakeOnLAN --------------------------------------------------------------

COmbrixEventWakeOnLAN::COmbrixEventWakeOnLAN() : COmbrixMessageBase(211, 0) {}

std::string COmbrixEventWakeOnLAN::GetClassName() const { return "COmbrixEventWakeOnLAN"; }

bool COmbrixEventWakeOnLAN::Deserialize(COmbrixBaseStorage& /*storage*/) { return true; }

bool COmbrixEventWakeOnLAN::Serialize(COmbrixBaseStorage& /*storage*/) const { return true; }
