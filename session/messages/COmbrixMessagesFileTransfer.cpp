#include "COmbrixMessagesFileTransfer.h"

#include "OmbrixFrameCodec.h"
#include "OmbrixLog.h"

// --- FileTransfer -----------------------------------------------------------

COmbrixMessageFileTransfer::COmbrixMessageFileTransfer() : COmbrixMessageBase(81, 1) {}

std::string COmbrixMessageFileTransfer::GetClassName() const { return "COmbrixMessageFileTransfer"; }

bool COmbrixMessageFileTransfer::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage.WriteWString(m_strFileName);
        ok &= storage << m_nFileId;
        ok &= storage << m_nFileSize;
        ok &= storage << m_nFileOffset;
        ok &= ombrix::WriteFrame(storage, m_spChunk);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageFileTransfer::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage.ReadWString(m_strFileName);
        ok &= storage >> m_nFileId;
        ok &= storage >> m_nFileSize;
        ok &= storage >> m_nFileOffset;
        ok &= ombrix::ReadFrame(storage, m_spChunk);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageFileTransfer::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_strFileName", m_strFileName);
    DumpField(text, "m_nFileId", m_nFileId);
    DumpField(text, "m_nFileSize", m_nFileSize);
    DumpField(text, "m_nFileOffset", m_nFileOffset);
    DumpField(text, "m_ChunkSize", ombrix::FrameSize(m_spChunk));
}

// --- FileTransferStart ------------------------------------------------------

COmbrixMessageFileTransferStart::COmbrixMessageFileTransferStart() : COmbrixMessageBase(82, 1) {}

std::string COmbrixMessageFileTransferStart::GetClassName() const { return "COmbrixMessageFileTransferStart"; }

bool COmbrixMessageFileTransferStart::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nPort;
        ok &= storage.WriteWString(m_strFileName);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageFileTransferStart::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nPort;
        ok &= storage.ReadWString(m_strFileName);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageFileTransferStart::ToString(std::string& text) const
{
    try {
        COmbrixMessageBase::ToString(text);
        DumpField(text, "m_nIPAddress", m_nIPAddress);
        DumpField(text, "m_nPort", m_nPort);
        DumpField(text, "m_strFileName", m_strFileName);
    }
    OMBRIX_CATCH_ALL()
}

// --- FileTransferStop and FileTransferRequest -------------------------------

bool COmbrixMessageFileNameBody::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return storage.WriteWString(m_strFileName);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageFileNameBody::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        return storage.ReadWString(m_strFileName);
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageFileNameBody::ToString(std::string& text) const
{
    try {
        COmbrixMessageBase::ToString(text);
        DumpField(text, "m_strFileName", m_strFileName);
    }
    OMBRIX_CATCH_ALL()
}

COmbrixMessageFileTransferStop::COmbrixMessageFileTransferStop() : COmbrixMessageFileNameBody(83) {}

std::string COmbrixMessageFileTransferStop::GetClassName() const { return "COmbrixMessageFileTransferStop"; }

COmbrixMessageFileTransferRequest::COmbrixMessageFileTransferRequest() : COmbrixMessageFileNameBody(84) {}

std::string COmbrixMessageFileTransferRequest::GetClassName() const { return "COmbrixMessageFileTransferRequest"; }
