#pragma once
// Keyboard lock, attention screen and web filter commands (type ids 30 to 36).
// Fields are public: the session control reads and fills them directly.
#include <cstdint>
#include <string>

#include "COmbrixMessageBase.h"
#include "OmbrixText.h"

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

class COmbrixMessageBlankScreenText : public COmbrixMessageBase {
public:
    COmbrixMessageBlankScreenText();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    // Prints the fields only, without the header lines.
    void ToString(std::string& text) const override;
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
};

class COmbrixMessageBlankScreenImage : public COmbrixMessageBase {
public:
    COmbrixMessageBlankScreenImage();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    // Prints the fields only, without the header lines.
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    ombrix::wstring m_strFileName;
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
