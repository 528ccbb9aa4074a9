#include "COmbrixMessagesAttention.h"

#include "OmbrixLog.h"

COmbrixMessageLockKeyboard::COmbrixMessageLockKeyboard() : COmbrixMessageBase(30, 1) {}
std::string COmbrixMessageLockKeyboard::GetClassName() const { return "COmbrixMessageLockKeyboard"; }

COmbrixMessageLockKeyboardStop::COmbrixMessageLockKeyboardStop() : COmbrixMessageBase(31, 1) {}
std::string COmbrixMessageLockKeyboardStop::GetClassName() const { return "COmbrixMessageLockKeyboardStop"; }

COmbrixMessageBlankScreenStop::COmbrixMessageBlankScreenStop() : COmbrixMessageBase(34, 1) {}
std::string COmbrixMessageBlankScreenStop::GetClassName() const { return "COmbrixMessageBlankScreenStop"; }

COmbrixMessageWebFilterStart::COmbrixMessageWebFilterStart() : COmbrixMessageBase(35, 1) {}
std::string COmbrixMessageWebFilterStart::GetClassName() const { return "COmbrixMessageWebFilterStart"; }

COmbrixMessageWebFilterStop::COmbrixMessageWebFilterStop() : COmbrixMessageBase(36, 1) {}
std::string COmbrixMessageWebFilterStop::GetClassName() const { return "COmbrixMessageWebFilterStop"; }

// ---------------------------------------------------------------------------

COmbrixMessageBlankScreenText::COmbrixMessageBlankScreenText() : COmbrixMessageBase(32, 1) {}

std::string COmbrixMessageBlankScreenText::GetClassName() const { return "COmbrixMessageBlankScreenText"; }

bool COmbrixMessageBlankScreenText::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        bool ok = storage.WriteWString(m_strText);
        ok &= storage.WriteWString(m_strFontName);
        ok &= storage << m_nFontSize;
        ok &= storage << m_nTextColor;
        ok &= storage << m_nBackColor;
        ok &= storage << m_eTextAlign;
        ok &= storage << m_bBold;
        ok &= storage << m_bUnderline;
        ok &= storage << m_bItalic;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageBlankScreenText::Deserialize(COmbrixBaseStorage& storage)
{
    try {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        if (!HasBody()) {
            return true;
        }
        bool ok = storage.ReadWString(m_strText);
        ok &= storage.ReadWString(m_strFontName);
        ok &= storage >> m_nFontSize;
        ok &= storage >> m_nTextColor;
        ok &= storage >> m_nBackColor;
        // A missing alignment reads as 0, not as the constructor's 1.
        std::uint32_t align = 0;
        ok &= storage >> align;
        m_eTextAlign = align;
        ok &= storage >> m_bBold;
        ok &= storage >> m_bUnderline;
        ok &= storage >> m_bItalic;
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixMessageBlankScreenText::ToString(std::string& text) const
{
    try {
        DumpField(text, "m_strText", m_strText);
        DumpField(text, "m_strFontName", m_strFontName);
        DumpField(text, "m_nFontSize", m_nFontSize);
        DumpHexField(text, "m_nTextColor", m_nTextColor);
        DumpHexField(text, "m_nBackColor", m_nBackColor);
        DumpField(text, "m_eTextAlign", m_eTextAlign);
        DumpField(text, "m_bBold", m_bBold);
        DumpField(text, "m_bUnderline", m_bUnderline);
        DumpField(text, "m_bItalic", m_bItalic);
    }
    OMBRIX_CATCH_ALL()
}

// ---------------------------------------------------------------------------

COmbrixMessageBlankScreenImage::COmbrixMessageBlankScreenImage() : COmbrixMessageBase(33, 1) {}

std::string COmbrixMessageBlankScreenImage::GetClassName() const { return "COmbrixMessageBlankScreenImage"; }

bool COmbrixMessageBlankScreenImage::Serialize(COmbrixBaseStorage& storage) const
{
    try {
        if (!COmbrixMessageBase::Serialize(storage)) {
            return false;
        }
        return storage.WriteWString(m_strFileName);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMessageBlankScreenImage::Deserialize(COmbrixBaseStorage& storage)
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

void COmbrixMessageBlankScreenImage::ToString(std::string& text) const
{
    try {
        DumpField(text, "m_strFileName", m_strFileName);
    }
    OMBRIX_CATCH_ALL()
}
