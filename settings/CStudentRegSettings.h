#pragma once
// The student product's settings, below "Software\Zuvid\OmbrixStudent". The
// tray application reads the machine hive for all of them except the nickname
// and the analytics client id, which live in the user's hive; the broker is
// the only writer of the machine hive.
#include <cstdint>
#include <list>

#include "settings/CCommonRegSettings.h"

namespace ombrix::settings {

// When the broker starts the tray application in the user's session. Stored
// as a plain number; values outside 1 to 3 can be stored and read back as 3.
// Always is also a macro of Xlib's; it is set aside while the names are
// declared, so that this header compiles whatever came before it.
#pragma push_macro("Always")
#undef Always
enum class StartupMode : std::uint32_t {
    Never = 1,
    Once = 2,    // once per broker run
    Always = 3,  // whenever it is not running; the default
};
#pragma pop_macro("Always")

class CStudentRegSettings : public CCommonRegSettings {
public:
    explicit CStudentRegSettings(bool machine = false);
    ~CStudentRegSettings() override;

    // "StartupMode": 3 unless 1, 2 or 3 is stored.
    ombrix::settings::StartupMode GetStartupMode() const;
    // Writes any number, unchecked.
    bool SetStartupMode(ombrix::settings::StartupMode mode) const;

    // False only when "ToastNotifications" is the number 0.
    bool AreNotificationsEnabled() const;

    ombrix::wstring GetNickname() const;
    bool SetNickname(const ombrix::wstring& nickname);

    // Handed unchanged to the session layer: the low 16 bits, else 180 and 600.
    unsigned short GetRejoinTimeout() const;
    unsigned short GetRejoinNoInternetTimeout() const;

    // Always from the machine hive, whatever this object's hive: every 32-bit
    // number of the FilteredPorts key and every text of the AllowedProcesses
    // key, value names ignored, in the key's order, duplicates kept. Values of
    // other types are skipped; a missing key gives an empty list.
    std::list<std::uint32_t> GetFilteredPorts() const;
    std::list<ombrix::wstring> GetAllowedProcesses() const;

protected:
    ombrix::wstring GetModuleName() const override;
};

}  // namespace ombrix::settings
