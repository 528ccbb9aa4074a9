#include "settings/CTeacherRegSettings.h"

namespace ombrix::settings {

namespace {

// Fixed, whatever the product key.
constexpr const ombrix::wchar* kClassroomKey = u"Software\\Zuvid\\OmbrixTeacher\\Classroom";

}  // namespace

CTeacherRegSettings::CTeacherRegSettings(bool machine) : CCommonRegSettings(machine) {}

CTeacherRegSettings::~CTeacherRegSettings() = default;

ombrix::wstring CTeacherRegSettings::GetModuleName() const
{
    return u"Software\\Zuvid\\OmbrixTeacher";
}

unsigned short CTeacherRegSettings::GetDemoPort() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"DemoPort", 60003));
}

ombrix::wstring CTeacherRegSettings::GetDefaultClassroom() const
{
    ombrix::wstring classroom;
    return GetStringValue(kClassroomKey, u"Default", classroom) ? classroom : ombrix::wstring();
}

bool CTeacherRegSettings::SetDefaultClassroom(const ombrix::wchar* classroom) const
{
    return SetStringValue(kClassroomKey, u"Default", classroom);
}

unsigned short CTeacherRegSettings::GetDismissTime() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"DismissTime", 180));
}

bool CTeacherRegSettings::SetDismissTime(unsigned short seconds) const
{
    return SetDWORDValue(GetSettingsKey().c_str(), u"DismissTime", seconds);
}

bool CTeacherRegSettings::IsThumbnailZoomEnabled() const
{
    return GetDWORDOr(GetSettingsKey(), u"ThumbnailZoom", 1) != 0;
}

unsigned int CTeacherRegSettings::GetZoomSliderPosition() const
{
    const std::uint32_t position = GetDWORDOr(GetSettingsKey(), u"SliderPosition", 1);
    return position <= 2 ? position : 1;
}

bool CTeacherRegSettings::SetZoomSliderPosition(unsigned int position) const
{
    return SetDWORDValue(GetSettingsKey().c_str(), u"SliderPosition", position);
}

}  // namespace ombrix::settings
