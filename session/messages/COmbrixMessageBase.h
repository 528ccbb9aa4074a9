#pragma once
// Base of every wire message and local event: the type id, the version, and
// the 11-byte header that starts every message on the wire.
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "session/messages/COmbrixBaseStorage.h"
#include "session/messages/COmbrixSerializableObject.h"
#include "session/messages/OmbrixFrameCodec.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::messages {

class COmbrixMessageBase : public COmbrixSerializableObject {
public:
    static constexpr std::uint32_t kMagic = 0x4D424D4F;  // "OMBM"
    static constexpr std::uint32_t kHeaderSize = 11;

    COmbrixMessageBase(const COmbrixMessageBase&) = delete;
    COmbrixMessageBase& operator=(const COmbrixMessageBase&) = delete;

    // The header only: derived classes call these first.
    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;

    virtual std::string GetClassName() const = 0;

    std::int32_t GetType() const { return m_nType; }
    std::uint8_t GetMsgVersion() const { return m_nMsgVersion; }

    std::int32_t m_nType;
    std::uint8_t m_nMsgVersion;

    // A body is listed once, as a walk over its fields that one of the three
    // visitors below drives (see COmbrixBodyMessage). Each visitor offers:
    //   Field(label, member[, flags])  travels, dumped in decimal or as text
    //   Hex(label, member)             travels, dumped in hex
    //   Frame(label, block)            travels as a byte block, dumped as its size
    //   Local(label, value)            dumped only; set by the receiver
    // Every write and read is attempted even after one fails, so a short body
    // still fills in what it holds.
    enum FieldFlags : unsigned {
        kStrict = 0,
        // Older peers stop before this field; its absence does not fail the parse.
        kOptional = 1,
        // Read through a zeroed temporary: a missing value leaves 0, not the default.
        kZeroWhenMissing = 2,
        // Read through a temporary that replaces the member only when it was read.
        kKeepWhenMissing = 4,
    };

protected:
    COmbrixMessageBase(std::int32_t type, std::uint8_t version) : m_nType(type), m_nMsgVersion(version) {}

    // A peer that speaks version 0 sends no body worth reading.
    bool HasBody() const { return m_nMsgVersion >= 1; }

    // One dump line: "\n| \t" label ": " value. Numbers print in decimal (8-bit
    // ones and bools as numbers too); wide text is narrowed unit by unit.
    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value || std::is_enum<T>::value>>
    static void DumpField(std::string& text, const char* label, T value)
    {
        std::ostringstream stream;
        if constexpr (std::is_enum<T>::value) {
            stream << +static_cast<std::underlying_type_t<T>>(value);
        } else {
            stream << +value;
        }
        DumpField(text, label, stream.str());
    }
    static void DumpField(std::string& text, const char* label, const std::string& value);
    static void DumpField(std::string& text, const char* label, const char* value)
    {
        DumpField(text, label, std::string(value));
    }
    static void DumpField(std::string& text, const char* label, const ombrix::wstring& value);
    static void DumpHexField(std::string& text, const char* label, std::uint32_t value);

    class CBodyWriter {
    public:
        explicit CBodyWriter(COmbrixBaseStorage& storage) : m_storage(storage) {}
        template <typename T>
        void Field(const char* /*label*/, const T& value, unsigned /*flags*/ = kStrict)
        {
            m_bResult &= Write(value);
        }
        template <typename T>
        void Hex(const char* label, const T& value)
        {
            Field(label, value);
        }
        void Frame(const char* /*label*/, const std::shared_ptr<COmbrixMemoryBuffer>& block)
        {
            m_bResult &= ombrix::messages::WriteFrame(m_storage, block);
        }
        template <typename T>
        void Local(const char* /*label*/, const T& /*value*/)
        {
        }
        bool Result() const { return m_bResult; }

    private:
        template <typename T>
        bool Write(const T& value) { return m_storage << value; }
        bool Write(const std::string& value) { return m_storage.WriteString(value); }
        bool Write(const ombrix::wstring& value) { return m_storage.WriteWString(value); }

        COmbrixBaseStorage& m_storage;
        bool m_bResult = true;
    };

    class CBodyReader {
    public:
        explicit CBodyReader(COmbrixBaseStorage& storage) : m_storage(storage) {}
        template <typename T>
        void Field(const char* /*label*/, T& value, unsigned flags = kStrict)
        {
            bool read = false;
            if (flags & (kZeroWhenMissing | kKeepWhenMissing)) {
                T received{};
                read = Read(received);
                if (read || (flags & kZeroWhenMissing)) {
                    value = received;
                }
            } else {
                read = Read(value);
            }
            if (!(flags & kOptional)) {
                m_bResult &= read;
            }
        }
        template <typename T>
        void Hex(const char* label, T& value)
        {
            Field(label, value);
        }
        void Frame(const char* /*label*/, std::shared_ptr<COmbrixMemoryBuffer>& block)
        {
            m_bResult &= ombrix::messages::ReadFrame(m_storage, block);
        }
        template <typename T>
        void Local(const char* /*label*/, const T& /*value*/)
        {
        }
        bool Result() const { return m_bResult; }

    private:
        template <typename T>
        bool Read(T& value) { return m_storage >> value; }
        bool Read(std::string& value) { return m_storage.ReadString(value); }
        bool Read(ombrix::wstring& value) { return m_storage.ReadWString(value); }

        COmbrixBaseStorage& m_storage;
        bool m_bResult = true;
    };

    class CBodyDumper {
    public:
        explicit CBodyDumper(std::string& text) : m_text(text) {}
        template <typename T>
        void Field(const char* label, const T& value, unsigned /*flags*/ = kStrict)
        {
            DumpField(m_text, label, value);
        }
        template <typename T>
        void Hex(const char* label, const T& value)
        {
            DumpHexField(m_text, label, value);
        }
        void Frame(const char* label, const std::shared_ptr<COmbrixMemoryBuffer>& block)
        {
            DumpField(m_text, label, ombrix::messages::FrameSize(block));
        }
        template <typename T>
        void Local(const char* label, const T& value)
        {
            DumpField(m_text, label, value);
        }

    private:
        std::string& m_text;
    };

    // How a body's dump is framed; the plain form is the common one.
    enum class DumpStyle {
        kPlain,
        // Exceptions are caught and logged rather than passed on.
        kGuarded,
        // As kGuarded, without the header lines.
        kGuardedBodyOnly,
    };

    // The single try/catch of every folded body: the header, then `body`. Its
    // catch-all line names `where`, by default the caller, so that a failing
    // body is reported under its message's own unit.
    using WriteBodyFn = bool (*)(const COmbrixMessageBase& self, COmbrixBaseStorage& storage);
    using ReadBodyFn = bool (*)(COmbrixMessageBase& self, COmbrixBaseStorage& storage);
    using DumpBodyFn = void (*)(const COmbrixMessageBase& self, std::string& text);
    bool SerializeBody(
        COmbrixBaseStorage& storage, WriteBodyFn body,
        ombrix::platform::logging::SourceSpot where = ombrix::platform::logging::SourceSpot::Here()) const;
    // `emptyBodyParses` answers a version-0 message, which carries no body.
    bool DeserializeBody(COmbrixBaseStorage& storage, bool emptyBodyParses, ReadBodyFn body,
                         ombrix::platform::logging::SourceSpot where = ombrix::platform::logging::SourceSpot::Here());
    void DumpBody(std::string& text, DumpStyle style, DumpBodyFn body,
                  ombrix::platform::logging::SourceSpot where = ombrix::platform::logging::SourceSpot::Here()) const;
};

}  // namespace ombrix::messages
