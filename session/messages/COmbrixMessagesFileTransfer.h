#pragma once
// File-transfer messages (type ids 81 to 84). Built and parsed, not acted on.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixBodyMessage.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::messages {

class COmbrixMessageFileTransfer : public COmbrixBodyMessage<COmbrixMessageFileTransfer> {
public:
    COmbrixMessageFileTransfer();

    std::string GetClassName() const override;

    ombrix::wstring m_strFileName;
    std::uint64_t m_nFileId = 0;
    std::uint64_t m_nFileSize = 0;
    std::uint64_t m_nFileOffset = 0;
    std::shared_ptr<COmbrixMemoryBuffer> m_spChunk;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strFileName", self.m_strFileName);
        v.Field("m_nFileId", self.m_nFileId);
        v.Field("m_nFileSize", self.m_nFileSize);
        v.Field("m_nFileOffset", self.m_nFileOffset);
        v.Frame("m_ChunkSize", self.m_spChunk);
    }
};

class COmbrixMessageFileTransferStart : public COmbrixBodyMessage<COmbrixMessageFileTransferStart> {
public:
    COmbrixMessageFileTransferStart();

    std::string GetClassName() const override;

    std::uint16_t m_nPort = 0;
    ombrix::wstring m_strFileName;
    // Not on the wire: the address of the connection the message came on.
    std::uint32_t m_nIPAddress = 0;

    // A failing dump is logged here rather than passed to the caller.
    static constexpr DumpStyle kDumpStyle = DumpStyle::kGuarded;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Local("m_nIPAddress", self.m_nIPAddress);
        v.Field("m_nPort", self.m_nPort);
        v.Field("m_strFileName", self.m_strFileName);
    }
};

// FileTransferStop and FileTransferRequest share one body: the file name.
class COmbrixMessageFileNameBody : public COmbrixBodyMessage<COmbrixMessageFileNameBody> {
public:
    explicit COmbrixMessageFileNameBody(std::int32_t type) : COmbrixBodyMessage(type, 1) {}

    ombrix::wstring m_strFileName;

    // A failing dump is logged here rather than passed to the caller.
    static constexpr DumpStyle kDumpStyle = DumpStyle::kGuarded;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_strFileName", self.m_strFileName);
    }
};

class COmbrixMessageFileTransferStop : public COmbrixMessageFileNameBody {
public:
    COmbrixMessageFileTransferStop();
    std::string GetClassName() const override;
};

class COmbrixMessageFileTransferRequest : public COmbrixMessageFileNameBody {
public:
    COmbrixMessageFileTransferRequest();
    std::string GetClassName() const override;
};

}  // namespace ombrix::messages
