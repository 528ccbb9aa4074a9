#pragma once
// The teacher product's settings, below "Software\Zuvid\OmbrixTeacher". No
// program of this system reads them; the library serves both products.
#include "settings/CCommonRegSettings.h"

namespace ombrix::settings {

class CTeacherRegSettings : public CCommonRegSettings {
public:
    explicit CTeacherRegSettings(bool machine = false);
    ~CTeacherRegSettings() override;

    unsigned short GetDemoPort() const;  // 60003; else the low 16 bits

    // "Default" of the Classroom key in this object's hive; empty when none.
    ombrix::wstring GetDefaultClassroom() const;
    // A null text fails without writing.
    bool SetDefaultClassroom(const ombrix::wchar* classroom) const;

    unsigned short GetDismissTime() const;  // 180; else the low 16 bits
    bool SetDismissTime(unsigned short seconds) const;

    // False only when "ThumbnailZoom" is the number 0.
    bool IsThumbnailZoomEnabled() const;

    // "SliderPosition": 1 unless 0, 1 or 2 is stored.
    unsigned int GetZoomSliderPosition() const;
    // Writes any number, unchecked.
    bool SetZoomSliderPosition(unsigned int position) const;

protected:
    ombrix::wstring GetModuleName() const override;
};

}  // namespace ombrix::settings
