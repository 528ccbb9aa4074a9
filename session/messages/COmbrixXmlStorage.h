#pragma once
// A keyed tree storage that owns its tree and loads or saves it as one
// XML document.
#include <string>

#include "COmbrixTreeStorage.h"
#include "IOmbrixSerialization.h"

class COmbrixXmlStorage : public COmbrixTreeStorage, public IOmbrixSerialization {
public:
    COmbrixXmlStorage();
    ~COmbrixXmlStorage() override;

    bool LoadFromString(const std::string& text) override;
    bool LoadFromFile(const std::string& path) override;
    bool SaveToString(std::string& text) override;
    bool SaveToFile(const std::string& path) override;
};
