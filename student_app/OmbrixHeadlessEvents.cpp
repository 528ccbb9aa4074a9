/*
 * Turns session callbacks into single lines of JSON and hands each line to a writer function given
 * at construction. Handlers without data share one helper; those with data build the line field by
 * field, and several still write a line when their pointer is null. A change of state is also
 * stored for later reading, and Disconnected raises a flag under a mutex. Another thread can
 * therefore clear the flag, start a leave and wait for the flag to come up, in that order.
 */
#include "student_app/COmbrixHeadlessEvents.h"

#include <utility>

#include "session/messages/COmbrixConnectionState.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "session/messages/IDataContainer.h"
#include "session/repository/IOmbrixEntity.h"
#include "session/messages/IOmbrixImage.h"
#include "student_app/OmbrixJsonLine.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/network/OmbrixNetworkHelpers.h"
#include "session/contracts/StudentEventData.h"

using ombrix::platform::network::FormatIPv4Address;

using namespace ombrix::contracts;

using ombrix::repository::IOmbrixEntityClassroom;
using ombrix::repository::IOmbrixEntityInfo;

using namespace ombrix::messages;

namespace ombrix::student_app {

namespace {

// Container types the teacher sends.
constexpr std::uint32_t kWebAddress = 2;

// Keeps the low 24 bits, so 0xFF0A0B0C gives "#0a0b0c". The result has seven characters and a
// terminator, which the buffer holds.
std::string ColorText(std::uint32_t nColor)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", nColor & 0xFFFFFF);
    return text;
}

}  // namespace

COmbrixHeadlessEvents::COmbrixHeadlessEvents(LineWriter fnWrite)
    : m_fnWrite(std::move(fnWrite)), m_nLastState(COmbrixConnectionState::Disconnected)
{
}

// An exception from the writer ends in the catch macro here instead of travelling back into the
// session code that raised the event. An empty writer drops the line.
void COmbrixHeadlessEvents::Write(const std::string& strLine)
{
    try {
        if (m_fnWrite) {
            m_fnWrite(strLine);
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixHeadlessEvents::Simple(const char* pszEvent)
{
    Write(CJsonLine(pszEvent).Str());
}

// A null classroom gives an object that holds just the event field. Callers put the result inside
// another line with Raw, so the nested object carries its own "event" key.
std::string COmbrixHeadlessEvents::ClassroomJson(const std::shared_ptr<IOmbrixEntityClassroom>& spClassroom)
{
    CJsonLine line("classroom");
    if (!spClassroom) {
        return line.Str();
    }
    line.Text("id", spClassroom->GetId()).Text("name", spClassroom->GetName());
    line.Flag("open", spClassroom->IsOpenEnrollment()).Flag("joined", spClassroom->IsConnected());
    // The teacher's name and address come from a second interface of the same object. A classroom
    // that does not implement it is written without these two fields.
    if (auto spInfo = std::dynamic_pointer_cast<IOmbrixEntityInfo>(spClassroom)) {
        line.Text("teacher", spInfo->GetMachineName()).Text("address", FormatIPv4Address(spInfo->GetIPAddress()));
    }
    return line.Str();
}

void COmbrixHeadlessEvents::OnStateChanged(int nState)
{
    // Stored before anything is written or signalled, so a thread woken by the wait finds the new
    // state already in place. The line is also written before the wake-up, which puts the last
    // state line ahead of what the waiting thread writes next.
    m_nLastState.store(nState);
    Write(
        CJsonLine("state").Text("state", COmbrixConnectionState::StateToString(nState)).Number("value", nState).Str());
    if (nState == COmbrixConnectionState::Disconnected) {
        {
            // The waiter tests the flag under this same mutex. Without the lock the notification
            // could fall between its test and its sleep and be lost. The inner block releases the
            // mutex before notifying, so the woken thread can take it at once.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_bDisconnected = true;
        }
        m_stateCv.notify_all();
    }
}

// Call this before the leave is started. It clears the flag of an earlier Disconnected; called
// afterwards it could wipe out the very signal that is waited for, and the wait would run to its
// timeout.
void COmbrixHeadlessEvents::ExpectDisconnected()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_bDisconnected = false;
}

bool COmbrixHeadlessEvents::WaitForDisconnected(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    // The predicate lets the wait return at once when Disconnected has already come, and sends it
    // back to sleep after a spurious wake-up. False means that the time ran out with the flag
    // still down.
    return m_stateCv.wait_for(lock, timeout, [this] { return m_bDisconnected; });
}

void COmbrixHeadlessEvents::OnClassroomAvailable(std::shared_ptr<IOmbrixEntityClassroom> spClassroom)
{
    Write(CJsonLine("classroomAvailable").Raw("classroom", ClassroomJson(spClassroom)).Str());
}

void COmbrixHeadlessEvents::OnClassroomUnavailable(std::shared_ptr<IOmbrixEntityClassroom> spClassroom)
{
    Write(CJsonLine("classroomUnavailable").Raw("classroom", ClassroomJson(spClassroom)).Str());
}

void COmbrixHeadlessEvents::OnStudentDismissed(int nReason)
{
    Write(CJsonLine("dismissed").Number("reason", nReason).Str());
}

void COmbrixHeadlessEvents::OnAttentionStart(std::shared_ptr<IBlankScreenData> spData)
{
    CJsonLine line("attentionStart");
    // Data that is not a text screen is reported as an image by its file name. Null data gives the
    // bare event, so the reader still learns that the screen is blocked.
    if (spData && spData->IsTextScreen()) {
        line.Text("kind", std::string("text")).Text("text", spData->GetText()).Text("font", spData->GetFontName());
        line.Number("size", spData->GetFontSize()).Text("textColor", ColorText(spData->GetTextColor()));
        line.Text("backColor", ColorText(spData->GetBackColor())).Number("align", spData->GetTextAlign());
        line.Flag("bold", spData->IsBold()).Flag("italic", spData->IsItalic());
        line.Flag("underline", spData->IsUnderline());
    } else if (spData) {
        line.Text("kind", std::string("image")).Text("file", spData->GetFileName());
    }
    Write(line.Str());
}

void COmbrixHeadlessEvents::OnAttentionStop()
{
    Simple("attentionStop");
}

void COmbrixHeadlessEvents::OnWebFilterStart()
{
    Simple("webFilterStart");
}

void COmbrixHeadlessEvents::OnWebFilterStop()
{
    Simple("webFilterStop");
}

// Null data counts as option 0 and is therefore reported with fullScreen true; an option of 2
// gives displayOption 2 and fullScreen false.
void COmbrixHeadlessEvents::OnDemoStart(std::shared_ptr<IDemoData> spData)
{
    // 0 shows the demo on every monitor, anything else in a window.
    const int nOption = spData ? spData->GetDisplayOption() : 0;
    Write(CJsonLine("demoStart").Number("displayOption", nOption).Flag("fullScreen", nOption == 0).Str());
}

void COmbrixHeadlessEvents::OnDemoStop()
{
    Simple("demoStop");
}

void COmbrixHeadlessEvents::OnDemoChanged(std::shared_ptr<IDemoData> spData)
{
    // The same default as in OnDemoStart, so both lines read a null payload the same way.
    const int nOption = spData ? spData->GetDisplayOption() : 0;
    Write(CJsonLine("demoChanged").Number("displayOption", nOption).Flag("fullScreen", nOption == 0).Str());
}

void COmbrixHeadlessEvents::OnDemoUpdateFrame(IOmbrixImage* pFrame)
{
    // Ours from here: described, then freed.
    const std::unique_ptr<IOmbrixImage> owned(pFrame);
    CJsonLine line("demoFrame");
    // A null frame still gives a line, without a size. The picture's content is not written, just
    // its width and height.
    if (owned) {
        line.Number("width", owned->GetWidth()).Number("height", owned->GetHeight());
    }
    Write(line.Str());
}

void COmbrixHeadlessEvents::OnDemoSetCursorPosition(std::uint16_t nX, std::uint16_t nY)
{
    // The teacher's positions are signed.
    Write(CJsonLine("demoCursor")
              .Number("x", static_cast<std::int16_t>(nX))
              .Number("y", static_cast<std::int16_t>(nY))
              .Str());
}

void COmbrixHeadlessEvents::OnRemoteControlKeyboard(std::shared_ptr<IRemoteControlKbdData> spData)
{
    // A key event without data has nothing to report, so no line is written at all, unlike the
    // demo and attention events.
    if (!spData) {
        return;
    }
    bool bCtrl = false;
    bool bAlt = false;
    bool bShift = false;
    spData->GetModifiers(bCtrl, bAlt, bShift);
    Write(CJsonLine("remoteControlKey")
              .Number("scanCode", spData->GetScanCode())
              .Flag("down", spData->IsKeyDown())
              .Flag("ctrl", bCtrl)
              .Flag("alt", bAlt)
              .Flag("shift", bShift)
              .Str());
}

void COmbrixHeadlessEvents::OnRemoteControlMouse(std::shared_ptr<IRemoteControlMiceData> spData)
{
    if (!spData) {
        return;
    }
    bool bFlag5 = false;
    bool bFlag3 = false;
    bool bFlag4 = false;
    bool bFlag16 = false;
    // The four values are filled in by position. Their order here must match the keys below, or a
    // value would appear under another flag's name.
    spData->GetFlags(bFlag5, bFlag3, bFlag4, bFlag16);
    Write(CJsonLine("remoteControlMouse")
              .Number("x", spData->GetX())
              .Number("y", spData->GetY())
              .Flag("flag5", bFlag5)
              .Flag("flag3", bFlag3)
              .Flag("flag4", bFlag4)
              .Flag("flag16", bFlag16)
              .Str());
}

void COmbrixHeadlessEvents::OnRemoteControlStart()
{
    Simple("remoteControlStart");
}

void COmbrixHeadlessEvents::OnRemoteControlStop()
{
    Simple("remoteControlStop");
}

void COmbrixHeadlessEvents::OnLiveViewStart()
{
    Simple("liveViewStart");
}

void COmbrixHeadlessEvents::OnLiveViewStop()
{
    Simple("liveViewStop");
}

void COmbrixHeadlessEvents::OnDataReceived(std::shared_ptr<IDataContainer> spData)
{
    std::shared_ptr<COmbrixMemoryBuffer> spBuffer;
    // Null data, a failed read, no buffer and a buffer without bytes all end as size 0. The type
    // is still given when there is a container, else it is 0.
    if (!spData || !spData->GetData(spBuffer) || !spBuffer || spBuffer->GetData() == nullptr) {
        Write(CJsonLine("data").Number("type", spData ? spData->GetType() : 0).Number("size", 0).Str());
        return;
    }
    // For other types the content stays out of the output: the line tells the type and the number
    // of bytes.
    if (spData->GetType() != kWebAddress) {
        Write(CJsonLine("data").Number("type", spData->GetType()).Number("size", spBuffer->GetSize()).Str());
        return;
    }
    // UTF-16 units; an odd last byte is no character.
    const std::uint8_t* pBytes = spBuffer->GetData();
    ombrix::wstring strAddress;
    // Testing i + 1 rather than size - 1 keeps a size of 0 from wrapping around. With 5 bytes the
    // loop makes two units from bytes 0 to 3 and leaves the fifth.
    for (std::uint32_t i = 0; i + 1 < spBuffer->GetSize(); i += 2) {
        // The low byte comes first: 0x68 0x00 becomes 'h'. Joining the bytes by hand makes the
        // result independent of the host's byte order and the buffer's alignment.
        strAddress += static_cast<char16_t>(pBytes[i] | (pBytes[i + 1] << 8));
    }
    Write(CJsonLine("webAddress").Text("address", strAddress).Str());
}

void COmbrixHeadlessEvents::OnControl(std::uint32_t nControlCommand)
{
    Write(CJsonLine("control").Number("command", nControlCommand).Str());
}

}  // namespace ombrix::student_app
