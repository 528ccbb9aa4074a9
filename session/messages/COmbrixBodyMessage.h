#pragma once
// The base of a message whose body is a fixed run of fields. The message lists
// them once, in a public static member template
//     template <class Self, class V> static void VisitBody(Self& self, V& v)
// and this class turns that list into Serialize, Deserialize and ToString.
// Self is the message, const when writing or dumping, so one list serves all
// three without a cast. A body that throws is reported under the unit that
// constructs the message, its own.
#include "session/messages/COmbrixMessageBase.h"

namespace ombrix::messages {

template <class Derived>
class COmbrixBodyMessage : public COmbrixMessageBase {
public:
    bool Serialize(COmbrixBaseStorage& storage) const override
    {
        return SerializeBody(
            storage,
            [](const COmbrixMessageBase& self, COmbrixBaseStorage& out) {
                CBodyWriter writer(out);
                Derived::VisitBody(static_cast<const Derived&>(self), writer);
                return writer.Result();
            },
            m_where);
    }

    bool Deserialize(COmbrixBaseStorage& storage) override
    {
        return DeserializeBody(
            storage, Derived::kEmptyBodyParses,
            [](COmbrixMessageBase& self, COmbrixBaseStorage& in) {
                CBodyReader reader(in);
                Derived::VisitBody(static_cast<Derived&>(self), reader);
                return reader.Result();
            },
            m_where);
    }

    void ToString(std::string& text) const override
    {
        DumpBody(
            text, Derived::kDumpStyle,
            [](const COmbrixMessageBase& self, std::string& out) {
                CBodyDumper dumper(out);
                Derived::VisitBody(static_cast<const Derived&>(self), dumper);
            },
            m_where);
    }

protected:
    COmbrixBodyMessage(std::int32_t type, std::uint8_t version,
                       ombrix::platform::logging::SourceSpot where = ombrix::platform::logging::SourceSpot::Here())
        : COmbrixMessageBase(type, version), m_where(where)
    {
    }

    // A message may hide these with its own.
    static constexpr bool kEmptyBodyParses = true;
    static constexpr DumpStyle kDumpStyle = DumpStyle::kPlain;

private:
    ombrix::platform::logging::SourceSpot m_where;
};

}  // namespace ombrix::messages
