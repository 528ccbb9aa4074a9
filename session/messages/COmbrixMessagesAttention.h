#pragma once
// Keyboard lock, attention screen and web filter commands (type ids 30 to 36).
// Fields are public: the session control reads and fills them directly.
#include <cstdint>
#include <string>

#include "session/messages/COmbrixBodyMessage.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::messages {

class COmbrixMessageLockKeyboard : public COmbrixMessageBase {
public:
    COmbrixMessageLockKeyboard();
    std::string GetClassName() const override;
};

class COmbrixMessageLockKeyboardStop : public COmbrixMessageBase {
public:
    COmbrixMessageLockKeyboardStop();
    std::string GetClassName() const override;
};

class COmbrixMessageBlankScreenText : public COmbrixBodyMessage<COmbrixMessageBlankScreenText> {
public:
    COmbrixMessageBlankScreenText();

    // Prints the fields only, without the header lines.
    static constexpr DumpStyle kDumpStyle = DumpStyle::kGuardedBodyOnly;

    std::string GetClassName() const override;

    ombrix::wstring m_strText;
    ombrix::wstring m_strFontName;
    std::int32_t m_nFontSize = 0;
    std::uint32_t m_nTextColor = 0;
    std::uint32_t m_nBackColor = 0;
    std::uint32_t m_eTextAlign = 1;
    bool m_bBold = false;
    bool m_bUnderline = false;
    bool m_bItalic = false;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strText", self.m_strText);
        v.Field("m_strFontName", self.m_strFontName);
        v.Field("m_nFontSize", self.m_nFontSize);
        v.Hex("m_nTextColor", self.m_nTextColor);
        v.Hex("m_nBackColor", self.m_nBackColor);
        // A missing alignment reads as 0, not as the constructor's 1.
        v.Field("m_eTextAlign", self.m_eTextAlign, kZeroWhenMissing);
        v.Field("m_bBold", self.m_bBold);
        v.Field("m_bUnderline", self.m_bUnderline);
        v.Field("m_bItalic", self.m_bItalic);
    }
};

class COmbrixMessageBlankScreenImage : public COmbrixBodyMessage<COmbrixMessageBlankScreenImage> {
public:
    COmbrixMessageBlankScreenImage();

    // Prints the fields only, without the header lines.
    static constexpr DumpStyle kDumpStyle = DumpStyle::kGuardedBodyOnly;

    std::string GetClassName() const override;

    ombrix::wstring m_strFileName;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strFileName", self.m_strFileName);
    }
};

class COmbrixMessageBlankScreenStop : public COmbrixMessageBase {
public:
    COmbrixMessageBlankScreenStop();
    std::string GetClassName() const override;
};

class COmbrixMessageWebFilterStart : public COmbrixMessageBase {
public:
    COmbrixMessageWebFilterStart();
    std::string GetClassName() const override;
};

class COmbrixMessageWebFilterStop : public COmbrixMessageBase {
public:
    COmbrixMessageWebFilterStop();
    std::string GetClassName() const override;
};

}  // namespace ombrix::messages
