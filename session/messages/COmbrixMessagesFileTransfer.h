#pragma once
// File-transfer messages (type ids 81 to 84). Built and parsed, not acted on.
#include <cstdint>
#include <memory>
#include <string>

#include "COmbrixMessageBase.h"
#include "COmbrixMemoryBuffer.h"
#include "OmbrixText.h"

class COmbrixMessageFileTransfer : public COmbrixMessageBase {
public:
    COmbrixMessageFileTransfer();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    ombrix::wstring m_strFileName;
    std::uint64_t m_nFileId = 0;
    std::uint64_t m_nFileSize = 0;
    std::uint64_t m_nFileOffset = 0;
    std::shared_ptr<COmbrixMemoryBuffer> m_spChunk;
};

class COmbrixMessageFileTransferStart : public COmbrixMessageBase {
public:
    COmbrixMessageFileTransferStart();

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;
    std::string GetClassName() const override;

    std::uint16_t m_nPort = 0;
    ombrix::wstring m_strFileName;
    // Not on the wire: the address of the connection the message came on.
    std::uint32_t m_nIPAddress = 0;
};

// FileTransferStop and FileTransferRequest share one body: the file name.
class COmbrixMessageFileNameBody : public COmbrixMessageBase {
public:
    explicit COmbrixMessageFileNameBody(std::int32_t type) : COmbrixMessageBase(type, 1) {}

    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;

    ombrix::wstring m_strFileName;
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
