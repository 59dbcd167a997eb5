#include "library/ResourceGfx.h"

#include <atomic>
#include <vector>

#include "library/CharMap.h"
#include "library/Log.h"
#include "library/ResourceIndex.h"

namespace {

class WideTableLink final : public QvWideConverterLink {
public:
    explicit WideTableLink(QvWideTable* table) : m_table(table) { m_table->AddRef(); }
    void AddRef() override { m_references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint8_t GetSingleByteCount() const override { return m_table->GetLeadValue(); }

private:
    ~WideTableLink() override { m_table->Release(); }
    QvWideTable* m_table;
    std::atomic<int32_t> m_references{1};
};

class CharSetLoader : public QvResourceLoader {
public:
    int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex*) override
    {
        *object = nullptr;
        std::vector<uint8_t> bytes;
        if (ReadRestOfFile(file, bytes) != 0) {
            LogMessage("Character set %u: short read\n", id);
            return -1;
        }
        auto* made = new QvCharSetResource;
        if (LoadMultiByteSchemeResource(bytes.data(), bytes.size(), made->scheme) != 0) {
            made->Release();
            return -1;
        }
        *object = made;
        return 0;
    }
};

class FontFaceLoader : public QvResourceLoader {
public:
    int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex* index) override
    {
        *object = nullptr;
        std::vector<uint8_t> bytes;
        if (ReadRestOfFile(file, bytes) != 0) {
            LogMessage("Font face %u: short read\n", id);
            return -1;
        }
        QvWideConverterLink* link = nullptr;
        QvResource* loaded = nullptr;
        if (index && index->GetLoadedResourceById(1, kResourceWideTable, &loaded) == 0) {
            if (auto* table = dynamic_cast<QvWideTable*>(loaded))
                link = MakeWideConverterLink(table);
            loaded->Release();
        }
        QvFontFace* face = nullptr;
        int answer = LoadFontFaceResource(bytes.data(), bytes.size(), link, &face);
        if (link)
            link->Release();
        if (answer != 0 || !face)
            return -1;
        *object = new QvFontFaceResource(face);
        return 0;
    }
};

} // namespace

QvWideConverterLink* MakeWideConverterLink(QvWideTable* table) { return table ? new WideTableLink(table) : nullptr; }

QvResourceLoader* GetCharSetLoader()
{
    static CharSetLoader loader;
    return &loader;
}

QvResourceLoader* GetFontFaceLoader()
{
    static FontFaceLoader loader;
    return &loader;
}
