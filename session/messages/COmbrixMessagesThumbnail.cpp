#include "COmbrixMessagesThumbnail.h"

#include "OmbrixFrameCodec.h"
#include "OmbrixLog.h"

// --- FrameRequest -----------------------------------------------------------

COmbrixMessageFrameRequest::COmbrixMessageFrameRequest() : COmbrixMessageBase(40, 1) {}

std::string COmbrixMessageFrameRequest::GetClassName() const { return "COmbrixMessageFrameRequest"; }

bool COmbrixMessageFrameRequest::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nCx;
        ok &= storage << m_nCy;
        ok &= storage << m_nQuality;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageFrameRequest::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nCx;
        ok &= storage >> m_nCy;
        ok &= storage >> m_nQuality;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageFrameRequest::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nCx", m_nCx);
    DumpField(text, "m_nCy", m_nCy);
    DumpField(text, "m_nQuality", m_nQuality);
}

// --- FrameSend --------------------------------------------------------------

COmbrixMessageFrameSend::COmbrixMessageFrameSend() : COmbrixMessageBase(41, 1) {}

std::string COmbrixMessageFrameSend::GetClassName() const { return "COmbrixMessageFrameSend"; }

bool COmbrixMessageFrameSend::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nMCSId;
        ok &= ombrix::WriteFrame(storage, m_spFrame);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageFrameSend::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nMCSId;
        ok &= ombrix::ReadFrame(storage, m_spFrame);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageFrameSend::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nMCSId", m_nMCSId);
    DumpField(text, "m_DataSize", ombrix::FrameSize(m_spFrame));
}

// --- LiveViewStart ----------------------------------------------------------

COmbrixMessageLiveViewStart::COmbrixMessageLiveViewStart() : COmbrixMessageBase(42, 1) {}

std::string COmbrixMessageLiveViewStart::GetClassName() const { return "COmbrixMessageLiveViewStart"; }

bool COmbrixMessageLiveViewStart::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nCompression;
        ok &= storage << m_nMaxFPS;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageLiveViewStart::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return false;
        }
        bool ok = storage >> m_nCompression;
        ok &= storage >> m_nMaxFPS;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageLiveViewStart::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nCompression", m_nCompression);
    DumpField(text, "m_nMaxFPS", m_nMaxFPS);
}

// --- LiveViewStop -----------------------------------------------------------

COmbrixMessageLiveViewStop::COmbrixMessageLiveViewStop() : COmbrixMessageBase(43, 1) {}

std::string COmbrixMessageLiveViewStop::GetClassName() const { return "COmbrixMessageLiveViewStop"; }

// --- LiveViewFrameSend ------------------------------------------------------

COmbrixMessageLiveViewFrameSend::COmbrixMessageLiveViewFrameSend() : COmbrixMessageBase(44, 1) {}

std::string COmbrixMessageLiveViewFrameSend::GetClassName() const { return "COmbrixMessageLiveViewFrameSend"; }

bool COmbrixMessageLiveViewFrameSend::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage << m_nWidth;
        ok &= storage << m_nHeight;
        ok &= storage << m_nMCSId;
        ok &= ombrix::WriteFrame(storage, m_spFrame);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageLiveViewFrameSend::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage >> m_nWidth;
        ok &= storage >> m_nHeight;
        ok &= storage >> m_nMCSId;
        ok &= ombrix::ReadFrame(storage, m_spFrame);
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageLiveViewFrameSend::ToString(std::string& text) const
{
    COmbrixMessageBase::ToString(text);
    DumpField(text, "m_nWidth", m_nWidth);
    DumpField(text, "m_nHeight", m_nHeight);
    DumpField(text, "m_nMCSId", m_nMCSId);
    DumpField(text, "m_DataSize", ombrix::FrameSize(m_spFrame));
}
